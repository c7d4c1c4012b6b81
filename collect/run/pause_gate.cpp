/*
 * Workers call pass between their steps. pause, stop and open change a flag under the mutex and
 * wake every waiter, which then checks the flags again.
 */
#include "collect/run/pause_gate.h"

namespace quorvane {

void PauseGate::set_paused(bool paused) {
    {
        // Storing under the mutex means a waiter cannot miss the change between its check and its
        // wait.
        std::lock_guard guard(mutex_);
        paused_.store(paused);
    }
    changed_.notify_all();
}

void PauseGate::stop() {
    {
        std::lock_guard guard(mutex_);
        stopping_.store(true);
    }
    changed_.notify_all();
}

void PauseGate::open() {
    {
        std::lock_guard guard(mutex_);
        stopping_.store(false);
    }
    changed_.notify_all();
}

bool PauseGate::pass() {
    // A stop is seen without taking the lock.
    if (stopping_.load()) {
        return false;
    }
    std::unique_lock lock(mutex_);
    // The predicate is checked again after every wakeup, including spurious ones, so only an
    // unpause or a stop lets the worker through.
    changed_.wait(lock, [this] { return !paused_.load() || stopping_.load(); });
    return !stopping_.load();
}

}  // namespace quorvane
