// A collect run killed outright (SIGKILL) at several points and resumed
// with --resume writes what an uninterrupted run writes: the same rows in
// the same order, and the same picture files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "cli/commands.h"
#include "collect/unfinished_run.h"
#include "itemlist/list_file.h"
#include "support/sandbox_run_folder.h"
#include "text/file_bytes.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// When the kill comes: once the journal holds this many finished items,
// or (with `after_written`) once a package was written.
struct KillPoint {
    const char* name;
    std::vector<int> items;  // one kill a figure, resumed after each
    bool after_written = false;
};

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

    static int collect_in_process(const std::vector<std::string>& arguments) {
        ::testing::internal::CaptureStdout();
        const int status = cli::collect_command(arguments);
        ::testing::internal::GetCapturedStdout();
        return status;
    }

    // Starts the command line's collect and kills it once the journal
    // shows `items` finished items (or a written package); false when the
    // run ended first.
    static bool kill_when(const fs::path& folder, const std::vector<std::string>& collect,
                          int items, bool after_written) {
        std::vector<std::string> arguments{"collect"};
        arguments.insert(arguments.end(), collect.begin(), collect.end());
        std::vector<char*> argv{const_cast<char*>(QUORVANE_CLI)};
        for (std::string& a : arguments) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execv(QUORVANE_CLI, argv.data());
            ::_exit(127);
        }
        const fs::path journal = folder / "shop.csv.journal";
        bool killed = false;
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            const std::string bytes = read_file_bytes(journal).value_or("");
            int finished = 0;
            for (size_t at = bytes.find("\nitem "); at != std::string::npos;
                 at = bytes.find("\nitem ", at + 1)) {
                ++finished;
            }
            const bool written = bytes.find("\nwritten ") != std::string::npos;
            if (!bytes.empty() && finished >= items && (!after_written || written)) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                killed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return killed;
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

    std::string list_text_;
};

TEST_F(CollectResume, AKilledRunResumesToWhatAnUninterruptedRunWrites) {
    const fs::path whole = run_folder("whole");
    ASSERT_EQ(collect_in_process(collect_arguments(whole)), 0);
    const Written expected = written(whole);
    ASSERT_EQ(expected.lines.size(), 3u + 1000 + 3 + 100);  // each with its header
    ASSERT_NE(expected.lines.back().find(sandbox_->catalogue().items[1099].num_iid),
              std::string::npos);

    const std::vector<KillPoint> points{
        {"as the journal is begun", {0}},
        {"a third into the first package", {300}},
        {"after the first package was written", {1000}, true},
        {"twice", {150, 700}},
    };
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.name);
        const fs::path folder =
            run_folder(std::string("killed-") + std::to_string(&point - points.data()));
        const std::vector<std::string> resume{"--run-dir", folder.string(), "--resume"};
        for (size_t kill = 0; kill < point.items.size(); ++kill) {
            const int items = point.items[kill];
            ASSERT_TRUE(kill_when(folder, kill == 0 ? collect_arguments(folder) : resume, items,
                                  point.after_written));
            UnfinishedRunFind found = find_unfinished_run(folder);
            ASSERT_TRUE(found.run) << found.error;
            EXPECT_GE(found.run->finished_items(), items);
        }
        // Without --resume the run is not started over; the seller is told.
        EXPECT_EQ(collect_in_process(collect_arguments(folder)), 2);
        ASSERT_EQ(collect_in_process(resume), 0);
        const Written resumed = written(folder);
        EXPECT_TRUE(resumed.lines == expected.lines) << first_difference(resumed, expected);
        EXPECT_TRUE(resumed.pictures == expected.pictures)
            << resumed.pictures.size() << " pictures vs " << expected.pictures.size();
        EXPECT_TRUE(read_list_text(read_file_bytes(folder / "list.txt").value_or("")).rows.empty());
        EXPECT_FALSE(fs::exists(folder / "shop.csv.journal"));
        EXPECT_FALSE(find_unfinished_run(folder).run);
    }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// "--no-resume": the finished items become the package, in list order;
// the rest go back into the list file, and the journal goes.
TEST_F(CollectResume, DecliningWritesWhatWasFinishedAndKeepsTheRest) {
    const fs::path folder = run_folder("declined");
    ASSERT_TRUE(kill_when(folder, collect_arguments(folder), 300, false));
    const int finished = find_unfinished_run(folder).run->finished_items();
    ASSERT_EQ(collect_in_process({"--run-dir", folder.string(), "--no-resume"}), 0);
    const std::string package = read_file_bytes(folder / "shop-1.csv").value_or("");
    const std::vector<ItemRowCells> left =
        read_list_text(read_file_bytes(folder / "list.txt").value_or("")).rows;
    EXPECT_EQ(static_cast<int>(left.size()), 1100 - finished);
    size_t last = 0;
    int in_package = 0;
    for (const sandbox::Item& item : sandbox_->catalogue().items) {
        const size_t at = package.find("," + item.num_iid + ",");
        const bool listed = std::any_of(left.begin(), left.end(), [&](const ItemRowCells& row) {
            return row[column_item_id] == item.num_iid;
        });
        EXPECT_NE(at == std::string::npos, !listed) << item.num_iid;  // in one place or the other
        if (at != std::string::npos) {
            EXPECT_GT(at, last) << item.num_iid;  // list order
            last = at;
            ++in_package;
        }
    }
    EXPECT_EQ(in_package, finished);
    EXPECT_FALSE(fs::exists(folder / "shop-2.csv"));
    EXPECT_FALSE(fs::exists(folder / "shop.csv.journal"));
    EXPECT_FALSE(find_unfinished_run(folder).run);
}

}  // namespace
}  // namespace quorvane
