// A collect run killed outright (SIGKILL) at an exact step and then resumed
// writes what an uninterrupted run writes, and every ending leaves each
// item in exactly one place: a package or its list. A live run (one held
// still with SIGSTOP) is never taken for a dead one by a second collect.
// The command line built with step points reaches each step exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "cli/commands.h"
#include "collect/run/unfinished_run.h"
#include "itemlist/list_file.h"
#include "itemlist/list_hold.h"
#include "support/file_error_print.h"
#include "support/sandbox_run_folder.h"
#include "support/step_point_run.h"
#include "support/unfinished_run_in.h"
#include "text/file_bytes.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

class CollectResume : public testing::SandboxRunFolder {
protected:
    void SetUp() override {
        sandbox::SandboxConfig config;
        // Two packages; two main pictures an item.
        config.size = sandbox::CatalogueSize{1, 1100, 20, 100, 2};
        start_sandbox(config);
        std::vector<ItemRowCells> rows;
        for (const sandbox::Item& item : sandbox_->catalogue().items) {
            rows.push_back(
                {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
        }
        list_text_ = list_file_text(rows);
    }

    // A run folder of its own with the sandbox's settings and the list.
    fs::path run_folder(const std::string& name) const {
        const fs::path folder = dir() / name;
        fs::create_directories(options_folder(folder));
        fs::copy_file(settings_file(dir()), settings_file(folder));
        fs::copy_file(credentials_file(dir()), credentials_file(folder));
        EXPECT_TRUE(replace_file_bytes(folder / "list.txt", list_text_).written());
        return folder;
    }

    static std::vector<std::string> collect_arguments(const fs::path& folder) {
        return {"--run-dir", folder.string(),
                "--list",    (folder / "list.txt").string(),
                "--output",  (folder / "shop.csv").string()};
    }
    static std::vector<std::string> resume_arguments(const fs::path& folder) {
        return {"--run-dir", folder.string(), "--resume"};
    }

    struct Collected {
        int status = 0;
        std::string error;  // standard error
    };
    static Collected collect_in_process(const std::vector<std::string>& arguments) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        Collected collected;
        collected.status = cli::collect_command(arguments);
        ::testing::internal::GetCapturedStdout();
        collected.error = ::testing::internal::GetCapturedStderr();
        return collected;
    }

    // The command line's collect run to a step point; its process id.
    static pid_t run_to_step(const std::vector<std::string>& collect, const std::string& step) {
        std::vector<std::string> arguments{"collect"};
        arguments.insert(arguments.end(), collect.begin(), collect.end());
        const testing::StepRun run =
            testing::run_to_step(QUORVANE_CLI_STEP_POINTS, arguments, step);
        EXPECT_TRUE(run.reached) << step << ": the run ended before the step";
        return run.pid;
    }

    // The packages of a run folder as their lines, with every main-picture
    // name replaced by the picture's bytes (names carry a time stamp) and
    // the run folder's path by "<run>"; and the picture files' contents,
    // sorted.
    struct Written {
        std::vector<std::string> lines;
        std::vector<std::string> pictures;
    };
    static Written written(const fs::path& folder) {
        Written out;
        for (const char* name : {"shop-1", "shop-2"}) {
            std::map<std::string, std::string> contents;
            for (const auto& entry : fs::recursive_directory_iterator(folder / name)) {
                if (entry.is_regular_file()) {
                    const std::string bytes = read_file_bytes(entry.path()).value_or("");
                    contents[entry.path().stem().string()] = bytes;
                    out.pictures.push_back(bytes);
                }
            }
            std::string text = read_file_bytes(folder / (std::string(name) + ".csv")).value_or("");
            auto replace_all = [&text](const std::string& from, const std::string& to) {
                for (size_t at = text.find(from); at != std::string::npos;
                     at = text.find(from, at + to.size())) {
                    text.replace(at, from.size(), to);
                }
            };
            replace_all(folder.string(), "<run>");
            for (const auto& [stem, bytes] : contents) {
                if (stem.size() == 32) {
                    replace_all(stem, "<" + std::to_string(std::hash<std::string>()(bytes)) + ">");
                }
            }
            for (size_t start = 0, end = 0; start < text.size(); start = end + 2) {
                end = std::min(text.find("\r\n", start), text.size());
                out.lines.push_back(text.substr(start, end - start));
            }
        }
        std::sort(out.pictures.begin(), out.pictures.end());
        return out;
    }

    // The first line where two packages differ, for a short message.
    static std::string first_difference(const Written& a, const Written& b) {
        for (size_t i = 0; i < std::min(a.lines.size(), b.lines.size()); ++i) {
            if (a.lines[i] != b.lines[i]) {
                return "line " + std::to_string(i) + ": " + a.lines[i].substr(0, 200) + "\n vs " +
                       b.lines[i].substr(0, 200);
            }
        }
        return "lines: " + std::to_string(a.lines.size()) + " vs " + std::to_string(b.lines.size());
    }

    // Every item of the catalogue is in exactly one place: the rows of the
    // packages in the folder or the folder's list. Every picture a package
    // names is in its folder. Gives the first fault, or "".
    std::string one_place_each(const fs::path& folder) const {
        std::map<std::string, int> places;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".csv") {
                continue;
            }
            const std::string text = read_file_bytes(entry.path()).value_or("");
            for (const sandbox::Item& item : sandbox_->catalogue().items) {
                if (text.find("," + item.num_iid + ",") != std::string::npos) {
                    ++places[item.num_iid];
                }
            }
            std::set<std::string> pictures;
            const fs::path pictures_folder = folder / entry.path().stem();
            for (const auto& file : fs::recursive_directory_iterator(pictures_folder)) {
                pictures.insert(file.path().stem().string());
            }
            // A main picture is named in a row by its 32 hexadecimal digits and ":".
            for (size_t at = 0, digits = 0; at < text.size(); ++at) {
                if (std::isxdigit(static_cast<unsigned char>(text[at]))) {
                    ++digits;
                    continue;
                }
                if (text[at] == ':' && digits == 32 && !pictures.count(text.substr(at - 32, 32))) {
                    return entry.path().filename().string() + " names a missing picture " +
                           text.substr(at - 32, 32);
                }
                digits = 0;
            }
        }
        const std::vector<ItemRowCells> listed =
            read_list_text(read_file_bytes(folder / "list.txt").value_or("")).rows;
        for (const ItemRowCells& row : listed) {
            ++places[row[column_item_id]];
        }
        for (const sandbox::Item& item : sandbox_->catalogue().items) {
            if (places[item.num_iid] != 1) {
                return item.num_iid + " is in " + std::to_string(places[item.num_iid]) + " places";
            }
        }
        return {};
    }

    // No journal of the run remains, under any name, nor its note.
    static bool run_gone(const fs::path& folder) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().filename().string().find(".journal") != std::string::npos) {
                return false;
            }
        }
        return !fs::exists(unfinished_run_note(folder));
    }

    // A listing of a folder's files with their sizes: what "nothing
    // touched" compares.
    static std::map<std::string, uintmax_t> files_of(const fs::path& folder) {
        std::map<std::string, uintmax_t> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files[entry.path().string()] = entry.file_size();
            }
        }
        return files;
    }

    std::string list_text_;
};

// Where a run is killed (one step a kill; resumed after each but the last)
// and what comes next: --resume, or a plain collect, which finishes a run
// that only had its list left to update.
struct KillPoint {
    const char* name;
    std::vector<const char*> steps;
    bool then_plain_collect = false;
};

TEST_F(CollectResume, AKilledRunEndsAsAnUninterruptedRunDoes) {
    const fs::path whole = run_folder("whole");
    ASSERT_EQ(collect_in_process(collect_arguments(whole)).status, 0);
    const Written expected = written(whole);
    ASSERT_EQ(expected.lines.size(), 3u + 1000 + 3 + 100);  // each with its header
    ASSERT_NE(expected.lines.back().find(sandbox_->catalogue().items[1099].num_iid),
              std::string::npos);
    EXPECT_EQ(one_place_each(whole), "");

    const std::vector<KillPoint> points{
        {"as the journal is begun", {"kill:rename:shop-1.csv.journal:1"}},
        {"a third into the first package", {"kill:record:300"}},
        {"after the first package, before its rows leave the list", {"kill:rename:shop-1.csv:1"}},
        {"after the first package's rows left the list, before the journal records it",
         {"kill:rename:list.txt:1"}},
        {"after the last package, before its rows leave the list", {"kill:rename:shop-2.csv:1"}},
        {"after the last package's rows left the list, before the journal goes",
         {"kill:rename:list.txt:2"}},
        {"the same, then a plain collect", {"kill:rename:list.txt:2"}, true},
        {"twice", {"kill:record:150", "kill:record:550"}},
    };
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.name);
        const fs::path folder =
            run_folder(std::string("killed-") + std::to_string(&point - points.data()));
        for (size_t kill = 0; kill < point.steps.size(); ++kill) {
            run_to_step(kill == 0 ? collect_arguments(folder) : resume_arguments(folder),
                        point.steps[kill]);
            // Killed: dead, never live; its items are each in one place
            // already, or the journal holds them.
            ASSERT_TRUE(testing::unfinished_run_in(folder).run);
        }
        if (point.then_plain_collect) {
            // The list holds no item any more: after the removal the run
            // asked for has nothing to collect.
            const Collected plain = collect_in_process(collect_arguments(folder));
            EXPECT_EQ(plain.status, 2) << plain.error;
        } else {
            // Without --resume a run with items left is not started over.
            if (testing::unfinished_run_in(folder).run->pending_items() > 0) {
                EXPECT_EQ(collect_in_process(collect_arguments(folder)).status, 2);
            }
            ASSERT_EQ(collect_in_process(resume_arguments(folder)).status, 0);
        }
        const Written resumed = written(folder);
        EXPECT_TRUE(resumed.lines == expected.lines) << first_difference(resumed, expected);
        EXPECT_TRUE(resumed.pictures == expected.pictures)
            << resumed.pictures.size() << " pictures vs " << expected.pictures.size();
        EXPECT_EQ(one_place_each(folder), "");
        EXPECT_TRUE(run_gone(folder));
        EXPECT_FALSE(testing::unfinished_run_in(folder).run);
    }
}

