// What quorvane-cli collect and add print while they work: on a terminal a
// progress line below the operation record, kept apart from every other
// line; on a pipe the lines alone; with --quiet no record lines.
#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <filesystem>
#include <set>
#include <thread>

#include "cli/commands.h"
#include "cli/pseudo_terminal.h"
#include "cli/terminal_text.h"
#include "itemlist/list_file.h"
#include "itemlist/list_file_lock.h"
#include "support/sandbox_run_folder.h"
#include "text/file_bytes.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PseudoTerminal;

constexpr unsigned short columns = 40;

// An operation-record line begins with its time: "2026年…".
bool record_line(const std::string& line) {
    static const boost::regex time("^[0-9]{4}年");
    return boost::regex_search(line, time);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::vector<std::string> without_record_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (!record_line(line)) {
            kept.push_back(line);
        }
    }
    return kept;
}

// What a terminal was sent, in the pieces between line clearings: every
// piece is a progress line (one `progress` matches, no newline, narrower
// than the terminal) or whole lines none of which is one; the drawn lines.
std::vector<std::string> drawn_lines(const std::string& written, const boost::regex& progress) {
    std::vector<std::string> drawn;
    for (const std::string& piece : testing::cleared_pieces(written)) {
        if (piece.empty()) {
            continue;
        }
        if (piece.find('\n') == std::string::npos) {
            EXPECT_TRUE(boost::regex_search(piece, progress)) << piece;
            EXPECT_LT(cli::display_columns(piece), columns) << piece;
            drawn.push_back(piece);
            continue;
        }
        // Output drawn over without a clearing, or a line drawn after
        // output without one, would share a piece with it.
        EXPECT_EQ(piece.back(), '\n') << piece;
        for (const std::string& line : lines_of(piece)) {
            EXPECT_FALSE(boost::regex_search(line, progress)) << piece;
        }
    }
    return drawn;
}

class CollectProgress : public testing::SandboxRunFolder {
protected:
    // Four items; the first always fails, the others wait for a slow
    // picture, so the run is seen with its failure before its end.
    void SetUp() override {
        sandbox::SandboxConfig config;
        config.size = sandbox::CatalogueSize{1, 4, 4};
        items_ = sandbox::make_catalogue(config.size, config.seed).items;
        config.faults.failing_items[items_[0].num_iid] = -1;
        for (size_t i = 1; i < items_.size(); ++i) {
            config.faults.slow_paths[items_[i].main_pictures[0].path] = 300;
        }
        start_sandbox(config);
    }

