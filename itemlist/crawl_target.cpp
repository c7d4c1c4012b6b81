/*
 * Finds the scheme and host in a typed address, and builds a shop's search address and its listing
 * page addresses from a CrawlTarget. All three are pure string functions.
 */
#include "itemlist/crawl_target.h"

#include "text/gbk_search.h"
#include "text/markers.h"

namespace quorvane {

TypedHost typed_host(std::string_view address) {
    // The first scheme in the address counts, as the first "http://" did
    // when it was the only one.
    const size_t plain = find_text(address, "http://", 0, Case::ignore_ascii);
    const size_t secure = find_text(address, "https://", 0, Case::ignore_ascii);
    const bool is_secure = secure < plain;  // not_found is larger than any position
    const size_t at = is_secure ? secure : plain;
    TypedHost typed{is_secure ? "https://" : "http://", {}};
    if (at != not_found) {
        // The search for the host starts at the scheme just chosen, so an earlier or later address
        // in the same text cannot supply it. Blanks the user typed around the host are trimmed.
        typed.host = std::string(trim(find_between(address.substr(at), typed.scheme, "/")));
    }
    return typed;
}

std::string shop_search_address(const CrawlTarget& target) {
    return target.scheme + target.shop_host + "/search.htm?search=y";
}

std::string listing_address(const CrawlTarget& target, int page) {
    const std::string number = std::to_string(page);
    if (target.mode == InputMode::shop) {
        return target.scheme + target.shop_host + "/search.htm?&pageNum=" + number;
    }
    if (target.mode != InputMode::category) {
        return {};
    }
    // Kinds 1 and 2 build the shop's own search page, filtered by the reference and sorted by hot
    // sales in grid view. Kind 3 appends the page to the stored address as it stands.
    switch (target.category_kind) {
        case 1:
            return target.scheme + target.shop_host +
                   "/search.htm?&search=y&scid=" + target.category_ref +
                   "&viewType=grid&orderType=_hotsell&pageNum=" + number;
        case 2:
            return target.scheme + target.shop_host +
                   "/search.htm?&search=y&catId=" + target.category_ref +
                   "&viewType=grid&orderType=_hotsell&pageNum=" + number;
        case 3:
            return target.category_ref + "&pageNum=" + number;
        // Kind 0, or any other number, gives "", just as a target that is neither a shop nor a
        // category does.
        default:
            return {};
    }
}

}  // namespace quorvane
