/*
 * Gives each item the run's settings, switching from the settings the run started with to the
 * page's only once the page differs from what it showed at the start.
 */
#include "collect/run/run_options.h"

namespace quorvane {

void RunOptions::follow(const LiveOptions::Snapshot& run_options) {
    std::lock_guard lock(mutex_);
    run_options_ = run_options;
    layout_ = run_options.applied.package_layout;
    live_at_start_ = live_.snapshot();
    live_at_start_.applied.package_layout = layout_;
    following_edits_ = false;
}

LiveOptions::Snapshot RunOptions::for_item() {
    LiveOptions::Snapshot live = live_.snapshot();
    std::lock_guard lock(mutex_);
    live.applied.package_layout = layout_;
    // Once set, this stays set. For example, with journal settings A and page B at the start, an
    // unchanged page B keeps A, while an edit to C adopts C and follows every later edit.
    following_edits_ = following_edits_ || !(live == live_at_start_);
    if (following_edits_ && !(live == run_options_)) {
        run_options_ = std::move(live);
        changed_(run_options_);
    }
    return run_options_;
}

LiveOptions::Snapshot RunOptions::current() const {
    std::lock_guard lock(mutex_);
    return run_options_;
}

int RunOptions::layout() const {
    std::lock_guard lock(mutex_);
    return layout_;
}

}  // namespace quorvane
