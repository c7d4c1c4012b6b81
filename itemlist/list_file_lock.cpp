/*
 * Takes and releases an exclusive flock on the lock file beside a list file. take keeps retrying a
 * non-blocking flock, pausing as the ListLockWait says, until it holds a lock on a file that still
 * has its name, fails, or gives up. The destructor removes the file before closing it, which is
 * why take must check the name.
 */
#include "itemlist/list_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_lock.h"

namespace quorvane {

// For "a.txt" this gives "a.txt.lock".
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
            return {std::nullopt, last_file_error(path)};
        }
        int result = 0;
        // Only EWOULDBLOCK (another holder) keeps this loop trying; any other failure leaves it
        // with result nonzero and errno set.
        while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK) {
            if (!noticed && wait.notice &&
                std::chrono::steady_clock::now() - first_try >= wait.notice_after) {
                noticed = true;
                wait.notice();
            }
            if (wait.give_up_after &&
                std::chrono::steady_clock::now() - first_try >= *wait.give_up_after) {
                ::close(fd);
                // busy is set so a caller can tell a given-up wait from a failure of the lock file
                // itself.
                return {std::nullopt,
                        {path, std::make_error_code(std::errc::resource_unavailable_try_again)},
                        true};
            }
            wait.pause();
        }
        // An interrupted flock (EINTR) is not an error: it falls through to the retry below with a
        // fresh descriptor.
        if (result != 0 && errno != EINTR) {
            const FileError error = last_file_error(path);
            ::close(fd);
            return {std::nullopt, error};
        }
        if (result == 0 && still_named(fd, path)) {
            return {ListFileLock(path, fd), {}};
        }
        ::close(fd);  // interrupted, or the file was released and removed: again
    }
}

ListFileLock::ListFileLock(ListFileLock&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
    // A moved-from lock owns no descriptor, so its destructor neither unlinks nor closes anything.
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
