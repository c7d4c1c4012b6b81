/*
 * Checks the two-way conversion between UTF-8 and GBK. A round trip of Chinese, ASCII and
 * full-width punctuation is checked first. The lenient conversion puts one "?" in place of each
 * sequence it cannot read or encode, in either direction. The strict conversion either gives the
 * whole text or names the first character it refused. The encoder is also compared with the
 * system's iconv CP936 converter on every basic-plane character, and long texts and concurrent
 * threads are checked to convert whole and independently.
 */
#include "text/gbk_conversion.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

TEST(GbkConversion, RoundTripsChineseAndAscii) {
    const std::string utf8 = "宝贝标题 ABC　１２３，“引号”";
    const std::string gbk_text = utf8_to_gbk(utf8);
    EXPECT_EQ(gbk_text.substr(0, 4), "\xB1\xA6\xB1\xB4");  // 宝贝
    // The round trip must give back the exact UTF-8 input, so no character in the sample may be
    // lost or changed.
    EXPECT_EQ(gbk_to_utf8(gbk_text), utf8);
}

// Shared by both lenient directions: input in one encoding, expected output in the other.
struct ReplacementCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const ReplacementCase& c, std::ostream* os) { *os << c.name; }

class Utf8ToGbkReplacement : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(Utf8ToGbkReplacement, BecomesQuestionMarkAndKeepsTheRest) {
    EXPECT_EQ(utf8_to_gbk(GetParam().input), GetParam().expected);
}

// Each unreadable or unencodable UTF-8 sequence becomes one "?" and the bytes after it are kept. A
// cut-off three-byte sequence at the end ("ab\xE4\xB8") gives "ab?", and a lead byte followed by
// ASCII costs only itself.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToGbkReplacement,
                         ::testing::Values(ReplacementCase{"emoji",
                                                           "a\xF0\x9F\x98\x80"
                                                           "b",
                                                           "a?b"},
                                           ReplacementCase{"korean",
                                                           "x\xED\x95\x9C"
                                                           "y",
                                                           "x?y"},
                                           ReplacementCase{"stray_continuation",
                                                           "a\x80"
                                                           "b",
                                                           "a?b"},
                                           ReplacementCase{"invalid_lead",
                                                           "a\xFF"
                                                           "b\xFE"
                                                           "c",
                                                           "a?b?c"},
                                           ReplacementCase{"cut_off_at_end", "ab\xE4\xB8", "ab?"},
                                           ReplacementCase{"lead_without_continuation",
                                                           "\xE4"
                                                           "abc",
                                                           "?abc"},
                                           ReplacementCase{"empty", "", ""}),
                         [](const auto& info) { return info.param.name; });

class GbkToUtf8Replacement : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(GbkToUtf8Replacement, BecomesQuestionMarkAndKeepsTheRest) {
    EXPECT_EQ(gbk_to_utf8(GetParam().input), GetParam().expected);
}

// The NUL case is built with an explicit length so the byte is not taken as the end of a C string;
// it must pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, GbkToUtf8Replacement,
                         ::testing::Values(
                             // A lead byte before an ASCII byte that cannot be a trail byte
                             // costs only itself: the markup after it survives.
                             ReplacementCase{"lead_before_markup", "\x81<b>", "?<b>"},
                             ReplacementCase{"lead_cut_off_at_end", "abc\xB0", "abc?"},
                             ReplacementCase{"byte_ff",
                                             "a\xFF"
                                             "b",
                                             "a?b"},
                             ReplacementCase{"nul_kept", std::string("a\0b", 3),
                                             std::string("a\0b", 3)}),
                         [](const auto& info) { return info.param.name; });

// text is expected to be empty whenever a character is refused, as every refusing case below
// shows.
struct StrictCase {
    const char* name;
    std::string input;
    std::string text;                         // when it converts
    std::optional<char32_t> unrepresentable;  // else the first character refused
};

void PrintTo(const StrictCase& c, std::ostream* os) { *os << c.name; }

class Utf8ToGbkStrict : public ::testing::TestWithParam<StrictCase> {};

