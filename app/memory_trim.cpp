/*
 * Runs one worker thread that waits on a condition variable until poke sets asked_ or the
 * destructor sets ending_. It then runs trim_ or returns.
 */
#include "app/memory_trim.h"

namespace quorvane {

MemoryTrim::MemoryTrim(std::function<void()> trim)
    : trim_(std::move(trim)), thread_([this] { run(); }) {}

MemoryTrim::~MemoryTrim() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void MemoryTrim::poke() {
    {
        std::lock_guard lock(mutex_);
        asked_ = true;
    }
    wake_.notify_one();
}

void MemoryTrim::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return asked_ || ending_; });
        if (ending_) {
            return;
        }
        asked_ = false;
        // The lock is released during the trim so that poke never waits for a trim to finish.
        lock.unlock();
        trim_();
        lock.lock();
    }
}

}  // namespace quorvane
