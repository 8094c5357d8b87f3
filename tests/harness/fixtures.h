// Test files in a private temporary directory, removed with the fixture.
#pragma once

#include <string>
#include <string_view>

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
    std::string path(const std::string &name) const;
    const std::string &root() const {
        return root_;
    }

  private:
    std::string root_;
};
