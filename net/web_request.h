#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "net/cancel_token.h"
#include "net/http_transfer.h"

namespace quorvane {

constexpr std::string_view web_user_agent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

struct WebRequestOptions {
    std::string method;     // "GET" or "POST" in any case; empty means GET
    std::string post_data;  // the body of a POST

    std::chrono::milliseconds deadline{0};  // the whole exchange; 0: 90 seconds
    const CancelToken* cancel = nullptr;    // aborts the transfer at once
    int* status = nullptr;                  // the HTTP status, 0 without an answer
    bool* timed_out = nullptr;              // set to whether the deadline ended the request
    // Set to why the server's certificate was refused, empty when it was not.
    std::string* certificate_failure = nullptr;
    // Set to why no whole answer came (none when one did), once a transfer was tried.
    TransferFailure* failure = nullptr;
    // Set to where redirects led, empty when none were followed.
    std::string* final_address = nullptr;
};

// Fetches one http or https resource and returns its body, the process's
// cookie store carrying cookies from one request to the next; an error page's
// body is returned like any other. Every failure (no connection, the
// deadline, a transfer broken off midway, a certificate that fails
// verification, a redirect from https to http or to another scheme, an
// unknown scheme or method, a body over max_body_bytes) gives an empty body
// and leaves the out fields as they were, except `timed_out`,
// `certificate_failure` and `failure` once a transfer was tried.
std::string web_request(std::string_view address, const WebRequestOptions& options = {});

// The two halves of web_request, for callers that run transfers side by
// side: the transfer it sends (nullopt when it fails before sending), and
// the body it gives for that transfer's result.
std::optional<HttpTransfer> web_transfer(std::string_view address,
                                         const WebRequestOptions& options);
std::string web_response(HttpResult result, const WebRequestOptions& options);

}  // namespace quorvane
