#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "net/cancel_token.h"
#include "net/http_transfer.h"

namespace quorvane {

struct ObjectRequestOptions {
    std::chrono::milliseconds timeout{0};  // resolve, connect, send and receive; 0: 15 seconds
    const CancelToken* cancel = nullptr;
    int* status = nullptr;
};

// The request-object way of fetching a body, as the description pictures
// are first fetched: a GET with its own header set (the referrer header is
// spelled "Referrer" and names the address itself), redirects followed,
// each phase bounded by the time-out. Any failure gives an empty body.
std::string object_request(std::string_view address, const ObjectRequestOptions& options = {});

// The two halves of object_request, for callers that run transfers side
// by side.
std::optional<HttpTransfer> object_transfer(std::string_view address,
                                            const ObjectRequestOptions& options);
std::string object_response(HttpResult result, const ObjectRequestOptions& options);

}  // namespace quorvane
