/*
 * Turns each fetch of a marketplace page into either read text or a PageFailure, and words those
 * failures for the log. read_page fetches up to page_attempts times, pausing longer before each
 * retry, and ends early on cancellation. page_failure judges a fetch in a fixed order: transport
 * failure, then HTTP status, then whether the page reads as the asked kind, and only then login or
 * verification markers.
 */
#include "itemlist/page_reading.h"

#include "itemlist/listing_page.h"
#include "net/web_request.h"
#include "text/gbk_conversion.h"
#include "text/gbk_search.h"

namespace quorvane {
namespace {

PageFailure failure_of(PageFailure::Kind kind, int status = 0, std::string detail = {}) {
    PageFailure failure;
    failure.kind = kind;
    failure.status = status;
    failure.detail = std::move(detail);
    return failure;
}

// Maps each transport failure to the failure kind of the same name. none, cancelled and other all
// become no_answer.
PageFailure transfer_page_failure(TransferFailure transfer, const std::string& certificate) {
    using Kind = PageFailure::Kind;
    switch (transfer) {
        case TransferFailure::host_not_found:
            return failure_of(Kind::host_not_found);
        case TransferFailure::refused:
            return failure_of(Kind::refused);
        case TransferFailure::reset:
            return failure_of(Kind::reset);
        case TransferFailure::cut_short:
            return failure_of(Kind::cut_short);
        case TransferFailure::timed_out:
            return failure_of(Kind::timed_out);
        case TransferFailure::certificate:
            return failure_of(Kind::certificate, 0, certificate);
        case TransferFailure::too_large:
            return failure_of(Kind::too_large);
        case TransferFailure::none:
        case TransferFailure::cancelled:
        case TransferFailure::other:
            break;
    }
    return failure_of(Kind::no_answer);
}

// The marketplace turns crawlers away with a login form or a slider check,
// answered at once or reached through a redirect.
bool asks_for_login_or_verification(const FetchedPage& page) {
    // Matched without regard to ASCII case, in the final address after redirects or anywhere in
    // the text. Because a match anywhere counts, page_failure only asks this after the page has
    // failed to read.
    static const std::string markers[] = {"login",  gbk("登录"), "captcha",
                                          "punish", gbk("滑块"), gbk("验证")};
    for (const std::string& marker : markers) {
        if (find_text(page.final_address, marker, 0, Case::ignore_ascii) != not_found ||
            find_text(page.text, marker, 0, Case::ignore_ascii) != not_found) {
            return true;
        }
    }
    return false;
}

}  // namespace

// no_answer, and any kind not listed, gives the same "没有回应" text.
std::string page_failure_text(const PageFailure& failure) {
    using Kind = PageFailure::Kind;
    switch (failure.kind) {
        case Kind::host_not_found:
            return gbk("找不到服务器");
        case Kind::refused:
            return gbk("连接被拒绝");
        case Kind::reset:
            return gbk("连接被重置");
        case Kind::cut_short:
            return gbk("页面没有传完，连接已断开");
        case Kind::timed_out:
            return gbk("连接超时");
        case Kind::certificate:
            return gbk("证书校验失败：") + failure.detail;
        case Kind::http_status:
            return gbk("服务器返回错误 HTTP ") + std::to_string(failure.status);
        case Kind::login_or_verification:
            return gbk("需要登录或验证");
        case Kind::not_a_listing:
            return gbk("不是宝贝列表页");
        case Kind::too_large:
            return gbk("页面过大");
        case Kind::no_answer:
            break;
    }
    return gbk("没有回应");
}

std::optional<PageFailure> page_failure(const FetchedPage& page, PageKind kind) {
    if (page.transfer != TransferFailure::none) {
        return transfer_page_failure(page.transfer, page.certificate_failure);
    }
    // Any status outside 200 to 299 fails here, including 0 when the transport never reported one.
    if (page.status < 200 || page.status > 299) {
        return failure_of(PageFailure::Kind::http_status, page.status);
    }
    // The read test comes before the login test, so a real listing whose text happens to contain
    // "login" still counts as read.
    const bool read = kind == PageKind::listing ? has_listing_frame(page.text)
                                                : !read_item_page(page.text).id.empty();
    if (read) {
        return std::nullopt;
    }
    if (asks_for_login_or_verification(page)) {
        return failure_of(PageFailure::Kind::login_or_verification);
    }
    if (kind == PageKind::listing) {
        return failure_of(PageFailure::Kind::not_a_listing);
    }
    return std::nullopt;  // an item page without an item: the address is wrong
}

PageReading read_page(std::string_view address, PageKind kind, const FetchSettings& settings,
                      const CancelToken& cancel) {
    PageReading reading;
    // With page_retry_pause at 500 ms, attempt 2 waits 500 ms and attempt 3 waits 1000 ms.
    // Cancelled before the first attempt, the reading has no text, no failure and 0 attempts.
    while (reading.attempts < page_attempts && !cancel.cancelled()) {
        if (reading.attempts > 0) {
            const auto pause = page_retry_pause * reading.attempts;
            if (settings.pause) {
                // A pause from the settings replaces the default wait. The default waits on the
                // token, so a cancel cuts it short.
                settings.pause(pause, cancel);
            } else {
                cancel.wait_for(pause);
            }
            if (cancel.cancelled()) {
                break;
            }
        }
        // Counted before the fetch, so an attempt cut off by cancellation is still counted.
        ++reading.attempts;
        FetchedPage page;
        page.transfer = TransferFailure::other;  // stays so when no transfer is tried
        WebRequestOptions request;
        request.deadline = settings.deadline;
        request.cancel = &cancel;
        // web_request writes the status, failure kind, certificate reason and final address
        // through these pointers into page.
        request.status = &page.status;
        request.failure = &page.transfer;
        request.certificate_failure = &page.certificate_failure;
        request.final_address = &page.final_address;
        // Zero bytes become blanks before any marker search runs on the text.
        page.text = page_text(web_request(address, request));
        reading.failure = page_failure(page, kind);
        // On failure the loop goes on, and reading.failure keeps only the latest attempt's reason.
        // text stays empty.
        if (!reading.failure) {
            reading.text = std::move(page.text);
            break;
        }
    }
    return reading;
}

}  // namespace quorvane
