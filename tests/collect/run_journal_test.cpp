// The run journal: what it keeps reads back whole, a record a kill cut
// short is left out, and the rows of written packages are not held.
#include "collect/run/run_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "collect/run/run_recovery.h"
#include "collect/run/unfinished_run.h"
#include "support/unfinished_run_in.h"
#include "text/file_bytes.h"
#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder, named by process id and test name, emptied before and removed
// after, so runs and tests cannot see one another's files.
class RunJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("quorvane-journal-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Builds the start record: an output, two packages beside it, options, the list file and two
    // list rows.
    RunJournalContents start() const {
        RunJournalContents start;
        start.output = split_output_path(dir_.string() + "/shop.csv");
        start.packages = {split_output_path(dir_.string() + "/shop-1.csv"),
                          split_output_path(dir_.string() + "/shop-2.csv")};
        start.options.item.price_adjust = true;
        start.options.item.replace_to[2] = gbk("新,款\n");
        start.options.applied.package_layout = 4;
        start.options.applied.own_hosts = {"img.example", "pic.example"};
        start.duplicates = Duplicates::kept;
        start.list_file = "/lists/shop.txt";
        // Cells may hold any byte, the journal's own separators included.
        start.rows = {{gbk("连衣裙 3:a,b"), "1.00", "http://x/1", "1"},
                      {"4\n5:", "2.00", "http://x/2", "2"}};
        return start;
    }

    // A succeeded item carries a package row, with a quoted CRLF inside, and one missing picture;
    // a failed one carries only its failure.
    static JournalItem item(int position, size_t package, bool succeeded) {
        JournalItem item;
        item.position = position;
        item.package = package;
        item.succeeded = succeeded;
        if (succeeded) {
            item.package_row = "\"row " + std::to_string(position) + "\",\"a\r\nb\"\r\n";
            item.missing_pictures = {"http://img/1.jpg"};
        } else {
            item.failure = {ItemFailure::Reason::error_answer, gbk("错误"), "sub"};
        }
        return item;
    }

    // The journal sits beside the output, named after it with ".journal" added.
    fs::path file() const { return dir_ / "shop.csv.journal"; }

    fs::path dir_;
};

TEST_F(RunJournalTest, ReadsBackWhatWasKept) {
    RunJournal journal;
    // create writes the start record; it and append_item return nullopt on success, so each
    // ASSERT_EQ checks for no error.
    ASSERT_EQ(journal.create(file(), start()), std::nullopt);
    // Items are appended out of position order and read back in append order, not sorted by
    // position.
    ASSERT_EQ(journal.append_item(item(1, 1, false)), std::nullopt);
    ASSERT_EQ(journal.append_item(item(0, 0, true)), std::nullopt);
    journal.close();

    // When there are no contents, read.error holds the reason, which the assertion prints.
    const JournalRead read = read_run_journal(file());
    ASSERT_TRUE(read.contents) << read.error;
    const RunJournalContents& kept = *read.contents;
    // A fresh start() gives the expected values to compare against.
    const RunJournalContents given = start();
    EXPECT_EQ(kept.output.path, given.output.path);
    EXPECT_EQ(kept.packages[1].base_name, "shop-2");
    EXPECT_TRUE(kept.options.item.price_adjust);
    EXPECT_EQ(kept.options.item.replace_to[2], given.options.item.replace_to[2]);
    EXPECT_EQ(kept.options.applied.package_layout, 4);
    EXPECT_EQ(kept.options.applied.own_hosts, given.options.applied.own_hosts);
    EXPECT_EQ(kept.duplicates, Duplicates::kept);
    EXPECT_EQ(kept.list_file, "/lists/shop.txt");
    EXPECT_EQ(kept.rows, given.rows);
    ASSERT_EQ(kept.items.size(), 2u);
    EXPECT_EQ(kept.items[0].position, 1);
    EXPECT_FALSE(kept.items[0].succeeded);
    EXPECT_EQ(kept.items[0].failure.reason, ItemFailure::Reason::error_answer);
    EXPECT_EQ(kept.items[0].failure.message, gbk("错误"));
    EXPECT_EQ(kept.items[0].failure.sub_message, "sub");
    EXPECT_EQ(kept.items[1].package_row, item(0, 0, true).package_row);
    EXPECT_EQ(kept.items[1].missing_pictures, item(0, 0, true).missing_pictures);
    // With nothing cut, the valid size is the whole file.
    EXPECT_EQ(read.valid_size, fs::file_size(file()));
}

