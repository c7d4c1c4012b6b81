/*
 * Fetches one picture's bytes over either transport in two steps: picture_transfer builds the
 * transfer for an address, and picture_body turns the performed transfer's result into bytes,
 * dropping any body whose status falls outside 200 to 299. LivePictures::fetch chains the two
 * around perform_transfer, using the cancel token and deadline it was built with.
 */
#include "collect/pictures/picture_source.h"

#include "net/object_request.h"
#include "net/web_request.h"

namespace quorvane {
namespace {

// picture_body passes &status here and reads the response's status back from it; picture_transfer
// passes null.
ObjectRequestOptions object_options(const PictureRequestSettings& settings, int* status) {
    ObjectRequestOptions options;
    options.cancel = settings.cancel;
    options.timeout = settings.deadline;
    options.status = status;
    return options;
}

WebRequestOptions web_options(const PictureRequestSettings& settings, int* status) {
    WebRequestOptions options;
    options.cancel = settings.cancel;
    options.deadline = settings.deadline;
    options.status = status;
    return options;
}

}  // namespace

std::optional<HttpTransfer> picture_transfer(PictureTransport transport, const std::string& address,
                                             const PictureRequestSettings& settings) {
    return transport == PictureTransport::request_object
               ? object_transfer(address, object_options(settings, nullptr))
               : web_transfer(address, web_options(settings, nullptr));
}

std::string picture_body(PictureTransport transport, HttpResult result,
                         const PictureRequestSettings& settings) {
    // Starting at 0 means a status that is never set counts as a failure, because 0 < 200.
    int status = 0;
    std::string body = transport == PictureTransport::request_object
                           ? object_response(std::move(result), object_options(settings, &status))
                           : web_response(std::move(result), web_options(settings, &status));
    // For example, 404 or 301 gives an empty body, the same as a failed transfer, while 200 and
    // 299 keep the body.
    if (status < 200 || status >= 300) {
        return {};
    }
    return body;  // moved: a conditional would copy it
}

std::string LivePictures::fetch(PictureTransport transport, const std::string& address) {
    const std::optional<HttpTransfer> transfer = picture_transfer(transport, address, settings_);
    // Nothing was sent, so the empty answer matches the one a failed response gives.
    if (!transfer) {
        return {};
    }
    return picture_body(transport, perform_transfer(*transfer), settings_);
}

}  // namespace quorvane
