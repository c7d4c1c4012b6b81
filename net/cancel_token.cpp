/*
 * Holds a cancelled flag and a map of wake callbacks keyed by id. cancel sets the flag, then calls
 * every registered callback under the mutex. Registration adds its callback on construction and
 * removes it on destruction. wait_for makes a temporary registration so that cancel also wakes its
 * own sleep.
 */
#include "net/cancel_token.h"

#include <condition_variable>

namespace quorvane {

void CancelToken::cancel() {
    // The flag is set before any waker runs, so every woken waiter already sees it.
    cancelled_.store(true);
    std::lock_guard lock(mutex_);
    // Callbacks run while mutex_ is held, so a callback must not create or destroy a Registration
    // on this same token.
    for (const auto& [id, wake] : wakers_) {
        wake();
    }
}

bool CancelToken::wait_for(std::chrono::milliseconds pause) const {
    std::mutex mutex;
    std::condition_variable woken;
    // Locking the local mutex before notifying keeps the wake from landing between the predicate
    // check and the sleep.
    const Registration registration(this, [&] {
        std::lock_guard lock(mutex);
        woken.notify_all();
    });
    std::unique_lock lock(mutex);
    // Returns true when the pause ran out without a cancel. The predicate is checked first, so a
    // token that is already cancelled returns false at once.
    return !woken.wait_for(lock, pause, [this] { return cancelled(); });
}

CancelToken::Registration::Registration(const CancelToken* token, std::function<void()> wake)
    : token_(token) {
    if (token_ == nullptr) {
        return;
    }
    std::lock_guard lock(token_->mutex_);
    // Ids only grow, so each live registration has its own key in the map.
    id_ = token_->next_id_++;
    token_->wakers_.emplace(id_, std::move(wake));
}

CancelToken::Registration::~Registration() {
    if (token_ == nullptr) {
        return;
    }
    std::lock_guard lock(token_->mutex_);
    // Once this returns, cancel no longer calls the callback. Because removal takes mutex_, it
    // waits for a cancel that is still running.
    token_->wakers_.erase(id_);
}

}  // namespace quorvane