// A kill can cut the last record anywhere: the records before it stand,
// and appending after a reopen carries on from them.
TEST_F(RunJournalTest, ARecordCutShortIsLeftOutAndOverwritten) {
    RunJournal journal;
    ASSERT_EQ(journal.create(file(), start()), std::nullopt);
    ASSERT_EQ(journal.append_item(item(0, 0, true)), std::nullopt);
    journal.close();
    // whole is the size after the start record and the first item, the point a reopen appends
    // from.
    const uintmax_t whole = fs::file_size(file());
    ASSERT_EQ(journal.reopen(file(), whole), std::nullopt);
    ASSERT_EQ(journal.append_item(item(1, 1, true)), std::nullopt);
    journal.close();
    const std::string bytes = read_file_bytes(file()).value();
    // Cuts at every seventh byte past whole, all inside the second item's record, leave that
    // record out and report whole as the valid size.
    for (size_t cut = whole + 1; cut < bytes.size(); cut += 7) {
        ASSERT_TRUE(replace_file_bytes(file(), bytes.substr(0, cut)).written());
        const JournalRead read = read_run_journal(file());
        ASSERT_TRUE(read.contents) << cut;
        EXPECT_EQ(read.contents->items.size(), 1u) << cut;
        EXPECT_EQ(read.valid_size, whole) << cut;
    }
    // Dropping the last three bytes cuts the second item; reopening at the reported valid size
    // writes the written mark over its remains, so only the first item and the mark read back.
    ASSERT_TRUE(replace_file_bytes(file(), bytes.substr(0, bytes.size() - 3)).written());
    ASSERT_EQ(journal.reopen(file(), read_run_journal(file()).valid_size), std::nullopt);
    ASSERT_EQ(journal.append_written(0), std::nullopt);
    journal.close();
    const JournalRead read = read_run_journal(file());
    ASSERT_TRUE(read.contents);
    EXPECT_EQ(read.contents->items.size(), 1u);
    // written_packages collects the packages marked written.
    EXPECT_EQ(read.contents->written_packages, std::set<size_t>{0});
}

TEST_F(RunJournalTest, TheRowsOfAWrittenPackageAreNotHeld) {
    RunJournal journal;
    ASSERT_EQ(journal.create(file(), start()), std::nullopt);
    ASSERT_EQ(journal.append_item(item(0, 0, true)), std::nullopt);
    // The written mark for package 0 comes after its item, and on read that item keeps its
    // succeeded flag but loses its row, while package 1's item keeps its row.
    ASSERT_EQ(journal.append_written(0), std::nullopt);
    ASSERT_EQ(journal.append_item(item(1, 1, true)), std::nullopt);
    journal.close();
    const JournalRead read = read_run_journal(file());
    ASSERT_TRUE(read.contents);
    ASSERT_EQ(read.contents->items.size(), 2u);
    EXPECT_TRUE(read.contents->items[0].succeeded);
    EXPECT_EQ(read.contents->items[0].package_row, "");
    EXPECT_EQ(read.contents->items[1].package_row, item(1, 1, true).package_row);
}

TEST_F(RunJournalTest, WhatIsNotAJournalSaysSo) {
    // The cases are an empty file, a wrong header, a start record longer than the bytes that
    // follow, one whose length is the largest 64-bit value, and a start record of four bytes that
    // are rejected.
    const std::vector<std::string> cases{
        "", "something else\n", "quorvane run journal 1\nstart 9\nabc\n",
        "quorvane run journal 1\nstart 18446744073709551615\nabc\n",
        "quorvane run journal 1\nstart 4\n1:a;\n"};
    for (const std::string& bytes : cases) {
        ASSERT_TRUE(replace_file_bytes(file(), bytes).written());
        const JournalRead read = read_run_journal(file());
        EXPECT_FALSE(read.contents) << bytes;
        // Each rejection's error text carries the same GBK phrase.
        EXPECT_NE(read.error.find(gbk("续传记录")), std::string::npos) << bytes;
    }
    // A file that does not exist also gives no contents.
    EXPECT_FALSE(read_run_journal(dir_ / "missing").contents);
}

