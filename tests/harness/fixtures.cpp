// Test files in a private temporary directory: making them, and removing them with the fixture.
#include "fixtures.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

temp_dir::temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bivisor-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    root_ = pattern;
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
}

std::string temp_dir::path(const std::string &name) const {
    return root_ + "/" + name;
}

std::string temp_dir::file(const std::string &name, std::string_view bytes) {
    const std::string p = path(name);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string temp_dir::filled(const std::string &name, size_t size, char byte) {
    return file(name, std::string(size, byte));
}

std::string temp_dir::sparse(const std::string &name, uint64_t size,
                             const std::vector<std::pair<uint64_t, char>> &bytes) {
    const std::string p = path(name);
    const int fd = open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        throw std::runtime_error("sparse file " + p);
    }
    for (const auto &[offset, byte] : bytes) {
        if (pwrite(fd, &byte, 1, static_cast<off_t>(offset)) != 1) {
            throw std::runtime_error("sparse file " + p);
        }
    }
    close(fd);
    return p;
}

std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char &c : s) {
        c = static_cast<char>(random());
    }
    return s;
}

std::string counting(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        s[i] = static_cast<char>(i % 251);
    }
    return s;
}
