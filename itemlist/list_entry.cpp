/*
 * Checks each incoming row before it reaches the list. Fields lose line breaks and a dangling GBK
 * lead byte, and the id is cut to its leading digits. A row is refused when its price or address
 * still holds "||". enter_rows runs every row through list_entry, logs refusals, and hands the
 * accepted rows to ItemList::append_rows in one call.
 */
#include "itemlist/list_entry.h"

#include "text/gbk_conversion.h"
#include "text/gbk_search.h"

namespace quorvane {

namespace {

// Without CR and LF bytes, and without a lead byte left at the end with no
// trail byte (a page cut in the middle of a character, or "\xB1\r" once the
// CR is gone): written before "||", it would take the first bar as its
// trail byte.
std::string cleaned_field(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        if (c != '\r' && c != '\n') {
            kept += c;
        }
    }
    // Steps by whole characters using char_length, so last ends at the start of the final
    // character. For "ab" followed by a lone lead byte, last is 2; that byte measures 1 and is
    // popped.
    size_t last = 0;  // where the last character starts
    for (size_t pos = 0; pos < kept.size(); pos += char_length(kept, pos)) {
        last = pos;
    }
    if (!kept.empty() && is_lead_byte(kept[last]) && char_length(kept, last) == 1) {
        kept.pop_back();
    }
    return kept;
}

bool ends_in_bar(std::string_view text) {
    // The last bar ends the text only when its position is size - 1: "5|" gives true, "5|0" gives
    // false.
    return !text.empty() && find_last_text(text, "|") == text.size() - 1;
}

}  // namespace

std::string list_item_id(std::string_view text) {
    const std::string_view id = trim(text);
    size_t digits = 0;
    // A leading sign or letter stops the count at zero digits, giving "". "00123x" keeps its zeros
    // as "00123".
    while (digits < id.size() && id[digits] >= '0' && id[digits] <= '9') {
        ++digits;
    }
    return std::string(id.substr(0, digits));
}

ListEntry list_entry(const ItemRowCells& cells) {
    using Verdict = ListEntry::Verdict;
    ListEntry entry{Verdict::accepted, {}};
    for (size_t column = 0; column < cells.size(); ++column) {
        entry.row[column] = cleaned_field(cells[column]);
    }
    // Cleaning runs first, so "12\r\n3" becomes "123" and is kept whole.
    entry.row[column_item_id] = list_item_id(entry.row[column_item_id]);
    const std::string& price = entry.row[column_price];
    // The checks run in this order, so a row without an id is no_id even when its price also holds
    // bars. The title is never checked here.
    if (entry.row[column_item_id].empty()) {
        entry.verdict = Verdict::no_id;
    } else if (find_text(price, "||") != not_found || ends_in_bar(price)) {
        entry.verdict = Verdict::bars_in_price;
    } else if (find_text(entry.row[column_address], "||") != not_found) {
        entry.verdict = Verdict::bars_in_address;
    }
    return entry;
}

std::string refusal_text(const ListEntry& entry) {
    const char* field = nullptr;
    switch (entry.verdict) {
        case ListEntry::Verdict::bars_in_price:
            field = "价格";
            break;
        case ListEntry::Verdict::bars_in_address:
            field = "地址";
            break;
        case ListEntry::Verdict::accepted:
        case ListEntry::Verdict::no_id:
            // Rows without an id return "" here, so enter_rows drops them without logging
            // anything.
            return {};
    }
    return gbk("  宝贝 ") + entry.row[column_item_id] + gbk(" 的") + gbk(field) +
           gbk("含有“||”，未加入列表！\r\n");
}

EnteredRows enter_rows(ItemList& list, RunLog& log, const std::vector<ItemRowCells>& rows,
                       Duplicates duplicates) {
    std::vector<ItemRowCells> accepted;
    accepted.reserve(rows.size());
    for (const ItemRowCells& cells : rows) {
        ListEntry entry = list_entry(cells);
        if (entry.verdict == ListEntry::Verdict::accepted) {
            accepted.push_back(std::move(entry.row));
        } else if (const std::string text = refusal_text(entry); !text.empty()) {
            log.add(text);
        }
    }
    // All accepted rows go in one append_rows call, so the duplicate check sees them together
    // under the list's lock.
    const int skipped = list.append_rows(accepted, duplicates);
    // For 10 rows with 2 refused and 3 already listed, accepted is 8 and this gives {5, 3}.
    return {static_cast<int>(accepted.size()) - skipped, skipped};
}

void log_duplicates(RunLog& log, int skipped) {
    // A zero or negative count logs nothing.
    if (skipped > 0) {
        log.add(gbk("跳过重复宝贝 ") + std::to_string(skipped) + gbk(" 个") + "\r\n");
    }
}

}  // namespace quorvane
