// The window's memory trim runs on a thread of its own: pokes return at
// once, trims never overlap, and ending waits for a trim under way.
#include "app/memory_trim.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace quorvane {
namespace {

// Whether thread `tid` of this process sleeps in the kernel: the state
// letter after the name in /proc/self/task/<tid>/stat. A thread that has
// ended has no such file.
bool asleep(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name_end = line.rfind(')');
    return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
}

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

// The trim is held while another thread ends the MemoryTrim: that thread
// must go to sleep (waiting for the trim), never return, until the trim is
// let go.
TEST(MemoryTrimConcurrency, EndingWaitsForTheTrimUnderWay) {
    HeldTrim held;
    auto trim = std::make_unique<MemoryTrim>([&held] { held(); });
    trim->poke();
    held.wait_started(1);
    std::atomic<pid_t> ender_id{0};
    std::atomic<bool> ended{false};
    std::thread ender([&] {
        ender_id = ::gettid();
        trim.reset();
        ended = true;
    });
    while (!ended && !(ender_id != 0 && asleep(ender_id))) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(ended) << "ending returned while the trim was held";
    EXPECT_EQ(held.finished(), 0);
    held.release(1);
    ender.join();
    EXPECT_EQ(held.started(), 1);
    EXPECT_EQ(held.finished(), 1);
}

}  // namespace
}  // namespace quorvane
