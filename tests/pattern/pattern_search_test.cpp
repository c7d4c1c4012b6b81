/*
 * Compiles patterns with PatternSearch and runs find_all over text, reading matches by a 1-based
 * match index and group number. Texts built with the _gbk literal contain two-byte characters, and
 * the tests check that matches neither start nor end inside one. They cover dot modes, options,
 * rejected and runaway patterns, the window and work-factor bounds with the cut_short flag, copies
 * that keep their matches, and replace with group references.
 */
#include "pattern/pattern_search.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/gbk_literal.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;

const PatternOptions worker{};
// The first three fields are, in order, ignore-case, multiline and global, as
// OptionsGlobalCaseAndMultiline shows; the fourth is the dot mode.
const PatternOptions crawler{true, true, true, DotMode::any};

TEST(PatternSearch, EmptyBeforeCompileAndAfterCompile) {
    PatternSearch search;
    EXPECT_EQ(search.pattern(), "");
    EXPECT_EQ(search.match_count(), 0);
    EXPECT_EQ(search.submatch_count(), 0);
    EXPECT_EQ(search.find_all("abc"), 0);
    EXPECT_EQ(search.compile("a(b)"), 1);
    EXPECT_EQ(search.pattern(), "a(b)");
    EXPECT_EQ(search.match_count(), 0);
    // A fresh compile leaves no matches and no groups counted until find_all runs.
    EXPECT_EQ(search.submatch_count(), 0);
}

TEST(PatternSearch, GroupTextsInTextOrder) {
    PatternSearch search;
    search.compile("<img src=\"(.*?)\">");
    const std::string text =
        "<IMG src=\"http://a/1.jpg\"> x <img src=\"http://a/2.jpg\"><Img src=\"http://b/3.gif\">";
    // The pattern matches case-insensitively, so <IMG and <Img count as well.
    ASSERT_EQ(search.find_all(text), 3);
    EXPECT_EQ(search.match_count(), 3);
    EXPECT_EQ(search.submatch_count(), 1);
    EXPECT_EQ(search.submatch_text(1, 1), "http://a/1.jpg");
    EXPECT_EQ(search.submatch_text(2, 1), "http://a/2.jpg");
    EXPECT_EQ(search.submatch_text(3, 1), "http://b/3.gif");
    EXPECT_EQ(search.match_text(2), "<img src=\"http://a/2.jpg\">");
}

TEST(PatternSearch, LazyGroupsTakeEachAddressSeparately) {
    PatternSearch search;
    search.compile("\"(.*?)\"");
    // The lazy group stops at the first closing quote, so the two addresses come out separately
    // instead of as one span from the first quote to the last.
    ASSERT_EQ(search.find_all("a=\"http://x/1\" b=\"http://x/2\""), 2);
    EXPECT_EQ(search.submatch_text(1, 1), "http://x/1");
    EXPECT_EQ(search.submatch_text(2, 1), "http://x/2");
}

struct DotCase {
    const char* name;
    const char* pattern;
    const char* text;
    DotMode dot;
    int matches;
};

void PrintTo(const DotCase& c, std::ostream* os) { *os << c.name; }

class PatternDotModes : public ::testing::TestWithParam<DotCase> {};

