#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/pattern_search.h"

// What address recognition and the crawler read from a page, apart from
// fetching it: pure functions from page text (GBK) to ids, titles, prices
// and page counts.
namespace quorvane {

// A shop or category never has more listing pages than this; a larger page
// count (a hostile or broken page) is clamped to it.
constexpr int max_listing_pages = 10000;

// A title read from a page keeps at most this many characters: the list
// shows, stores and journals it, and a page may give one of megabytes.
constexpr size_t max_page_title_characters = 200;

// A fetched body as page text: every zero byte becomes a blank.
std::string page_text(std::string body);

// A single-item page: the id by the first of the four id markers that gives
// a text not blank after trimming, and the title element's text cut to
// max_page_title_characters. Each is "" when not found (or blank); found
// texts are kept untrimmed.
struct ItemPage {
    std::string id;
    std::string title;
};
ItemPage read_item_page(std::string_view page);

// The totals of a shop or category search page.
struct PageCount {
    std::string total_text;  // the count of items as the page writes it, trimmed
    std::string pages_text;  // the text after the last "/" of the page info
    int pages = 0;           // 0 when there is no count of at least 1
    bool clamped = false;    // the page gave more than max_listing_pages
};
PageCount read_page_count(std::string_view page);

struct ListingRow {
    std::string title;
    std::string price;
    std::string id;
};

struct ListingPage {
    std::vector<ListingRow> rows;  // items with an id, in page order
    bool cut_short = false;        // a search stopped early: rows may be missing
};

// The region searched: after the first "排序" (the whole text without one)
// and before the first "到第" (nothing without one).
std::string_view listing_region(std::string_view page);

// Whether the page is a listing of some design: it has a page count, or
// "排序" followed by "到第" (with or without items between them). A login
// or verification page has neither.
bool has_listing_frame(std::string_view page);

// The items of the first design whose item pattern matches in the region,
// each with the price of the same position and its title cut to
// max_page_title_characters. `items` and `prices` are the
// caller's pattern objects, compiled again for each design.
ListingPage read_listing_page(std::string_view page, PatternSearch& items, PatternSearch& prices);

}  // namespace quorvane
