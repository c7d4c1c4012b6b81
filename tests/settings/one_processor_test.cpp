/*
 * Parameterised cases check that load_one_processor reads the one_processor key of the COLLECT
 * section from an IniDocument built straight from options.ini text, so no file is involved. The
 * cases show that the section name is matched without regard to case, that blanks around the key
 * and value are trimmed, and that a missing key, another section, an empty value or any other text
 * all give true.
 */
#include "settings/one_processor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/gbk_literal.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;

// One case: the name gtest prints, the options.ini text in CRLF lines, and the flag
// load_one_processor should return.
struct OneProcessorCase {
    const char* name;
    std::string text;  // options.ini
    bool one_processor;
};

// Lets gtest print the case name, not the struct's raw bytes, when a case fails.
void PrintTo(const OneProcessorCase& c, std::ostream* os) { *os << c.name; }

class OneProcessor : public ::testing::TestWithParam<OneProcessorCase> {};

TEST_P(OneProcessor, ReadFromTheCollectSection) {
    const OneProcessorCase& c = GetParam();
    EXPECT_EQ(load_one_processor(IniDocument(c.text)), c.one_processor);
}

// Only "假" lets the program use every processor; anything else keeps the
// confinement start-up has always applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneProcessor,
    ::testing::Values(
        OneProcessorCase{"empty_document", "", true},
        OneProcessorCase{"no_key", "[COLLECT]\r\npicture_connections=4\r\n", true},
        OneProcessorCase{"true", "[COLLECT]\r\none_processor=" + "真"_gbk + "\r\n", true},
        OneProcessorCase{"false", "[COLLECT]\r\none_processor=" + "假"_gbk + "\r\n", false},
        OneProcessorCase{"false_with_blanks", "[collect]\r\none_processor = " + "假"_gbk + " \r\n",
                         false},
        OneProcessorCase{"other_section", "[SAVE]\r\none_processor=" + "假"_gbk + "\r\n", true},
        OneProcessorCase{"other_text", "[COLLECT]\r\none_processor=0\r\n", true},
        OneProcessorCase{"empty", "[COLLECT]\r\none_processor=\r\n", true}));

}  // namespace
}  // namespace quorvane
