/*
 * Tests the rule that admits crawled rows into the list: list_entry cleans the four cells of a row
 * or refuses it with a verdict. enter_rows applies that rule to a batch, appends the accepted rows
 * to an ItemList and logs each refusal for bars. Duplicate ids are left out or kept as the caller
 * chooses. Every accepted row is also written with the list-file writer and read back, so cleaning
 * and the file format are checked together.
 */
#include "itemlist/list_entry.h"

#include <gtest/gtest.h>

#include "itemlist/list_file.h"
#include "support/fixed_clock.h"
#include "support/gbk_literal.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;
using Verdict = ListEntry::Verdict;

// Crawled fields as pages and hand-edited files give them. Whatever is
// accepted must read back from the list file exactly as it entered.
TEST(ListEntry, CrawledFieldsAreCleanedOrRefused) {
    // The cells are given in ItemRowCells order. The row is what list_entry must return after
    // cleaning and is left empty for a refusal.
    struct Case {
        const char* what;
        ItemRowCells cells;  // title, price, address, id
        Verdict verdict;
        ItemRowCells row;  // as entered, when accepted
    };
    const std::string address = "http://i/item.htm?id=1";
    // Traced from the cases: line breaks are removed from every field first, then blanks around
    // the id go and the id is cut at its first non-digit, so "12\r\n3" gives "123" and
    // "123&rn=abc" gives "123". An id without a leading digit is refused.
    const Case cases[] = {
        {"plain", {"T", "9.90", address, "1"}, Verdict::accepted, {"T", "9.90", address, "1"}},
        {"a link's id=…&rest",
         {"T", "", address, "123&rn=abc"},
         Verdict::accepted,
         {"T", "", address, "123"}},
        {"id with a quote and more",
         {"T", "", address, "77\" target=\"x"},
         Verdict::accepted,
         {"T", "", address, "77"}},
        {"id between blanks",
         {"T", "", address, " 5 "},
         Verdict::accepted,
         {"T", "", address, "5"}},
        {"id with a line break",
         {"T", "", address, "12\r\n3"},
         Verdict::accepted,
         {"T", "", address, "123"}},
        {"id without a leading digit", {"T", "", address, "abc123"}, Verdict::no_id, {}},
        {"empty id", {"T", "", address, ""}, Verdict::no_id, {}},
        {"id only a line break", {"T", "", address, "\r\n"}, Verdict::no_id, {}},
        {"line breaks leave every field",
         {"two\r\nlines", "9.\n90", "http://i/\r\nitem.htm?id=1", "1"},
         Verdict::accepted,
         {"twolines", "9.90", address, "1"}},
        {"bars in the title stay for the writer",
         {"a||b", "1", address, "1"},
         Verdict::accepted,
         {"a||b", "1", address, "1"}},
        {"one bar in a price",
         {"T", "1|2", address, "1"},
         Verdict::accepted,
         {"T", "1|2", address, "1"}},
        {"a trail byte that is a bar",
         {"T", "\xB0\x7C", address, "1"},
         Verdict::accepted,
         {"T", "\xB0\x7C", address, "1"}},
        {"half a character at a field's end",
         {"T\xB1", "9.90\xB0", "http://i/item.htm?id=1\xB0", "1"},
         Verdict::accepted,
         {"T", "9.90", address, "1"}},
        {"half a character once the line break is gone",
         {"\xB1\r", "\xB1\r", address, "1"},
         Verdict::accepted,
         {"", "", address, "1"}},
        {"bars in a price", {"T", "1||2", address, "1"}, Verdict::bars_in_price, {}},
        {"bars joined by a removed line break",
         {"T", "1|\r\n|2", address, "1"},
         Verdict::bars_in_price,
         {}},
        {"a price ending in a bar", {"T", "9.90|", address, "1"}, Verdict::bars_in_price, {}},
        {"bars in an address",
         {"T", "1", "http://i/item.htm?id=1||x", "1"},
         Verdict::bars_in_address,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An incomplete character at a field's end is dropped. A lone bar in a price is kept, but
        // a run of bars or a trailing bar refuses the row, even when the bars meet only after a
        // line break is removed.
        const ListEntry entry = list_entry(c.cells);
        EXPECT_EQ(entry.verdict, c.verdict);
        if (c.verdict != Verdict::accepted) {
            continue;
        }
        EXPECT_EQ(entry.row, c.row);
        // The accepted row is written twice and read back from the text, so the second copy also
        // checks a row that follows another. Both lines must read as rows.
        const ListFileContent back = read_list_text(list_file_text({entry.row, entry.row}));
        ASSERT_EQ(back.rows.size(), 2u);
        EXPECT_TRUE(back.unreadable_lines.empty());
        // The title is not compared, since the writer may change bars in a title on the way to the
        // file.
        for (const int column : {column_item_id, column_price, column_address}) {
            EXPECT_EQ(back.rows[1][column], entry.row[column]);
        }
    }
}

// Of the four rows, two are refused for bars and logged and one is refused for its id without a
// log line. The last is accepted after "T\r\n" becomes "T" and "7&x" becomes "7".
TEST(ListEntry, ARefusalIsLoggedNamingTheItemAndTheField) {
    // A fixed clock, so every log line carries a known time.
    testing::FixedClock clock{LocalTime{2024, 3, 5, 7, 8, 9, 0}};
    RunLog log{clock};
    ItemList list;
    const EnteredRows entered = enter_rows(list, log,
                                           {{"T", "1||2", "http://i/item.htm?id=8", "8"},
                                            {"T", "1", "http://i/item.htm?id=9||", "9"},
                                            {"T", "1", "http://i/", "x"},  // silently
                                            {"T\r\n", "1", "http://i/item.htm?id=7", "7&x"}},
                                           Duplicates::skipped);
    EXPECT_EQ(entered.added, 1);
    EXPECT_EQ(entered.duplicates, 0);
    EXPECT_EQ(list.rows(), (std::vector<ItemRowCells>{{"T", "1", "http://i/item.htm?id=7", "7"}}));
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    // The log lines come in row order, each naming the item's id and the field that held the bars.
    EXPECT_NE(lines[0].find("宝贝 8 的价格含有"_gbk), std::string::npos);
    EXPECT_NE(lines[1].find("宝贝 9 的地址含有"_gbk), std::string::npos);
}

// An id is compared as the list holds it: "7&x" from a link is item 7.
TEST(ListEntry, RowsOfListedIdsAreLeftOutUnlessKept) {
    // After cleaning, "7&x" is id 7 and " 8" is id 8. With skipping, the listed 7 and the second 8
    // are left out, giving one added and two duplicates. With keeping, all three are added, giving
    // four rows.
    const std::vector<ItemRowCells> rows = {{"again", "", "http://i/item.htm?id=7", "7&x"},
                                            {"new", "", "http://i/item.htm?id=8", "8"},
                                            {"new twice", "", "http://i/item.htm?id=8", " 8"}};
    for (const Duplicates duplicates : {Duplicates::skipped, Duplicates::kept}) {
        RunLog log;
        ItemList list;
        list.append_row({"first", "", "http://i/item.htm?id=7", "7"});
        const EnteredRows entered = enter_rows(list, log, rows, duplicates);
        if (duplicates == Duplicates::skipped) {
            EXPECT_EQ(entered.added, 1);
            EXPECT_EQ(entered.duplicates, 2);
            ASSERT_EQ(list.row_count(), 2);
            EXPECT_EQ(list.cell_text(1, column_title), "new");
        } else {
            EXPECT_EQ(entered.added, 3);
            EXPECT_EQ(entered.duplicates, 0);
            EXPECT_EQ(list.row_count(), 4);
        }
        // enter_rows reports the duplicate count only through its result; it writes nothing to the
        // log itself.
        EXPECT_TRUE(log.lines().empty());  // the count is said once, by the caller
    }
}

// log_duplicates writes nothing for zero. Otherwise it writes one line: the clock's time text,
// then the message with the count, ending in CRLF.
TEST(ListEntry, TheSkipCountIsLoggedOnlyWhenSomethingWasSkipped) {
    testing::FixedClock clock{LocalTime{2024, 3, 5, 7, 8, 9, 0}};
    RunLog log{clock};
    log_duplicates(log, 0);
    EXPECT_TRUE(log.lines().empty());
    log_duplicates(log, 12);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{runlog_time_text(clock.now()) +
                                                     "跳过重复宝贝 12 个\r\n"_gbk}));
}

}  // namespace
}  // namespace quorvane
