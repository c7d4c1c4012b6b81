/*
 * Reserves prefetch bytes atomically against the cap.
 */
#include "collect/pictures/prefetch_cap.h"

namespace quorvane {

bool PrefetchCap::try_hold(size_t bytes) {
    size_t held = held_.load();
    do {
        if (held >= cap_) {
            return false;
        }
    } while (!held_.compare_exchange_weak(held, held + bytes));
    return true;
}

}  // namespace quorvane
