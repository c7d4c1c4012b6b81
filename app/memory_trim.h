#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/heap_trim.h"

// Gives the heap's free pages back to the system on a thread of its own, so
// a slow trim never holds up the window. The window's timer pokes it; a
// poke while a trim runs asks for one more trim after it, and further pokes
// meanwhile fold into that one, so trims never overlap or pile up.
namespace quorvane {

class MemoryTrim {
public:
    explicit MemoryTrim(std::function<void()> trim = trim_free_heap);
    // Waits only for a trim under way; a trim asked for but not begun is
    // dropped.
    ~MemoryTrim();
    MemoryTrim(const MemoryTrim&) = delete;
    MemoryTrim& operator=(const MemoryTrim&) = delete;

    // Any thread; returns at once.
    void poke();

private:
    void run();

    std::function<void()> trim_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool asked_ = false;
    bool ending_ = false;
    std::thread thread_;  // last: starts once the fields above exist
};

}  // namespace quorvane
