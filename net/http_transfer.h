#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "net/cancel_token.h"
#include "net/parsed_address.h"

// One HTTP/1.1 exchange over libcurl, plain or over TLS, the common engine
// of web_request and object_request. Each thread keeps one connection
// cache, so requests from the same thread reuse their connections
// (keep-alive); TransferSet runs several exchanges of one thread side by
// side.
namespace quorvane {

// Bodies above this size are refused (the transfer fails): no answer or
// picture comes near it, and a hostile server cannot exhaust memory.
constexpr size_t max_body_bytes = size_t{64} << 20;

struct HttpTransfer {
    // secure: https, the certificate and the host name are verified; port 0:
    // the scheme's default; path as given: bytes not legal in a request line
    // are encoded on the wire.
    ParsedAddress target;
    std::string method = "GET";
    bool send_body = false;  // POST with a body; a POST without one sends none
    std::string body;
    std::vector<std::string> header_lines;  // "Name: value", sent as they are
    std::string user_agent;
    bool use_cookie_store = false;  // the process-wide cookie store
    bool follow_redirects = true;
    bool reuse_connection = true;           // false: a fresh connection, closed afterwards
    std::chrono::milliseconds deadline{0};  // whole exchange; 0 = none
    std::chrono::milliseconds connect_timeout{0};
    std::chrono::milliseconds stall_timeout{0};  // no bytes for this long; 0 = none
    const CancelToken* cancel = nullptr;
};

// Why a transfer gave no whole response.
enum class TransferFailure {
    none,
    host_not_found,
    refused,      // nothing listens, or the connection was turned away
    reset,        // the connection broke off before or while the answer came
    cut_short,    // the body ended before its declared length
    timed_out,    // the deadline or the stall time-out
    certificate,  // see certificate_failure
    too_large,
    cancelled,
    other,
};

struct HttpResult {
    bool complete = false;   // the whole response arrived
    bool timed_out = false;  // the deadline or the stall time-out ended it
    TransferFailure failure = TransferFailure::other;  // none once complete
    int status = 0;
    std::string final_address;  // where redirects led; empty when none were followed
    std::string headers;        // the last response's header block, lines ending in CR LF
    std::string body;
    std::string certificate_failure;  // why the server's certificate was refused, else empty
};

HttpResult perform_transfer(const HttpTransfer& transfer);

// What a request gives back of a result: the body of a whole response, its
// status put into `status` when that is not null; an empty body, and the
// status left as it was, when the response was not whole.
std::string response_body(HttpResult result, int* status);

// The path with every byte that may not stand in a request line encoded
// as %XX ("%" itself is kept, so encoded addresses stay as they are).
std::string request_line_path(std::string_view path);

}  // namespace quorvane
