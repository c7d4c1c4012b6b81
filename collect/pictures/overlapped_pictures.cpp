/*
 * Serves a PictureSource by running expected pictures through a TransferSet ahead of the steps.
 * Pictures queue per address, and only the front one of each queue has a fetch in flight. Finished
 * bodies go into per-(transport, address) slot queues in the order they were sent. fetch pops the
 * front slot and waits on it if it is still open. ended, the TransferSet callback, fills the slot
 * and advances its picture to its next fetch or to the next picture queued for that address.
 */
#include "collect/pictures/overlapped_pictures.h"

#include "collect/pictures/picture_plan.h"

namespace quorvane {
namespace {

// Expected pictures start in the steps' order (a later step's pictures
// after an earlier step's); what a step waits for goes first anyway.
constexpr int64_t step_span = int64_t{1} << 32;

}  // namespace

OverlappedPictures::OverlappedPictures(size_t connections, PictureRequestSettings settings,
                                       int failure_policy, HeldBytes* held)
    : settings_(settings),
      failure_policy_(failure_policy),
      held_(held),
      transfers_(
          connections, settings.cancel,
          [this](TransferSet::Id id, HttpResult& result) { ended(id, result); }, held) {}

// Bytes nobody took are held no more.
OverlappedPictures::~OverlappedPictures() {
    // Releases the held counts of every slot the steps never took.
    for (const auto& [key, slots] : slots_) {
        for (const Slot& slot : slots) {
            if (held_ != nullptr) {
                held_->release(slot.held);
            }
        }
    }
}

void OverlappedPictures::expect(const PlannedStep& step) {
    for (const PlannedPicture& planned : step.pictures) {
        if (planned.skipped) {
            continue;
        }
        // Priority is step times 2^32 plus a running count: step 1's third expected picture
        // overall gets 4294967296 + 2.
        auto picture = std::make_unique<Picture>(Picture{
            planned.address, static_cast<int64_t>(step.step) * step_span + expected_count_++,
            PictureFetches(step.step, failure_policy_)});
        auto& queue = by_address_[planned.address];
        queue.push_back(std::move(picture));
        // Fetches of one address go one after another, in the steps' order.
        if (queue.size() == 1) {
            send(*queue.front(), queue.front()->fetches.first());
        }
    }
}

void OverlappedPictures::send(Picture& picture, PictureTransport transport) {
    const Key key{transport, picture.address};
    std::optional<HttpTransfer> transfer = picture_transfer(transport, picture.address, settings_);
    std::deque<Slot>& slots = slots_[key];
    if (!transfer) {
        // Refused before sending: empty at once, as the transport gives it.
        slots.push_back(Slot{0, std::string()});
        advance(picture, *slots.back().bytes);
        return;
    }
    // Pending maps the transfer back to its slot key and picture for ended.
    const TransferSet::Id id = transfers_.add(std::move(*transfer), picture.priority);
    pending_[id] = Pending{key, &picture};
    slots.push_back(Slot{id, std::nullopt});
}

void OverlappedPictures::ended(TransferSet::Id id, HttpResult& result) {
    const auto it = pending_.find(id);
    // An id not pending, such as one already handled, is ignored.
    if (it == pending_.end()) {
        return;
    }
    const Pending pending = it->second;
    pending_.erase(it);
    for (Slot& slot : slots_[pending.key]) {
        if (slot.id == id) {
            slot.bytes = picture_body(pending.key.first, std::move(result), settings_);
            // Bytes the steps are waiting on right now go straight to them, so they are not
            // counted as held.
            if (held_ != nullptr && id != taking_) {
                slot.held = slot.bytes->size();
                held_->hold(slot.held);
            }
            if (pending.picture != nullptr) {
                advance(*pending.picture, *slot.bytes);
            }
            return;
        }
    }
}

void OverlappedPictures::advance(Picture& picture, const std::string& bytes) {
    if (const std::optional<PictureFetch> next = picture.fetches.next(bytes)) {
        send(picture, next->transport);
        return;
    }
    auto& queue = by_address_[picture.address];
    queue.pop_front();  // `picture` is gone from here on
    if (!queue.empty()) {
        send(*queue.front(), queue.front()->fetches.first());
    }
}

std::string OverlappedPictures::fetch(PictureTransport transport, const std::string& address) {
    const Key key{transport, address};
    std::deque<Slot>& slots = slots_[key];
    // No slot here means the fetch was never expected, or all of its slots have been taken.
    if (slots.empty()) {
        // Not expected: fetched now, before everything that waits.
        std::optional<HttpTransfer> transfer = picture_transfer(transport, address, settings_);
        if (!transfer) {
            return {};
        }
        const TransferSet::Id id = transfers_.add(std::move(*transfer), 0);
        pending_[id] = Pending{key, nullptr};
        slots.push_back(Slot{id, std::nullopt});
    }
    Slot& slot = slots.front();
    if (!slot.bytes) {
        // taking_ tells ended not to count these bytes as held while take waits on them.
        taking_ = slot.id;
        transfers_.take(slot.id);  // ended() fills the slot, unless the run is stopping
        taking_ = 0;
    }
    if (held_ != nullptr) {
        held_->release(slot.held);
    }
    // A slot that a stop left unfilled gives empty bytes.
    std::string bytes = slot.bytes ? std::move(*slot.bytes) : std::string();
    slots.pop_front();
    return bytes;
}

}  // namespace quorvane
