/*
 * Turns a finished crawl's outcome into GBK report lines, and reads the declared item count out of
 * a search page's total text. Both are pure functions with no shared state.
 */
#include "itemlist/crawl_outcome.h"

#include "text/gbk_conversion.h"

namespace quorvane {

std::vector<std::string> crawl_gap_lines(const CrawlOutcome& outcome) {
    std::vector<std::string> lines;
    for (const UnreadPage& unread : outcome.unread) {
        lines.push_back(gbk("  第 ") + std::to_string(unread.page) + gbk(" 页未能读取：") +
                        page_failure_text(unread.failure) + "\r\n");
    }
    // A cancelled crawl is expected to fall short, so it gets no count line. short_of_declared is
    // false when no count was declared, so the dereference below always has a value.
    if (!outcome.cancelled && outcome.short_of_declared()) {
        lines.push_back(gbk("  共搜索到 ") + std::to_string(*outcome.declared_items) +
                        gbk(" 个商品，实际找到 ") + std::to_string(outcome.rows_found()) +
                        gbk(" 个\r\n"));
    }
    return lines;
}

std::optional<long long> declared_item_count(const std::string& total_text) {
    // A limit of 12 digits keeps the count at most 999999999999, far inside long long. "+5" or
    // "1,234" give nullopt.
    if (total_text.empty() || total_text.size() > 12) {
        return std::nullopt;
    }
    long long count = 0;
    for (const char c : total_text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        count = count * 10 + (c - '0');
    }
    return count;
}

}  // namespace quorvane
