/*
 * Builds browser-like GET and POST transfers from an address and options, and turns a transfer's
 * result back into a body and out fields. web_transfer checks the scheme and method, then fixes
 * the user agent, cookie store and deadline. It assembles a CRLF-separated header block that
 * header_lines splits into single lines. web_response copies the outcome into the caller's
 * pointers and leaves the body to response_body; web_request runs both halves through
 * perform_transfer.
 */
#include "net/web_request.h"

#include <vector>

#include "net/parsed_address.h"
#include "text/gbk_search.h"

namespace quorvane {
namespace {

constexpr std::string_view accept_line =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";

bool has_header(std::string_view block, std::string_view name) {
    return find_text(block, name, 0, Case::ignore_ascii) != not_found;
}

// Splits on CRLF and drops empty pieces, and a last piece without CRLF is kept: "A\r\n\r\nB" gives
// "A" and "B".
std::vector<std::string> header_lines(std::string_view block) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < block.size()) {
        size_t end = find_text(block, "\r\n", pos);
        if (end == not_found) {
            end = block.size();
        }
        if (end > pos) {
            lines.emplace_back(block.substr(pos, end - pos));
        }
        // When no CRLF was found, this moves pos past the end and ends the loop.
        pos = end + 2;
    }
    return lines;
}

}  // namespace

std::optional<HttpTransfer> web_transfer(std::string_view address,
                                         const WebRequestOptions& options) {
    ParsedAddress target = parse_address(address);
    // Only http and https; anything else fails before any lookup.
    if (!target.web_scheme) {
        return std::nullopt;
    }
    // An empty method, or "GET" in any case, is a GET.
    const bool is_get = options.method.empty() || equals_ignore_case(options.method, "GET");
    const bool is_post = equals_ignore_case(options.method, "POST");
    if (!is_get && !is_post) {
        return std::nullopt;
    }

    HttpTransfer transfer;
    transfer.target = std::move(target);
    // The caller's spelling is kept, so "post" is sent as "post".
    transfer.method = options.method.empty() ? "GET" : options.method;
    transfer.user_agent = std::string(web_user_agent);
    transfer.use_cookie_store = true;
    transfer.cancel = options.cancel;
    // Zero or a negative deadline means 90 seconds.
    transfer.deadline = options.deadline.count() > 0 ? options.deadline : std::chrono::seconds(90);

    std::string block(accept_line);
    block += "Referer: " + std::string(address) + "\r\n";
    // The headers below are looked for in the block, which holds the address.
    if (!has_header(block, "Accept-Language: ")) {
        block += "Accept-Language: zh-cn\r\n";
    }
    // A POST with empty data gets neither a body nor a Content-Type or Content-Length header.
    if (is_post && !options.post_data.empty()) {
        if (!has_header(block, "Content-Type: ")) {
            block += "Content-Type: application/x-www-form-urlencoded\r\n";
        }
        block += "Content-Length: " + std::to_string(options.post_data.size()) + "\r\n";
        transfer.send_body = true;
        transfer.body = options.post_data;
    }
    transfer.header_lines = header_lines(block);
    return transfer;
}

std::string web_response(HttpResult result, const WebRequestOptions& options) {
    // timed_out, certificate_failure and failure are written for every result, but final_address
    // only for a complete one.
    if (options.timed_out != nullptr) {
        *options.timed_out = result.timed_out;
    }
    if (options.certificate_failure != nullptr) {
        *options.certificate_failure = result.certificate_failure;
    }
    if (options.failure != nullptr) {
        *options.failure = result.failure;
    }
    if (result.complete && options.final_address != nullptr) {
        *options.final_address = result.final_address;
    }
    return response_body(std::move(result), options.status);
}

std::string web_request(std::string_view address, const WebRequestOptions& options) {
    const std::optional<HttpTransfer> transfer = web_transfer(address, options);
    if (!transfer) {
        // No transfer was tried, so every out field is left untouched.
        return {};
    }
    return web_response(perform_transfer(*transfer), options);
}

}  // namespace quorvane
