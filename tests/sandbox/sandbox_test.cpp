/*
 * Exercises the sandbox server end to end over real HTTP and HTTPS, comparing what web_request
 * brings back with the Catalogue the sandbox reports. Each fixture starts a Sandbox from a
 * SandboxConfig and then fetches several kinds of content from it: shop listings, item pages,
 * gateway and proxy answers, pictures and the JSON dump. Listing pages are read the way the
 * crawler reads them: the four design patterns are tried in order, inside the region between two
 * GBK markers. Failure plans are set in the config before start. Tests that need them rebuild the
 * catalogue from the same size and seed to learn ids and picture paths in advance. The TLS fixture
 * trusts the sandbox's own authority only within one test and resets the trusted authority in
 * TearDown.
 */
#include "sandbox/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "marketplace/item_fetch.h"
#include "net/trusted_authorities.h"
#include "net/web_request.h"
#include "pattern/pattern_search.h"
#include "sandbox/json_text.h"
#include "sandbox/pages.h"
#include "support/fixed_clock.h"
#include "support/gbk_literal.h"
#include "support/temp_dir.h"
#include "support/trusted_pem.h"
#include "text/gbk_conversion.h"
#include "text/markers.h"
#include "text/md5.h"
#include "xml/xml_document.h"

namespace quorvane::sandbox {
namespace {

using quorvane::testing::FixedClock;
using quorvane::testing::operator""_gbk;
using namespace std::chrono_literals;

// The item and price patterns of the four listing designs, in the order the
// crawler tries them.
struct Design {
    // Pattern for one listed item. In the third entry the first group is the title and the second
    // the id. In the others the first group holds the link or id and the second the title.
    const char* item;
    // Pattern for the item's price, with one capture group. It is stored as UTF-8 and converted to
    // GBK before compiling, since the third entry holds non-ASCII text.
    const char* price;
};
// Indexed by the numeric value of a shop's PageDesign, so the entries must stay in the same order
// as that enum.
const Design designs[] = {
    {"<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>",
     "&yen;</s><strong>(.*?)</strong>\n"},
    {"<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     "<span class=\"c-price\">(.*?)</span>"},
    {"<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">", "<strong>(.*?) 元</strong>"},
    {"<a class=\"item-name\"[\\s\\S]*?href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     "<span class=\"c-price\">(.*?)</span>"},
};

// Each test gets a freshly started sandbox with the default config. Tests that need a failure plan
// reset it and call start again with their own config.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override { start(SandboxConfig{}); }

    // Forces the catalogue size and the clock whatever the caller passed. Every sandbox here
    // therefore serves the same generated catalogue at the fixture's fixed time. Tests that learn
    // ids through make_catalogue with this size and config.seed rely on that match.
    void start(SandboxConfig config) {
        // With this size each shop search reports 10 items and a listing page holds 4. The page
        // counter therefore reads 1/3, and page 3 holds 10 - 8 = 2 items.
        config.size = CatalogueSize{4, 10, 4};
        // clock_ is declared before sandbox_, so it is destroyed after the sandbox that points at
        // it.
        config.clock = &clock_;
        sandbox_ = std::make_unique<Sandbox>(config);
        ASSERT_TRUE(sandbox_->start());
    }

    // Plain GET with a 5 s deadline, so a stuck server cannot hang the test. Pass status to read
    // the HTTP status code.
    std::string get(const std::string& address, int* status = nullptr) {
        WebRequestOptions options;
        options.status = status;
        options.deadline = 5s;
        return web_request(address, options);
    }

    // The crawler's region: after the first "排序", before the first "到第".
    static std::string region(const std::string& page) {
        return find_between(page, "排序"_gbk, "到第"_gbk);
    }

    const Catalogue& catalogue() const { return sandbox_->catalogue(); }

    // Set once from the system clock and not advanced by these tests. Gateway URLs signed with
    // clock_.now() therefore carry the same time the sandbox checks against.
    FixedClock clock_{system_clock().now()};
    std::unique_ptr<Sandbox> sandbox_;
};

// Even-indexed shops print the page counter in one markup and odd-indexed shops in another. Both
// must read 1/3 for 10 results at 4 per page.
TEST_F(SandboxTest, SearchPageCarriesTotalsAndPageInfoInBothForms) {
    for (size_t s = 0; s < catalogue().shops.size(); ++s) {
        const std::string page = get("http://" + sandbox_->shop_host(s) + "/search.htm?search=y");
        EXPECT_EQ(find_between(page, "共搜索到<span>"_gbk, "</span>个符合条件的商品。"_gbk), "10");
        const std::string info = s % 2 == 0
                                     ? find_between(page, "<span class=\"page-info\">", "</span>")
                                     : find_between(page, "<b class=\"ui-page-s-len\">", "</b>");
        EXPECT_EQ(info, "1/3") << "shop " << s;
    }
}

TEST_F(SandboxTest, ListingPagesHoldTheirItemsInTheShopsDesign) {
    for (const Shop& shop : catalogue().shops) {
        const auto design = static_cast<size_t>(shop.design);
        for (int page = 1; page <= 3; ++page) {
            const std::string text = region(get("http://" + sandbox_->shop_host(shop.index) +
                                                "/search.htm?&pageNum=" + std::to_string(page)));
            PatternSearch items;
            PatternSearch prices;
            const PatternOptions crawler{true, true, true, DotMode::any};
            // The designs tried before this one find nothing on its pages.
            for (size_t earlier = 0; earlier < design; ++earlier) {
                items.compile(designs[earlier].item, crawler);
                EXPECT_EQ(items.find_all(text), 0) << "design " << earlier;
            }
            items.compile(designs[design].item, crawler);
            prices.compile(utf8_to_gbk(designs[design].price), crawler);
            // Index in shop.items of the first item on this page. For page 3, first = 8 and
            // expected = min(4, 10 - 8) = 2.
            const size_t first = static_cast<size_t>(page - 1) * 4;
            const size_t expected = std::min<size_t>(4, shop.items.size() - first);
            // ASSERT rather than EXPECT, so the loop below never asks for a submatch beyond the
            // matches found.
            ASSERT_EQ(static_cast<size_t>(items.find_all(text)), expected);
            ASSERT_EQ(static_cast<size_t>(prices.find_all(text)), expected);
            for (size_t i = 0; i < expected; ++i) {
                const Item& item = catalogue().items[shop.items[first + i]];
                const int n = static_cast<int>(i) + 1;
                // Only shop_street reads the id from the second group, matching the title-first
                // pattern.
                std::string id = shop.design == PageDesign::shop_street ? items.submatch_text(n, 2)
                                                                        : items.submatch_text(n, 1);
                // For plain, the captured text still holds id= and further parameters, so the id
                // is cut out between id= and the next &. For new_tmall the capture may run on into
                // more parameters, so it is cut at the first &.
                if (shop.design == PageDesign::plain) {
                    id = find_between(id, "id=", "&");
                } else if (shop.design == PageDesign::new_tmall) {
                    id = id.substr(0, id.find('&'));
                }
                EXPECT_EQ(id, item.num_iid);
                // Prices are compared as text, so the page must print them exactly as the
                // catalogue stores them.
                EXPECT_EQ(prices.submatch_text(n, 1), item.price);
            }
        }
    }
}

// Shop 1 uses the wangpu design. Its first page has five matches of that pattern, but only four
// inside the region, so the extra match lies outside it and the region cut keeps it out of the
// count.
TEST_F(SandboxTest, HotBoxStandsOutsideTheRegion) {
    const Shop& shop = catalogue().shops[1];
    const std::string page = get("http://" + sandbox_->shop_host(1) + "/search.htm?&pageNum=1");
    PatternSearch items;
    items.compile(designs[1].item, PatternOptions{true, true, true, DotMode::any});
    EXPECT_EQ(items.find_all(page), 5);
    EXPECT_EQ(items.find_all(region(page)), 4);
    EXPECT_EQ(shop.design, PageDesign::wangpu);
}

// For every category of shop 0, the typed address must report the category's item count. The
// listing URL built from the category's form must show the category's first item inside the
// region.
TEST_F(SandboxTest, CategoryAddressesInEveryForm) {
    const Shop& shop = catalogue().shops[0];
    const std::string host = sandbox_->shop_host(0);
    for (const Category& category : shop.categories) {
        const std::string typed = category_address(category, host);
        const std::string page = get(typed);
        EXPECT_EQ(find_between(page, "共搜索到<span>"_gbk, "</span>"),
                  std::to_string(category.items.size()))
            << typed;
        // The listing addresses the crawler builds from it.
        std::string listing;
        // scid categories list by scid, and cat_id and category_page both list by catId. A whole
        // address is reused with only the page number appended.
        switch (category.form) {
            case CategoryForm::scid:
                listing = "http://" + host + "/search.htm?&search=y&scid=" + category.id +
                          "&viewType=grid&orderType=_hotsell&pageNum=1";
                break;
            case CategoryForm::cat_id:
            case CategoryForm::category_page:
                listing = "http://" + host + "/search.htm?&search=y&catId=" + category.id +
                          "&viewType=grid&orderType=_hotsell&pageNum=1";
                break;
            case CategoryForm::whole_address:
                listing = typed + "&pageNum=1";
                break;
        }
        // at(0) throws on an empty category, so every category here must hold at least one item.
        const std::string first_item = catalogue().items[category.items.at(0)].num_iid;
        EXPECT_NE(region(get(listing)).find("id=" + first_item), std::string::npos) << listing;
    }
}

TEST_F(SandboxTest, ItemPagesCarryTheirIdMarkerAndTitle) {
    // Pairs at the same index bracket the id. item.id_marker, from 0 to 3, picks the pair that the
    // item page uses.
    const char* const starts[] = {"itemId:\"", "itemId:'", "item_id\" value=\"",
                                  "J_itemId\" value='"};
    const char* const ends[] = {"\",", "',", "\"/>", "'/>"};
    int blank_titles = 0;
    for (const Item& item : catalogue().items) {
        const std::string page =
            get("http://" + sandbox_->main_host() + "/item.htm?id=" + item.num_iid);
        EXPECT_EQ(find_between(page, starts[item.id_marker], ends[item.id_marker]), item.num_iid);
        // Some titles are written with a space inside the opening tag. The count below makes sure
        // that form appears at least once.
        const std::string title = item.title_with_blank ? find_between(page, "<title >", "</title>")
                                                        : find_between(page, "<title>", "</title>");
        // Every page title is the item title followed by a fixed GBK suffix.
        EXPECT_EQ(title, item.title + "-淘宝网"_gbk);
        blank_titles += item.title_with_blank ? 1 : 0;
    }
    EXPECT_GT(blank_titles, 0);
}

TEST_F(SandboxTest, GatewayChecksSignatureKeyAndTimestamp) {
    const Item& item = catalogue().items[3];
    const MarketplaceEndpoints endpoints = sandbox_->endpoints();
    const ApiCredential good{"21000001", "sandbox-secret-one"};
    XmlDocument doc;
    // Loads the answer into the shared doc and returns the message of its first child. An empty
    // message means no error.
    auto msg_of = [&](const std::string& url) {
        doc.load(get(url));
        return doc.get_text("@1/msg");
    };

    const std::string url = item_request_url(item.num_iid, good, endpoints, clock_.now());
    // The valid request must load with the result 1, carry no error message and echo the requested
    // num_iid.
    ASSERT_EQ(doc.load(get(url)), 1);
    EXPECT_EQ(doc.get_text("@1/msg"), "");
    EXPECT_EQ(doc.get_text("item_get_response/item/num_iid"), item.num_iid);

    std::string wrong_sign = url;
    // Changes the last character to a different one: 'A' becomes 'B', anything else becomes 'A'.
    // The test expects this to alter the signature at the end of the URL.
    wrong_sign.back() = wrong_sign.back() == 'A' ? 'B' : 'A';
    EXPECT_EQ(msg_of(wrong_sign), "Invalid signature");
    // A known key signed with the wrong secret also gives an invalid signature.
    EXPECT_EQ(msg_of(item_request_url(item.num_iid, {"21000001", "not-the-secret"}, endpoints,
                                      clock_.now())),
              "Invalid signature");
    // An unknown key with a wrong secret reports the key, so the key is checked before the
    // signature.
    EXPECT_EQ(msg_of(item_request_url(item.num_iid, {"99999999", "x"}, endpoints, clock_.now())),
              "Invalid app Key");
    // Moves the minute 30 forward and the hour one forward, each field wrapping on its own. 10:20
    // becomes 11:50 and 10:45 becomes 11:15, so the stamp is 90 or 30 minutes off. Near midnight
    // the hour wraps to 0 and the day stays the same.
    LocalTime stale = clock_.now();
    stale.minute = (stale.minute + 30) % 60;
    stale.hour = (stale.hour + 1) % 24;
    EXPECT_EQ(msg_of(item_request_url(item.num_iid, good, endpoints, stale)), "Invalid timestamp");
    // A correctly signed request for an id that is not in the catalogue gets a service error, not
    // a signature error.
    EXPECT_EQ(msg_of(item_request_url("1", good, endpoints, clock_.now())), "Remote service error");
    // Only app_key is given and no method. The missing argument is reported rather than the
    // missing signature.
    EXPECT_EQ(msg_of("http://" + sandbox_->main_host() + "/router/rest?app_key=21000001"),
              "Missing required arguments:method");
}

// Both proxy key and secret pairs are accepted. Pairing the first key with the second pair's
// secret is refused as an invalid digest.
TEST_F(SandboxTest, ProxiesCheckTheDigest) {
    const Item& item = catalogue().items[5];
    const MarketplaceEndpoints endpoints = sandbox_->endpoints();
    XmlDocument doc;
    doc.load(fetch_item_answer(item.num_iid, {"31000099", "proxy-one-secret"}, endpoints));
    EXPECT_EQ(doc.get_text("item_get_response/item/num_iid"), item.num_iid);
    doc.load(fetch_item_answer(item.num_iid, {"31000088", "proxy-two-secret"}, endpoints));
    EXPECT_EQ(doc.get_text("item_get_response/item/num_iid"), item.num_iid);
    doc.load(fetch_item_answer(item.num_iid, {"31000099", "proxy-two-secret"}, endpoints));
    EXPECT_EQ(doc.get_text("@1/msg"), "Invalid digest");
}

// Every item answer must parse and give the catalogue's values, whichever encoding it was served
// in.
TEST_F(SandboxTest, AnswersReadTheSameInBothEncodings) {
    const MarketplaceEndpoints endpoints = sandbox_->endpoints();
    int utf8 = 0;
    for (const Item& item : catalogue().items) {
        XmlDocument doc;
        const std::string bytes =
            fetch_item_answer(item.num_iid, {"31000099", "proxy-one-secret"}, endpoints);
        ASSERT_EQ(doc.load(bytes), 1);
        // Counts the answers that declare UTF-8. The checks after the loop require a count
        // strictly between 0 and the item count, so both encodings occur.
        utf8 += bytes.find("encoding=\"utf-8\"") != std::string::npos ? 1 : 0;
        EXPECT_EQ(doc.get_text("item_get_response/item/title"), item.title);
        EXPECT_EQ(doc.get_text("item_get_response/item/location/city"), item.location.at("city"));
        // found is an out-parameter of child_count that this test does not check.
        int found = 0;
        EXPECT_EQ(static_cast<size_t>(doc.child_count("item_get_response/item/skus", found)),
                  item.skus.size());
        EXPECT_EQ(static_cast<size_t>(doc.child_count("item_get_response/item/item_imgs", found)),
                  item.main_pictures.size());
        const std::string desc = doc.get_text("item_get_response/item/desc");
        // The description fields keep their HTML markup as escaped text, with absolute http
        // picture links.
        EXPECT_NE(desc.find("&lt;IMG src=&quot;http://"), std::string::npos);
        EXPECT_NE(desc.find("background=&quot;http://"), std::string::npos);
        EXPECT_NE(desc.find("&amp;nbsp;"), std::string::npos);
        EXPECT_NE(doc.get_text("item_get_response/item/wireless_desc").find("&lt;img&gt;http://"),
                  std::string::npos);
    }
    EXPECT_GT(utf8, 0);
    EXPECT_LT(utf8, static_cast<int>(catalogue().items.size()));
}

// Fetches every description picture from the main host and checks it against its planned state.
// Each of the three counters must end above zero, so missing, empty and off-space pictures all
// occur.
TEST_F(SandboxTest, PicturesServeValidBytesOrFailAsPlanned) {
    int missing = 0;
    int empty = 0;
    int outside = 0;
    for (const Item& item : catalogue().items) {
        for (const Picture& picture : item.desc_pictures) {
            int status = 0;
            const std::string bytes =
                get("http://" + sandbox_->main_host() + picture.path, &status);
            // ok is the last case, so it needs no break.
            switch (picture.state) {
                case PictureState::missing:
                    EXPECT_EQ(status, 404);
                    ++missing;
                    break;
                case PictureState::empty:
                    EXPECT_EQ(status, 200);
                    EXPECT_EQ(bytes, "");
                    ++empty;
                    break;
                case PictureState::ok:
                    EXPECT_EQ(status, 200);
                    // JPEG must start with FF D8 and end with FF D9, and PNG must carry its
                    // eight-byte signature. Any other format must start with the GIF89a header.
                    if (picture.format == PictureFormat::jpeg) {
                        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
                        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
                    } else if (picture.format == PictureFormat::png) {
                        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1A\n");
                    } else {
                        EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
                    }
            }
            // Counts pictures whose on_taobao_space() is false.
            outside += picture.on_taobao_space() ? 0 : 1;
        }
    }
    EXPECT_GT(missing, 0);
    EXPECT_GT(empty, 0);
    EXPECT_GT(outside, 0);
}

// The dump must list each item's num_iid, shop and title next to each other in that order. The
// title is converted from GBK to UTF-8 and written as a quoted JSON string. The dump must also
// name every shop host and the gateway host.
TEST_F(SandboxTest, DumpNamesWhatIsServed) {
    const std::string dump = sandbox_->dump_json();
    for (const Item& item : catalogue().items) {
        EXPECT_NE(
            dump.find("\"num_iid\":\"" + item.num_iid + "\",\"shop\":" + std::to_string(item.shop) +
                      ",\"title\":" + json_string(gbk_to_utf8(item.title), true)),
            std::string::npos)
            << item.num_iid;
    }
    for (size_t s = 0; s < catalogue().shops.size(); ++s) {
        EXPECT_NE(dump.find("\"host\":\"" + sandbox_->shop_host(s) + "\""), std::string::npos);
    }
    EXPECT_NE(dump.find("\"gateway_host\":\"" + sandbox_->main_host() + "\""), std::string::npos);
}

TEST_F(SandboxTest, FailurePlansForItemsAndKeys) {
    // The default sandbox is destroyed before this test starts its own with a failure plan.
    sandbox_.reset();
    SandboxConfig config;
    // Rebuilding the catalogue with the same size and seed gives the ids the sandbox will serve,
    // so the plan can name an item before start.
    const std::string id = make_catalogue(CatalogueSize{4, 10, 4}, config.seed).items[2].num_iid;
    // This item fails once: the first fetch gets Remote service error and the next one succeeds.
    config.faults.failing_items[id] = 1;
    // Key 21000002 is refused twice with App Call Limited and then served, as the loop below
    // checks.
    config.faults.throttled_keys["21000002"] = 2;
    start(config);
    const MarketplaceEndpoints endpoints = sandbox_->endpoints();
    XmlDocument doc;
    auto msg = [&](const ApiCredential& credential) {
        doc.load(fetch_item_answer(id, credential, endpoints));
        return doc.get_text("@1/msg");
    };
    EXPECT_EQ(msg({"31000099", "proxy-one-secret"}), "Remote service error");
    EXPECT_EQ(msg({"31000099", "proxy-one-secret"}), "");
    FetchOptions at_clock;
    // The fetch is given the fixture's fixed clock, the same clock the sandbox checks timestamps
    // against.
    at_clock.clock = &clock_;
    const ApiCredential throttled{"21000002", "sandbox-secret-two"};
    for (const char* expected : {"App Call Limited", "App Call Limited", ""}) {
        doc.load(fetch_item_answer(id, throttled, endpoints, at_clock));
        EXPECT_EQ(doc.get_text("@1/msg"), expected);
    }
}

TEST_F(SandboxTest, FailurePlansForPictures) {
    sandbox_.reset();
    SandboxConfig config;
    const Item item = make_catalogue(CatalogueSize{4, 10, 4}, config.seed).items[2];
    // A count of 1 fails only the first request to this path.
    config.faults.failing_pictures[item.main_pictures[0].path] = 1;
    // A count of -1 fails every request, as the three 404 answers below show.
    config.faults.failing_pictures[item.main_pictures[1].path] = -1;
    start(config);
    auto fetch = [&](const Picture& picture) {
        return web_request("http://" + sandbox_->main_host() + picture.path);
    };
    const std::string not_found = "<html><body>404 Not Found</body></html>";
    EXPECT_EQ(fetch(item.main_pictures[0]), not_found);
    // After its one planned failure, the picture is served with its format's bytes.
    EXPECT_EQ(fetch(item.main_pictures[0]), picture_bytes(item.main_pictures[0].format));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fetch(item.main_pictures[1]), not_found);
    }
    // A picture outside the plan is served normally.
    EXPECT_EQ(fetch(item.main_pictures[2]), picture_bytes(item.main_pictures[2].format));
}

TEST_F(SandboxTest, PicturesPaddedToAGivenSizeAndSlowPaths) {
    sandbox_.reset();
    SandboxConfig config;
    // Pads every picture to 3 << 20 = 3,145,728 bytes.
    config.picture_bytes = size_t{3} << 20;
    const Item item = make_catalogue(CatalogueSize{4, 10, 4}, config.seed).items[2];
    // Delays this path by 100, which the timing check below reads as milliseconds.
    config.faults.slow_paths[item.main_pictures[0].path] = 100;
    start(config);
    auto fetch = [&](const Picture& picture) {
        return get("http://" + sandbox_->main_host() + picture.path);
    };
    // steady_clock is used so that a change of wall-clock time cannot affect the measured delay.
    const auto before = std::chrono::steady_clock::now();
    const std::string slow = fetch(item.main_pictures[0]);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms);
    const std::string padded = fetch(item.main_pictures[1]);
    const std::string_view own = picture_bytes(item.main_pictures[1].format);
    ASSERT_EQ(padded.size(), config.picture_bytes);
    EXPECT_EQ(padded.substr(0, own.size()), own);
    // Everything after the format's own bytes must be zero bytes.
    EXPECT_EQ(padded.find_first_not_of('\0', own.size()), std::string::npos);
    // The delayed picture is still padded to the full size.
    EXPECT_EQ(slow.size(), config.picture_bytes);
}

// One named failure plan. The name labels the test instance.
struct FaultCase {
    const char* name;
    Faults faults;
};

// Lets gtest print the case by its name instead of its raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SandboxFaults : public ::testing::TestWithParam<FaultCase> {};

// Under each plan, an item page and a picture both come back as empty bodies.
TEST_P(SandboxFaults, EveryRequestFails) {
    SandboxConfig config;
    config.size = CatalogueSize{1, 3, 4};
    config.faults = GetParam().faults;
    Sandbox sandbox(config);
    ASSERT_TRUE(sandbox.start());
    WebRequestOptions options;
    // The short deadline bounds the hang case, whose path list holds "/".
    options.deadline = 300ms;
    const Item& item = sandbox.catalogue().items[0];
    EXPECT_EQ(
        web_request("http://" + sandbox.main_host() + "/item.htm?id=" + item.num_iid, options), "");
    EXPECT_EQ(web_request("http://" + sandbox.main_host() + item.main_pictures[0].path, options),
              "");
}

// Each case sets one Faults field so that requests fail: the reset or truncate fraction at 1.0, or
// the hang path list. The case name becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxFaults,
    ::testing::Values(FaultCase{"reset", Faults{0, 0, 1.0, 0, {}, {}, {}, {}, {}}},
                      FaultCase{"truncate", Faults{0, 0, 0, 1.0, {}, {}, {}, {}, {}}},
                      FaultCase{"hang", Faults{0, 0, 0, 0, {"/"}, {}, {}, {}, {}}}),
    [](const auto& info) { return info.param.name; });

// Two sandboxes with the same default seed and a 0.5 truncate fraction each serve 40 requests for
// one picture.
TEST(SandboxFaultPlan, FractionsAreDeterministicAndNearTheirShare) {
    std::vector<int> runs;
    for (int run = 0; run < 2; ++run) {
        SandboxConfig config;
        config.size = CatalogueSize{1, 4, 4};
        config.faults.truncate_fraction = 0.5;
        Sandbox sandbox(config);
        ASSERT_TRUE(sandbox.start());
        const std::string address =
            "http://" + sandbox.main_host() + sandbox.catalogue().items[0].main_pictures[0].path;
        int failed = 0;
        for (int i = 0; i < 40; ++i) {
            // A truncated answer reaches the caller as an empty body.
            failed += web_request(address).empty() ? 1 : 0;
        }
        runs.push_back(failed);
    }
    // Equal counts across both runs show the choice of failed requests is deterministic. The
    // bounds 6 to 34 keep the count near half of 40.
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_GT(runs[0], 5);
    EXPECT_LT(runs[0], 35);
}

TEST(SandboxLog, RecordsEveryRequest) {
    // The process id keeps concurrent test processes from sharing one log file.
    const auto log = std::filesystem::temp_directory_path() /
                     ("quorvane-sandbox-log-" + std::to_string(::getpid()) + ".jsonl");
    {
        SandboxConfig config;
        config.size = CatalogueSize{1, 2, 4};
        config.log_file = log.string();
        Sandbox sandbox(config);
        ASSERT_TRUE(sandbox.start());
        WebRequestOptions post;
        post.method = "POST";
        post.post_data = "_id=1&m=2";
        web_request("http://" + sandbox.main_host() + "/item_get", post);
        web_request("http://" + sandbox.shop_host(0) + "/search.htm?search=y");
    }
    // The sandbox went out of scope above, so the file is read only after it has been destroyed.
    std::ifstream in(log);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // Each record is a JSON line holding the method, target and body. Headers appear as arrays
    // that start with the header name.
    EXPECT_NE(text.find("{\"method\":\"POST\",\"target\":\"/item_get\""), std::string::npos);
    EXPECT_NE(text.find("\"body\":\"_id=1&m=2\""), std::string::npos);
    EXPECT_NE(text.find("\"target\":\"/search.htm?search=y\""), std::string::npos);
    // The Referer header of the requests must appear in the log.
    EXPECT_NE(text.find("[\"Referer\","), std::string::npos);
    std::filesystem::remove(log);
}

}  // namespace
}  // namespace quorvane::sandbox

namespace quorvane::sandbox {
namespace {

// The sandbox over TLS: every host answers https with a certificate of the
// sandbox's own authority, and its pages and answers link with https.
class SandboxTls : public ::testing::Test {
protected:
    // config.tls makes every host answer over https and makes links and endpoints use https.
    void SetUp() override {
        SandboxConfig config;
        config.size = CatalogueSize{2, 4, 4};
        config.tls = true;
        sandbox_ = std::make_unique<Sandbox>(config);
        ASSERT_TRUE(sandbox_->start());
    }
    // Resets the trusted private authority so later tests do not trust this sandbox's certificate.
    void TearDown() override { trust_private_authority({}); }

    // Folder where trust_pem writes the authority file for the test.
    quorvane::testing::TempDir temp_;
    std::unique_ptr<Sandbox> sandbox_;
};

TEST_F(SandboxTls, ServesPagesAndAnswersOverHttpsWithItsAuthorityTrusted) {
    // Trust must be in place before the first https request; the next test shows the refusal
    // without it.
    quorvane::testing::trust_pem(sandbox_->authority_pem(), temp_.path());
    const std::string shop = "https://" + sandbox_->shop_host(0);
    const std::string page = web_request(shop + "/search.htm?search=y");
    const Item& item = sandbox_->catalogue().items[sandbox_->catalogue().shops[0].items[0]];
    EXPECT_NE(page.find("https://" + sandbox_->main_host() + "/item.htm?id=" + item.num_iid),
              std::string::npos);
    // The host certificate names localhost too.
    const std::string port = sandbox_->shop_host(0).substr(sandbox_->shop_host(0).find(':'));
    EXPECT_EQ(web_request("https://localhost" + port + "/search.htm?search=y"), page);

    const MarketplaceEndpoints endpoints = sandbox_->endpoints();
    // With TLS the gateway host carries the https scheme. The plain sandbox gives the bare host.
    EXPECT_EQ(endpoints.gateway_host, "https://" + sandbox_->main_host());
    XmlDocument doc;
    doc.load(fetch_item_answer(item.num_iid, {"21000001", "sandbox-secret-one"}, endpoints));
    EXPECT_EQ(doc.get_text("@1/item/num_iid"), item.num_iid);
    // The first picture URL in the answer must use https and be fetchable under the same trust.
    const std::string picture = doc.get_text("@1/item/item_imgs/@1/url");
    EXPECT_EQ(picture.substr(0, 8), "https://");
    EXPECT_FALSE(web_request(picture).empty());
    doc.load(fetch_item_answer(item.num_iid, {"31000099", "proxy-one-secret"}, endpoints));
    EXPECT_EQ(doc.get_text("@1/item/num_iid"), item.num_iid);

    // Given a CA path, the endpoints section contains a CRLF-delimited ca_file line naming it.
    EXPECT_NE(sandbox_->endpoints_section("/run/options/sandbox-ca.pem")
                  .find("\r\nca_file=/run/options/sandbox-ca.pem\r\n"),
              std::string::npos);
}

// No authority is trusted here, so the handshake fails. The body is empty, the reason mentions the
// certificate, and the sandbox counts no served request.
TEST_F(SandboxTls, AnUnknownAuthorityIsRefusedWithItsReason) {
    std::string reason;
    WebRequestOptions options;
    options.certificate_failure = &reason;
    EXPECT_EQ(web_request("https://" + sandbox_->main_host() + "/item.htm?id=1", options), "");
    EXPECT_NE(reason.find("certificate"), std::string::npos) << reason;
    EXPECT_EQ(sandbox_->requests_served(), 0u);
}

// Without TLS the gateway host is the bare main host and there is no authority PEM or ca_file
// line. Links use http.
TEST(SandboxPlain, KeepsItsPlainEndpointsAndLinks) {
    SandboxConfig config;
    config.size = CatalogueSize{1, 2, 4};
    Sandbox sandbox(config);
    ASSERT_TRUE(sandbox.start());
    EXPECT_EQ(sandbox.endpoints().gateway_host, sandbox.main_host());
    EXPECT_EQ(sandbox.authority_pem(), "");
    EXPECT_EQ(sandbox.endpoints_section().find("ca_file"), std::string::npos);
    const std::string page = web_request("http://" + sandbox.shop_host(0) + "/search.htm?search=y");
    EXPECT_NE(page.find("\"http://" + sandbox.main_host() + "/item.htm?id="), std::string::npos);
}

}  // namespace
}  // namespace quorvane::sandbox
