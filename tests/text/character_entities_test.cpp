/*
 * Checks the decoding of character entities in GBK text and the shortening of titles for display.
 * The named entities amp, lt, gt, quot and apos, and decimal or hexadecimal numeric ones, are
 * decoded exactly once. Any entity that is malformed, unknown, past the length limit or names a
 * character GBK cannot hold is left as written. shown_title keeps the first 200 characters of the
 * decoded title, counting each entity as one, and adds an ellipsis when more follow.
 */
#include "text/character_entities.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/gbk_literal.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;

// text is the GBK input; shown is the expected output after decoding.
struct EntityCase {
    const char* name;
    std::string text;
    std::string shown;
};

void PrintTo(const EntityCase& c, std::ostream* os) { *os << c.name; }

class DecodeCharacterEntities : public ::testing::TestWithParam<EntityCase> {};

TEST_P(DecodeCharacterEntities, ShowsTheCharacters) {
    EXPECT_EQ(decode_character_entities(GetParam().text), GetParam().shown);
}

// The body between "&" and ";" may hold at most eight characters, so "#0000065" and "#x000041"
// decode while "#00000065" and "#x0000041" stay. Names are case-sensitive, so "&AMP;" stays. An
// "&" that follows a GBK lead byte is that character's second byte, not the start of an entity.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeCharacterEntities,
    ::testing::Values(
        EntityCase{"named", "a &amp; b &lt;c&gt; &quot;d&quot; &apos;e", "a & b <c> \"d\" 'e"},
        EntityCase{"chinese_around", "连衣裙&amp;半身裙"_gbk, "连衣裙&半身裙"_gbk},
        EntityCase{"decoded_once", "&amp;lt; &amp;amp;", "&lt; &amp;"},
        EntityCase{"decimal", "It&#39;s &#65;", "It's A"},
        EntityCase{"leading_zeros", "&#0039;", "'"},
        EntityCase{"hex_either_case", "&#x41;&#X42;&#x6a;", "ABj"},
        EntityCase{"chinese_by_number", "&#20013;&#x6587;", "中文"_gbk},
        EntityCase{"pinyin_letter", "caf&#233;", "café"_gbk},
        // Thai and the emoji have no GBK code: shown as they stand.
        EntityCase{"not_in_gbk", "&#3585; &#x1F600;", "&#3585; &#x1F600;"},
        EntityCase{"control_characters", "a&#10;b&#0;c&#x7f;&#x85;", "a&#10;b&#0;c&#x7f;&#x85;"},
        EntityCase{"surrogate", "&#xD800;", "&#xD800;"},
        EntityCase{"beyond_unicode", "&#x110000; &#99999999999;", "&#x110000; &#99999999999;"},
        EntityCase{"no_semicolon", "AT&T &amp", "AT&T &amp"},
        EntityCase{"unknown_or_empty", "&nbsp; &; &#; &#x; &AMP;", "&nbsp; &; &#; &#x; &AMP;"},
        EntityCase{"not_digits", "&#12a; &#xG1;", "&#12a; &#xG1;"},
        EntityCase{"semicolon_far_away", "&amp &lt;", "&amp <"},
        EntityCase{"longest_body", "&#0000065;&#x000041;", "AA"},
        EntityCase{"semicolon_past_longest_body", "&#00000065;&#x0000041;",
                   "&#00000065;&#x0000041;"},
        // An "&" after a lead byte is that character's second byte.
        EntityCase{"ampersand_as_trail_byte", "\x81&amp;\xD6&#65;", "\x81&amp;\xD6&#65;"},
        EntityCase{"lone_lead_byte_at_end", "&amp;\x81", "&\x81"},
        EntityCase{"ampersand_at_end", "a&", "a&"}, EntityCase{"plain", "纯文本"_gbk, "纯文本"_gbk},
        EntityCase{"empty", "", ""}),
    [](const auto& info) { return info.param.name; });

// Repeats a piece count times, to build titles exactly at and just past the 200-character limit.
std::string times(const std::string& piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

struct ShownCase {
    const char* name;
    std::string title;
    std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShownTitle : public ::testing::TestWithParam<ShownCase> {};

// In "entities_count_once", 200 "&amp;" give 200 "&" and the trailing "x" is the 201st character,
// so the ellipsis is added. A two-megabyte run of bare "&" (2 << 20 bytes) must still give exactly
// 200 of them plus the ellipsis.
TEST_P(ShownTitle, FirstCharactersDecoded) {
    EXPECT_EQ(shown_title(GetParam().title), GetParam().shown);
}

// 200 characters are shown; an entity is one of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownTitle,
    ::testing::Values(ShownCase{"short", "连衣裙&amp;半身裙"_gbk, "连衣裙&半身裙"_gbk},
                      ShownCase{"exactly_200", times("裙"_gbk, 200), times("裙"_gbk, 200)},
                      ShownCase{"201", times("裙"_gbk, 201), times("裙"_gbk, 200) + "…"_gbk},
                      ShownCase{"entities_count_once", times("&amp;", 200) + "x",
                                times("&", 200) + "…"_gbk},
                      ShownCase{"entity_is_the_200th", std::string(199, 'a') + "&#x4E2D;",
                                std::string(199, 'a') + "中"_gbk},
                      ShownCase{"entity_is_the_201st", std::string(200, 'a') + "&amp;",
                                std::string(200, 'a') + "…"_gbk},
                      ShownCase{"megabytes_of_ampersands", std::string(2 << 20, '&'),
                                std::string(200, '&') + "…"_gbk},
                      ShownCase{"empty", "", ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane
