#pragma once

#include <string>
#include <string_view>

#include "itemlist/input_mode.h"

// What a crawl reads and where it reads it from: the shop (and category)
// recognition found in a typed address, and the listing pages' addresses
// built from it with the scheme the user typed.
namespace quorvane {

// What recognition found in an address: the scheme and host of the shop
// and, for a category, its kind (0 none; 1 "scid="; 2 "catId=" or
// "category-"; 3 the whole address) and reference.
struct CrawlTarget {
    InputMode mode = InputMode::none;
    std::string scheme = "http://";  // or "https://"
    std::string shop_host;
    int category_kind = 0;
    std::string category_ref;
};

struct TypedHost {
    std::string scheme;  // "http://" or "https://", in lower case
    std::string host;    // as typed, trimmed; "" when there is none
};

// The host after the address's first "http://" or "https://" (either
// letter case), up to the next "/": "" without a scheme or without a "/"
// after the host.
TypedHost typed_host(std::string_view address);

// The shop's search page, which tells how many listing pages it has.
std::string shop_search_address(const CrawlTarget& target);

// Listing page `page` (from 1) of the shop or category; "" for a target
// that is neither (no page is read).
std::string listing_address(const CrawlTarget& target, int page);

}  // namespace quorvane
