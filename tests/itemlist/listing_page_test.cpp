/*
 * Tests the listing-page readers. read_page_count takes a page count from a page-info marker and
 * caps it at max_listing_pages. read_item_page takes an item's id and title. read_listing_page
 * returns the rows that sit between two GBK marker strings. Titles are cut to
 * max_page_title_characters whole characters, and every link scheme form gives the same rows.
 * Openings that never close end the read with cut_short set. Each listing read goes through
 * read(), which hands read_listing_page a fresh pair of PatternSearch objects.
 */
#include "itemlist/listing_page.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "support/gbk_literal.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;

// One page-count case: the page text to read, the page count expected, and whether the result
// should be flagged as clamped; name only labels the case.
struct CountCase {
    const char* name;
    std::string page;
    int pages;
    bool clamped;
};

// gtest calls this to print a parameter, so a failure shows the case name rather than the struct's
// raw bytes.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class PageCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(PageCounts, ReadAndClamped) {
    const CountCase& c = GetParam();
    const PageCount count = read_page_count(c.page);
    EXPECT_EQ(count.pages, c.pages);
    EXPECT_EQ(count.clamped, c.clamped);
}

// Wraps text in the page-info span. The count is what follows the "/": "1/37" gives 37, and "37"
// alone gives 0.
std::string page_info(const std::string& text) {
    return "<span class=\"page-info\">" + text + "</span>";
}

// 10000 reads as max_listing_pages unclamped while 10001 is clamped, so the limit is 10000.
// Numbers past int or double range, or written with an exponent, also clamp. Zero, negative,
// below-one, slashless or missing text give 0 pages, unclamped. Full-width digits read like
// ordinary ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageCounts,
    ::testing::Values(CountCase{"plain", page_info("1/37"), 37, false},
                      CountCase{"second_form", "<b class=\"ui-page-s-len\">2/7</b>", 7, false},
                      CountCase{"full_width_digits", page_info("1/３７"_gbk), 37, false},
                      CountCase{"at_the_limit", page_info("1/10000"), max_listing_pages, false},
                      CountCase{"past_the_limit", page_info("1/10001"), max_listing_pages, true},
                      CountCase{"past_the_integer_range", page_info("1/3000000000"),
                                max_listing_pages, true},
                      CountCase{"exponent", page_info("1/1e12"), max_listing_pages, true},
                      CountCase{"past_double_range", page_info("1/1e999"), max_listing_pages, true},
                      CountCase{"zero", page_info("1/0"), 0, false},
                      CountCase{"negative", page_info("1/-5"), 0, false},
                      CountCase{"below_one", page_info("1/0.5"), 0, false},
                      CountCase{"no_slash", page_info("37"), 0, false},
                      CountCase{"no_info", "<html></html>", 0, false}));

// Besides the count, the raw texts are kept. total_text is the number in the span after the GBK
// lead-in, trimmed of its spaces. pages_text keeps the digits after the slash as written, even
// though that count clamps.
TEST(PageCounts, TotalAndPagesTexts) {
    const PageCount count = read_page_count("共搜索到<span> 12 </span>个符合条件的商品。"_gbk +
                                            page_info("1/3000000000"));
    EXPECT_EQ(count.total_text, "12");
    EXPECT_EQ(count.pages_text, "3000000000");
}

TEST(ItemPages, IdAndTitle) {
    // An empty itemId value does not stop the id being read from the item_id value attribute, with
    // its spaces kept. The title tag matches in any case and with a space before its bracket.
    EXPECT_EQ(read_item_page("itemId:'', item_id\" value=\" 7 \"/><TITLE >T</title>").id, " 7 ");
    // An id or title made only of blanks reads as empty.
    const ItemPage blank = read_item_page("itemId:\"  \",<title> </title>");
    EXPECT_EQ(blank.id, "");
    EXPECT_EQ(blank.title, "");
    EXPECT_EQ(read_item_page("<title>A</title>").title, "A");
}

