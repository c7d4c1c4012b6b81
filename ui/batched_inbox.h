#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// Hands items from any thread to the window's thread in batches. The first
// item of a batch wakes the window's thread with one queued call, which
// starts a short single-shot timer; the batch is delivered when it fires,
// so a burst of thousands of items costs one refresh per period.
namespace quorvane::ui {

template <typename T>
class BatchedInbox {
public:
    using Deliver = std::function<void(std::vector<T>& batch)>;

    // `owner` lives on the window's thread and outlives the inbox's users.
    BatchedInbox(QObject* owner, Deliver deliver,
                 std::chrono::milliseconds period = std::chrono::milliseconds(30))
        : timer_(new QTimer(owner)), deliver_(std::move(deliver)) {
        timer_->setSingleShot(true);
        timer_->setInterval(period);
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] { flush(); });
    }
    BatchedInbox(const BatchedInbox&) = delete;
    BatchedInbox& operator=(const BatchedInbox&) = delete;

    // Any thread; never blocks on the window's thread.
    void push(T item) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
            wake = !waking_;
            waking_ = true;
        }
        if (wake) {
            QMetaObject::invokeMethod(
                timer_, [timer = timer_] { if (!timer->isActive()) timer->start(); },
                Qt::QueuedConnection);
        }
    }

    // The window's thread: delivers what has arrived, at once.
    void flush() {
        std::vector<T> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(items_);
            waking_ = false;
        }
        if (!batch.empty()) {
            deliver_(batch);
        }
    }

private:
    QTimer* timer_;  // owned by `owner`
    Deliver deliver_;
    std::mutex mutex_;
    std::vector<T> items_;
    bool waking_ = false;  // a wake-up is on its way or the timer runs
};

}  // namespace quorvane::ui
