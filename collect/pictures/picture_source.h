#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "net/cancel_token.h"
#include "net/http_transfer.h"

// Where the picture steps get a picture's bytes, and the two ways of
// fetching one: the HTTP request object and the web request, each given
// only the address.
namespace quorvane {

enum class PictureTransport { request_object, web_request };

// The steps that fetch pictures, in the order they run.
enum class PictureStep { pass_1 = 1, pass_2, pass_3, main_pictures, property_pictures };

struct PictureRequestSettings {
    const CancelToken* cancel = nullptr;
    std::chrono::milliseconds deadline{0};  // 0: the transports' own time-outs
};

// The transfer a picture fetch sends; nullopt when it fails before sending.
std::optional<HttpTransfer> picture_transfer(PictureTransport transport, const std::string& address,
                                             const PictureRequestSettings& settings);
// The picture's bytes for a transfer's result: empty on any failure, and
// for an error status too (never a picture file holding the error page).
std::string picture_body(PictureTransport transport, HttpResult result,
                         const PictureRequestSettings& settings);

struct PlannedStep;

class PictureSource {
public:
    virtual ~PictureSource() = default;
    // The bytes, empty on any failure.
    virtual std::string fetch(PictureTransport transport, const std::string& address) = 0;
    // Told once, before a step runs, which pictures it will fetch (see
    // PicturePlan).
    virtual void expect(const PlannedStep&) {}
};

// Every fetch at once, one after the other.
class LivePictures : public PictureSource {
public:
    explicit LivePictures(PictureRequestSettings settings) : settings_(settings) {}
    std::string fetch(PictureTransport transport, const std::string& address) override;

private:
    PictureRequestSettings settings_;
};

}  // namespace quorvane
