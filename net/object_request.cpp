/*
 * Builds a GET transfer with a fixed header set, runs it, and reduces the result to a body. It is
 * split into object_transfer and object_response so callers can put the transfers into their own
 * TransferSet.
 */
#include "net/object_request.h"

#include "net/parsed_address.h"
#include "net/web_request.h"

namespace quorvane {

std::optional<HttpTransfer> object_transfer(std::string_view address,
                                            const ObjectRequestOptions& options) {
    ParsedAddress target = parse_address(address);
    // A non-web address gives no transfer, which object_request returns as an empty body.
    if (!target.web_scheme) {
        return std::nullopt;
    }
    HttpTransfer transfer;
    transfer.target = std::move(target);
    transfer.user_agent = std::string(web_user_agent);
    // A zero or negative time-out becomes 15 seconds. It bounds both the connect phase and a
    // stall; no overall deadline is set.
    const std::chrono::milliseconds phase =
        options.timeout.count() > 0 ? options.timeout : std::chrono::seconds(15);
    transfer.connect_timeout = phase;
    transfer.stall_timeout = phase;
    transfer.cancel = options.cancel;
    // These lines are sent as they stand, after any headers the transport adds itself.
    transfer.header_lines = {
        "Referrer: " + std::string(address),
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
        "application/x-shockwave-flash, application/vnd.ms-excel, "
        "application/vnd.ms-powerpoint, application/msword, */*",
        "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded",
    };
    return transfer;
}

std::string object_response(HttpResult result, const ObjectRequestOptions& options) {
    // The status is written only for a whole response.
    return response_body(std::move(result), options.status);
}

std::string object_request(std::string_view address, const ObjectRequestOptions& options) {
    const std::optional<HttpTransfer> transfer = object_transfer(address, options);
    if (!transfer) {
        return {};
    }
    return object_response(perform_transfer(*transfer), options);
}

}  // namespace quorvane
