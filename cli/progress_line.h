#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// One line at the bottom of a terminal telling where a command stands,
// with the command's other output scrolling above it.
namespace quorvane::cli {

// A few times a second: often enough to follow, seldom enough to read.
inline constexpr std::chrono::milliseconds progress_redraw_interval{200};

class ProgressLine {
public:
    using Figures = std::function<std::string()>;  // the line's text, UTF-8

    // On: the line is kept on `fd` while started. Off: above() only writes,
    // so the output is what it would be without a line.
    ProgressLine(bool on, int fd, std::chrono::milliseconds interval = progress_redraw_interval);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Whether `fd` is a terminal that can clear a line.
    static bool wanted(int fd);

    // Draws the line from `figures` now and every interval after on a
    // thread of its own, cut to the terminal's width. `figures` is never
    // called while the line's lock is held, so it may wait for the core.
    void start(Figures figures);
    // Runs `write` (which writes to std::cout or std::cerr) with the line
    // cleared before and drawn again after. Safe from any thread, and from
    // an observer of the operation record: it never calls `figures`.
    void above(const std::function<void()>& write);
    // Clears the line for good and ends its thread; start() may follow.
    void finish();

private:
    void draw(const std::string& text);  // with lock_ held
    void clear();                        // with lock_ held
    void put(const std::string& bytes);  // with lock_ held

    const bool on_;
    const int fd_;
    const std::chrono::milliseconds interval_;
    std::mutex lock_;
    std::condition_variable stop_;
    bool running_ = false;
    std::string text_;    // the figures last taken
    std::string drawn_;   // as it was cut to the terminal's width
    bool shown_ = false;  // the line is on the terminal now
    std::thread redraws_;
};

}  // namespace quorvane::cli
