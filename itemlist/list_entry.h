#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "itemlist/item_list.h"
#include "text/run_log.h"

// What may become a list row. Rows are written as "title||id||price||address"
// lines, so a crawled or hand-written field that holds a line break or "||"
// would be read back as something else. Every way into the list (the
// crawler, single-address recognition, list files) asks `list_entry`.
namespace quorvane {

// The id's leading ASCII digits, after blanks at both ends: "123&rn=1"
// (as a link's "id=123&…" gives it) is "123"; "" when it starts otherwise.
std::string list_item_id(std::string_view text);

struct ListEntry {
    // Why the row is not added; `accepted` when it is.
    enum class Verdict { accepted, no_id, bars_in_price, bars_in_address } verdict;
    ItemRowCells row;  // without line breaks, the id cut to its digits
};

// Line breaks leave every field, and so does half a character left at a
// field's end; the id keeps its leading digits. A
// price or address that still holds "||" is refused, and so is a price
// ending in "|" (written before "||" it would lose that bar). The title's
// bars are rewritten when the row is written.
ListEntry list_entry(const ItemRowCells& cells);

// The operation-record text naming a refused row and its field; "" for an
// accepted row or one without an id (those are skipped without a word).
std::string refusal_text(const ListEntry& entry);

struct EnteredRows {
    int added = 0;
    int duplicates = 0;  // accepted, but their item id was listed already
};

// Appends, in one step, the rows `list_entry` accepts (leaving out those
// already listed as ItemList::append_rows does), and logs each refusal.
EnteredRows enter_rows(ItemList& list, RunLog& log, const std::vector<ItemRowCells>& rows,
                       Duplicates duplicates);

// "跳过重复宝贝 N 个" in the log when N is above 0: said once by each crawl
// (at its end), added item, import and collection run.
void log_duplicates(RunLog& log, int skipped);

}  // namespace quorvane
