#include "net/http_transfer.h"

#include "net/transfer_set.h"

namespace quorvane {

HttpResult perform_transfer(const HttpTransfer& transfer) {
    if (transfer.cancel != nullptr && transfer.cancel->cancelled()) {
        HttpResult result;
        result.failure = TransferFailure::cancelled;
        return result;
    }
    TransferSet set(1, transfer.cancel);
    return set.take(set.add(transfer, 0));
}

}  // namespace quorvane
