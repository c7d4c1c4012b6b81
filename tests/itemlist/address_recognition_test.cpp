/*
 * Drives add_to_list, which recognises a shop, category or single-item address, adds rows to an
 * ItemList and starts ShopCrawler crawls of listing pages. The pages come from a sandbox
 * marketplace, from hand-made pages on a loopback server, and from servers that hang or send
 * oversized figures. A Harness wires one list, one RunLog on a fixed clock and one crawler into a
 * ListContext. Its add waits for the crawler, so rows and log lines are final before they are
 * checked. Further tests cancel, close and overlap crawls from several threads, and check
 * duplicate skipping, progress figures and page-count clamping.
 */
#include "itemlist/address_recognition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "itemlist/listing_page.h"
#include "sandbox/pages.h"
#include "sandbox/sandbox.h"
#include "support/fixed_clock.h"
#include "support/gbk_literal.h"
#include "support/loopback_server.h"

namespace quorvane {
namespace {

using testing::FixedClock;
using testing::LoopbackServer;
using testing::operator""_gbk;
using testing::RawRequest;
using testing::Reply;
using namespace std::chrono_literals;

// Every log line starts with this fixed time in its runlog text, which log_bodies strips off.
const LocalTime log_time{2024, 3, 5, 7, 8, 9, 0};

// The deadline of a page, and no wait between its attempts.
FetchSettings quick_fetch() {
    FetchSettings fetch;
    fetch.deadline = 5s;
    // The pause returns at once, so retries cost no time and only the 5-second deadline bounds a
    // page.
    fetch.pause = [](std::chrono::milliseconds, const CancelToken&) {};
    return fetch;
}

// A list, a log and a crawler over some endpoints, as a front end holds them.
struct Harness {
    explicit Harness(MarketplaceEndpoints endpoints_) : endpoints(std::move(endpoints_)) {}

    // add returns only after the crawler's wait, so any crawl the address started has ended before
    // rows or log lines are read.
    AddOutcome add(InputMode mode, const std::string& address) {
        AddOutcome outcome = add_to_list(context, mode, address);
        crawler.wait();
        return outcome;
    }
    std::vector<std::string> log_bodies() const {
        std::vector<std::string> bodies;
        const std::string time = runlog_time_text(log_time);
        for (const std::string& line : log.lines()) {
            // Each line must begin with the fixed time. The body kept is what follows it, with the
            // line ending.
            EXPECT_EQ(line.substr(0, time.size()), time);
            bodies.push_back(line.substr(time.size()));
        }
        return bodies;
    }
    size_t log_count(const std::string& body) const {
        const auto bodies = log_bodies();
        return static_cast<size_t>(std::count(bodies.begin(), bodies.end(), body));
    }
    // The numbers of the "跳过重复宝贝 N 个" lines, in order.
    std::vector<int> skips_logged() const {
        static const std::string word = "跳过重复宝贝 "_gbk;
        std::vector<int> skips;
        for (const std::string& body : log_bodies()) {
            // rfind from position 0 matches the prefix only at the start of the body.
            if (body.rfind(word, 0) == 0) {
                EXPECT_EQ(body.substr(body.size() - (" 个\r\n"_gbk).size()), " 个\r\n"_gbk);
                // atoi starts right after the prefix and stops at the space before the count word.
                // For example, the prefix, then "10", then the suffix gives 10.
                skips.push_back(std::atoi(body.c_str() + word.size()));
            }
        }
        return skips;
    }

    MarketplaceEndpoints endpoints;
    FixedClock clock{log_time};
    ItemList list;
    RunLog log{clock};
    // The crawler and the context take list, log and endpoints when built. Declaring them last
    // builds those three first and destroys them after.
    ShopCrawler crawler{list, log, endpoints, quick_fetch()};
    ListContext context{list, log, crawler, endpoints, quick_fetch()};
};

class AgainstSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox::SandboxConfig config;
        // With this catalogue each shop later yields 10 items over 3 listing pages, as the
        // whole-shop test expects.
        config.size = sandbox::CatalogueSize{4, 10, 4};
        sandbox_ = std::make_unique<sandbox::Sandbox>(config);
        ASSERT_TRUE(sandbox_->start());
        // Each test starts with a harness of its own. Tests that need an empty list or log replace
        // it.
        harness_ = std::make_unique<Harness>(sandbox_->endpoints());
    }
    const sandbox::Catalogue& catalogue() const { return sandbox_->catalogue(); }

    // The title as the listing page shows it (a title attribute escapes quotes).
    static std::string listed_title(const sandbox::Item& item, sandbox::PageDesign design) {
        // Only the shop_street design shows titles in a title attribute, where a double quote
        // appears as &quot;. The other designs show the title as it is.
        if (design != sandbox::PageDesign::shop_street) {
            return item.title;
        }
        std::string out;
        for (char c : item.title) {
            out += c == '"' ? std::string("&quot;") : std::string(1, c);
        }
        return out;
    }

    void expect_rows_are(const std::vector<size_t>& items, sandbox::PageDesign design) {
        std::map<std::string, ItemRowCells> rows;
        for (const ItemRowCells& row : harness_->list.rows()) {
            // Rows are keyed by item id, so an id listed twice fails here instead of being merged
            // silently.
            EXPECT_TRUE(rows.emplace(row[column_item_id], row).second)
                << "listed twice: " << row[column_item_id];
        }
        // The size check after the duplicate check makes the list hold exactly the expected items,
        // no more and no fewer.
        ASSERT_EQ(rows.size(), items.size());
        for (size_t index : items) {
            const sandbox::Item& item = catalogue().items[index];
            ASSERT_TRUE(rows.count(item.num_iid)) << item.num_iid;
            const ItemRowCells& row = rows[item.num_iid];
            EXPECT_EQ(row[column_title], listed_title(item, design));
            EXPECT_EQ(row[column_price], item.price);
            // The row's address is not the link from the page. It is built from the main host and
            // the id.
            EXPECT_EQ(row[column_address],
                      "http://" + sandbox_->main_host() + "/item.htm?id=" + item.num_iid);
        }
    }

    std::unique_ptr<sandbox::Sandbox> sandbox_;
    std::unique_ptr<Harness> harness_;
};

TEST_F(AgainstSandbox, EveryDesignReadsTheWholeShop) {
    for (const sandbox::Shop& shop : catalogue().shops) {
        // A new harness for each shop keeps one shop's rows and log lines apart from the next.
        harness_ = std::make_unique<Harness>(sandbox_->endpoints());
        const AddOutcome outcome =
            harness_->add(InputMode::shop, "http://" + sandbox_->shop_host(shop.index) + "/");
        // Ten items over three pages: the outcome reports three pages, and the log states the item
        // count and the page range exactly once.
        EXPECT_EQ(outcome.pages_to_crawl, 3);
        expect_rows_are(shop.items, shop.design);
        EXPECT_EQ(harness_->log_count("  共搜索到：10 个商品\r\n"_gbk), 1u);
        EXPECT_EQ(
            harness_->log_count("  宝贝页码从第 1 页到第  3  页下载，总页码数是 3 页！\r\n"_gbk),
            1u);
    }
}

TEST_F(AgainstSandbox, CategoriesOfEveryKind) {
    const sandbox::Shop& shop = catalogue().shops[1];
    // kinds is indexed by the category's form: the first form gives kind 1, the two middle forms
    // kind 2 and the last kind 3.
    const int kinds[] = {1, 2, 2, 3};
    for (const sandbox::Category& category : shop.categories) {
        harness_ = std::make_unique<Harness>(sandbox_->endpoints());
        const std::string address =
            sandbox::category_address(category, sandbox_->shop_host(shop.index));
        const CrawlTarget state = harness_->add(InputMode::category, address).crawl;
        EXPECT_EQ(state.category_kind, kinds[static_cast<int>(category.form)]) << address;
        EXPECT_EQ(state.shop_host, sandbox_->shop_host(shop.index));
        // A kind-3 category is kept as its whole address; every other kind is kept by the category
        // id alone.
        EXPECT_EQ(state.category_ref, state.category_kind == 3 ? address : category.id);
        expect_rows_are(category.items, shop.design);
    }
}

TEST_F(AgainstSandbox, SingleItemsByEveryMarkerAndTitleForm) {
    std::set<int> markers;
    bool blank_title = false;
    int added = 0;
    for (const sandbox::Item& item : catalogue().items) {
        // An item is tried only if it brings a marker not seen yet, or the first title with a
        // blank. Any other item adds nothing to what is covered.
        if (markers.count(item.id_marker) && (blank_title || !item.title_with_blank)) {
            continue;
        }
        markers.insert(item.id_marker);
        blank_title = blank_title || item.title_with_blank;
        const std::string address =
            "http://" + sandbox_->main_host() + "/item.htm?id=" + item.num_iid;
        EXPECT_EQ(harness_->add(InputMode::single, address).rows_added, 1);
        const ItemRowCells row = harness_->list.rows().at(static_cast<size_t>(added++));
        // A single item's row is its title with a fixed suffix, an empty price, the address as
        // entered and the id.
        EXPECT_EQ(row, (ItemRowCells{item.title + "-淘宝网"_gbk, "", address, item.num_iid}));
    }
    EXPECT_EQ(markers.size(), 4u);
    EXPECT_TRUE(blank_title);
    // Single items added successfully write no log line.
    EXPECT_TRUE(harness_->log.lines().empty());
}

TEST_F(AgainstSandbox, RefusalsAndNotFoundLines) {
    const std::string item_host = sandbox_->main_host();
    struct Case {
        InputMode mode;
        std::string address;
        std::string line;  // "" when nothing is logged
    };
    // Each case runs on a fresh harness. Only the first log line is compared, and no case may add
    // a row.
    const std::vector<Case> cases = {
        {InputMode::shop, "http://" + item_host + "/item.htm?id=1",
         "  店铺地址输入不正确，未识别到宝贝！\r\n"_gbk},
        {InputMode::shop, "http://" + sandbox_->endpoints().mall_item_page_host + "/x",
         "  店铺地址输入不正确，未识别到宝贝！\r\n"_gbk},
        {InputMode::shop, "http://" + sandbox_->shop_host(0),
         "  店铺地址输入不正确，未识别到宝贝！\r\n"_gbk},
        {InputMode::category, "http://" + sandbox_->shop_host(0) + "/search.htm?search=y&scid=5",
         "  分类地址输入不正确，未识别到宝贝！\r\n"_gbk},
        {InputMode::single, "http://" + item_host + "/item.htm?id=404",
         "  宝贝页面未能读取：服务器返回错误 HTTP 404\r\n"_gbk},
        {InputMode::single, "   ", ""},
        // The item is found, but its address would break the list file's row.
        {InputMode::single,
         "http://" + item_host + "/item.htm?id=" + catalogue().items[0].num_iid + "&from=a||b",
         "  宝贝 "_gbk + catalogue().items[0].num_iid + " 的地址含有“||”，未加入列表！\r\n"_gbk},
        {InputMode::none, "http://" + sandbox_->shop_host(0) + "/", ""},
    };
    for (const Case& c : cases) {
        harness_ = std::make_unique<Harness>(sandbox_->endpoints());
        harness_->add(c.mode, c.address);
        const auto bodies = harness_->log_bodies();
        // The blank address and the mode none expect no line at all, so for them the whole log
        // must be empty.
        if (c.line.empty()) {
            EXPECT_TRUE(bodies.empty()) << c.address;
        } else {
            ASSERT_FALSE(bodies.empty()) << c.address;
            EXPECT_EQ(bodies.front(), c.line) << c.address;
        }
        EXPECT_EQ(harness_->list.row_count(), 0) << c.address;
    }
}

TEST_F(AgainstSandbox, CategoryWithBothFormsIsUsedWhole) {
    const std::string address =
        "http://" + sandbox_->shop_host(0) + "/category-100002.htm?search=y&scid=100000&x=1";
    const CrawlTarget crawl = harness_->add(InputMode::category, address).crawl;
    EXPECT_EQ(crawl.category_kind, 3);
    EXPECT_EQ(crawl.category_ref, address);
}

// The seller crawls a shop, then one of its categories, then the shop
// again, and adds one of its items by its address: each item is listed
// once, and each crawl and add says at its end how many it left out. With
// allow_duplicates every crawl lists all it finds.
TEST_F(AgainstSandbox, ItemsListedAlreadyAreLeftOutAndCounted) {
    const sandbox::Shop& shop = catalogue().shops[1];
    const sandbox::Category& category = shop.categories[0];
    ASSERT_FALSE(category.items.empty());
    const std::string shop_address = "http://" + sandbox_->shop_host(shop.index) + "/";
    const std::string category_address =
        sandbox::category_address(category, sandbox_->shop_host(shop.index));
    const std::string item_address = "http://" + sandbox_->main_host() +
                                     "/item.htm?id=" + catalogue().items[category.items[0]].num_iid;
    const int shop_items = static_cast<int>(shop.items.size());
    const int category_items = static_cast<int>(category.items.size());
    // When the shop is crawled again every item is already listed, so the skip count equals the
    // shop's item count.
    const std::string skip_line = "跳过重复宝贝 "_gbk + std::to_string(shop_items) + " 个\r\n"_gbk;

    harness_->add(InputMode::shop, shop_address);
    expect_rows_are(shop.items, shop.design);
    EXPECT_TRUE(harness_->skips_logged().empty());  // nothing left out: nothing said
    harness_->add(InputMode::category, category_address);
    expect_rows_are(shop.items, shop.design);
    // The category's items were all listed by the shop crawl, so all of them are skipped, and one
    // skip line gives their count.
    EXPECT_EQ(harness_->skips_logged(), std::vector<int>{category_items});
    EXPECT_EQ(harness_->add(InputMode::shop, shop_address).pages_to_crawl, 3);
    expect_rows_are(shop.items, shop.design);
    // The skip line comes after every page of the crawl, as the last log line.
    EXPECT_EQ(harness_->log_bodies().back(), skip_line);  // once, at the crawl's end
    EXPECT_EQ(harness_->log_count(skip_line), 1u);
    // A single item already listed adds no row and logs a skip of 1.
    EXPECT_EQ(harness_->add(InputMode::single, item_address).rows_added, 0);
    expect_rows_are(shop.items, shop.design);
    EXPECT_EQ(harness_->skips_logged(), (std::vector<int>{category_items, shop_items, 1}));

    harness_ = std::make_unique<Harness>(sandbox_->endpoints());
    // With duplicates kept nothing is skipped, so the row count is the shop's items plus the
    // category's items plus one.
    harness_->context.duplicates = Duplicates::kept;
    harness_->add(InputMode::shop, shop_address);
    harness_->add(InputMode::category, category_address);
    EXPECT_EQ(harness_->add(InputMode::single, item_address).rows_added, 1);
    EXPECT_EQ(harness_->list.row_count(), shop_items + category_items + 1);
    EXPECT_TRUE(harness_->skips_logged().empty());
}

class CrawlerSandboxConcurrency : public AgainstSandbox {};

TEST_F(CrawlerSandboxConcurrency, EachOfThreePagesReadOnce) {
    harness_->add(InputMode::shop, "http://" + sandbox_->shop_host(2) + "/");
    std::multiset<std::string> pages;
    for (const std::string& body : harness_->log_bodies()) {
        // Each listing page logs one reading line. The multiset shows a page read twice or missed.
        const size_t at = body.find("正在读取宝贝列表 第：  "_gbk);
        if (at != std::string::npos) {
            pages.insert(body.substr(at + "正在读取宝贝列表 第：  "_gbk.size()));
        }
    }
    EXPECT_EQ(pages, (std::multiset<std::string>{"1 /3 页\r\n"_gbk, "2 /3 页\r\n"_gbk,
                                                 "3 /3 页\r\n"_gbk}));
    EXPECT_EQ(harness_->list.row_count(), 10);
}

// Pages made by hand for the edge cases of the listing designs.
class HandMadePages : public ::testing::Test {
protected:
    void serve(std::function<std::string(int page)> listing, int pages) {
        // The request without pageNum= is the search page, answered with a page-info span of
        // 1/pages. Every listing request gets listing(N).
        server_ = std::make_unique<LoopbackServer>([listing, pages](const RawRequest& request) {
            const std::string line = request.request_line();
            const size_t at = line.find("pageNum=");
            if (at == std::string::npos) {
                return Reply::ok("<span class=\"page-info\">1/" + std::to_string(pages) +
                                 "</span>");
            }
            // Eight is the length of "pageNum=", so atoi starts at the page number.
            return Reply::ok(listing(std::atoi(line.c_str() + at + 8)));
        });
        // Crawled rows build their addresses on this host, whatever host the page links.
        endpoints_.item_page_host = "item.example";
        harness_ = std::make_unique<Harness>(endpoints_);
    }
    std::string shop() const { return "http://127.0.0.1:" + std::to_string(server_->port()) + "/"; }

    MarketplaceEndpoints endpoints_;
    std::unique_ptr<LoopbackServer> server_;
    std::unique_ptr<Harness> harness_;
};

std::string plain_item(const std::string& link, const std::string& title,
                       const std::string& price) {
    // One item as the plain design links it: a permalink anchor whose text is the title, followed
    // by a yen price only when price is not empty.
    return "<a target=\"_blank\" href=\"" + link + "\" class=\"permalink\" style=\"\">\n" + title +
           "\n   </a>" + (price.empty() ? "" : "<s>&yen;</s><strong>" + price + "</strong>\n");
}

TEST_F(HandMadePages, PlainItemWithoutAmpersandAfterItsIdIsSkipped) {
    serve(
        [](int) {
            return "排序"_gbk + plain_item("http://i/item.htm?id=11&rn=1", "A", "1.00") +
                   plain_item("http://i/item.htm?id=12", "B", "2.00") +
                   plain_item("http://i/item.htm?id=13&x", "C", "3.00") + "到第"_gbk;
        },
        1);
    harness_->add(InputMode::shop, shop());
    const auto rows = harness_->list.rows();
    // Item 12's link has no '&' after its id, so it is skipped and two rows remain.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (ItemRowCells{"A", "1.00", "http://item.example/item.htm?id=11", "11"}));
    // Prices pair by position: the skipped item still took the second price.
    EXPECT_EQ(rows[1], (ItemRowCells{"C", "3.00", "http://item.example/item.htm?id=13", "13"}));
}