TEST_P(Utf8ToGbkStrict, ConvertsWholeOrNamesTheFirstCharacterRefused) {
    // Both fields are compared, so a refusal must give no partial text and a success must name no
    // character.
    const StrictGbkText converted = utf8_to_gbk_strict(GetParam().input);
    EXPECT_EQ(converted.text, GetParam().text);
    EXPECT_EQ(converted.unrepresentable, GetParam().unrepresentable);
}

// A "?" already in the input converts as itself and is no refusal. Malformed or cut-off UTF-8 is
// reported as U+FFFD. With two unencodable characters, only the first, the Hangul syllable, is
// named.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToGbkStrict,
    ::testing::Values(StrictCase{"chinese_and_ascii", "QQ 微信", "QQ \xCE\xA2\xD0\xC5", {}},
                      StrictCase{"euro_sign_is_one_byte", "\xE2\x82\xAC", "\x80", {}},
                      StrictCase{"question_mark_stays", "a?b", "a?b", {}},
                      StrictCase{"emoji", "QQ\xF0\x9F\x98\x80", "", U'\U0001F600'},
                      StrictCase{"first_of_two", "\xED\x95\x9C\xF0\x9F\x98\x80", "", U'\uD55C'},
                      StrictCase{"malformed", "a\x80", "", U'\uFFFD'},
                      StrictCase{"cut_off_at_end", "ab\xE4\xB8", "", U'\uFFFD'},
                      StrictCase{"empty", "", "", {}}),
    [](const auto& info) { return info.param.name; });

// Builds the UTF-8 bytes of a code point in the range the loop below gives, 0x80 to 0xFFFF: two
// bytes below 0x800, three from there. For 0xE9: 0xC0|0x3 = 0xC3, then 0x80|0x29 = 0xA9.
std::string utf8_of(uint32_t cp) {
    std::string s;
    if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
    } else {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (cp & 0x3F));
    return s;
}

// The encoder's table must agree with the system's CP936 converter on every
// character of the basic plane.
TEST(GbkConversion, AgreesWithIconvOnEveryBmpCharacter) {
    // One converter serves every code point and is closed after the loop.
    iconv_t cd = iconv_open("CP936", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int mismatches = 0;
    for (uint32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
        // Surrogate code points are skipped, since they are not characters and have no valid UTF-8
        // form.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        std::string in = utf8_of(cp);
        // Room enough for the output of one character.
        char out[8];
        char* in_ptr = in.data();
        char* out_ptr = out;
        size_t in_left = in.size();
        size_t out_left = sizeof out;
        // Resets the converter's state so a failure on one code point cannot carry into the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool ok =
            iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1);
        // Where iconv cannot encode the character, utf8_to_gbk is expected to give its replacement
        // "?".
        const std::string expected = ok ? std::string(out, out_ptr) : "?";
        // Every mismatch is counted, but only the first five are reported, each by its code point
        // in hex, to keep the output short.
        if (utf8_to_gbk(in) != expected && ++mismatches <= 5) {
            ADD_FAILURE() << "U+" << std::hex << cp;
        }
    }
    iconv_close(cd);
    EXPECT_EQ(mismatches, 0);
}

// 20000 copies of a two-character word, each character two GBK bytes: 20000 × 2 × 2 = 80000 bytes,
// so the size shows that no part of a long input was dropped.
TEST(GbkConversion, LongTextsConvertWhole) {
    std::string utf8;
    for (int i = 0; i < 20000; ++i) {
        utf8 += "价格";
    }
    const std::string gbk_text = utf8_to_gbk(utf8);
    EXPECT_EQ(gbk_text.size(), 80000u);
    EXPECT_EQ(gbk_to_utf8(gbk_text), utf8);
}

// Four threads each make 2000 round trips of their own text. Each thread writes only its own
// counter, so no lock is needed. Any failure shows that conversions on separate threads disturbed
// one another.
TEST(GbkConversionConcurrency, ThreadsConvertIndependently) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            const std::string utf8 = "线程" + std::to_string(t) + "：宝贝下载完成";
            for (int i = 0; i < 2000; ++i) {
                if (gbk_to_utf8(utf8_to_gbk(utf8)) != utf8) {
                    ++failures[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace quorvane
