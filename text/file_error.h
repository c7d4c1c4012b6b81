#pragma once

#include <filesystem>
#include <string>
#include <system_error>

// Why a file could not be read, written, locked or flushed: the path and
// the system's reason, kept as values until a front end tells them.
namespace quorvane {

struct FileError {
    std::filesystem::path path;  // UTF-8 on this system
    std::error_code error;

    bool operator==(const FileError&) const = default;
};

// The failure errno names now, for `path`.
FileError last_file_error(const std::filesystem::path& path);

// "<path>（<reason>）", GBK.
std::string file_error_text(const FileError& failure);

}  // namespace quorvane
