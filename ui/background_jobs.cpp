#include "ui/background_jobs.h"

#include <vector>

namespace quorvane::ui {

void BackgroundJobs::run(std::function<void()> work, std::function<void()> done) {
    reap();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([context = context_, work = std::move(work), done = std::move(done), ended] {
        work();
        ended->store(true);
        if (done) {
            QMetaObject::invokeMethod(context, done, Qt::QueuedConnection);
        }
    });
    jobs_.push_back({std::move(thread), std::move(ended)});
}

// Joins the threads whose work has returned; they end at once.
void BackgroundJobs::reap() {
    std::erase_if(jobs_, [](Job& job) {
        if (!job.ended->load()) {
            return false;
        }
        job.thread.join();
        return true;
    });
}

void BackgroundJobs::join_all() {
    for (Job& job : jobs_) {
        job.thread.join();
    }
    jobs_.clear();
}

}  // namespace quorvane::ui
