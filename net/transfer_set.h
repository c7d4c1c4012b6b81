#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "net/cancel_token.h"
#include "net/http_transfer.h"

// Transfers that run side by side on the calling thread's connection
// cache (its libcurl multi handle): no thread is added, and kept-alive
// connections are reused. At most `max_running` run at once; the others
// wait in order of priority. Only one set (or perform_transfer) may drive
// a thread's cache at a time.
namespace quorvane {

// Bytes held for transfers nobody has asked for yet, under one limit that
// the sets of several threads share.
class HeldBytes {
public:
    virtual ~HeldBytes() = default;
    // Holds `bytes` more while below the limit; false (nothing held) at it.
    virtual bool try_hold(size_t bytes) = 0;
    // Holds them whatever the limit.
    virtual void hold(size_t bytes) = 0;
    virtual void release(size_t bytes) = 0;
    virtual bool has_room() const = 0;
};

class TransferSet {
public:
    using Id = uint64_t;
    // Called on the driving thread when a transfer ends (not when the set
    // is cancelled); it may add transfers and take the result's body.
    using Done = std::function<void(Id, HttpResult&)>;

    // With `held`, the bytes of a transfer not yet taken are held there
    // while they arrive: at its limit such transfers pause, and no other
    // starts, until there is room or the transfer is taken. Done releases
    // them; whoever keeps the result holds them on.
    TransferSet(size_t max_running, const CancelToken* cancel, Done done = {},
                HeldBytes* held = nullptr);
    ~TransferSet();  // transfers still running are broken off
    TransferSet(const TransferSet&) = delete;
    TransferSet& operator=(const TransferSet&) = delete;

    // Queues a transfer; lower priorities start first, equal ones in the
    // order they were added. The transfer's own `cancel` is not used: the
    // set's token aborts them all.
    Id add(HttpTransfer transfer, int64_t priority);
    // Runs the transfers until `id` has ended (it is started next if it
    // still waits) and gives its result, which the set then forgets. An
    // unknown id, or a cancelled set, gives a failed result.
    HttpResult take(Id id);
    // Runs until the transfers in flight have ended, starting no others.
    void settle();

private:
    struct Exchange;
    bool cancelled() const;
    HttpResult aborted_result() const;  // what a transfer ended unfinished gives
    void start_waiting();
    // One round of the multi handle: perform, wait, collect ended transfers.
    void drive();
    // `code`: libcurl's result for the exchange.
    void end(Exchange& exchange, int code, bool stalled);
    void abort_all();

    size_t max_running_;
    const CancelToken* cancel_;
    Done done_;
    HeldBytes* held_;
    Id wanted_ = 0;  // the transfer take() waits for
    Id next_id_ = 1;
    std::map<std::pair<int64_t, Id>, HttpTransfer> waiting_;
    std::map<Id, std::unique_ptr<Exchange>> running_;
    std::map<Id, HttpResult> ended_;
    std::unique_ptr<CancelToken::Registration> wake_;
};

// This thread's connections: at most `connections` open at once, idle
// kept-alive ones included.
void limit_thread_connections(size_t connections);

}  // namespace quorvane
