#pragma once

#include <optional>
#include <string>

#include "collect/pictures/picture_source.h"

// The fetches one picture gets, whoever makes them: the picture steps one
// after another, or the overlapped prefetch ahead of them, so both send the
// same requests. A description picture is fetched by the request object,
// then by the web request when those bytes are no recognised type (or
// "tiff", whose name would be longer than 20 characters); under the retry
// policy (3) one that ends with no bytes gets that attempt once more. A main
// or sale-property picture is fetched by the web request, and once more
// when it gives no bytes.
namespace quorvane {

struct PictureFetch {
    PictureTransport transport = PictureTransport::web_request;
    bool retry = false;  // the first fetch of the second attempt
};

class PictureFetches {
public:
    PictureFetches(PictureStep step, int failure_policy);

    PictureTransport first() const;
    // After the bytes the last fetch gave: the next fetch, or nullopt when
    // the picture ends with those bytes.
    std::optional<PictureFetch> next(const std::string& bytes);

private:
    bool description_;
    bool retries_;
    PictureTransport transport_;
    bool retried_ = false;
};

}  // namespace quorvane
