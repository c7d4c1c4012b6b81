#pragma once

#include <atomic>
#include <cstddef>

#include "net/transfer_set.h"

// One run's limit on the picture bytes its workers hold for pictures the
// steps have not asked for yet, bytes still arriving included. Prefetching
// waits while it is reached; a picture the steps ask for is never held
// back, so one larger than the whole limit still arrives, alone.
namespace quorvane {

constexpr size_t default_prefetch_cap_bytes = size_t{80} << 20;

class PrefetchCap : public HeldBytes {
public:
    explicit PrefetchCap(size_t cap_bytes) : cap_(cap_bytes) {}

    // Below the limit any amount is held, so it is passed by at most one
    // piece of a transfer.
    bool try_hold(size_t bytes) override;
    void hold(size_t bytes) override { held_ += bytes; }
    void release(size_t bytes) override { held_ -= bytes; }
    bool has_room() const override { return held_.load() < cap_; }
    size_t held() const { return held_.load(); }

private:
    const size_t cap_;
    std::atomic<size_t> held_{0};
};

}  // namespace quorvane