// "--no-resume": the finished items become the package, in list order;
// the rest stay in the list file, and the journal goes.
TEST_F(CollectResume, DecliningWritesWhatWasFinishedAndKeepsTheRest) {
    const fs::path folder = run_folder("declined");
    run_to_step(collect_arguments(folder), "kill:record:300");
    const int finished = testing::unfinished_run_in(folder).run->finished_items();
    ASSERT_EQ(collect_in_process({"--run-dir", folder.string(), "--no-resume"}).status, 0);
    const std::string package = read_file_bytes(folder / "shop-1.csv").value_or("");
    const std::vector<ItemRowCells> left =
        read_list_text(read_file_bytes(folder / "list.txt").value_or("")).rows;
    EXPECT_EQ(static_cast<int>(left.size()), 1100 - finished);
    size_t last = 0;
    for (const sandbox::Item& item : sandbox_->catalogue().items) {
        const size_t at = package.find("," + item.num_iid + ",");
        if (at != std::string::npos) {
            EXPECT_GT(at, last) << item.num_iid;  // list order
            last = at;
        }
    }
    EXPECT_EQ(one_place_each(folder), "");
    EXPECT_FALSE(fs::exists(folder / "shop-2.csv"));
    EXPECT_TRUE(run_gone(folder));
}

// A run whose list file went away meanwhile still ends: from its journal's
// rows, with the items it leaves in a new list file beside its package.
TEST_F(CollectResume, ARunWhoseListIsGoneEndsWithTheRestInANewList) {
    const fs::path folder = run_folder("list gone");
    run_to_step(collect_arguments(folder), "kill:record:300");
    const fs::path moved = dir() / "moved-list.txt";
    fs::rename(folder / "list.txt", moved);
    ASSERT_EQ(collect_in_process({"--run-dir", folder.string(), "--no-resume"}).status, 0);
    EXPECT_TRUE(run_gone(folder));
    ASSERT_TRUE(fs::exists(folder / "shop-rest.txt"));
    fs::rename(folder / "shop-rest.txt", folder / "list.txt");
    EXPECT_EQ(one_place_each(folder), "");
    EXPECT_EQ(read_file_bytes(moved), list_text_);  // never written to
}

