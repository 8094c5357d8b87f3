// Two small files with given contents, open for reading, removed afterwards.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>

struct file_pair {
    std::string dir;
    int fd_a = -1;
    int fd_b = -1;
    file_pair(const std::string &a, const std::string &b) {
        char pattern[] = "/tmp/bivisor-pair-XXXXXX";
        dir = mkdtemp(pattern);
        fd_a = write_file(dir + "/a", a);
        fd_b = write_file(dir + "/b", b);
    }
    ~file_pair() {
        close(fd_a);
        close(fd_b);
        unlink((dir + "/a").c_str());
        unlink((dir + "/b").c_str());
        rmdir(dir.c_str());
    }
    file_pair(const file_pair &) = delete;
    file_pair &operator=(const file_pair &) = delete;

    static int write_file(const std::string &path, const std::string &bytes) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        return fd;
    }
};

// n bytes of noise from a seed: the same bytes in every run.
inline std::string noise(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char &c : s) {
        c = static_cast<char>(random());
    }
    return s;
}