// One item in the item-name design. The id ends the link's id= value before "&rn=1", the title is
// "T" plus the id, and the price is the id plus ".00". The newline inside the anchor tag checks
// that a tag spread over lines still matches.
std::string new_tmall_item(const std::string& id) {
    return "<a class=\"item-name\"\n data-x=\"1\" href=\"http://i/item.htm?id=" + id +
           "&rn=1\" target=\"_blank\">T" + id + "</a><span class=\"c-price\">" + id + ".00</span>";
}

// Gives read_listing_page new PatternSearch objects for items and prices on every call.
ListingPage read(const std::string& page) {
    PatternSearch items;
    PatternSearch prices;
    return read_listing_page(page, items, prices);
}

TEST(ListingPages, RowsOfTheRegion) {
    // Item 1 lies before the first marker and item 4 after the second, so only items 2 and 3 give
    // rows, in page order.
    const ListingPage listing = read(new_tmall_item("1") + "排序"_gbk + new_tmall_item("2") +
                                     new_tmall_item("3") + "到第"_gbk + new_tmall_item("4"));
    ASSERT_EQ(listing.rows.size(), 2u);
    EXPECT_EQ(listing.rows[0].id, "2");
    EXPECT_EQ(listing.rows[0].title, "T2");
    EXPECT_EQ(listing.rows[1].price, "3.00");
    EXPECT_FALSE(listing.cut_short);
}

// Repeats piece count times; a count of 0 gives an empty string.
std::string times(const std::string& piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// Titles from item pages and listing rows keep at most
// max_page_title_characters characters, whole ones.
struct TitleCase {
    // name labels the case, title is written into the page, and kept is the title expected back.
    const char* name;
    std::string title;
    std::string kept;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class PageTitles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(PageTitles, ItemPageTitleIsCut) {
    // A valid itemId sits beside the title, so only the cut is under test.
    EXPECT_EQ(read_item_page("itemId:\"7\",<title>" + GetParam().title + "</title>").title,
              GetParam().kept);
}

TEST_P(PageTitles, ListingRowTitleIsCut) {
    // The row has a link and title but no price element, and still gives exactly one row.
    const ListingPage listing = read(
        "排序"_gbk + "<a class=\"item-name\" href=\"http://i/item.htm?id=7\" target=\"_blank\">" +
        GetParam().title + "</a>" + "到第"_gbk);
    ASSERT_EQ(listing.rows.size(), 1u);
    EXPECT_EQ(listing.rows[0].title, GetParam().kept);
}

// The cut counts characters, not bytes. 200 double-byte characters are kept and a 201st is
// dropped. After 199 single-byte characters, only one of the two double-byte ones fits, and it is
// kept whole rather than halved.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageTitles,
    ::testing::Values(TitleCase{"short", "男士T恤"_gbk, "男士T恤"_gbk},
                      TitleCase{"exactly_the_most", times("裙"_gbk, 200), times("裙"_gbk, 200)},
                      TitleCase{"one_more", times("裙"_gbk, 201), times("裙"_gbk, 200)},
                      TitleCase{"ascii", std::string(1000, 'T'), std::string(200, 'T')},
                      TitleCase{"double_byte_at_the_cut", std::string(199, 'T') + "裙裙"_gbk,
                                std::string(199, 'T') + "裙"_gbk}),
    [](const auto& info) { return info.param.name; });

// A title blank in its first characters is no title, whatever follows.
TEST(ItemPages, TitleBlankWhereItIsCut) {
    // 200 spaces fill the whole kept span, so the title is empty although X follows past the cut.
    EXPECT_EQ(read_item_page("itemId:\"7\",<title>" + std::string(200, ' ') + "X</title>").title,
              "");
}

// Shop pages link items as "http://…", "https://…" or "//…"; every design
// reads the same rows from each form.
struct LinkCase {
    const char* name;
    // An item of the design: its link (scheme form + host and path, then
    // "id=" and the id), title and price.
    std::string (*item)(const std::string& link, const std::string& title,
                        const std::string& price);
    const char* after_id;  // what the design needs after the id in the link
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkForms : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkForms, GiveTheSameRows) {
    const LinkCase& c = GetParam();
    const std::vector<std::pair<std::string, std::string>> items = {{"11", "A"}, {"12", "B"}};
    // Each design is tried with lower-case http, https, scheme-relative and upper-case HTTPS
    // links; each failure message names its scheme.
    for (const char* scheme : {"http://", "https://", "//", "HTTPS://"}) {
        std::string page = "排序"_gbk;
        for (const auto& [id, title] : items) {
            const std::string link =
                std::string(scheme) + "item.taobao.com/item.htm?spm=1&id=" + id + c.after_id;
            page += c.item(link, title, id + ".00") + "\n";
        }
        const ListingPage listing = read(page + "到第"_gbk);
        // ASSERT ends the test before rows that are not there are indexed.
        ASSERT_EQ(listing.rows.size(), items.size()) << scheme;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(listing.rows[i].id, items[i].first) << scheme;
            EXPECT_EQ(listing.rows[i].title, items[i].second) << scheme;
            EXPECT_EQ(listing.rows[i].price, items[i].first + ".00") << scheme;
        }
    }
}