// A list file that cannot take the removal keeps the run's journal: the
// command says so (exit 3), and the next collect finishes the removal.
TEST_F(CollectResume, AListThatCannotBeUpdatedIsUpdatedByTheNextCollect) {
    const fs::path folder = run_folder("list locked");
    const pid_t run = run_to_step(collect_arguments(folder), "stop:rename:shop-1.csv:1");
    // Nothing can take the list's lock now.
    fs::create_directory(ListFileLock::lock_path(folder / "list.txt"));
    EXPECT_EQ(testing::continue_to_end(run), 3);
    EXPECT_TRUE(testing::unfinished_run_in(folder).run);
    EXPECT_NE(one_place_each(folder), "");  // both packages are written, the list holds all

    fs::remove(ListFileLock::lock_path(folder / "list.txt"));
    const Collected next = collect_in_process(collect_arguments(folder));
    EXPECT_EQ(next.status, 2) << next.error;  // the list is empty afterwards
    EXPECT_EQ(one_place_each(folder), "");
    EXPECT_TRUE(run_gone(folder));
}

// A run whose list an open window keeps is not taken up, either way: the
// window would put the rows the run takes out back. Nothing is written and
// the run stays unfinished.
TEST_F(CollectResume, ARunWhoseListAWindowKeepsIsLeftUnfinished) {
    const fs::path folder = run_folder("kept by a window");
    run_to_step(collect_arguments(folder), "kill:record:300");
    const int finished = testing::unfinished_run_in(folder).run->finished_items();
    const std::string list_before = read_file_bytes(folder / "list.txt").value_or("");
    ListHold::Claim window = ListHold::keep(folder / "list.txt");
    ASSERT_TRUE(window.hold) << window.error;
    const std::vector<std::vector<std::string>> starts{
        resume_arguments(folder), {"--run-dir", folder.string(), "--no-resume"}};
    for (const std::vector<std::string>& arguments : starts) {
        SCOPED_TRACE(arguments.back());
        const Collected refused = collect_in_process(arguments);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.error.find("the run's list " + (folder / "list.txt").string() +
                                     " is the item list of an open Quorvane window (process " +
                                     std::to_string(::getpid()) +
                                     "); close the window, then resume the run"),
                  std::string::npos)
            << refused.error;
        EXPECT_EQ(read_file_bytes(folder / "list.txt").value_or(""), list_before);
        // Still the run's reservation: nothing written there.
        EXPECT_EQ(fs::file_size(folder / "shop-1.csv"), 0u);
        EXPECT_EQ(testing::unfinished_run_in(folder).run->finished_items(), finished);
    }
}

// Two programs in one run directory: while a run lives, a second collect
// (a new list, --resume or --no-resume) is refused with the live run's
// process and touches nothing; the live run then ends as it would have.
TEST_F(CollectResume, ALiveRunIsNeverTakenForADeadOne) {
    const fs::path folder = run_folder("live");
    ASSERT_TRUE(replace_file_bytes(folder / "other.txt", list_text_).written());
    const pid_t live = run_to_step(collect_arguments(folder), "stop:record:300");
    const std::map<std::string, uintmax_t> before = files_of(folder);
    const std::vector<std::vector<std::string>> second_starts{
        {"--run-dir", folder.string(), "--list", (folder / "other.txt").string()},
        resume_arguments(folder),
        {"--run-dir", folder.string(), "--no-resume"},
    };
    for (const std::vector<std::string>& arguments : second_starts) {
        const Collected second = collect_in_process(arguments);
        EXPECT_EQ(second.status, 2);
        EXPECT_NE(second.error.find("another collect is running"), std::string::npos)
            << second.error;
        EXPECT_NE(second.error.find(std::to_string(live)), std::string::npos) << second.error;
        EXPECT_EQ(second.error.find("--resume"), std::string::npos) << second.error;
    }
    EXPECT_TRUE(files_of(folder) == before);
    EXPECT_EQ(testing::continue_to_end(live), 0);
    EXPECT_EQ(one_place_each(folder), "");
    EXPECT_TRUE(run_gone(folder));
}

