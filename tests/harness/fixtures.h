// Test files in a private temporary directory, removed with the fixture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// `n` pseudo-random bytes, the same for the same seed.
std::string random_bytes(size_t n, unsigned seed);

// `size` bytes whose byte at offset i is i % 251.
std::string counting(size_t size);

class temp_dir {
  public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;

    // Writes a file with the given bytes and returns its path.
    std::string file(const std::string &name, std::string_view bytes);
    // A file of `size` bytes that holds `byte` at every offset.
    std::string filled(const std::string &name, size_t size, char byte);
    // A sparse file of `size` zero bytes but for the bytes given (offset, value).
    std::string sparse(const std::string &name, uint64_t size,
                       const std::vector<std::pair<uint64_t, char>> &bytes = {});
    std::string path(const std::string &name) const;
    const std::string &root() const {
        return root_;
    }

  private:
    std::string root_;
};