// plain puts the title and price around the anchor with whitespace. wangpu and new_tmall use
// item-name anchors with c-price spans. shop_street carries the title in the anchor's title
// attribute and the price in a strong tag before a GBK unit. plain and new_tmall add "&rn=1" after
// the id.
INSTANTIATE_TEST_SUITE_P(
    Designs, LinkForms,
    ::testing::Values(
        LinkCase{"plain",
                 [](const std::string& link, const std::string& title, const std::string& price) {
                     return "<a target=\"_blank\" href=\"" + link +
                            "\" class=\"permalink\" style=\"\">\n" + title +
                            "\n   </a><s>&yen;</s><strong>" + price + "</strong>\n";
                 },
                 "&rn=1"},
        LinkCase{"wangpu",
                 [](const std::string& link, const std::string& title, const std::string& price) {
                     return "<a class=\"item-name\" href=\"" + link + "\" target=\"_blank\">" +
                            title + "</a><span class=\"c-price\">" + price + "</span>";
                 },
                 ""},
        LinkCase{"shop_street",
                 [](const std::string& link, const std::string& title, const std::string& price) {
                     return "<a title=\"" + title + "\"  href=\"" + link +
                            "\" target=\"_blank\"><strong>" + price + " 元</strong>"_gbk;
                 },
                 ""},
        LinkCase{"new_tmall",
                 [](const std::string& link, const std::string& title, const std::string& price) {
                     return "<a class=\"item-name\" data-x=\"1\" href=\"" + link +
                            "\" target=\"_blank\">" + title + "</a><span class=\"c-price\">" +
                            price + "</span>";
                 },
                 "&rn=1"}),
    [](const auto& info) { return info.param.name; });

// Openings that never close are read in bounded work; the items before
// them stay, and the page says it was cut short.
TEST(ListingPages, HostileOpeningsAreCutShort) {
    // Three openings with no close: an item-name anchor tag, one whose href never ends, and a
    // price span with no end.
    for (const std::string opening : {"<a class=\"item-name\"", "<a class=\"item-name\" href=\"x",
                                      "<span class=\"c-price\">"}) {
        std::string page = "排序"_gbk + new_tmall_item("1");
        for (int i = 0; i < 5000; ++i) {
            page += opening;
        }
        const ListingPage listing = read(page + "到第"_gbk);
        // The complete item before the 5000 repeats still gives its row, and cut_short reports
        // that the rest was not read.
        ASSERT_EQ(listing.rows.size(), 1u) << opening;
        EXPECT_EQ(listing.rows[0].id, "1");
        EXPECT_TRUE(listing.cut_short) << opening;
    }
}

}  // namespace
}  // namespace quorvane
