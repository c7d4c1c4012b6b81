#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

// Where a run's workers look between their steps: a pause holds them
// there until it is lifted, a stop lets them through to end.
namespace quorvane {

class PauseGate {
public:
    // Workers stop at their next step.
    void pause() { set_paused(true); }
    void unpause() { set_paused(false); }
    bool paused() const { return paused_.load(); }
    // Every worker ends at its next step; a pause no longer holds them.
    // A pause lasts until unpause() or the run's end.
    void stop();
    bool stopping() const { return stopping_.load(); }
    // A new run's workers may pass again after a stop.
    void open();
    // False when the run is stopping; blocks while paused.
    bool pass();

private:
    void set_paused(bool paused);

    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace quorvane