// The run directory's note finds the journal; a note whose journal is gone
// goes, one whose journal is broken stays and says why.
TEST_F(RunJournalTest, TheNoteFindsTheJournal) {
    // With no note yet there is no run to find.
    EXPECT_FALSE(testing::unfinished_run_in(dir_).run);
    RunJournal journal;
    RunJournalContents given = start();
    given.duplicates = Duplicates::skipped;
    ASSERT_EQ(journal.create(file(), given), std::nullopt);
    ASSERT_EQ(journal.append_item(item(0, 0, true)), std::nullopt);
    journal.close();
    ASSERT_EQ(note_unfinished_run(dir_, file()), std::nullopt);
    // Two rows make one package, not the two the journal names.
    UnfinishedRunFind found = testing::unfinished_run_in(dir_);
    EXPECT_FALSE(found.run);
    // A journal whose package count does not fit its rows is held back with an error instead of
    // being resumed.
    EXPECT_FALSE(found.error.empty());

    given.packages.pop_back();
    // create again rewrites the journal from its start, so only the item appended after it counts
    // as finished.
    ASSERT_EQ(journal.create(file(), given), std::nullopt);
    ASSERT_EQ(journal.append_item(item(1, 0, false)), std::nullopt);
    journal.close();
    found = {};  // it holds the directory's lock
    found = testing::unfinished_run_in(dir_);
    ASSERT_TRUE(found.run) << found.error;
    // finished_items counts that single item.
    EXPECT_EQ(found.run->finished_items(), 1);
    EXPECT_EQ(found.run->journal, file());

    // While a run holds the directory its note and journal are its own:
    // nobody finds them, nothing is removed.
    EXPECT_FALSE(testing::unfinished_run_in(dir_).run);
    EXPECT_FALSE(testing::unfinished_run_in(dir_).lock);
    found = {};
    // Releasing found makes the run findable again.
    EXPECT_TRUE(testing::unfinished_run_in(dir_).run);

    forget_unfinished_run(dir_, dir_ / "other.journal");  // not the noted one
    EXPECT_TRUE(fs::exists(unfinished_run_note(dir_)));
    // Removing the journal makes the next find drop the note without an error.
    fs::remove(file());
    found = {};
    found = testing::unfinished_run_in(dir_);
    EXPECT_FALSE(found.run);
    EXPECT_TRUE(found.error.empty());
    EXPECT_FALSE(fs::exists(unfinished_run_note(dir_)));
}

