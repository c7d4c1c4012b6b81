#pragma once

#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::testing {

// A terminal of `columns` the test reads all that was written to it from,
// byte for byte: raw, so "\n" is not turned into "\r\n".
class PseudoTerminal {
public:
    explicit PseudoTerminal(unsigned short columns) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            master_ = slave_ = -1;
            return;
        }
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        reader_ = std::thread([this] { read_all(); });
    }
    ~PseudoTerminal() { written(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool open() const { return master_ >= 0; }
    int slave() const { return slave_; }

    // Runs `run` with standard output and standard error on the terminal,
    // standard output line-buffered as it is on a terminal from the start.
    void attach(const std::function<void()>& run) {
        std::cout.flush();
        std::fflush(stdout);
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
        const int out = dup(STDOUT_FILENO);
        const int err = dup(STDERR_FILENO);
        dup2(slave_, STDOUT_FILENO);
        dup2(slave_, STDERR_FILENO);
        run();
        std::cout.flush();
        std::fflush(stdout);
        std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        close(out);
        close(err);
    }

    // Whether `bytes` reached the terminal within a generous time: a
    // failure's bound, never a pace the test keeps.
    bool wait_for(const std::string& bytes) {
        std::unique_lock lock(lock_);
        return seen_changed_.wait_for(lock, std::chrono::seconds(20),
                                      [&] { return seen_.find(bytes) != std::string::npos; });
    }

    // Everything written, once the writing side is closed.
    std::string written() {
        if (slave_ >= 0) {
            close(slave_);
            slave_ = -1;
        }
        if (reader_.joinable()) {
            reader_.join();
        }
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
        std::lock_guard lock(lock_);
        return seen_;
    }

private:
    void read_all() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;  // EIO: the writing side is closed and all was read
            }
            {
                std::lock_guard lock(lock_);
                seen_.append(buffer, static_cast<size_t>(n));
            }
            seen_changed_.notify_all();
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::mutex lock_;
    std::condition_variable seen_changed_;
    std::string seen_;
    std::thread reader_;
};

// What a terminal was sent, cut at each "\r\x1b[K" (back to the line's
// start, line erased): each piece is either a progress line as drawn or
// whole lines of other output.
inline std::vector<std::string> cleared_pieces(const std::string& written) {
    static const std::string clear = "\r\x1b[K";
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = written.find(clear, start);
        pieces.push_back(written.substr(start, at - start));
        if (at == std::string::npos) {
            return pieces;
        }
        start = at + clear.size();
    }
}

}  // namespace quorvane::testing
