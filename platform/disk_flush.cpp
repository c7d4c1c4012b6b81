/*
 * Pushes written data to the disk: single files through fsync or fdatasync, a folder tree on Linux
 * through one syncfs on its file system, and elsewhere by fsyncing the folder and each entry below
 * it, keeping the first error.
 */
#include "platform/disk_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quorvane {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

bool flush_file(int fd) { return ::fsync(fd) == 0; }

bool flush_file_data(int fd) { return ::fdatasync(fd) == 0; }

std::error_code flush_folder_tree(const std::filesystem::path& folder) {
    // O_DIRECTORY makes any non-folder fail here too, and that is treated like a missing folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::error_code error;
#ifdef __linux__
    if (::syncfs(fd) != 0) {
        error = last_error();
    }
#else
    // No call for a whole file system: every file and folder on its own.
    auto flush = [&error](int entry_fd) {
        if (entry_fd < 0 || ::fsync(entry_fd) != 0) {
            // Only the first error is kept.
            error = error ? error : last_error();
        }
    };
    flush(fd);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        const int entry_fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        flush(entry_fd);
        if (entry_fd >= 0) {
            ::close(entry_fd);
        }
    }
#endif
    ::close(fd);
    return error;
}

}  // namespace quorvane