// A journal written before runs held the run directory's lock, in the
// journal's format 1, by hand: a window's run (no list file named, so its
// list is the run directory's kept list) of five items, two of them
// finished, with no lock file beside it.
std::string field(const std::string& text) {
    return std::to_string(text.size()) + ":" + text + ",";
}
std::string record(const std::string& tag, const std::string& payload) {
    return tag + " " + std::to_string(payload.size()) + "\n" + payload + "\n";
}
std::string format_1_journal(const fs::path& package, const std::vector<ItemRowCells>& rows) {
    const std::string folder = package.parent_path().string() + "/";
    const std::string output = field(package.string()) + field(folder) + field("shop");
    std::string start = output + field("1") + output;
    // price adjust, percent, decimals, uniform stock, stock, 4.X selected,
    // three find/replace pairs; picture mode, failure policy, layout, hosts
    start += field("0") + field("100") + field("") + field("0") + field("100") + field("0");
    for (int i = 0; i < 6; ++i) {
        start += field("");
    }
    start += field("1") + field("1") + field("5") + field("0");
    start += field("1") + field("") + field(std::to_string(rows.size()));  // skipped, no list
    for (const ItemRowCells& row : rows) {
        for (const std::string& cell : row) {
            start += field(cell);
        }
    }
    std::string journal = "quorvane run journal 1\n" + record("start", start);
    for (int position = 0; position < 2; ++position) {
        journal += record("item", field(std::to_string(position)) + field("0") + field("1") +
                                      field("0") + field("") + field("") + field("0") +
                                      field("kept row," + rows[position][column_item_id] + ","));
    }
    return journal;
}

TEST_F(CollectResume, AJournalOfTheEarlierFormatResumesIntoItsKeptList) {
    const fs::path folder = run_folder("format 1");
    std::vector<ItemRowCells> rows;
    for (size_t i = 0; i < 6; ++i) {
        const sandbox::Item& item = sandbox_->catalogue().items[i];
        rows.push_back(
            {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
    }
    const std::vector<ItemRowCells> run_rows(rows.begin(), rows.begin() + 5);
    const fs::path journal = folder / "shop.csv.journal";
    ASSERT_TRUE(
        replace_file_bytes(journal, format_1_journal(folder / "shop.csv", run_rows)).written());
    ASSERT_TRUE(replace_file_bytes(unfinished_run_note(folder), journal.string() + "\n").written());
    ASSERT_TRUE(replace_file_bytes(item_list_file(folder), list_file_text(rows)).written());
    ASSERT_FALSE(fs::exists(RunLock::lock_file(folder)));

    const Collected resumed = collect_in_process(resume_arguments(folder));
    ASSERT_EQ(resumed.status, 0) << resumed.error;
    const std::string package = read_file_bytes(folder / "shop.csv").value_or("");
    for (const ItemRowCells& row : run_rows) {
        EXPECT_NE(package.find("," + row[column_item_id] + ","), std::string::npos);
    }
    EXPECT_NE(package.find("kept row," + rows[0][column_item_id] + ","), std::string::npos);
    EXPECT_NE(package.find("kept row," + rows[1][column_item_id] + ","), std::string::npos);
    // The kept list lost the run's rows and kept the row listed since.
    EXPECT_EQ(read_list_text(read_file_bytes(item_list_file(folder)).value_or("")).rows,
              std::vector<ItemRowCells>{rows[5]});
    EXPECT_EQ(read_file_bytes(folder / "list.txt"), list_text_);  // not the run's list
    EXPECT_TRUE(run_gone(folder));
}

}  // namespace
}  // namespace quorvane
