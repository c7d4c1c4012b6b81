/*
 * Runs queued jobs on a pool of up to max_threads threads, started only when run finds no idle
 * thread. Each thread loops in serve: it takes a job under mutex_ through take, runs the work
 * without the lock and posts done to context_'s thread. idle_ and network_running_ are shared
 * under mutex_ and decide whether run starts a thread and which job take may pick. close marks
 * closed_, drops the queue and joins every thread.
 */
#include "ui/background_jobs.h"

namespace quorvane::ui {

void BackgroundJobs::run(Kind kind, std::function<void()> work, std::function<void()> done) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return;
    }
    queued_.push_back({kind, std::move(work), std::move(done)});
    // A thread starts only when none is waiting. With 4 threads all busy, the job stays in queued_
    // until a thread loops back.
    if (idle_ == 0 && static_cast<int>(threads_.size()) < max_threads) {
        threads_.emplace_back([this] { serve(); });
    } else {
        wake_.notify_all();
    }
}

// The first queued job this thread may run: file jobs always, network jobs
// while a thread stays free for files.
bool BackgroundJobs::take(Job& job) {
    for (auto it = queued_.begin(); it != queued_.end(); ++it) {
        // With max_threads 4, a network job is skipped once 3 are running, so a file job queued
        // behind it can still be taken.
        if (it->kind == Kind::network && network_running_ >= max_threads - 1) {
            continue;
        }
        job = std::move(*it);
        queued_.erase(it);
        if (job.kind == Kind::network) {
            ++network_running_;
        }
        return true;
    }
    return false;
}

void BackgroundJobs::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        Job job;
        ++idle_;
        // The predicate calls take again on every wake, so a notify that finds no job this thread
        // may take leaves it idle.
        wake_.wait(lock, [&] { return closed_ || take(job); });
        --idle_;
        // Once closed_ is set, take is not called, so job.work stays empty.
        if (!job.work) {
            return;  // closed
        }
        lock.unlock();
        job.work();
        if (job.done) {
            QMetaObject::invokeMethod(context_, std::move(job.done), Qt::QueuedConnection);
        }
        const Kind kind = job.kind;
        job = {};  // what the work holds goes before the lock is taken again
        lock.lock();
        if (kind == Kind::network) {
            --network_running_;
        }
        // A finished network job can make a skipped one eligible, so every waiter rechecks.
        wake_.notify_all();
    }
}

void BackgroundJobs::close() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queued_.clear();
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace quorvane::ui
