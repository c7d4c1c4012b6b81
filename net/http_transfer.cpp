/*
 * Runs one transfer through a one-slot TransferSet, and reduces a result to its body and status.
 */
#include "net/http_transfer.h"

#include "net/transfer_set.h"

namespace quorvane {

HttpResult perform_transfer(const HttpTransfer& transfer) {
    // An already cancelled token returns at once, and no connection is started.
    if (transfer.cancel != nullptr && transfer.cancel->cancelled()) {
        HttpResult result;
        result.failure = TransferFailure::cancelled;
        return result;
    }
    TransferSet set(1, transfer.cancel);
    // take blocks until this single transfer ends.
    return set.take(set.add(transfer, 0));
}

std::string response_body(HttpResult result, int* status) {
    if (!result.complete) {
        return {};
    }
    if (status != nullptr) {
        *status = result.status;
    }
    return std::move(result.body);
}

}  // namespace quorvane
