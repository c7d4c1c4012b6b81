#pragma once

#include <filesystem>
#include <system_error>

// Putting what was written on the disk, so that a power cut keeps it.
namespace quorvane {

// A file's bytes and its metadata; false with errno set.
bool flush_file(int fd);

// A file's bytes and what is needed to read them back (not its times);
// false with errno set.
bool flush_file_data(int fd);

// Every file and folder below `folder`, with the folder itself. On Linux
// one call flushes the file system that holds it. No folder there: nothing
// was written, nothing to flush.
std::error_code flush_folder_tree(const std::filesystem::path& folder);

}  // namespace quorvane
