#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "collect/pictures/picture_fetches.h"
#include "collect/pictures/picture_source.h"
#include "net/transfer_set.h"

// An item's pictures fetched side by side, for the picture steps to read
// in their own order. The steps' plan says ahead which pictures they will
// fetch; each expected picture's fetches (PictureFetches: the ones the
// steps make) start as early as the connections allow, and their bytes
// wait until the steps ask. The k-th fetch of an address by a transport
// gives the bytes of the k-th such request, and the fetches of one address
// are sent one after another in the steps' order, so every answer is the
// one the steps would have got fetching it themselves.
namespace quorvane {

class OverlappedPictures : public PictureSource {
public:
    // With `held`, the bytes of pictures not asked for yet are held there
    // (see TransferSet) until the steps take them.
    OverlappedPictures(size_t connections, PictureRequestSettings settings, int failure_policy,
                       HeldBytes* held = nullptr);
    ~OverlappedPictures() override;
    OverlappedPictures(const OverlappedPictures&) = delete;
    OverlappedPictures& operator=(const OverlappedPictures&) = delete;

    std::string fetch(PictureTransport transport, const std::string& address) override;
    void expect(const PlannedStep& step) override;
    // Ends the transfers in flight and starts no others until the next fetch.
    void settle() { transfers_.settle(); }

private:
    // The fetches of one expected picture, in the order the steps make them.
    struct Picture {
        std::string address;
        int64_t priority = 0;
        PictureFetches fetches;
    };
    using Key = std::pair<PictureTransport, std::string>;
    struct Slot {
        TransferSet::Id id = 0;
        std::optional<std::string> bytes;
        size_t held = 0;  // of the bytes, held under the limit
    };
    struct Pending {
        Key key;
        Picture* picture = nullptr;  // null for a fetch nobody expected
    };

    void send(Picture& picture, PictureTransport transport);
    void ended(TransferSet::Id id, HttpResult& result);
    // Sends the picture's next fetch, or ends it and starts the next
    // picture of the same address.
    void advance(Picture& picture, const std::string& bytes);

    PictureRequestSettings settings_;
    int failure_policy_;
    HeldBytes* held_;
    TransferSet::Id taking_ = 0;  // the fetch the steps wait for
    TransferSet transfers_;
    int64_t expected_count_ = 0;
    std::map<std::string, std::deque<std::unique_ptr<Picture>>> by_address_;  // first one runs
    std::map<Key, std::deque<Slot>> slots_;  // in the order the fetches were sent
    std::map<TransferSet::Id, Pending> pending_;
};

}  // namespace quorvane
