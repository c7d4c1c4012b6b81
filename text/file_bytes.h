#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Whole-file reads and writes for the files the program keeps: settings,
// list files, data packages.
namespace quorvane {

// The file's bytes; nullopt when it is not a readable regular file.
std::optional<std::string> read_file_bytes(const std::filesystem::path& file);

// Writes the bytes to a temporary file in the same folder, flushes it to
// the disk, renames it over `file` and flushes the folder, so a failure or
// a power cut never leaves half a file in place of the old one, and true
// means the new file is on the disk. The folder must exist. False when the
// file could not be written, flushed or closed.
bool replace_file_bytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace quorvane
