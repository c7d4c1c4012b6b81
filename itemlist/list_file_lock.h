#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "text/file_error.h"

// An advisory lock over one list file, held by whoever reads, changes and
// rewrites it. The list itself is replaced by a rename, so a lock on it
// would guard a file that is about to be gone: the lock is taken on
// "<list>.lock" beside it (flock, so two holders conflict even within one
// process). The holder removes the lock file on release; a waiter that
// then finds it gone or replaced starts again on the new one.
namespace quorvane {

struct ListLockWait {
    // Between two tries while another holds the lock.
    std::function<void()> pause = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    // Called once, when the lock is still held by another this long after
    // the first try.
    std::chrono::milliseconds notice_after{1000};
    std::function<void()> notice;
    // Given up this long after the first try, the lock still held by
    // another: the taker is told it is busy. None: waits as long as it is held.
    std::optional<std::chrono::milliseconds> give_up_after;
};

class ListFileLock {
public:
    struct Taken;
    // Waits while another holds the lock, as `wait` says. Empty, with the
    // lock file's failure in `error`, when it cannot be made or locked, or
    // (`busy`) when the wait was given up.
    static Taken take(const std::filesystem::path& list_file, const ListLockWait& wait = {});

    ListFileLock(ListFileLock&& other) noexcept;
    ListFileLock& operator=(ListFileLock&&) = delete;
    ListFileLock(const ListFileLock&) = delete;
    ListFileLock& operator=(const ListFileLock&) = delete;
    ~ListFileLock();

    static std::filesystem::path lock_path(const std::filesystem::path& list_file);

private:
    ListFileLock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::filesystem::path path_;
    int fd_ = -1;
};

struct ListFileLock::Taken {
    std::optional<ListFileLock> lock;
    FileError error;    // why there is no lock
    bool busy = false;  // another held it until the wait was given up
};

}  // namespace quorvane
