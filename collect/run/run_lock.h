#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "text/file_error.h"

// One live run per run directory. A run holds an exclusive lock on
// "<run dir>/run.lock" for its whole life: taken before its note and
// journal are written, released after they are gone. Whoever finds a note
// and a journal without being able to take the lock is looking at a live
// run, never at a dead one. The lock is flock(2), so two holders conflict
// even within one process, and a killed holder's lock goes with it.
namespace quorvane {

// Another program (or another run of this one) holds the run directory.
struct LiveRun {
    pid_t pid = 0;  // the holder's process, 0 when it has not written it yet
};

class RunLock {
public:
    struct Claim;
    // Takes the lock without waiting.
    static Claim claim(const std::filesystem::path& run_dir);

    RunLock(RunLock&& other) noexcept;
    RunLock& operator=(RunLock&& other) noexcept;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock();  // releases the lock; the file stays for the next holder

    const std::filesystem::path& run_dir() const { return run_dir_; }

    static std::filesystem::path lock_file(const std::filesystem::path& run_dir);

private:
    RunLock(std::filesystem::path run_dir, int fd) : run_dir_(std::move(run_dir)), fd_(fd) {}
    void release();

    std::filesystem::path run_dir_;
    int fd_ = -1;
};

struct RunLock::Claim {
    std::optional<RunLock> lock;  // taken
    std::optional<LiveRun> live;  // held by a live run
    FileError error;              // neither: why the lock file cannot be used
};

}  // namespace quorvane
