/*
 * Takes the run directory's lock file with a non-blocking exclusive flock and sorts the outcome
 * into a Claim: a held RunLock, the LiveRun that holds it, or the file error. A taken lock writes
 * the holder's process into the file. Release empties the file before closing it. The move
 * operations hand the descriptor over, so only one object ever closes it.
 */
#include "collect/run/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/file_lock.h"

namespace quorvane {

std::filesystem::path RunLock::lock_file(const std::filesystem::path& run_dir) {
    return run_dir / "run.lock";
}

RunLock::Claim RunLock::claim(const std::filesystem::path& run_dir) {
    Claim claim;
    const std::filesystem::path file = lock_file(run_dir);
    // O_NOFOLLOW refuses a lock file that is a symbolic link, and a missing file is created
    // readable and writable by its owner only.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        claim.error = last_file_error(file);
        return claim;
    }
    if (const int refused = try_flock(fd, LOCK_EX); refused != 0) {
        // Only EWOULDBLOCK means a live holder; any other refusal is reported as a file error.
        if (refused == EWOULDBLOCK) {
            claim.live = LiveRun{read_lock_holder(fd)};
        } else {
            claim.error = {file, std::error_code(refused, std::generic_category())};
        }
        ::close(fd);
        return claim;
    }
    // The holder's process, for whoever finds the directory taken.
    if (!write_lock_holder(fd)) {
        claim.error = last_file_error(file);
        ::close(fd);
        return claim;
    }
    claim.lock = RunLock(run_dir, fd);
    return claim;
}

RunLock::RunLock(RunLock&& other) noexcept
    : run_dir_(std::move(other.run_dir_)), fd_(std::exchange(other.fd_, -1)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
    if (this != &other) {
        release();
        run_dir_ = std::move(other.run_dir_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

RunLock::~RunLock() { release(); }

void RunLock::release() {
    if (fd_ >= 0) {
        // The pid goes first, so a later claimer never reads a gone
        // holder's; should it stay, the next holder writes its own.
        const int cleared = ::ftruncate(fd_, 0);
        static_cast<void>(cleared);
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace quorvane
