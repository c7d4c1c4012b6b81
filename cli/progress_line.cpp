/*
 * Keeps a status line at the bottom of a terminal. A thread of its own redraws it each interval,
 * and other output passes above it through above(). Every write of the line goes through put() on
 * the raw descriptor with lock_ held. shown_ and drawn_ record what the terminal holds, so
 * unchanged text is not redrawn and an absent line is not cleared. finish(), also run by the
 * destructor, clears the line and joins the thread.
 */
#include "cli/progress_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cli/terminal_text.h"

namespace quorvane::cli {
namespace {

// Back to the line's start, and the line erased.
constexpr const char* clear_line = "\r\x1b[K";

}  // namespace

ProgressLine::ProgressLine(bool on, int fd, std::chrono::milliseconds interval)
    : on_(on), fd_(fd), interval_(interval) {}

ProgressLine::~ProgressLine() { finish(); }

bool ProgressLine::wanted(int fd) {
    const char* term = std::getenv("TERM");
    // A "dumb" terminal is taken to lack the erase sequence, so the line is off there as on a
    // non-terminal.
    return isatty(fd) == 1 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

void ProgressLine::start(Figures figures) {
    if (!on_) {
        return;
    }
    // The earlier thread must be joined before redraws_ is assigned again, since assigning to a
    // joinable std::thread terminates the program.
    finish();
    std::string text = figures();
    std::lock_guard lock(lock_);
    // What was written before the line must not be written after it.
    std::cout.flush();
    draw(text);
    running_ = true;
    redraws_ = std::thread([this, figures = std::move(figures)] {
        std::unique_lock lock(lock_);
        // The predicate makes the wait return true once finish() clears running_, ending the loop;
        // otherwise each interval times out and the line is redrawn.
        while (!stop_.wait_for(lock, interval_, [this] { return !running_; })) {
            // The lock is released while figures runs, so above() and finish() are not held up by
            // a slow figures call.
            lock.unlock();
            std::string text = figures();
            lock.lock();
            // finish() may have cleared the line while figures ran; drawing then would leave a
            // line behind.
            if (running_) {
                draw(text);
            }
        }
    });
}

void ProgressLine::above(const std::function<void()>& write) {
    if (!on_) {
        write();
        return;
    }
    std::lock_guard lock(lock_);
    // The redraw reuses text_, so figures is never called from here.
    const bool redraw = shown_;
    clear();
    write();
    std::cout.flush();
    std::cerr.flush();
    if (redraw) {
        draw(text_);
    }
}

void ProgressLine::finish() {
    {
        std::lock_guard lock(lock_);
        running_ = false;
        clear();
    }
    stop_.notify_all();
    if (redraws_.joinable()) {
        redraws_.join();
    }
}

void ProgressLine::draw(const std::string& text) {
    text_ = text;
    // One column is left free so the cursor never reaches the last column and the line cannot
    // wrap.
    std::string line = cut_to_columns(text, terminal_columns(fd_) - 1);
    // Identical text is not written again, so a steady line costs no output.
    if (shown_ && line == drawn_) {
        return;
    }
    put(clear_line + line);
    drawn_ = std::move(line);
    shown_ = true;
}

void ProgressLine::clear() {
    if (shown_) {
        put(clear_line);
        shown_ = false;
    }
}

void ProgressLine::put(const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        // A signal interrupting the write retries it, and a short write continues from the byte
        // where it stopped.
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // the terminal is gone: the line is no loss
        }
        written += static_cast<size_t>(n);
    }
}

}  // namespace quorvane::cli