    void write_list() {
        std::vector<ItemRowCells> rows;
        for (const sandbox::Item& item : items_) {
            rows.push_back(
                {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
        }
        ASSERT_TRUE(replace_file_bytes(list(), list_file_text(rows)).written());
    }

    fs::path list() const { return dir() / "list.txt"; }

    int collect(bool quiet) {
        std::vector<std::string> arguments = {"--run-dir",  dir().string(),
                                              "--list",     list().string(),
                                              "--output",   (dir() / "shop.csv").string(),
                                              "--overwrite"};
        if (quiet) {
            arguments.push_back("--quiet");
        }
        ListLockWait lock_wait;
        lock_wait.notice_after = 0ms;
        return cli::collect_command(arguments, lock_wait, 1ms);
    }

    std::vector<sandbox::Item> items_;
    const boost::regex progress_{"^[0-9]+/4  .*[0-9] failed"};
};

TEST_F(CollectProgress, OnATerminalTheLineStaysBelowTheRecordAndTheWarnings) {
    setenv("TERM", "xterm", 1);
    write_list();
    PseudoTerminal terminal(columns);
    ASSERT_TRUE(terminal.open());
    int status = -1;
    std::thread command([&] { terminal.attach([&] { status = collect(false); }); });
    // Once the line is drawn the list is read: held now, the list file makes
    // the run wait at its end and say so, on standard error.
    EXPECT_TRUE(terminal.wait_for("\r\x1b[K0/4"));
    std::optional<ListFileLock> held = ListFileLock::take(list()).lock;
    EXPECT_TRUE(held);
    EXPECT_TRUE(terminal.wait_for("another program is changing"));
    held.reset();
    command.join();
    const std::string written = terminal.written();

    EXPECT_EQ(status, 0) << written;
    const std::vector<std::string> drawn = drawn_lines(written, progress_);
    EXPECT_GE(std::set<std::string>(drawn.begin(), drawn.end()).size(), 2u) << written;
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const std::string& line) {
        return line.find("1 failed") != std::string::npos;
    })) << written;
    const std::vector<std::string> pieces = testing::cleared_pieces(written);
    const auto has = [&](const std::string& text) {
        return std::any_of(pieces.begin(), pieces.end(), [&](const std::string& piece) {
            return piece.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("个宝贝 下载完成！")) << written;  // the record's lines
    EXPECT_TRUE(has("quorvane-cli collect: waiting for ")) << written;
    EXPECT_TRUE(has("package: ")) << written;
    // Cleared for good before the totals: nothing is drawn after them.
    EXPECT_EQ(pieces.back().rfind("下载总数： 4\n", 0), 0u) << written;
}

TEST_F(CollectProgress, QuietOnATerminalKeepsTheLineAndAllButTheRecord) {
    setenv("TERM", "xterm", 1);
    write_list();
    PseudoTerminal terminal(columns);
    ASSERT_TRUE(terminal.open());
    int status = -1;
    terminal.attach([&] { status = collect(true); });
    const std::string written = terminal.written();

    EXPECT_EQ(status, 0) << written;
    EXPECT_FALSE(drawn_lines(written, progress_).empty()) << written;
    const std::vector<std::string> pieces = testing::cleared_pieces(written);
    std::vector<std::string> lines;
    for (const std::string& piece : pieces) {
        for (const std::string& line : lines_of(piece)) {
            lines.push_back(line);
        }
    }
    EXPECT_EQ(without_record_lines(lines), lines) << written;
    EXPECT_EQ(lines.size(), 6u) << written;  // package, pictures, three totals, the failure
    EXPECT_EQ(pieces.back().rfind("下载总数： 4\n", 0), 0u) << written;
}

// Standard error a pipe: no line, no control bytes; the record's lines and
// after them what --quiet keeps too, which is all it prints.
TEST_F(CollectProgress, OnAPipeTheLinesAloneAndQuietLeavesOutTheRecord) {
    setenv("TERM", "xterm", 1);
    struct Said {
        int status;
        std::string out;
        std::string err;
    };
    const auto run = [&](bool quiet) {
        write_list();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = collect(quiet);
        std::string err = ::testing::internal::GetCapturedStderr();
        return Said{status, ::testing::internal::GetCapturedStdout(), err};
    };
    const Said loud = run(false);
    const Said quiet = run(true);

    for (const Said& said : {loud, quiet}) {
        EXPECT_EQ(said.status, 0) << said.out;
        EXPECT_EQ(said.err, "");
        EXPECT_EQ(said.out.find_first_of("\r\x1b"), std::string::npos) << said.out;
    }
    const std::vector<std::string> loud_lines = lines_of(loud.out);
    EXPECT_GT(loud_lines.size(), without_record_lines(loud_lines).size()) << loud.out;
    const std::vector<std::string> kept = {"package: " + (dir() / "shop.csv").string(),
                                           "pictures: " + (dir() / "shop").string(), "下载总数： 4",
                                           "成功下载： 3", "下载失败： 1"};
    const std::vector<std::string> loud_kept = without_record_lines(loud_lines);
    ASSERT_EQ(loud_kept.size(), kept.size() + 1) << loud.out;  // and the failed item's line
    EXPECT_EQ(std::vector<std::string>(loud_kept.begin(), loud_kept.end() - 1), kept);
    EXPECT_EQ(loud_kept.back().rfind("  " + items_[0].num_iid + "  ", 0), 0u) << loud.out;
    EXPECT_EQ(lines_of(quiet.out), loud_kept) << quiet.out;
    EXPECT_EQ(quiet.out.back(), '\n');
}

class AddProgress : public testing::SandboxRunFolder {
protected:
    // Three listing pages, the second always a verification page.
    void SetUp() override {
        sandbox::SandboxConfig config;
        config.size = sandbox::CatalogueSize{1, 36, 12};
        config.faults.pages.verification_pages = {2};
        config.faults.latency_ms = 5;
        start_sandbox(config);
    }

    int add(const fs::path& list, bool quiet) {
        std::vector<std::string> arguments = {"--run-dir", dir().string(), "--mode",
                                              "shop",      "--list",       list.string()};
        if (quiet) {
            arguments.push_back("--quiet");
        }
        arguments.push_back("http://" + sandbox_->shop_host(0) + "/");
        FetchSettings fetch;
        fetch.pause = [](std::chrono::milliseconds, const CancelToken&) {};
        return cli::add_command(arguments, {}, fetch, 1ms);
    }

    const boost::regex progress_{"^pages [0-9]+/[0-9]+  [0-9]+ rows"};
};

TEST_F(AddProgress, OnATerminalTheLineStaysBelowTheRecord) {
    setenv("TERM", "xterm", 1);
    PseudoTerminal terminal(columns);
    ASSERT_TRUE(terminal.open());
    int status = -1;
    terminal.attach([&] { status = add(dir() / "list.txt", false); });
    const std::string written = terminal.written();

    EXPECT_EQ(status, 3) << written;
    const std::vector<std::string> drawn = drawn_lines(written, progress_);
    EXPECT_GE(std::set<std::string>(drawn.begin(), drawn.end()).size(), 2u) << written;
    const std::vector<std::string> pieces = testing::cleared_pieces(written);
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [](const std::string& piece) {
        const std::vector<std::string> lines = lines_of(piece);
        return std::any_of(lines.begin(), lines.end(), record_line);
    })) << written;
    EXPECT_EQ(pieces.back().rfind("rows added: 24\n", 0), 0u) << written;
}

TEST_F(AddProgress, QuietOnAPipeKeepsTheCountAndTheGaps) {
    setenv("TERM", "xterm", 1);
    const auto run = [&](const fs::path& list, bool quiet) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(add(list, quiet), 3);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        return ::testing::internal::GetCapturedStdout();
    };
    const std::string loud = run(dir() / "loud.txt", false);
    const std::string quiet = run(dir() / "quiet.txt", true);

    EXPECT_EQ(loud.find_first_of("\r\x1b"), std::string::npos) << loud;
    const std::vector<std::string> loud_lines = lines_of(loud);
    EXPECT_GT(loud_lines.size(), without_record_lines(loud_lines).size()) << loud;
    std::vector<std::string> expected = without_record_lines(loud_lines);
    ASSERT_GE(expected.size(), 4u) << loud;  // the count, the address, its gap, the list file
    EXPECT_EQ(expected.front(), "rows added: 24");
    expected.back() = "list file: " + (dir() / "quiet.txt").string();
    EXPECT_EQ(lines_of(quiet), expected) << quiet;
}

}  // namespace
}  // namespace quorvane
