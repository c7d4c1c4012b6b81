#include "itemlist/list_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/file_lock.h"

namespace quorvane {
namespace {

// The lock on the open hold file: 0, or the errno that refused it. A
// command first takes it alone to clear the id of a window that ended
// without releasing it, then shares it.
int lock_hold(int fd, bool window) {
    if (window) {
        return try_flock(fd, LOCK_EX);
    }
    if (try_flock(fd, LOCK_EX) == 0 && ::ftruncate(fd, 0) != 0) {
        return errno;
    }
    return try_flock(fd, LOCK_SH);
}

}  // namespace

std::filesystem::path ListHold::hold_path(const std::filesystem::path& list_file) {
    std::filesystem::path path = list_file;
    path += ".hold";
    return path;
}

ListHold::Claim ListHold::keep(const std::filesystem::path& list_file) {
    return take(list_file, true);
}

ListHold::Claim ListHold::use(const std::filesystem::path& list_file) {
    return take(list_file, false);
}

ListHold::Claim ListHold::take(const std::filesystem::path& list_file, bool window) {
    const std::filesystem::path path = hold_path(list_file);
    Claim claim;
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            claim.error = last_file_error(path);
            return claim;
        }
        const int refused = lock_hold(fd, window);
        if (!still_named(fd, path)) {
            ::close(fd);  // released and removed meanwhile: again on the new file
            continue;
        }
        if (refused == EWOULDBLOCK) {
            claim.state = Claim::State::held;
            claim.holder = read_lock_holder(fd);
            ::close(fd);
            return claim;
        }
        if (refused != 0) {
            claim.error = {path, std::error_code(refused, std::generic_category())};
            ::close(fd);
            return claim;
        }
        if (window) {
            // The window's process, for whoever finds the list held.
            if (!write_lock_holder(fd)) {
                claim.error = last_file_error(path);
                ::close(fd);
                return claim;
            }
        }
        claim.state = Claim::State::claimed;
        claim.hold.emplace(ListHold(path, fd));
        return claim;
    }
}

ListHold::ListHold(ListHold&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

ListHold& ListHold::operator=(ListHold&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

ListHold::~ListHold() { release(); }

void ListHold::release() {
    if (fd_ < 0) {
        return;
    }
    // Removed only by a holder with no one else holding it, while it still
    // holds it: no one holds a removed file once it is released.
    if (try_flock(fd_, LOCK_EX) == 0) {
        ::unlink(path_.c_str());
    }
    ::close(fd_);
    fd_ = -1;
}

}  // namespace quorvane
