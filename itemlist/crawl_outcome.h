#pragma once

#include <optional>
#include <string>
#include <vector>

#include "itemlist/crawl_target.h"
#include "itemlist/page_reading.h"

// How a crawl ended: what it read, what it could not read and why, and
// what it found, for each front end to tell the seller.
namespace quorvane {

struct UnreadPage {
    int page = 0;
    PageFailure failure;

    bool operator==(const UnreadPage&) const = default;
};

struct CrawlOutcome {
    CrawlTarget target;   // the shop or category read
    int total_pages = 0;  // the shop's or category's listing pages
    int pages_asked = 0;  // this crawl's pages: all of them, or those read again
    int pages_read = 0;
    std::vector<UnreadPage> unread;  // in page order
    // What the first page said the shop or category holds; unknown when it
    // gave no number, or when only some pages were read again.
    std::optional<long long> declared_items;
    int rows_listed = 0;
    int rows_skipped = 0;  // found, but listed already
    bool cancelled = false;

    int rows_found() const { return rows_listed + rows_skipped; }
    // Every page asked was read.
    bool read_whole() const { return !cancelled && unread.empty(); }
    // Fewer rows were found than the first page declared.
    bool short_of_declared() const { return declared_items && *declared_items != rows_found(); }
};

// The lines that tell a crawl's gaps (GBK, each ending in CR LF, without a
// time): one per unread page, "  第 13 页未能读取：需要登录或验证", then,
// when the rows found differ from the declared count, one line with both.
// None for a crawl read whole that found what it declared.
std::vector<std::string> crawl_gap_lines(const CrawlOutcome& outcome);

// The declared count of a search page's "共搜索到 N 个" text, when it is a number.
std::optional<long long> declared_item_count(const std::string& total_text);

}  // namespace quorvane