TEST_P(PatternDotModes, LineBreaks) {
    const auto& c = GetParam();
    PatternSearch search;
    search.compile(c.pattern, PatternOptions{true, true, true, c.dot});
    EXPECT_EQ(search.find_all(c.text), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternDotModes,
    ::testing::Values(
        DotCase{"worker_dot_stops_at_line_feed", "a.*?b", "a\nb", DotMode::any_but_line_feed, 0},
        DotCase{"worker_dot_crosses_carriage_return", "a.b", "a\rb", DotMode::any_but_line_feed, 1},
        DotCase{"worker_any_class_crosses", "a[\\s\\S]*?b", "a\nb", DotMode::any_but_line_feed, 1},
        DotCase{"worker_escaped_dot_is_literal", "a\\.b", "a.b axb", DotMode::any_but_line_feed, 1},
        DotCase{"worker_dot_in_class_is_literal", "a[.]b", "a.b axb", DotMode::any_but_line_feed,
                1},
        DotCase{"worker_bracket_member_then_dot", "[]x].", "]\nx1", DotMode::any_but_line_feed, 1},
        DotCase{"crawler_dot_crosses_line_feed", "a.*?b", "a\nb", DotMode::any, 1},
        DotCase{"crawler_any_class_crosses", "a[\\s\\S]*?b", "a\r\nb", DotMode::any, 1}),
    [](const auto& info) { return info.param.name; });

TEST(PatternSearch, BackslashPunctuationIsTheCharacter) {
    PatternSearch search;
    search.compile("\\<img(.*?)\\/\\>");
    // Backslashed '<', '/' and '>' match those characters themselves.
    ASSERT_EQ(search.find_all("x<IMG a=1/>y"), 1);
    EXPECT_EQ(search.submatch_text(1, 1), " a=1");
}

TEST(PatternSearch, MatchesNeverSplitTwoByteCharacters) {
    PatternSearch search;
    // B0 7C is one character whose trail byte is "|".
    search.compile("\\|(.*?)\\|");
    // A matcher that ignored the two-byte character would take its trail byte as the first '|' and
    // capture "ab". Skipping it makes "|id|" the only match.
    ASSERT_EQ(search.find_all("\xB0\x7C"
                              "ab|id|"),
              1);
    EXPECT_EQ(search.submatch_text(1, 1), "id");

    search.compile("a(.)b");
    ASSERT_EQ(search.find_all("a中b"_gbk), 1);
    EXPECT_EQ(search.submatch_text(1, 1), "中"_gbk);

    // A letter trail byte is not an "A" for a case-insensitive pattern.
    search.compile("a");
    // B0 41 and B0 61 are each one two-byte character whose trail byte reads as 'A' or 'a', so
    // nothing matches.
    EXPECT_EQ(search.find_all("\xB0\x41\xB0\x61"), 0);
}

TEST(PatternSearch, ChineseLiteralsAndGbkResults) {
    PatternSearch search;
    search.compile("<strong>(.*?) 元</strong>"_gbk, crawler);
    // The <STRONG> tag matches case-insensitively, and the two-byte literal in the pattern matches
    // the same bytes in the text.
    ASSERT_EQ(search.find_all("<STRONG>12.50 元</strong><strong>宝贝 元</strong>"_gbk), 2);
    EXPECT_EQ(search.submatch_text(1, 1), "12.50");
    EXPECT_EQ(search.submatch_text(2, 1), "宝贝"_gbk);
}

TEST(PatternSearch, CrawlerDesignAcrossLines) {
    PatternSearch search;
    search.compile(
        "<a class=\"item-name\"[\\s\\S]*?href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
        crawler);
    const std::string page =
        "<A CLASS=\"item-name\"\n  data-x=1\n href=\"http://item/item.htm?id=42&rn=1\" "
        "target=\"_blank\">标题一</A>\n"
        "<a class=\"item-name\" href=\"http://item/item.htm?id=43\" target=\"_blank\">标题二</a>"_gbk;
    ASSERT_EQ(search.find_all(page), 2);
    // The lazy ".*?id=(.*?)" stops at the first `" target`, so group 1 keeps "&rn=1" from the
    // address.
    EXPECT_EQ(search.submatch_text(1, 1), "42&rn=1");
    EXPECT_EQ(search.submatch_text(1, 2), "标题一"_gbk);
    EXPECT_EQ(search.submatch_text(2, 1), "43");
}

TEST(PatternSearch, UnmatchedGroupAndOutOfRangeGiveEmpty) {
    PatternSearch search;
    search.compile("a(x)?(b)");
    ASSERT_EQ(search.find_all("ab"), 1);
    EXPECT_EQ(search.submatch_count(), 2);
    // Indexes out of range or unmatched give "": an unmatched optional group, group 3 of two,
    // match 2 of one, and match 0, since matches count from 1.
    EXPECT_EQ(search.submatch_text(1, 1), "");
    EXPECT_EQ(search.submatch_text(1, 2), "b");
    EXPECT_EQ(search.submatch_text(1, 3), "");
    EXPECT_EQ(search.submatch_text(2, 1), "");
    EXPECT_EQ(search.match_text(0), "");
}

TEST(PatternSearch, OptionsGlobalCaseAndMultiline) {
    PatternSearch search;
    search.compile("b", PatternOptions{true, true, false, DotMode::any_but_line_feed});
    // With global off, only the first "b" is found.
    EXPECT_EQ(search.find_all("abab"), 1);
    search.compile("B", PatternOptions{false, true, true, DotMode::any_but_line_feed});
    EXPECT_EQ(search.find_all("abB"), 1);
    search.compile("^b");
    EXPECT_EQ(search.find_all("a\nb"), 1);
    search.compile("^b", PatternOptions{true, false, true, DotMode::any_but_line_feed});
    EXPECT_EQ(search.find_all("a\nb"), 0);
}

TEST(PatternSearch, RejectedPatternFindsNothing) {
    PatternSearch search;
    EXPECT_EQ(search.compile("(unclosed"), 1);
    EXPECT_EQ(search.pattern(), "(unclosed");
    // A pattern that fails to compile is still reported by pattern(), but it finds nothing, and
    // replace returns the text unchanged.
    EXPECT_EQ(search.find_all("(unclosed"), 0);
    EXPECT_EQ(search.match_count(), 0);
    EXPECT_EQ(search.replace("abc", "x"), "abc");
}

TEST(PatternSearch, HostileBacktrackingGivesNoMatches) {
    PatternSearch search;
    search.compile("(x+x+)+y");
    const std::string page(5000, 'x');
    EXPECT_EQ(search.find_all(page), 0);
    EXPECT_EQ(search.match_count(), 0);
    // Nested quantifiers over 5000 'x' with no 'y' make the work bound stop the search. No matches
    // are kept, and cut_short reports the stop.
    EXPECT_TRUE(search.cut_short());
}

struct BoundCase {
    const char* name;
    const char* pattern;
    std::string text;
    // window is the slice size in bytes searched at a time, and 0 with work_factor 0 means no
    // bound, as the "unbounded" case shows.
    size_t window;
    size_t work_factor;
    std::vector<std::string> groups;  // group 1 of each match
    bool cut_short;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class PatternBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(PatternBounds, MatchesAndCutShort) {
    const BoundCase& c = GetParam();
    PatternSearch search;
    // The fifth and sixth PatternOptions fields carry the window and work factor.
    search.compile(c.pattern, PatternOptions{true, true, true, DotMode::any, c.window,
                                             c.work_factor});
    const int count = search.find_all(c.text);
    std::vector<std::string> groups;
    for (int i = 1; i <= count; ++i) {
        groups.push_back(search.submatch_text(i, 1));
    }
    EXPECT_EQ(groups, c.groups);
    EXPECT_EQ(search.cut_short(), c.cut_short);
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternBounds,
    ::testing::Values(
        // Matches that straddle the ends of windows are still found whole.
        BoundCase{"across_windows", "<b>(.*?)</b>", "..<b>1</b>...<b>22</b>.<b>333</b>", 10, 8,
                  {"1", "22", "333"}, false},
        BoundCase{"literal_split_by_window", "(abcdef)", "xxxxxabcdef", 8, 8, {"abcdef"}, false},
        BoundCase{"end_anchor_not_at_window_end", "(ab)$", "ab ab", 3, 8, {"ab"}, false},
        // A match longer than the window is given up; later ones are kept.
        BoundCase{"longer_than_window", "<b>(.*?)</b>", "<b>0123456789</b><b>1</b>", 10, 8,
                  {"1"}, true},
        BoundCase{"unbounded", "<b>(.*?)</b>", "<b>0123456789</b><b>1</b>", 0, 0,
                  {"0123456789", "1"}, false},
        // Openings without a close: the work bound ends the search, and
        // what was found before it stays.
        BoundCase{"openings_without_close", "<b>(.*?)</b>",
                  "<b>1</b>" + repeated("<b>", 3000), 64, 2, {"1"}, true},
        BoundCase{"empty_matches_step_on", "(x*)", "axb", 2, 8, {"", "x", "", ""}, false}));

TEST(PatternSearch, CopySharesMatchesAndRecompileReleases) {
    PatternSearch search;
    search.compile("(\\d)");
    search.find_all("1 2");
    // The copy keeps its own view of the matches: recompiling or releasing the original leaves the
    // copy's results readable.
    PatternSearch copy = search;
    EXPECT_EQ(copy.match_count(), 2);
    EXPECT_EQ(copy.submatch_text(2, 1), "2");
    search.compile("z");
    EXPECT_EQ(search.match_count(), 0);
    EXPECT_EQ(copy.submatch_text(1, 1), "1");
    search.release();
    EXPECT_EQ(search.pattern(), "");
}

TEST(PatternSearch, ReplaceUsesGroups) {
    PatternSearch search;
    search.compile("src=\"(.*?)\"");
    // $1 inserts group 1 of each match.
    EXPECT_EQ(search.replace("src=\"a\" src=\"b\"", "[$1]"), "[a] [b]");
    search.compile("价"_gbk, PatternOptions{true, true, false, DotMode::any_but_line_feed});
    // With global off, only the first occurrence is replaced.
    EXPECT_EQ(search.replace("价价"_gbk, "元"_gbk), "元价"_gbk);
}

}  // namespace
}  // namespace quorvane
