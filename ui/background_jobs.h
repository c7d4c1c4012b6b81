#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Work that would stall the window (fetches, file writes) runs on threads
// of its own; what follows it runs back on the window's thread by a queued
// call. Every thread is joined before the owner goes: the owner first makes
// the work end (cancels its transfers), then destroys this.
namespace quorvane::ui {

class BackgroundJobs {
public:
    // `context` lives on the window's thread; `done` calls run there.
    explicit BackgroundJobs(QObject* context) : context_(context) {}
    ~BackgroundJobs() { join_all(); }
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    void run(std::function<void()> work, std::function<void()> done = {});
    void join_all();

private:
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void reap();

    QObject* context_;
    std::vector<Job> jobs_;  // used on the window's thread only
};

}  // namespace quorvane::ui
