#include "itemlist/list_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvane {

namespace {

std::string reason(const std::filesystem::path& path, int error) {
    return path.string() + ": " + std::strerror(error);
}

// Whether `fd` is still the file named `path`: a holder that released the
// lock removed its file, and a lock on that removed file guards nothing.
bool still_named(int fd, const std::filesystem::path& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

std::filesystem::path ListFileLock::lock_path(const std::filesystem::path& list_file) {
    std::filesystem::path path = list_file;
    path += ".lock";
    return path;
}

ListFileLock::Taken ListFileLock::take(const std::filesystem::path& list_file,
                                       const ListLockWait& wait) {
    const std::filesystem::path path = lock_path(list_file);
    const auto first_try = std::chrono::steady_clock::now();
    bool noticed = false;
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            return {std::nullopt, reason(path, errno)};
        }
        int result = 0;
        while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK) {
            if (!noticed && wait.notice &&
                std::chrono::steady_clock::now() - first_try >= wait.notice_after) {
                noticed = true;
                wait.notice();
            }
            if (wait.give_up_after &&
                std::chrono::steady_clock::now() - first_try >= *wait.give_up_after) {
                ::close(fd);
                return {std::nullopt, path.string() + ": held by another program", true};
            }
            wait.pause();
        }
        if (result != 0 && errno != EINTR) {
            const int error = errno;
            ::close(fd);
            return {std::nullopt, reason(path, error)};
        }
        if (result == 0 && still_named(fd, path)) {
            return {ListFileLock(path, fd), {}};
        }
        ::close(fd);  // interrupted, or the file was released and removed: again
    }
}

ListFileLock::ListFileLock(ListFileLock&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
    other.fd_ = -1;
}

ListFileLock::~ListFileLock() {
    if (fd_ < 0) {
        return;
    }
    // Removed while still held, so no one can lock this file once it is released.
    ::unlink(path_.c_str());
    ::close(fd_);
}

}  // namespace quorvane