// The journal and the note are the user's alone.
TEST_F(RunJournalTest, TheJournalAndTheNoteArePrivate) {
    RunJournal journal;
    ASSERT_EQ(journal.create(file(), start()), std::nullopt);
    journal.close();
    ASSERT_EQ(note_unfinished_run(dir_, file()), std::nullopt);
    // The permission bits must be exactly owner read and write: no group or other bit and no
    // execute.
    for (const fs::path& private_file : {file(), unfinished_run_note(dir_)}) {
        EXPECT_EQ(fs::status(private_file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

// What a kill left in a package's folder: only files of the run's own
// naming go (pictures no finished row names, files cut off mid-write);
// whatever else is there stays, and links are not followed.
TEST_F(RunJournalTest, TheSweepTakesOnlyTheRunsOwnLeftovers) {
    // named is the key a finished row names and unnamed a key no row names; both have the main
    // picture form.
    const std::string named(32, 'a');
    const std::string unnamed(32, 'b');
    RunJournalContents given = start();
    given.packages.pop_back();
    JournalItem finished = item(0, 0, true);
    // The row names named's key before a colon, which is what marks its picture as in use.
    finished.package_row = "\"" + named + ":1:0:|;\"\r\n";
    given.items = {finished};
    const fs::path folder = dir_ / "shop-1";
    const fs::path outside = dir_ / "outside";
    // create_directories returns true only if it made the folders, so these also check that they
    // were new.
    ASSERT_TRUE(fs::create_directories(folder / "desc"));
    ASSERT_TRUE(fs::create_directories(outside));
    // Gone: a main picture no row names and the write leftovers, in the package folder and its
    // desc subfolder.
    const std::vector<std::string> gone = {unnamed + ".tbi", unnamed + ".tbi.part12-3",
                                           "desc/0123456789abcdef.jpg.part7-1"};
    // Kept: the named picture, files of other naming, names that only look like partials, and a
    // finished description picture.
    const std::vector<std::string> kept = {named + ".tbi",
                                           "notes.txt",
                                           "IMG.tbi",
                                           "ABCDEF0123456789ABCDEF0123456789.tbi",
                                           "a.part",
                                           "a.part1-x",
                                           "desc/0123456789abcdef.jpg"};
    for (const std::string& name : gone) {
        ASSERT_TRUE(replace_file_bytes(folder / name, "x").written());
    }
    for (const std::string& name : kept) {
        ASSERT_TRUE(replace_file_bytes(folder / name, "x").written());
    }
    ASSERT_TRUE(replace_file_bytes(outside / (unnamed + ".tbi"), "x").written());
    // A link to an outside folder and a link named like an unnamed main picture check that the
    // sweep neither follows links nor removes them.
    fs::create_directory_symlink(outside, folder / "linked");
    fs::create_symlink(outside / (unnamed + ".tbi"), folder / ("c" + unnamed.substr(1) + ".tbi"));

    // The sweep works from the start record and the finished items alone.
    remove_interrupted_pictures(given);
    for (const std::string& name : gone) {
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
    // The outside file survives though its name is one the sweep removes inside the folder.
    EXPECT_TRUE(fs::exists(outside / (unnamed + ".tbi")));
    EXPECT_TRUE(fs::is_symlink(folder / ("c" + unnamed.substr(1) + ".tbi")));
}

struct ForeignJournalCase {
    const char* name;
    // Makes the journal and note of a run that can be resumed foreign.
    std::function<void(const fs::path& dir, fs::path& journal, RunJournalContents& start)>
        make_foreign;
    const char* said;  // in the error text
};

std::ostream& operator<<(std::ostream& out, const ForeignJournalCase& c) { return out << c.name; }

class ForeignJournal : public RunJournalTest,
                       public ::testing::WithParamInterface<ForeignJournalCase> {};

// A note or journal that is not this run directory's own is never
// followed: it is told, left as it is, and the directory stays free for a
// new run; nothing under the paths it names is swept.
TEST_P(ForeignJournal, IsToldAndNotFollowed) {
    // With one package the journal fits its rows, so only what make_foreign changes makes it
    // foreign.
    RunJournalContents given = start();
    given.packages.pop_back();
    ASSERT_TRUE(fs::create_directories(dir_ / "shop-1"));
    // A leftover partial that a sweep would remove; it must survive because a foreign journal is
    // never followed.
    const fs::path leftover = dir_ / "shop-1" / "a.tbi.part1-1";
    ASSERT_TRUE(replace_file_bytes(leftover, "x").written());
    fs::path journal_file = file();
    // First call, before the files exist: changes the start record or the journal's path.
    GetParam().make_foreign(dir_, journal_file, given);
    if (!fs::exists(journal_file)) {
        RunJournal journal;
        ASSERT_EQ(journal.create(journal_file, given), std::nullopt);
        journal.close();
    }
    if (!fs::exists(unfinished_run_note(dir_))) {
        ASSERT_EQ(note_unfinished_run(dir_, journal_file), std::nullopt);
    }
    // Second call, after the files exist: changes their permissions or replaces the journal with a
    // link.
    GetParam().make_foreign(dir_, journal_file, given);

    UnfinishedRunFind found = testing::unfinished_run_in(dir_);
    EXPECT_FALSE(found.run);
    // The lock is taken, so the directory is free for a new run.
    EXPECT_TRUE(found.lock);
    EXPECT_NE(found.error.find(gbk(GetParam().said)), std::string::npos)
        << gbk_to_utf8(found.error);
    EXPECT_TRUE(fs::exists(journal_file));
    EXPECT_TRUE(fs::exists(unfinished_run_note(dir_)));
    EXPECT_TRUE(fs::exists(leftover));
}

// Called before the journal and note are written (to change what they
// say) and after (to change the files).
void add_write_permission(const fs::path& file, fs::perms perms) {
    // The check makes the first call, before the files exist, do nothing.
    if (fs::exists(file)) {
        fs::permissions(file, perms, fs::perm_options::add);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignJournal,
    ::testing::Values(
        ForeignJournalCase{"journal_writable_by_the_group",
                           [](const fs::path&, fs::path& journal, RunJournalContents&) {
                               add_write_permission(journal, fs::perms::group_write);
                           },
                           "不是本用户的私有文件"},
        ForeignJournalCase{"journal_writable_by_others",
                           [](const fs::path&, fs::path& journal, RunJournalContents&) {
                               add_write_permission(journal, fs::perms::others_write);
                           },
                           "不是本用户的私有文件"},
        ForeignJournalCase{"note_writable_by_others",
                           [](const fs::path& dir, fs::path&, RunJournalContents&) {
                               add_write_permission(unfinished_run_note(dir),
                                                    fs::perms::others_write);
                           },
                           "不是本用户的私有文件"},
        ForeignJournalCase{"journal_a_link",
                           [](const fs::path& dir, fs::path& journal, RunJournalContents&) {
                               const fs::path real = dir / "real.journal";
                               // Skips the first call, before the journal exists; the second moves
                               // it aside and links its old path to the moved file.
                               if (fs::exists(journal) && !fs::is_symlink(journal)) {
                                   fs::rename(journal, real);
                                   fs::create_symlink(real, journal);
                               }
                           },
                           "不是本用户的私有文件"},
        ForeignJournalCase{"a_package_not_named_after_the_output",
                           [](const fs::path&, fs::path&, RunJournalContents& start) {
                               // Puts the one package in a folder other than the output's.
                               start.packages = {split_output_path("/etc/shop-1.csv")};
                           },
                           "不是本次采集的"},
        ForeignJournalCase{"a_picture_folder_its_path_does_not_name",
                           [](const fs::path&, fs::path&, RunJournalContents& start) {
                               // Keeps the package's path but gives it the base name "..".
                               start.packages.front().base_name = "..";
                           },
                           "不是本次采集的"},
        ForeignJournalCase{"a_journal_away_from_its_packages",
                           [](const fs::path& dir, fs::path& journal, RunJournalContents&) {
                               // Names the journal elsewhere.journal instead of the output's name
                               // plus ".journal".
                               journal = dir / "elsewhere.journal";
                           },
                           "不是本次采集的"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane
