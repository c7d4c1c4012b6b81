#include "itemlist/crawl_target.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/gbk_literal.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;

// One parsing case: the address as typed, and the scheme and host that typed_host must return for
// it.
struct HostCase {
    const char* name;
    std::string address;
    std::string scheme;
    std::string host;
};

// Gives gtest the case label, so failure messages and test names show it in place of the struct's
// bytes.
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class TypedHosts : public ::testing::TestWithParam<HostCase> {};

TEST_P(TypedHosts, FoundAfterEitherScheme) {
    const HostCase& c = GetParam();
    const TypedHost typed = typed_host(c.address);
    EXPECT_EQ(typed.scheme, c.scheme);
    EXPECT_EQ(typed.host, c.host);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedHosts,
    ::testing::Values(
        HostCase{"http", "http://shop123.taobao.com/", "http://", "shop123.taobao.com"},
        HostCase{"https", "https://shop123.taobao.com/", "https://", "shop123.taobao.com"},
        HostCase{"https_upper_case", "HTTPS://Shop123.taobao.com/x", "https://",
                 "Shop123.taobao.com"},
        HostCase{"http_with_port", "http://127.0.0.1:8080/search.htm", "http://", "127.0.0.1:8080"},
        HostCase{"https_with_port", "https://127.0.0.1:8443/?a=1", "https://", "127.0.0.1:8443"},
        HostCase{"blanks_trimmed", "https:// shop.example /", "https://", "shop.example"},
        HostCase{"text_before_the_scheme", "店铺 https://a.example/"_gbk, "https://", "a.example"},
        // The first scheme counts, whichever it is.
        HostCase{"http_then_https", "http://a.example/?u=https://b.example/", "http://",
                 "a.example"},
        HostCase{"https_then_http", "https://a.example/?u=http://b.example/", "https://",
                 "a.example"},
        HostCase{"no_slash_after_the_host", "https://shop.example", "https://", ""},
        HostCase{"scheme_relative_is_no_typed_scheme", "//shop.example/", "http://", ""},
        HostCase{"no_scheme", "shop.example/", "http://", ""}));

// One listing case: a target and the address its page 7 should have, where an empty address means
// the target has no listing.
struct ListingCase {
    const char* name;
    // The initializer lists the mode, the typed scheme, the shop host, a kind number and a value.
    CrawlTarget target;
    std::string address;  // of page 7
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class ListingAddresses : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingAddresses, KeepTheTypedScheme) {
    // Every expected address ends in "pageNum=7", the page number passed here.
    EXPECT_EQ(listing_address(GetParam().target, 7), GetParam().address);
}

const std::string kind_3_address = "https://s.example/category-5.htm?search=y&scid=6";

// Traced from the cases: kind 1 puts the value in scid and kind 2 in catId, each with search=y,
// grid view and hot-sell order. Shop mode gives plain search.htm, and single mode or category with
// kind 0 gives "".
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingAddresses,
    ::testing::Values(
        ListingCase{"shop_http",
                    {InputMode::shop, "http://", "s.example", 0, ""},
                    "http://s.example/search.htm?&pageNum=7"},
        ListingCase{"shop_https",
                    {InputMode::shop, "https://", "s.example", 0, ""},
                    "https://s.example/search.htm?&pageNum=7"},
        ListingCase{"scid_http",
                    {InputMode::category, "http://", "s.example", 1, "12"},
                    "http://s.example/search.htm?&search=y&scid=12"
                    "&viewType=grid&orderType=_hotsell&pageNum=7"},
        ListingCase{"scid_https",
                    {InputMode::category, "https://", "s.example", 1, "12"},
                    "https://s.example/search.htm?&search=y&scid=12"
                    "&viewType=grid&orderType=_hotsell&pageNum=7"},
        ListingCase{"catid_https",
                    {InputMode::category, "https://", "s.example", 2, "34"},
                    "https://s.example/search.htm?&search=y&catId=34"
                    "&viewType=grid&orderType=_hotsell&pageNum=7"},
        ListingCase{"whole_address_keeps_its_own",
                    {InputMode::category, "http://", "s.example", 3, kind_3_address},
                    kind_3_address + "&pageNum=7"},
        ListingCase{"no_mode", {InputMode::single, "https://", "s.example", 0, ""}, ""},
        ListingCase{"no_kind", {InputMode::category, "https://", "s.example", 0, ""}, ""}));

TEST(ShopSearchAddress, KeepsTheTypedScheme) {
    // The port typed with the host stays in the search address.
    EXPECT_EQ(shop_search_address({InputMode::shop, "https://", "s.example:8443", 0, ""}),
              "https://s.example:8443/search.htm?search=y");
    EXPECT_EQ(shop_search_address({InputMode::shop, "http://", "s.example", 0, ""}),
              "http://s.example/search.htm?search=y");
    // A target recognition has not filled is http, as every address was.
    CrawlTarget unset;
    // Only the host is set; the scheme is left as a default-built target holds it.
    unset.shop_host = "s.example";
    EXPECT_EQ(shop_search_address(unset), "http://s.example/search.htm?search=y");
}

}  // namespace
}  // namespace quorvane