// A shop whose pages link items with "https://" or "//" lists the same
// rows as one linking them with "http://": each row's address is built
// from the id and the item page endpoint, with that endpoint's scheme.
TEST_F(HandMadePages, LinkSchemesGiveTheSameRows) {
    std::vector<std::vector<ItemRowCells>> listed;
    // serve replaces the server and the harness, so each scheme's rows come from an empty list.
    for (const std::string scheme : {"http://", "https://", "//"}) {
        serve(
            [scheme](int page) {
                const std::string id = std::to_string(page);
                return "排序"_gbk +
                       plain_item(scheme + "i/item.htm?id=" + id + "&rn=1", "T" + id, id + ".00") +
                       "到第"_gbk;
            },
            2);
        harness_->add(InputMode::shop, shop());
        std::vector<ItemRowCells> rows = harness_->list.rows();
        // The rows are sorted before they are compared, so the order in which the two pages were
        // read does not matter.
        std::sort(rows.begin(), rows.end());
        listed.push_back(rows);
    }
    const std::vector<ItemRowCells> expected = {
        {"T1", "1.00", "http://item.example/item.htm?id=1", "1"},
        {"T2", "2.00", "http://item.example/item.htm?id=2", "2"}};
    EXPECT_EQ(listed[0], expected);
    EXPECT_EQ(listed[1], expected);
    EXPECT_EQ(listed[2], expected);

    // When the item page host carries a scheme and a port, the rows' addresses keep both.
    endpoints_.item_page_host = "https://item.example:8443";
    harness_ = std::make_unique<Harness>(endpoints_);
    harness_->add(InputMode::shop, shop());
    std::vector<ItemRowCells> rows = harness_->list.rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows[0][column_address], "https://item.example:8443/item.htm?id=1");
}

// Crawled fields never make a row that reads back from a list file as
// something else: line breaks go, the id keeps its digits (and the address
// is built from them), and a price holding "||" keeps its item out.
TEST_F(HandMadePages, CrawledFieldsAreCleanedOrRefused) {
    serve(
        [](int) {
            auto item = [](const std::string& id, const std::string& title,
                           const std::string& price) {
                return "<a class=\"item-name\" href=\"http://i/item.htm?id=" + id +
                       "\" target=\"_blank\">" + title + "</a><span class=\"c-price\">" + price +
                       "</span>";
            };
            // Item 21's id is cut at '&', which drops the '||', and its title and price lose their
            // line breaks. Item 22 is refused for the '||' in its price, and 'abc', which has no
            // digits, gives no row.
            return "排序"_gbk + item("21&spm=a1||b", "A\r\nB", "1.\n00") + item("22", "C", "2||3") +
                   item("abc", "D", "4.00") + item("23", "E", "5.00") + "到第"_gbk;
        },
        1);
    harness_->add(InputMode::shop, shop());
    EXPECT_EQ(
        harness_->list.rows(),
        (std::vector<ItemRowCells>{{"AB", "1.00", "http://item.example/item.htm?id=21", "21"},
                                   {"E", "5.00", "http://item.example/item.htm?id=23", "23"}}));
    EXPECT_EQ(harness_->log_count("  宝贝 22 的价格含有“||”，未加入列表！\r\n"_gbk), 1u);
}

TEST_F(HandMadePages, TwentyItemsNineteenPrices) {
    serve(
        [](int) {
            std::string page = "排序"_gbk;
            for (int i = 1; i <= 20; ++i) {
                page += "<a class=\"item-name\" href=\"http://i/item.htm?id=" + std::to_string(i) +
                        "\" target=\"_blank\">T" + std::to_string(i) + "</a>";
                if (i <= 19) {
                    page += "<span class=\"c-price\">" + std::to_string(i) + ".00</span>";
                }
            }
            return page + "到第"_gbk;
        },
        1);
    harness_->add(InputMode::shop, shop());
    const auto rows = harness_->list.rows();
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[18][column_price], "19.00");
    // The twentieth item has no price left to pair with, so its row is kept with an empty price
    // cell.
    EXPECT_EQ(rows[19][column_price], "");
}

