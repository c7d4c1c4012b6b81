/*
 * A small state machine that decides, after each fetch's bytes, which transport a picture is
 * fetched with next and whether that fetch starts the single retry.
 */
#include "collect/pictures/picture_fetches.h"

#include "collect/pictures/picture_file.h"

namespace quorvane {

PictureFetches::PictureFetches(PictureStep step, int failure_policy)
    : description_(step <= PictureStep::pass_3),
      retries_(!description_ || failure_policy == 3),
      transport_(first()) {}

PictureTransport PictureFetches::first() const {
    return description_ ? PictureTransport::request_object : PictureTransport::web_request;
}

std::optional<PictureFetch> PictureFetches::next(const std::string& bytes) {
    // Empty bytes have no recognised type either: the web request follows.
    if (description_ && transport_ == PictureTransport::request_object &&
        picture_file_type(bytes).size() > 3) {
        transport_ = PictureTransport::web_request;
        return PictureFetch{transport_, false};
    }
    if (bytes.empty() && retries_ && !retried_) {
        // retried_ limits the second attempt to one, however often the bytes stay empty.
        retried_ = true;
        transport_ = first();
        return PictureFetch{transport_, true};
    }
    return std::nullopt;
}

}  // namespace quorvane
