// The command line's progress line: its figures, its cut to the terminal's
// width, and how it keeps out of the way of the other output.
#include "cli/progress_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "cli/progress_figures.h"
#include "cli/pseudo_terminal.h"
#include "cli/terminal_text.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::PseudoTerminal;

// An environment variable set (or unset) for one test.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvironmentValue() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(TerminalText, ColumnsAndCut) {
    struct Case {
        std::string text;
        int columns;
        std::string cut;
        int text_columns;
    };
    const Case cases[] = {
        {"abcdef", 4, "abcd", 6},
        {"abc", 10, "abc", 3},
        {"采集宝贝", 5, "采集", 8},  // a wide character never half shown
        {"采集宝贝", 8, "采集宝贝", 8},
        {"a采b", 2, "a", 4},
        {"12/37  剩余约 55秒  2 failed", 19, "12/37  剩余约 55秒 ", 28},
        {"ｘｙ！", 4, "ｘｙ", 6},  // full-width forms
        // Control characters take no room and are left out.
        {"tab\there\r\n\x1b", 10, "tabhere", 7},
        {"e\xcc\x81x", 2, "e\xcc\x81x", 2},  // a combining accent
        // Not UTF-8: one column a byte, as one replacement character each.
        {"\xff\x61\x62", 2, "\xff\x61", 3},
        {"\xe9\x87", 5, "\xe9\x87", 2},  // a sequence cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cli::display_columns(c.text), c.text_columns);
        EXPECT_EQ(cli::cut_to_columns(c.text, c.columns), c.cut);
        EXPECT_LE(cli::display_columns(cli::cut_to_columns(c.text, c.columns)), c.columns);
    }
}

TEST(TerminalText, WidthFromTheTerminalElseColumnsElseEighty) {
    PseudoTerminal terminal(33);
    ASSERT_TRUE(terminal.open());
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    {
        EnvironmentValue columns("COLUMNS", "120");
        EXPECT_EQ(cli::terminal_columns(terminal.slave()), 33);
        EXPECT_EQ(cli::terminal_columns(pipe_ends[1]), 120);
    }
    {
        EnvironmentValue columns("COLUMNS", "wide");
        EXPECT_EQ(cli::terminal_columns(pipe_ends[1]), 80);
    }
    {
        EnvironmentValue columns("COLUMNS", nullptr);
        EXPECT_EQ(cli::terminal_columns(pipe_ends[1]), 80);
    }
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

TEST(ProgressFigures, Collect) {
    struct Case {
        RunProgress progress;
        int64_t elapsed_ms;
        std::string package;  // GBK path
        std::string line;
    };
    const Case cases[] = {
        {{37, 12, 2},
         26000,
         "D:/shop/shop.csv",
         "12/37  剩余约 55秒  2 failed  0.5 items/s  package shop.csv"},
        {{3, 0, 0}, 0, "/tmp/a/csv1.csv", "0/3  0 failed  package csv1.csv"},
        {{200, 100, 0}, 50000, "", "100/200  剩余约 50秒  0 failed  2.0 items/s"},
        {{4, 4, 1}, 1000, "shop.csv", "4/4  1 failed  4.0 items/s  package shop.csv"},
        {{1000, 10, 0},
         3000,
         "/d/csv9.csv",
         "10/1000  剩余约 4分57秒  0 failed  3.3 items/s  package csv9.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(cli::collect_progress_figures(c.progress, c.elapsed_ms, c.package), c.line);
    }
}

TEST(ProgressFigures, Add) {
    struct Case {
        CrawlProgress progress;
        int rows;
        std::string line;
    };
    const Case cases[] = {
        {{1, 12, 0, 40}, 480, "pages 12/40  480 rows"},
        {{2, 5, 1, 40}, 100, "pages 5/40  100 rows  1 unread"},
        {{0, 0, 0, 0}, 1, "pages 0/0  1 rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(cli::add_progress_figures(c.progress, c.rows), c.line);
    }
}

class ProgressLineTest : public ::testing::Test {
protected:
    EnvironmentValue term_{"TERM", "xterm"};
};

TEST_F(ProgressLineTest, WantedOnATerminalThatClearsLines) {
    PseudoTerminal terminal(80);
    ASSERT_TRUE(terminal.open());
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    EXPECT_TRUE(cli::ProgressLine::wanted(terminal.slave()));
    EXPECT_FALSE(cli::ProgressLine::wanted(pipe_ends[1]));
    {
        EnvironmentValue dumb("TERM", "dumb");
        EXPECT_FALSE(cli::ProgressLine::wanted(terminal.slave()));
    }
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

// Output goes above the line: the line is cleared before it and drawn
// again after it, on standard output and standard error alike; cleared
// for good at the end, after which output is left alone.
TEST_F(ProgressLineTest, OutputScrollsAboveTheLine) {
    PseudoTerminal terminal(80);
    ASSERT_TRUE(terminal.open());
    terminal.attach([] {
        cli::ProgressLine line(true, STDERR_FILENO, 1h);
        line.start([] { return std::string("3/10  1 failed"); });
        line.above([] { std::cout << "record line\n"; });
        line.above([] { std::cerr << "warning: slow\n"; });
        line.finish();
        line.above([] { std::cout << "下载总数： 10\n"; });
    });
    EXPECT_EQ(terminal.written(),
              "\r\x1b[K3/10  1 failed"
              "\r\x1b[Krecord line\n\r\x1b[K3/10  1 failed"
              "\r\x1b[Kwarning: slow\n\r\x1b[K3/10  1 failed"
              "\r\x1b[K下载总数： 10\n");
}

TEST_F(ProgressLineTest, RedrawnAsTheFiguresChangeAndNeverWiderThanTheTerminal) {
    PseudoTerminal terminal(20);
    ASSERT_TRUE(terminal.open());
    std::atomic<int> step{0};
    cli::ProgressLine line(true, terminal.slave(), 1ms);
    line.start(
        [&step] { return "step " + std::to_string(step.load()) + "  采集采集采集采集采集"; });
    EXPECT_TRUE(terminal.wait_for("\r\x1b[Kstep 0  "));
    step = 1;
    EXPECT_TRUE(terminal.wait_for("\r\x1b[Kstep 1  "));
    line.finish();
    const std::string written = terminal.written();
    // "step 1  " and five of the ten wide characters: 18 columns, as a
    // sixth would take the last one, which stays free.
    EXPECT_NE(written.find("\r\x1b[Kstep 1  采集采集采\r\x1b[K"), std::string::npos) << written;
    for (const std::string& piece : testing::cleared_pieces(written)) {
        EXPECT_LE(cli::display_columns(piece), 19) << piece;
    }
    EXPECT_EQ(written.substr(written.size() - 4), "\r\x1b[K");
}

// Off (standard error is not a terminal): nothing but the output itself.
TEST_F(ProgressLineTest, OffWritesOnlyTheOutput) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        cli::ProgressLine line(false, STDERR_FILENO, 1ms);
        line.start([] { return std::string("3/10"); });
        line.above([] { std::cout << "record line\n"; });
        line.above([] { std::cerr << "warning: slow\n"; });
        line.finish();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "warning: slow\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "record line\n");
}

}  // namespace
}  // namespace quorvane