TEST_F(HandMadePages, RegionAndLetterCase) {
    serve(
        [](int page) {
            const std::string item =
                "<A CLASS=\"item-name\" HREF=\"http://i/item.htm?id=" + std::to_string(page) +
                "\" TARGET=\"_blank\">T</A>";
            if (page == 1) {
                return "排序"_gbk + item + "没有结尾"_gbk;  // no "到第": not a listing
            }
            if (page == 2) {
                return item + "排序"_gbk + "到第"_gbk;  // before the region: nothing
            }
            return "排序"_gbk + item + "到第"_gbk;  // upper-case tags are read
        },
        3);
    harness_->add(InputMode::shop, shop());
    const auto rows = harness_->list.rows();
    ASSERT_EQ(rows.size(), 1u);
    // Only page 3 yields a row, which shows that upper-case tags are read.
    EXPECT_EQ(rows[0][column_item_id], "3");
    size_t done_lines = 0;
    for (const std::string& body : harness_->log_bodies()) {
        done_lines += body.find("读取成功"_gbk) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(done_lines, 2u);  // every page reports, found or not
    size_t unread_lines = 0;
    for (const std::string& body : harness_->log_bodies()) {
        unread_lines += body.find("1 页未能读取：不是宝贝列表页\r\n"_gbk) != std::string::npos;
    }
    EXPECT_EQ(unread_lines, 2u) << "said when it failed and in the crawl's outcome";
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

TEST(ShopCrawlerCancelConcurrency, CancelEndsACrawlWaitingOnSilentPages) {
    // The search page announces three pages, but every listing request hangs, so only a cancel can
    // end the crawl.
    LoopbackServer server([](const RawRequest& request) {
        if (request.request_line().find("pageNum=") == std::string::npos) {
            return Reply::ok("<span class=\"page-info\">1/3</span>");
        }
        return Reply{"", Reply::Then::hang};  // listing pages never answer
    });
    MarketplaceEndpoints endpoints;
    ItemList list;
    RunLog log;
    // The transport's own 90-second deadline: only the cancellation ends it.
    ShopCrawler crawler(list, log, endpoints);
    ListContext context{list, log, crawler, endpoints, {}};
    const AddOutcome outcome = add_to_list(
        context, InputMode::shop, "http://127.0.0.1:" + std::to_string(server.port()) + "/");
    EXPECT_EQ(outcome.pages_to_crawl, 3);
    // Waiting for the fourth request puts all three listing fetches in flight before cancel_all.
    while (server.requests().size() < 4) {  // the search page and three listing pages
        std::this_thread::sleep_for(1ms);
    }
    crawler.cancel_all();
    crawler.wait();
    // No listing page ever answered, so nothing was listed.
    EXPECT_EQ(list.row_count(), 0);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// A shop of one search page and `pages` listing pages whose items carry the
// page number as id; listing requests hang while `hang` is set.
struct TestShop {
    // hang is declared before server, so it is built before the server can call the handler, and
    // destroyed after it.
    explicit TestShop(int pages)
        : server([this, pages](const RawRequest& request) {
              const std::string line = request.request_line();
              const size_t at = line.find("pageNum=");
              // Item page requests are checked first: they carry no pageNum= and would otherwise
              // get the search page.
              if (line.find("/item.htm") != std::string::npos) {
                  return Reply::ok("itemId:\"99\",<title>Single</title>");
              }
              if (at == std::string::npos) {
                  return Reply::ok("<span class=\"page-info\">1/" + std::to_string(pages) +
                                   "</span>");
              }
              if (hang.load()) {
                  return Reply{"", Reply::Then::hang};
              }
              // The id is the page number, so the rows show which pages were read.
              const std::string id = std::to_string(std::atoi(line.c_str() + at + 8));
              return Reply::ok("排序"_gbk + "<a class=\"item-name\" href=\"http://i/item.htm?id=" +
                               id + "\" target=\"_blank\">T</a>" + "到第"_gbk);
          }) {}
    std::string address(const std::string& path = "/") const { return server.address(path); }

    std::atomic<bool> hang{false};
    LoopbackServer server;
};

// A multiset, so an item listed twice counts twice.
std::multiset<std::string> ids(const ItemList& list) {
    std::multiset<std::string> out;
    for (const ItemRowCells& row : list.rows()) {
        out.insert(row[column_item_id]);
    }
    return out;
}

TEST(ShopCrawlerCancelConcurrency, CancelledCrawlThenNewAddsAndCrawls) {
    TestShop shop(3);
    shop.hang = true;
    Harness harness(MarketplaceEndpoints{});
    // Each crawl lists the shop again: the rows tell which crawls ran.
    harness.context.duplicates = Duplicates::kept;
    // add_to_list is called directly, because Harness::add would wait on the hanging crawl.
    EXPECT_EQ(add_to_list(harness.context, InputMode::shop, shop.address()).pages_to_crawl, 3);
    while (shop.server.requests().size() < 4) {  // the search page and three listing pages
        std::this_thread::yield();
    }
    harness.crawler.cancel_all();
    harness.crawler.wait();
    EXPECT_EQ(harness.crawler.running_threads(), 0);
    EXPECT_EQ(harness.list.row_count(), 0);

    // Every mode works again after the cancel.
    shop.hang = false;
    // The single add reads the /item.htm answer, whose id is 99.
    EXPECT_EQ(harness.add(InputMode::single, shop.address("/item.htm?id=99")).rows_added, 1);
    EXPECT_EQ(harness.add(InputMode::shop, shop.address()).pages_to_crawl, 3);
    EXPECT_EQ(ids(harness.list), (std::multiset<std::string>{"1", "2", "3", "99"}));
    harness.crawler.cancel_all();
    // A cancel_all with no crawl running must not stop the next crawl. It still adds three rows,
    // so the list holds 4 + 3 = 7.
    EXPECT_EQ(harness.add(InputMode::shop, shop.address()).pages_to_crawl, 3);
    EXPECT_EQ(harness.list.row_count(), 7);
}

TEST(ShopCrawlerCancelConcurrency, EndedThreadsAreReleasedAtTheNextCrawl) {
    TestShop shop(1);
    Harness harness(MarketplaceEndpoints{});
    harness.context.duplicates = Duplicates::kept;  // a row for every crawl
    for (int crawl = 1; crawl <= 20; ++crawl) {
        add_to_list(harness.context, InputMode::shop, shop.address());
        // The threads of the crawl before have ended and are joined here.
        EXPECT_EQ(harness.crawler.held_threads(), 5u) << crawl;
        // Waiting here for the crawl's threads to end lets the next add join them.
        while (harness.crawler.running_threads() > 0) {
            std::this_thread::yield();
        }
    }
    EXPECT_EQ(harness.list.row_count(), 20);
    harness.crawler.wait();
    // Once wait returns, no thread is held.
    EXPECT_EQ(harness.crawler.held_threads(), 0u);
}

TEST(HostilePages, PageCountPastTheLimitIsClampedAndLogged) {
    LoopbackServer server([](const RawRequest&) {
        // 3000000000 is beyond a 32-bit int and beyond max_listing_pages. The crawl must clamp it
        // to the limit and say so.
        return Reply::ok("<span class=\"page-info\">1/3000000000</span>");
    });
    Harness harness(MarketplaceEndpoints{});
    // The crawl's own lines outgrow the record: keep the page-count lines.
    std::mutex mutex;
    std::vector<std::string> page_lines;
    // The mutex guards page_lines against log lines that arrive from other threads.
    harness.log.subscribe([&](const std::string& line) {
        if (line.find("页！"_gbk) != std::string::npos) {
            std::lock_guard lock(mutex);
            page_lines.push_back(line.substr(runlog_time_text(log_time).size()));
        }
    });
    const AddOutcome outcome = add_to_list(harness.context, InputMode::shop, server.address());
    // The progress total is the clamped count, not the page's figure.
    EXPECT_EQ(harness.crawler.progress().total_pages, max_listing_pages);
    harness.crawler.cancel_all();  // not the ten thousand pages
    harness.crawler.wait();
    EXPECT_EQ(outcome.pages_to_crawl, max_listing_pages);
    EXPECT_EQ(page_lines,
              (std::vector<std::string>{
                  "  总页码数 3000000000 超出上限，只下载前 10000 页！\r\n"_gbk,
                  "  宝贝页码从第 1 页到第  10000  页下载，总页码数是 10000 页！\r\n"_gbk}));
}

TEST(HostilePages, ListingCutShortKeepsItsRowsAndSaysSo) {
    LoopbackServer server([](const RawRequest& request) {
        if (request.request_line().find("pageNum=") == std::string::npos) {
            return Reply::ok("<span class=\"page-info\">1/1</span>");
        }
        // One complete item, then 5000 item openings that never close. The row read before the cut
        // is kept, and one line says page 1 was only partly read.
        std::string page = "排序"_gbk +
                           "<a class=\"item-name\" x=1 href=\"http://i/item.htm?id=5&a\" "
                           "target=\"_blank\">T</a>";
        for (int i = 0; i < 5000; ++i) {
            page += "<a class=\"item-name\"";
        }
        return Reply::ok(page + "到第"_gbk);
    });
    Harness harness(MarketplaceEndpoints{});
    harness.add(InputMode::shop, server.address());
    EXPECT_EQ(ids(harness.list), (std::multiset<std::string>{"5"}));
    size_t cut_lines = 0;
    for (const std::string& body : harness.log_bodies()) {
        cut_lines += body.find("第：1 页 宝贝列表过长或格式异常，只读取了一部分！\r\n"_gbk) !=
                             std::string::npos
                         ? 1
                         : 0;
    }
    EXPECT_EQ(cut_lines, 1u);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// Shops added one after another while the crawls before still run, with
// slow pages: each crawl reads its own shop's pages, so the list holds
// every row of every shop, once.
TEST(CrawlsConcurrency, ShopsAddedBackToBackEachListTheirRowsOnce) {
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{4, 9, 2};
    // The latency keeps earlier crawls running while the later shops are added.
    config.faults.latency_ms = 20;
    sandbox::Sandbox server(config);
    ASSERT_TRUE(server.start());
    Harness harness(server.endpoints());
    std::atomic<int> ended{0};
    harness.context.crawl_ended = [&](const CrawlOutcome&) { ++ended; };
    std::vector<std::thread> presses;
    for (size_t shop = 0; shop < 4; ++shop) {
        // Four threads add the four shops at about the same time.
        presses.emplace_back([&, shop] {
            EXPECT_EQ(add_to_list(harness.context, InputMode::shop,
                                  "http://" + server.shop_host(shop) + "/")
                          .pages_to_crawl,
                      5);
        });
    }
    for (std::thread& press : presses) {
        press.join();
    }
    harness.crawler.wait();
    std::multiset<std::string> expected;
    for (const sandbox::Item& item : server.catalogue().items) {
        expected.insert(item.num_iid);
    }
    EXPECT_EQ(ids(harness.list), expected);
    // crawl_ended fires once for each crawl, and after wait progress counts no running crawl.
    EXPECT_EQ(ended.load(), 4);
    EXPECT_EQ(harness.crawler.progress().crawls, 0);
}

// A shop, each of its categories and the shop again, all crawled at once
// with slow pages: the pages of different crawls arrive interleaved, yet
// every item is listed once and the counts the crawls say add up to every
// row found more than once.
TEST(CrawlsConcurrency, OverlappingCrawlsListEachItemOnce) {
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{2, 12, 3};
    config.faults.latency_ms = 5;
    config.faults.jitter_ms = 10;
    sandbox::Sandbox server(config);
    ASSERT_TRUE(server.start());
    const sandbox::Shop& shop = server.catalogue().shops[0];
    const std::string host = server.shop_host(shop.index);
    std::vector<std::pair<InputMode, std::string>> crawls = {
        {InputMode::shop, "http://" + host + "/"}, {InputMode::shop, "http://" + host + "/"}};
    // rows_found counts the shop twice plus every category's items. All but one copy of each item
    // must appear in the skip counts.
    size_t rows_found = 2 * shop.items.size();
    for (const sandbox::Category& category : shop.categories) {
        crawls.emplace_back(InputMode::category, sandbox::category_address(category, host));
        rows_found += category.items.size();
    }
    Harness harness(server.endpoints());
    std::vector<std::thread> presses;
    for (const auto& [mode, address] : crawls) {
        presses.emplace_back([&harness, mode, address] {
            EXPECT_GT(add_to_list(harness.context, mode, address).pages_to_crawl, 0) << address;
        });
    }
    for (std::thread& press : presses) {
        press.join();
    }
    harness.crawler.wait();
    std::multiset<std::string> expected;
    for (size_t item : shop.items) {
        expected.insert(server.catalogue().items[item].num_iid);
    }
    EXPECT_EQ(ids(harness.list), expected);
    int skipped = 0;
    for (int count : harness.skips_logged()) {
        skipped += count;
    }
    EXPECT_EQ(static_cast<size_t>(skipped), rows_found - shop.items.size());
}

// The progress row's figures: every crawl running, its pages read of all.
TEST(CrawlsConcurrency, ProgressTotalsTheRunningCrawls) {
    TestShop first(3);
    TestShop second(4);
    first.hang = true;
    second.hang = true;
    Harness harness(MarketplaceEndpoints{});
    add_to_list(harness.context, InputMode::shop, first.address());
    add_to_list(harness.context, InputMode::shop, second.address());
    // Both crawls hang on their listing pages, so progress sums them: 3 + 4 = 7 pages in 2 crawls,
    // none read.
    const CrawlProgress progress = harness.crawler.progress();
    EXPECT_EQ(progress.crawls, 2);
    EXPECT_EQ(progress.total_pages, 7);
    EXPECT_EQ(progress.pages_read, 0);
    harness.crawler.cancel_all();
    harness.crawler.wait();
    EXPECT_EQ(harness.crawler.progress().crawls, 0);
    EXPECT_EQ(harness.crawler.progress().total_pages, 0);
}

// Closing is final: a recognition whose fetch is in flight ends at once,
// and no crawl starts after it, even one whose recognition has finished.
TEST(CrawlsConcurrency, CloseIsFinal) {
    std::atomic<bool> hang{true};
    LoopbackServer server([&](const RawRequest&) {
        if (hang.load()) {
            return Reply{"", Reply::Then::hang};
        }
        return Reply::ok("<span class=\"page-info\">1/3</span>");
    });
    Harness harness(MarketplaceEndpoints{});
    std::atomic<int> ended{0};
    harness.context.crawl_ended = [&](const CrawlOutcome&) { ++ended; };
    // The transport's own deadline: only the close ends the fetch.
    harness.context.fetch = {};
    AddOutcome in_flight;
    std::thread press(
        [&] { in_flight = add_to_list(harness.context, InputMode::shop, server.address()); });
    // The close comes only once the recognition's fetch has reached the server.
    while (server.requests().empty()) {
        std::this_thread::yield();
    }
    harness.crawler.close();
    press.join();
    // The closed recognition starts no crawl and logs no failure.
    EXPECT_EQ(in_flight.pages_to_crawl, 0);
    for (const std::string& body : harness.log_bodies()) {
        EXPECT_EQ(body.find("未能读取"_gbk), std::string::npos) << "the seller cancelled it";
    }

    // Recognition after the close fetches nothing, and what it starts
    // ends before any page.
    hang = false;
    ShopCrawler::Handle late = harness.crawler.open(InputMode::shop);
    // A handle opened after close already carries a cancelled token.
    EXPECT_TRUE(late.cancel_token().cancelled());
    late.target().shop_host = "127.0.0.1:" + std::to_string(server.port());
    // start calls its end callback at once, without a thread or a request. The server has seen
    // only the first, hanging request, and the only end counted is this one.
    late.start(CrawlPages{3, {}, {}}, [&](const CrawlOutcome&) { ++ended; });
    EXPECT_EQ(harness.crawler.running_threads(), 0);
    EXPECT_EQ(ended.load(), 1);
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace quorvane
