// The window's memory trim runs on a thread of its own: pokes return at
// once, trims never overlap, and ending waits for a trim under way.
#include "app/memory_trim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvane {
namespace {

// A trim that holds until the test lets it go, counting what it sees.
class HeldTrim {
public:
    void operator()() {
        std::unique_lock lock(mutex_);
        ++started_;
        ++running_;
        most_at_once_ = std::max(most_at_once_, running_);
        trim_thread_ = std::this_thread::get_id();
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_ >= started_; });
        --running_;
        ++finished_;
        changed_.notify_all();
    }
    void wait_started(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_ >= count; });
    }
    // Lets trims go up to the `count`-th.
    void release(int count) {
        std::lock_guard lock(mutex_);
        released_ = count;
        changed_.notify_all();
    }
    int started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int finished() {
        std::lock_guard lock(mutex_);
        return finished_;
    }
    int most_at_once() {
        std::lock_guard lock(mutex_);
        return most_at_once_;
    }
    std::thread::id trim_thread() {
        std::lock_guard lock(mutex_);
        return trim_thread_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int running_ = 0;
    int finished_ = 0;
    int released_ = 0;
    int most_at_once_ = 0;
    std::thread::id trim_thread_;
};

TEST(MemoryTrimConcurrency, PokesDuringATrimFoldIntoOneMoreTrimOnItsOwnThread) {
    HeldTrim held;
    auto trim = std::make_unique<MemoryTrim>([&held] { held(); });
    trim->poke();
    held.wait_started(1);
    EXPECT_NE(held.trim_thread(), std::this_thread::get_id());
    for (int i = 0; i < 100; ++i) {
        trim->poke();  // returns although the trim is held
    }
    held.release(1);
    held.wait_started(2);
    held.release(2);
    trim.reset();
    EXPECT_EQ(held.started(), 2);
    EXPECT_EQ(held.finished(), 2);
    EXPECT_EQ(held.most_at_once(), 1);
}

TEST(MemoryTrimConcurrency, EndingWaitsForTheTrimUnderWay) {
    HeldTrim held;
    auto trim = std::make_unique<MemoryTrim>([&held] { held(); });
    trim->poke();
    held.wait_started(1);
    int finished_when_ended = -1;
    std::thread ender([&] {
        trim.reset();
        finished_when_ended = held.finished();
    });
    held.release(2);
    ender.join();
    EXPECT_EQ(finished_when_ended, held.started());
    EXPECT_GE(finished_when_ended, 1);
}

}  // namespace
}  // namespace quorvane
