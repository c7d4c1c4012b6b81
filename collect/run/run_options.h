#pragma once

#include <functional>
#include <mutex>

#include "collect/setup/live_options.h"

// The settings a run collects its items with. A run goes on with the
// settings it started with (a resumed one: those its journal last held,
// though the page may show others) until the seller changes them; from
// then on every change reaches the next item and is journaled before that
// item is. The package layout stays the run's: it is the header's.
namespace quorvane {

class RunOptions {
public:
    using Changed = std::function<void(const LiveOptions::Snapshot&)>;
    // `changed` is told each change the run takes up, before an item uses it.
    RunOptions(LiveOptions& live, Changed changed) : live_(live), changed_(std::move(changed)) {}

    // The run's settings from now: `run_options`, until the page changes.
    void follow(const LiveOptions::Snapshot& run_options);
    // The settings the next item is collected with.
    LiveOptions::Snapshot for_item();
    // What the run collects with now.
    LiveOptions::Snapshot current() const;
    int layout() const;

private:
    LiveOptions& live_;
    Changed changed_;
    mutable std::mutex mutex_;             // the four below
    LiveOptions::Snapshot run_options_;    // what items are collected with
    LiveOptions::Snapshot live_at_start_;  // the page's at the start, in the run's layout
    bool following_edits_ = false;         // the page changed since the start
    int layout_ = 0;                       // the package layout, fixed for the run
};

}  // namespace quorvane
