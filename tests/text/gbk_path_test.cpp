/*
 * Checks which UTF-8 paths are taken for use in GBK form and why others are refused. A path is
 * taken only when it is valid UTF-8 and every character has a code in code page 936, and then it
 * survives a round trip through GBK unchanged. A refusal carries its reason and the path, and for
 * a character the code page lacks, the first such character. shown_path makes any path printable
 * by escaping the bytes that are not UTF-8.
 */
#include "text/gbk_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

// refused is empty for a path that is taken; character is empty for not_utf8 refusals, which name
// none.
struct PathCase {
    const char* name;
    std::string path;
    std::optional<GbkPathRefusal::Reason> refused;
    std::string character;  // the character named when the code page cannot hold it
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class GbkPath : public ::testing::TestWithParam<PathCase> {};

using Reason = GbkPathRefusal::Reason;

// What code page 936 holds, as iconv's CP936 says: é, ā and € yes; ñ, ß,
// Hangul, emoji, CJK extension B and U+FFFD no.
INSTANTIATE_TEST_SUITE_P(
    Cases, GbkPath,
    ::testing::Values(
        PathCase{"ascii", "/home/seller/shop 1/p.csv", std::nullopt, ""},
        PathCase{"chinese", "/home/卖家/店铺/宝贝（一）.csv", std::nullopt, ""},
        PathCase{"latin_the_code_page_holds", "/tmp/café/ā€.csv", std::nullopt, ""},
        PathCase{"empty", "", std::nullopt, ""},
        PathCase{"emoji", "/x/店铺😀/p.csv", Reason::not_in_code_page, "😀"},
        PathCase{"hangul", "/x/한국/p.csv", Reason::not_in_code_page, "한"},
        PathCase{"latin_the_code_page_lacks", "/x/año/p.csv", Reason::not_in_code_page, "ñ"},
        PathCase{"sharp_s", "/x/straße", Reason::not_in_code_page, "ß"},
        PathCase{"cjk_extension_b", "/x/\xF0\xA0\x80\x80.csv", Reason::not_in_code_page,
                 "\xF0\xA0\x80\x80"},
        PathCase{"replacement_character", "/x/\xEF\xBF\xBD.csv", Reason::not_in_code_page,
                 "\xEF\xBF\xBD"},
        PathCase{"first_of_several_named", "/x/a한😀", Reason::not_in_code_page, "한"},
        PathCase{"gbk_bytes_as_a_name", "/x/\xB5\xEA\xC6\xCC/p.csv", Reason::not_utf8, ""},
        PathCase{"stray_byte_after_chinese", "/x/店\xFF", Reason::not_utf8, ""},
        PathCase{"overlong_slash", "/x/\xC0\xAF", Reason::not_utf8, ""},
        PathCase{"surrogate", "/x/\xED\xA0\x80", Reason::not_utf8, ""},
        PathCase{"cut_off_at_the_end", "/x/\xE5\xBA", Reason::not_utf8, ""}),
    [](const auto& info) { return info.param.name; });

// A taken path is also checked with a round trip through both conversions, so the refusal check
// and the converters must agree on what GBK holds.
TEST_P(GbkPath, IsTakenExactlyWhenItComesBackUnchanged) {
    const PathCase& c = GetParam();
    const std::optional<GbkPathRefusal> refusal = gbk_path_refusal(c.path);
    if (!c.refused) {
        EXPECT_FALSE(refusal);
        EXPECT_EQ(gbk_to_utf8(utf8_to_gbk(c.path)), c.path);
        return;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->reason, *c.refused);
    EXPECT_EQ(refusal->path, c.path);
    EXPECT_EQ(refusal->character, c.character);
}

// Each byte outside valid UTF-8 becomes a backslash, "x" and two uppercase hex digits, while valid
// sequences, emoji included, are kept as they are.
TEST(ShownPath, WritesTheBytesThatAreNotUtf8AsEscapes) {
    EXPECT_EQ(shown_path("/x/店\xB5\xEA/p\xFF"), "/x/店\\xB5\\xEA/p\\xFF");
    EXPECT_EQ(shown_path("/x/\xC0\xAF"), "/x/\\xC0\\xAF");
    EXPECT_EQ(shown_path("/x/店铺😀/p.csv"), "/x/店铺😀/p.csv");
}

}  // namespace
}  // namespace quorvane
