#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Work that would stall the window (fetches, file reads and writes) runs
// on a small pool of threads; what follows it runs back on the window's
// thread by a queued call. Network jobs never take the last thread, so a
// file job never waits behind them. Closing drops the jobs still queued and
// joins the running ones: the owner first makes their work end (cancels
// their transfers).
namespace quorvane::ui {

class BackgroundJobs {
public:
    enum class Kind { network, file };
    static constexpr int max_threads = 4;

    // `context` lives on the window's thread; `done` calls run there.
    explicit BackgroundJobs(QObject* context) : context_(context) {}
    ~BackgroundJobs() { close(); }
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    void run(Kind kind, std::function<void()> work, std::function<void()> done = {});
    // Drops the queued jobs and waits for the running ones; later jobs are
    // dropped too.
    void close();

private:
    struct Job {
        Kind kind = Kind::file;
        std::function<void()> work;
        std::function<void()> done;
    };
    bool take(Job& job);  // with mutex_ held
    void serve();

    QObject* context_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queued_;
    std::vector<std::thread> threads_;
    int idle_ = 0;
    int network_running_ = 0;
    bool closed_ = false;
};

}  // namespace quorvane::ui
