// libFuzzer target: any bytes as a fetched page, through the single-item,
// page-count and listing readers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "itemlist/listing_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page =
        quorvane::page_text(std::string(reinterpret_cast<const char*>(data), size));
    const quorvane::ItemPage item = quorvane::read_item_page(page);
    const quorvane::PageCount count = quorvane::read_page_count(page);
    // Whatever number the page shows, the count read must stay within 0 and max_listing_pages.
    if (count.pages < 0 || count.pages > quorvane::max_listing_pages) {
        __builtin_trap();
    }
    quorvane::PatternSearch items;
    quorvane::PatternSearch prices;
    const quorvane::ListingPage listing = quorvane::read_listing_page(page, items, prices);
    for (const quorvane::ListingRow& row : listing.rows) {
        // A listing row without an id must never come out of the reader.
        if (row.id.empty()) {
            __builtin_trap();
        }
    }
    // Using the item's field sizes in the return value keeps the single-item read from being
    // dropped as unused.
    return static_cast<int>(item.id.size() + item.title.size()) == -1;
}
