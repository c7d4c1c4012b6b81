/*
 * Checks cut_to_characters, which keeps the first given number of characters of a GBK string,
 * counting an ASCII byte or a double-byte character as one and never splitting a pair.
 */
#include "text/character_cut.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/gbk_literal.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;

// Builds the long inputs for the cases exactly at and just past 200 characters.
std::string times(const std::string& piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// characters is a count of characters, not bytes; kept is the expected prefix of text.
struct CutCase {
    const char* name;
    std::string text;
    size_t characters;
    std::string kept;
};

// Lets the test output show the case name instead of the raw GBK bytes.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutToCharacters : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutToCharacters, KeepsWholeCharacters) {
    EXPECT_EQ(cut_to_characters(GetParam().text, GetParam().characters), GetParam().kept);
}

// A lead byte with nothing after it still counts as one character: "ab\x81" keeps all three bytes
// at 3 characters and only "ab" at 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutToCharacters,
    ::testing::Values(CutCase{"ascii", "abcdef", 4, "abcd"},
                      CutCase{"double_byte", "连衣裙半身裙"_gbk, 4, "连衣裙半"_gbk},
                      CutCase{"mixed", "T恤tee夏"_gbk, 3, "T恤t"_gbk},
                      // A trail byte that is an ASCII letter belongs to its character.
                      CutCase{"letter_trail_byte",
                              "\x81"
                              "Aab",
                              2,
                              "\x81"
                              "Aa"},
                      CutCase{"lone_lead_byte_at_end", "ab\x81", 3, "ab\x81"},
                      CutCase{"lone_lead_byte_cut_before", "ab\x81", 2, "ab"},
                      CutCase{"shorter", "短"_gbk, 200, "短"_gbk},
                      CutCase{"exactly_200", times("裙"_gbk, 200), 200, times("裙"_gbk, 200)},
                      CutCase{"201", times("裙"_gbk, 201), 200, times("裙"_gbk, 200)},
                      CutCase{"none", "abc", 0, ""}, CutCase{"empty", "", 5, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane
