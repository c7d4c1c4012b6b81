#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/cancel_token.h"
#include "net/http_transfer.h"

// Reading a marketplace page as recognition and the crawler need it: the
// fetch asked again when it fails, and what a failed page tells about why,
// so that a seller reads the network's reason, never a wrong address.
namespace quorvane {

// Why a page could not be read.
struct PageFailure {
    enum class Kind {
        host_not_found,
        refused,
        reset,
        cut_short,
        timed_out,
        certificate,            // `detail`: why the certificate was refused
        http_status,            // `status`
        login_or_verification,  // the marketplace asked for a login or a slider check
        not_a_listing,          // a page without the listing frame of any design
        too_large,
        no_answer,
    };
    Kind kind = Kind::no_answer;
    int status = 0;
    std::string detail;

    bool operator==(const PageFailure&) const = default;
};

// The reason as the operation record words it (GBK), e.g. "连接被重置".
std::string page_failure_text(const PageFailure& failure);

struct FetchSettings {
    std::chrono::milliseconds deadline{0};  // 0: the transport's 90 seconds
    // Waits between two attempts at a page; by default on the cancellation,
    // so a cancelled crawl does not wait.
    std::function<void(std::chrono::milliseconds, const CancelToken&)> pause = {};
};

// What a fetched page must be to count as read.
enum class PageKind {
    listing,  // a listing frame: a page count or the region the items stand in
    item,     // any page; only a login or verification page fails
};

// A page is asked this many times at most.
constexpr int page_attempts = 3;
// The pause before attempt n (from 2) is (n - 1) times this.
constexpr std::chrono::milliseconds page_retry_pause{500};

struct PageReading {
    std::string text;                    // page text; empty unless read
    std::optional<PageFailure> failure;  // the last attempt's, when not read
    int attempts = 0;
};

// Fetches `address` until it is read, page_attempts times at most, with a
// growing pause between attempts. Ends early, unread, when cancelled.
PageReading read_page(std::string_view address, PageKind kind, const FetchSettings& settings,
                      const CancelToken& cancel);

// What one fetch gave, as the transport reported it.
struct FetchedPage {
    TransferFailure transfer = TransferFailure::none;
    int status = 0;
    std::string certificate_failure;
    std::string final_address;  // where redirects led, empty without one
    std::string text;           // page text
};

// Why the fetch does not count as read, nothing when it does.
std::optional<PageFailure> page_failure(const FetchedPage& page, PageKind kind);

}  // namespace quorvane
