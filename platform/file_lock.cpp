/*
 * Lock-file helpers: a non-blocking flock retried on EINTR, the holder's process id written and
 * read as decimal text at offset 0, and a device-and-inode check that the open file still has its
 * path.
 */
#include "platform/file_lock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace quorvane {

int try_flock(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

bool write_lock_holder(int fd) {
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Truncating first drops a longer id left by an earlier holder.
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) >= 0;
}

pid_t read_lock_holder(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    long pid = 0;
    if (got > 0) {
        // Parsing stops at the newline; text with no leading digits leaves pid at 0.
        std::from_chars(text, text + got, pid);
    }
    return static_cast<pid_t>(pid);
}

bool still_named(int fd, const std::filesystem::path& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace quorvane
