/*
 * Tests the address helpers of the picture code through tables checked case by case. fetch_address
 * builds the URL a reference is fetched from, replace_reference rewrites in text only the matches
 * of one reference's own form, answer_picture_address completes a URL taken from an answer, and
 * in_own_space checks an address against a list of host words.
 */
#include "collect/pictures/picture_address.h"

#include <gtest/gtest.h>

#include <ostream>

#include "settings/own_hosts.h"

namespace quorvane {
namespace {

// From the rows: the scheme is lowercased, "&amp;" in the rest becomes "&", the rest keeps its
// letter case, and a bare "//" is fetched as https.
TEST(PictureAddresses, FetchedWithTheWrittenScheme) {
    const struct {
        PictureReference reference;
        std::string address;
    } cases[] = {
        {{"http://", "h/a.jpg"}, "http://h/a.jpg"},
        {{"HTTP://", "h/a.jpg?x=1&amp;y=2"}, "http://h/a.jpg?x=1&y=2"},
        {{"https://", "h/a.jpg"}, "https://h/a.jpg"},
        {{"Https://", "h/A.jpg"}, "https://h/A.jpg"},
        // A description comes from an open-platform answer: "//" is https.
        {{"//", "h/a.jpg?x=1&amp;y=2"}, "https://h/a.jpg?x=1&y=2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fetch_address(c.reference), c.address) << c.reference.scheme;
    }
}

// One replacement: the reference whose form is searched for, the text it is searched in, and the
// text expected afterwards.
struct ReplaceCase {
    const char* name;
    PictureReference reference;
    std::string text;
    std::string replaced;  // with "L" for the reference
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReplacedReferences : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplacedReferences, OnlyTheirOwnForm) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(replace_reference(c.text, c.reference, "L"), c.replaced);
}

const std::string mixed =
    "\"\"//h/a.jpg\"\" \"\"http://h/a.jpg\"\" \"\"HTTPS://h/a.jpg\"\" //H/A.JPG";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacedReferences,
    ::testing::Values(
        // As it always was: letter case ignored, and the start of a longer
        // address that it is a prefix of rewritten too.
        ReplaceCase{"http_as_before",
                    {"http://", "h/a.jpg"},
                    "HTTP://h/a.jpg http://h/a.jpg_60.jpg https://h/a.jpg",
                    "L L_60.jpg https://h/a.jpg"},
        ReplaceCase{"https",
                    {"https://", "h/a.jpg"},
                    mixed,
                    "\"\"//h/a.jpg\"\" \"\"http://h/a.jpg\"\" \"\"L\"\" //H/A.JPG"},
        ReplaceCase{"scheme_relative_leaves_scheme_addresses",
                    {"//", "h/a.jpg"},
                    mixed,
                    "\"\"L\"\" \"\"http://h/a.jpg\"\" \"\"HTTPS://h/a.jpg\"\" L"},
        ReplaceCase{"scheme_relative_at_the_start", {"//", "h/a.jpg"}, "//h/a.jpg//h/a.jpg", "LL"},
        ReplaceCase{"scheme_relative_absent", {"//", "h/b.jpg"}, mixed, mixed}));

// A "//" URL gets https, an explicit scheme stays as written, and an empty URL stays empty.
TEST(PictureAddresses, AnswerUrls) {
    EXPECT_EQ(answer_picture_address("//img.alicdn.com/a.jpg"), "https://img.alicdn.com/a.jpg");
    EXPECT_EQ(answer_picture_address("https://img.alicdn.com/a.jpg"),
              "https://img.alicdn.com/a.jpg");
    EXPECT_EQ(answer_picture_address("http://img.alicdn.com/a.jpg"), "http://img.alicdn.com/a.jpg");
    EXPECT_EQ(answer_picture_address(""), "");
}

// "只下载淘宝空间图片": which addresses lie in the marketplace's own space.
TEST(PictureAddresses, OwnSpace) {
    const std::vector<std::string> defaults = default_own_hosts();
    const std::vector<std::string> custom = {"example", "static"};
    const struct {
        const char* address;
        // A reference, so each row points at defaults or custom, which both outlive the loop,
        // without copying a list.
        const std::vector<std::string>& words;
        bool own;
    } cases[] = {
        {"img.alicdn.com/imgextra/i1/a.jpg", defaults, true},
        {"gd2.alicdn.com/bao/uploaded/b.jpg", defaults, true},
        {"img01.taobaocdn.com/c.jpg", defaults, true},
        {"img.tbcdn.cn/d.jpg", defaults, true},
        {"img.example.com/TAOBAO.jpg", defaults, false},  // the words keep their letter case
        {"img.ALICDN.com/e.jpg", defaults, false},
        {"img.example.com/f.jpg", defaults, false},
        {"img.example.com/f.jpg", custom, true},
        {"img.alicdn.com/a.jpg", custom, false},
    };
    // Traced: "img.example.com/f.jpg" is own space only with the custom list, since "example" is
    // one of its words, and the custom list no longer accepts an address the default words do.
    for (const auto& c : cases) {
        EXPECT_EQ(in_own_space(c.address, c.words), c.own) << c.address;
    }
}

}  // namespace
}  // namespace quorvane
