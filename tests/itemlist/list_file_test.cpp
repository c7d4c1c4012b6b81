/*
 * Tests the list file: the "||"-separated text format, export and import between the file and an
 * ItemList, and in-place rewrites that append rows or remove ids. It also tests the lock file that
 * serializes those rewrites. Rewrites take ListFileLock for the file, then read, change and write
 * under it. A missing or unopenable lock, or a wait that gives up, leaves the file as it was.
 * Import only reads and needs no lock. Lines that are not valid rows are kept as unreadable text
 * and written back unchanged.
 */
#include "itemlist/list_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "support/file_error_print.h"
#include "support/gbk_literal.h"
#include "support/temp_dir.h"
#include "text/file_bytes.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;
namespace fs = std::filesystem;

// Each test gets its own temporary folder. read returns "" for a file that cannot be read, and
// write writes bytes in binary mode so CRLF endings stay exactly as given.
class ListFile : public ::testing::Test {
protected:
    std::string read(const fs::path& file) { return read_file_bytes(file).value_or(""); }
    void write(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    testing::TempDir temp_;
    const fs::path dir_ = temp_.path();
};

// The file holds title, id, price and address per line, in that order, which differs from the
// row's cell order. Blanks leading the title are dropped, while a blank trailing the address is
// kept.
TEST_F(ListFile, ExportThenImportGivesTheSameRows) {
    ItemList list;
    // 皘 (B0 7C) ends in a "|" byte; the separator must still be found whole.
    list.append_row({"  连衣裙"_gbk, "128.00", "http://item/item.htm?id=1", "1"});
    list.append_row({"\xB0\x7C", "", "http://item/item.htm?id=2 ", "2"});
    const fs::path file = dir_ / "list.txt";
    ASSERT_EQ(export_list(list, file), ExportOutcome::written);
    EXPECT_EQ(read(file), "连衣裙||1||128.00||http://item/item.htm?id=1\r\n"_gbk +
                              "\xB0\x7C||2||||http://item/item.htm?id=2 \r\n");
    ItemList again;
    // Import replaces the list: this row is gone afterwards, and the outcome counts only the
    // file's two rows.
    again.append_row({"old", "", "", "0"});
    const ImportOutcome outcome = import_list(again, file, Duplicates::skipped);
    EXPECT_EQ(outcome.status, ImportOutcome::Status::imported);
    EXPECT_EQ(outcome.rows, 2);
    EXPECT_EQ(again.rows(),
              (std::vector<ItemRowCells>{{"连衣裙"_gbk, "128.00", "http://item/item.htm?id=1", "1"},
                                         {"\xB0\x7C", "", "http://item/item.htm?id=2 ", "2"}}));
}

// Fields are split on "||", and any line with a count other than four is kept verbatim as
// unreadable. A blank line is dropped, a bare "\n" also ends a line, and a last line without an
// ending is still read.
TEST_F(ListFile, LinesWithoutFourFieldsAreKeptAsUnreadable) {
    const ListFileContent content = read_list_text(
        "a||1||2||http://x\r\nthree||fields||only\r\nfive||a||b||c||d\n  \r\n"
        "title||with||bars||x||http://y\r\nb||2||||http://z");
    ASSERT_EQ(content.rows.size(), 2u);
    EXPECT_EQ(content.rows[0][column_title], "a");
    EXPECT_EQ(content.rows[1][column_address], "http://z");
    EXPECT_EQ(content.unreadable_lines,
              (std::vector<std::string>{"three||fields||only", "five||a||b||c||d",
                                        "title||with||bars||x||http://y"}));
    // Rewritten with the rows that remain, the unreadable lines stay as they were.
    const ListFileContent again =
        read_list_text(list_file_text({content.rows[1]}, content.unreadable_lines));
    EXPECT_EQ(again.rows, std::vector<ItemRowCells>{content.rows[1]});
    EXPECT_EQ(again.unreadable_lines, content.unreadable_lines);
}

// Whatever a title holds, a row we write reads back as one row with its
// id, price and address exactly as they were.
TEST_F(ListFile, EveryWrittenRowReadsBackWhole) {
    // A title as written, and the title as it must read back from the file.
    struct Case {
        std::string title;
        std::string shown;  // the title as it reads back
    };
    // From the cases: a lone bar inside a title stays, while each bar of a run, and a trailing
    // bar, is replaced by the two bytes shown. A line break becomes two spaces, and a character
    // whose trail byte is a bar stays whole.
    const Case cases[] = {
        {"a||b",
         "a\xA3\xFC\xA3\xFC"
         "b"},
        {"a|||b",
         "a\xA3\xFC\xA3\xFC\xA3\xFC"
         "b"},
        {"ends in a bar|", "ends in a bar\xA3\xFC"},
        {"one|bar", "one|bar"},
        {"\xB0\x7C", "\xB0\x7C"},  // a character whose trail byte is "|"
        {"two\r\nlines", "two  lines"},
        {"||", "\xA3\xFC\xA3\xFC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The address holds a lone bar and must still read back unchanged, like the price and the
        // id.
        const ItemRowCells row{c.title, "9.90", "http://item/item.htm?id=7&x=|a", "7"};
        const ListFileContent content = read_list_text(list_file_text({row, row}));
        ASSERT_EQ(content.rows.size(), 2u);
        EXPECT_TRUE(content.unreadable_lines.empty());
        EXPECT_EQ(content.rows[1], (ItemRowCells{c.shown, row[1], row[2], row[3]}));
    }
}

// The file holds one unreadable line and one blank line, and only the unreadable one is counted.
// With no valid row the list keeps its contents, and a missing file reports unreadable.
TEST_F(ListFile, ImportWithoutAValidLineKeepsTheList) {
    ItemList list;
    list.append_row({"kept", "", "http://item/item.htm?id=9", "9"});
    write(dir_ / "bad.txt", "three||fields||only\r\n\r\n");
    const ImportOutcome outcome = import_list(list, dir_ / "bad.txt", Duplicates::skipped);
    EXPECT_EQ(outcome.status, ImportOutcome::Status::nothing_imported);
    EXPECT_EQ(outcome.unreadable_lines, 1);
    EXPECT_EQ(import_list(list, dir_ / "missing.txt", Duplicates::skipped).status,
              ImportOutcome::Status::unreadable);
    ASSERT_EQ(list.row_count(), 1);
    EXPECT_EQ(list.cell_text(0, column_title), "kept");
}

// An empty list creates no file. A path that is an existing folder, or that lies under missing
// folders, fails, and the folder is left as it was.
TEST_F(ListFile, ExportReportsAnEmptyListAndAFailedWrite) {
    ItemList list;
    EXPECT_EQ(export_list(list, dir_ / "empty.txt"), ExportOutcome::empty_list);
    EXPECT_FALSE(fs::exists(dir_ / "empty.txt"));
    list.append_row({"a", "", "", "1"});
    fs::create_directories(dir_ / "taken" / "inner");
    EXPECT_EQ(export_list(list, dir_ / "taken"), ExportOutcome::failed);
    EXPECT_EQ(export_list(list, dir_ / "no" / "such" / "folder.txt"), ExportOutcome::failed);
    EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inner"));
}

// Reading applies the entry rule to each row line: "12&rn=1" becomes id 12, and a line whose id
// has no leading digit, or is empty, is kept as unreadable.
TEST_F(ListFile, RowLinesThatTheEntryRuleRefusesAreKeptAsUnreadable) {
    const ListFileContent content = read_list_text(
        "a||12&rn=1||1.00||http://x\r\nno id||abc||1||http://y\r\n"
        "empty id||||1||http://z\r\n");
    ASSERT_EQ(content.rows.size(), 1u);
    EXPECT_EQ(content.rows[0][column_item_id], "12");
    EXPECT_EQ(content.unreadable_lines,
              (std::vector<std::string>{"no id||abc||1||http://y", "empty id||||1||http://z"}));
}

// A rewrite of a seller's file changes only what it must: every other line
// keeps its text and its place.
TEST_F(ListFile, ChangesKeepEveryOtherLineInPlace) {
    const std::string existing =
        "note\r\nA||1||1.00||http://a\r\nB||2|| 2 ||http://b\r\n\r\nmiddle note\n"
        "A again||1||1.50||http://a2\r\nC||3x||3||http://c";
    // Every row line whose cleaned id is in the set goes, so both id-1 lines go and "3x" goes as
    // id 3. An id absent from the file, such as 9, changes nothing. Blank lines are dropped, and
    // every line comes back ending in CRLF.
    EXPECT_EQ(list_text_without(existing, {"1", "3", "9"}),
              "note\r\nB||2|| 2 ||http://b\r\nmiddle note\r\nA again||1||1.50||http://a2\r\n");
    // Naming an id twice removes the same lines as naming it once.
    EXPECT_EQ(list_text_without(existing, {"1", "1"}),
              "note\r\nB||2|| 2 ||http://b\r\nmiddle note\r\nC||3x||3||http://c\r\n");
    // Appending keeps the existing text, with endings made CRLF and the blank line dropped, then
    // writes each new row in the file format with the bars in its title replaced.
    EXPECT_EQ(appended_list_text(existing, {{"D||d", "", "http://d", "4"}}),
              "note\r\nA||1||1.00||http://a\r\nB||2|| 2 ||http://b\r\nmiddle note\r\n"
              "A again||1||1.50||http://a2\r\nC||3x||3||http://c\r\n"
              "D\xA3\xFC\xA3\xFC"
              "d||4||||http://d\r\n");
    EXPECT_EQ(appended_list_text("", {{"E", "", "http://e", "5"}}), "E||5||||http://e\r\n");
}

TEST_F(ListFile, AppendRefusesAFileThatCannotBeRead) {
    // A folder in the file's place fails for every user, root included.
    const fs::path list = dir_ / "list.txt";
    // A folder at the file's path cannot be read as a file, so the append reports not_read with
    // is_a_directory. The lock file taken for it is removed again.
    fs::create_directories(list / "inner");
    const ListFileChange change =
        append_to_list_file(list, {{"A", "", "http://a", "1"}}, Duplicates::skipped);
    EXPECT_EQ(change.status, ListFileChange::Status::not_read);
    EXPECT_EQ(change.error, (FileError{list, std::make_error_code(std::errc::is_a_directory)}));
    EXPECT_TRUE(fs::is_directory(list / "inner"));
    EXPECT_FALSE(fs::exists(ListFileLock::lock_path(list)));

    // A missing file is created; removing from a missing file creates nothing.
    const fs::path fresh = dir_ / "fresh.txt";
    // Removing ids from a missing file reports not_read and creates nothing, while appending
    // creates the file.
    EXPECT_EQ(remove_from_list_file(fresh, {"1"}).status, ListFileChange::Status::not_read);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(append_to_list_file(fresh, {{"A", "", "http://a", "1"}}, Duplicates::skipped).status,
              ListFileChange::Status::written);
    EXPECT_EQ(read(fresh), "A||1||||http://a\r\n");
}

// The ids the file lists (as rows; other lines are passed over) are not
// appended again, nor is an id twice among the new rows, unless kept.
TEST_F(ListFile, AppendLeavesOutTheIdsTheFileListsUnlessKept) {
    // "note 2||3" has two fields and is not a row, so id 3 counts as new. With skipping, "A again"
    // (id 1 is in the file) and "B again" (a repeat among the new rows) are left out, and B and C
    // follow the existing text. With keeping, all four rows are added, five in total.
    const std::string existing = "A||1||||http://a\r\nnote 2||3\r\n";
    const std::vector<ItemRowCells> rows = {{"A again", "", "http://a", "1"},
                                            {"B", "", "http://b", "2"},
                                            {"B again", "", "http://b", "2"},
                                            {"C", "", "http://c", "3"}};
    const fs::path list = dir_ / "list.txt";
    write(list, existing);
    const ListFileChange skipped = append_to_list_file(list, rows, Duplicates::skipped);
    EXPECT_EQ(skipped.status, ListFileChange::Status::written);
    EXPECT_EQ(skipped.duplicates, 2);
    EXPECT_EQ(read(list), existing + "B||2||||http://b\r\nC||3||||http://c\r\n");

    write(list, existing);
    const ListFileChange kept = append_to_list_file(list, rows, Duplicates::kept);
    EXPECT_EQ(kept.duplicates, 0);
    EXPECT_EQ(read_list_text(read(list)).rows.size(), 5u);
}

TEST_F(ListFile, ImportListsARepeatedIdOnceUnlessKept) {
    const fs::path file = dir_ / "list.txt";
    write(file, "A||1||||http://a\r\nB||2||||http://b\r\nA again||1||||http://a\r\n");
    ItemList list;
    // Import replaces the list, so only repeats within the file count: the second id 1 is left
    // out, giving two rows and one duplicate. Keeping lists all three.
    list.append_row({"listed before", "", "http://b", "2"});  // replaced, so not a repeat
    const ImportOutcome once = import_list(list, file, Duplicates::skipped);
    EXPECT_EQ(once.rows, 2);
    EXPECT_EQ(once.duplicates, 1);
    EXPECT_EQ(list.rows(),
              (std::vector<ItemRowCells>{{"A", "", "http://a", "1"}, {"B", "", "http://b", "2"}}));
    const ImportOutcome kept = import_list(list, file, Duplicates::kept);
    EXPECT_EQ(kept.rows, 3);
    EXPECT_EQ(kept.duplicates, 0);
    EXPECT_EQ(list.row_count(), 3);
}

TEST_F(ListFile, NoLockNoChange) {
    const fs::path list = dir_ / "list.txt";
    write(list, "A||1||||http://a\r\n");
    // A folder at the lock's path cannot be opened as the lock. Appending and writing then fail,
    // loading reports not_locked, and the file keeps its text.
    fs::create_directories(ListFileLock::lock_path(list) / "inner");  // cannot be opened
    const ListFileChange change =
        append_to_list_file(list, {{"B", "", "http://b", "2"}}, Duplicates::skipped);
    EXPECT_EQ(change.status, ListFileChange::Status::not_locked);
    EXPECT_EQ(change.error.path, ListFileLock::lock_path(list));
    EXPECT_FALSE(write_list_file({{"B", "", "http://b", "2"}}, list));
    EXPECT_EQ(load_list_file(list).status, ListFileLoad::Status::not_locked);
    EXPECT_EQ(read(list), "A||1||||http://a\r\n");
    // Import only reads, so it reads without the lock.
    ItemList imported;
    EXPECT_EQ(import_list(imported, list, Duplicates::skipped).status,
              ImportOutcome::Status::imported);
}

// The lock's holders exclude each other also within one process; the
// waiter is told once and takes the lock as soon as it is released.
TEST_F(ListFile, AWaiterIsToldOnceAndTakesTheLockWhenReleased) {
    const fs::path list = dir_ / "list.txt";
    // Taken without a wait, the lock is held at once, and its file exists while held.
    ListFileLock::Taken held = ListFileLock::take(list);
    ASSERT_TRUE(held.lock);
    ASSERT_TRUE(fs::exists(ListFileLock::lock_path(list)));
    int pauses = 0;
    int notices = 0;
    ListLockWait wait;
    // With notice_after at zero, the notice fires on the first wait and only once. pause runs
    // between attempts, and the third pause releases the other holder, so the take succeeds after
    // exactly three pauses.
    wait.notice_after = std::chrono::milliseconds(0);
    wait.notice = [&] { ++notices; };
    wait.pause = [&] {
        if (++pauses == 3) {
            held.lock.reset();  // the other holder is done
        }
    };
    ListFileLock::Taken mine = ListFileLock::take(list, wait);
    ASSERT_TRUE(mine.lock) << mine.error;
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(notices, 1);
    // The released file was removed: this lock is on the file named now.
    EXPECT_TRUE(fs::exists(ListFileLock::lock_path(list)));
    // Releasing the lock removes its file.
    mine.lock.reset();
    EXPECT_FALSE(fs::exists(ListFileLock::lock_path(list)));
}

// A wait that gives up leaves the file as it is and says the lock is
// busy, not that it failed.
TEST_F(ListFile, AWaitThatGivesUpSaysTheLockIsBusy) {
    const fs::path list = dir_ / "list.txt";
    write(list, "A||1||||http://a\r\n");
    ListFileLock::Taken held = ListFileLock::take(list);
    ASSERT_TRUE(held.lock);
    int pauses = 0;
    ListLockWait wait;
    wait.pause = [&] { ++pauses; };
    // With give_up_after at zero, the take gives up without a single pause. It reports busy with
    // resource_unavailable_try_again on the lock's path, rather than a failure.
    wait.give_up_after = std::chrono::milliseconds(0);
    const ListFileLock::Taken mine = ListFileLock::take(list, wait);
    EXPECT_FALSE(mine.lock);
    EXPECT_TRUE(mine.busy);
    EXPECT_EQ(mine.error,
              (FileError{ListFileLock::lock_path(list),
                         std::make_error_code(std::errc::resource_unavailable_try_again)}));
    // Replace and remove with the same wait report busy with that error, and the file keeps its
    // text. Once the holder releases, the same replace writes.
    const ListFileChange change = replace_list_file(list, {{"B", "", "http://b", "2"}}, {}, wait);
    EXPECT_EQ(change.status, ListFileChange::Status::busy);
    EXPECT_EQ(change.error, mine.error);
    EXPECT_EQ(remove_from_list_file(list, {"1"}, wait).status, ListFileChange::Status::busy);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(read(list), "A||1||||http://a\r\n");
    held.lock.reset();
    EXPECT_EQ(replace_list_file(list, {{"B", "", "http://b", "2"}}, {}, wait).status,
              ListFileChange::Status::written);
}

// Appends from many threads at once: without the lock, one rewrite made
// from an old read loses the rows of another.
TEST(ListFileConcurrency, ConcurrentAppendsKeepEveryRow) {
    testing::TempDir temp;
    const fs::path list = temp.path() / "list.txt";
    // Six threads each append eight distinct ids, yielding between lock attempts. All 48 rows must
    // be listed, and no lock file may remain.
    constexpr int threads = 6;
    constexpr int appends = 8;
    ListLockWait wait;
    wait.pause = [] { std::this_thread::yield(); };
    std::vector<std::thread> appenders;
    for (int t = 0; t < threads; ++t) {
        appenders.emplace_back([&, t] {
            for (int a = 0; a < appends; ++a) {
                const std::string id = std::to_string(t * 100 + a + 1);
                EXPECT_EQ(append_to_list_file(list, {{"T", "", "http://x", id}},
                                              Duplicates::skipped, wait)
                              .status,
                          ListFileChange::Status::written);
            }
        });
    }
    for (std::thread& appender : appenders) {
        appender.join();
    }
    const ListFileContent content = read_list_text(read_file_bytes(list).value_or(""));
    EXPECT_EQ(content.rows.size(), static_cast<size_t>(threads * appends));
    EXPECT_FALSE(fs::exists(ListFileLock::lock_path(list)));
}

// Appenders of the same ids at once: each reads the file under the lock
// it rewrites it under, so no id is listed twice and every one is listed.
TEST(ListFileConcurrency, ConcurrentAppendsOfTheSameIdsListEachOnce) {
    testing::TempDir temp;
    const fs::path list = temp.path() / "list.txt";
    constexpr int threads = 6;
    constexpr int ids = 8;
    ListLockWait wait;
    wait.pause = [] { std::this_thread::yield(); };
    std::atomic<int> skipped{0};
    std::vector<std::thread> appenders;
    for (int t = 0; t < threads; ++t) {
        appenders.emplace_back([&, t] {
            for (int a = 0; a < ids; ++a) {
                // Each thread starts at a different id of 1 to 8. Every id is listed once, and the
                // other five threads' appends of it count as skipped: 5 × 8 = 40.
                const std::string id = std::to_string((a + t) % ids + 1);
                const ListFileChange change = append_to_list_file(list, {{"T", "", "http://x", id}},
                                                                  Duplicates::skipped, wait);
                EXPECT_EQ(change.status, ListFileChange::Status::written);
                skipped += change.duplicates;
            }
        });
    }
    for (std::thread& appender : appenders) {
        appender.join();
    }
    std::multiset<std::string> listed;
    for (const ItemRowCells& row : read_list_text(read_file_bytes(list).value_or("")).rows) {
        listed.insert(row[column_item_id]);
    }
    EXPECT_EQ(listed, (std::multiset<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(skipped.load(), (threads - 1) * ids);
}

}  // namespace
}  // namespace quorvane
