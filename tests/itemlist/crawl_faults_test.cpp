// The crawl under faults: pages asked again, unread pages named with their
// reason, recognition telling the network's reason instead of blaming the
// address.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "itemlist/address_recognition.h"
#include "sandbox/pages.h"
#include "sandbox/sandbox.h"
#include "support/fixed_clock.h"
#include "support/gbk_literal.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;
using namespace std::chrono_literals;

const LocalTime log_time{2024, 3, 5, 7, 8, 9, 0};

// A list, a log and a crawler whose pauses between attempts are recorded,
// not waited.
struct Harness {
    explicit Harness(MarketplaceEndpoints endpoints_) : endpoints(std::move(endpoints_)) {
        context.crawl_ended = [this](const CrawlOutcome& ended) {
            std::lock_guard lock(mutex);
            outcome = ended;
        };
    }
    FetchSettings recording_fetch() {
        FetchSettings settings;
        settings.deadline = 5s;
        settings.pause = [this](std::chrono::milliseconds pause, const CancelToken&) {
            std::lock_guard lock(mutex);
            pauses.push_back(pause);
        };
        return settings;
    }
    AddOutcome add(InputMode mode, const std::string& address) {
        AddOutcome added = add_to_list(context, mode, address);
        crawler.wait();
        return added;
    }
    std::vector<std::string> log_bodies() const {
        std::vector<std::string> bodies;
        const std::string time = runlog_time_text(log_time);
        for (const std::string& line : log.lines()) {
            bodies.push_back(line.substr(time.size()));
        }
        return bodies;
    }
    size_t log_count(const std::string& body) const {
        const auto bodies = log_bodies();
        return static_cast<size_t>(std::count(bodies.begin(), bodies.end(), body));
    }

    std::mutex mutex;
    std::vector<std::chrono::milliseconds> pauses;
    std::optional<CrawlOutcome> outcome;
    MarketplaceEndpoints endpoints;
    testing::FixedClock clock{log_time};
    ItemList list;
    RunLog log{clock};
    ShopCrawler crawler{list, log, endpoints, recording_fetch()};
    ListContext context{list, log, crawler, endpoints, recording_fetch()};
};

// How often each listing page was asked, from the sandbox's request log.
std::map<int, int> page_requests(const std::filesystem::path& log_file) {
    std::map<int, int> asked;
    std::ifstream in(log_file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t target = line.find("\"target\":\"");
        const std::string page_word = "pageNum=";
        const size_t at = line.find(page_word, target);
        if (target != std::string::npos && at != std::string::npos &&
            line.find('"', target + 10) > at) {
            ++asked[std::atoi(line.c_str() + at + page_word.size())];
        }
    }
    return asked;
}

PageFailure failure_of(PageFailure::Kind kind, int status = 0) {
    PageFailure failure;
    failure.kind = kind;
    failure.status = status;
    return failure;
}

struct FaultCase {
    const char* name;
    sandbox::PageFaults faults;
    // Pages unread whatever the draws, with their reason.
    std::map<int, PageFailure::Kind> always_unread;
    // Faults that pass: with the seed's draws, every page is read in the end.
    bool read_whole = false;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CrawlUnderFaults : public ::testing::TestWithParam<FaultCase> {};

// A 20-page shop: every item of a page read is listed exactly once, no page
// is asked more than three times, and each page still unread is named in
// the outcome and the record with its reason.
TEST_P(CrawlUnderFaults, ReadsWhatArrivesWholeAndNamesTheRest) {
    testing::TempDir dir;
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{1, 240, 12};
    config.faults.pages = GetParam().faults;
    config.log_file = (dir.path() / "requests.jsonl").string();
    sandbox::Sandbox server(config);
    ASSERT_TRUE(server.start());
    Harness harness(server.endpoints());
    const AddOutcome added = harness.add(InputMode::shop, "http://" + server.shop_host(0) + "/");
    ASSERT_TRUE(added.read) << "the first page is asked again too";
    ASSERT_EQ(added.pages_to_crawl, 20);
    server.stop();
    ASSERT_TRUE(harness.outcome);
    const CrawlOutcome& outcome = *harness.outcome;

    for (const auto& [page, asked] : page_requests(config.log_file)) {
        EXPECT_LE(asked, page_attempts) << "page " << page;
    }
    std::set<int> unread;
    for (const UnreadPage& page : outcome.unread) {
        EXPECT_TRUE(unread.insert(page.page).second) << "named twice: " << page.page;
        EXPECT_EQ(harness.log_count("  第 "_gbk + std::to_string(page.page) + " 页未能读取："_gbk +
                                    page_failure_text(page.failure) + "\r\n"),
                  1u);
    }
    for (const auto& [page, kind] : GetParam().always_unread) {
        const auto named =
            std::find_if(outcome.unread.begin(), outcome.unread.end(),
                         [page = page](const UnreadPage& u) { return u.page == page; });
        ASSERT_NE(named, outcome.unread.end()) << "page " << page;
        EXPECT_EQ(named->failure.kind, kind);
    }
    EXPECT_EQ(outcome.pages_read + static_cast<int>(outcome.unread.size()), 20);
    if (GetParam().read_whole) {
        EXPECT_TRUE(outcome.read_whole()) << "a page that fails once is asked again";
    }

    // Exactly the items of the pages read, once each.
    const sandbox::Shop& shop = server.catalogue().shops[0];
    std::multiset<std::string> listed;
    for (const ItemRowCells& row : harness.list.rows()) {
        listed.insert(row[column_item_id]);
    }
    std::multiset<std::string> expected;
    for (size_t i = 0; i < shop.items.size(); ++i) {
        if (!unread.count(static_cast<int>(i / 12) + 1)) {
            expected.insert(server.catalogue().items[shop.items[i]].num_iid);
        }
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(outcome.rows_listed, static_cast<int>(expected.size()));
    EXPECT_EQ(outcome.declared_items, 240);
    EXPECT_EQ(harness.log_count("  宝贝下载完成 【共提取了：  "_gbk +
                                std::to_string(expected.size()) + "  个宝贝】\r\n"_gbk),
              1u);
    const std::string short_line =
        "  共搜索到 240 个商品，实际找到 "_gbk + std::to_string(expected.size()) + " 个\r\n"_gbk;
    EXPECT_EQ(harness.log_count(short_line), unread.empty() ? 0u : 1u);
}

sandbox::PageFaults shares(double reset, double cut, double unavailable, double slow = 0) {
    sandbox::PageFaults faults;
    faults.reset = reset;
    faults.cut_short = cut;
    faults.unavailable = unavailable;
    faults.slow = slow;
    faults.slow_ms = 20;
    return faults;
}

sandbox::PageFaults chosen(std::set<int> verification, std::set<int> login) {
    sandbox::PageFaults faults;
    faults.verification_pages = std::move(verification);
    faults.login_pages = std::move(login);
    return faults;
}

using Kind = PageFailure::Kind;

INSTANTIATE_TEST_SUITE_P(Cases, CrawlUnderFaults,
                         ::testing::Values(FaultCase{"none", {}, {}, true},
                                           FaultCase{"resets", shares(0.3, 0, 0), {}, true},
                                           FaultCase{"cut_short", shares(0, 0.3, 0), {}, true},
                                           FaultCase{"answered_503", shares(0, 0, 0.3), {}, true},
                                           FaultCase{"slow", shares(0, 0, 0, 0.3), {}, true},
                                           FaultCase{"mixed", shares(0.2, 0.2, 0.2, 0.1), {}},
                                           FaultCase{"verification_and_login",
                                                     chosen({13}, {7}),
                                                     {{13, Kind::login_or_verification},
                                                      {7, Kind::login_or_verification}},
                                                     false}),
                         [](const auto& info) { return info.param.name; });

// A page that keeps failing is asked three times, after pauses that grow.
TEST(CrawlRetries, APageFailingEveryTimeIsAskedThriceAfterGrowingPauses) {
    testing::TempDir dir;
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{1, 12, 12};
    config.log_file = (dir.path() / "requests.jsonl").string();
    config.faults.pages = chosen({1}, {});
    sandbox::Sandbox server(config);
    ASSERT_TRUE(server.start());
    Harness harness(server.endpoints());
    harness.add(InputMode::shop, "http://" + server.shop_host(0) + "/");
    server.stop();
    EXPECT_EQ(page_requests(config.log_file), (std::map<int, int>{{1, 3}}));
    EXPECT_EQ(harness.pauses, (std::vector<std::chrono::milliseconds>{500ms, 1000ms}));
    ASSERT_TRUE(harness.outcome);
    EXPECT_EQ(harness.outcome->unread,
              (std::vector<UnreadPage>{{1, failure_of(Kind::login_or_verification)}}));
    EXPECT_EQ(harness.list.row_count(), 0);
}

// A shop read in full without items, and a shop whose items are all listed
// already, are read whole: nothing is named.
TEST(CrawlRetries, AWellFormedPageWithoutItemsCountsAsRead) {
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{1, 12, 12};
    sandbox::Sandbox server(config);
    ASSERT_TRUE(server.start());
    Harness harness(server.endpoints());
    // A category the shop does not have: a listing frame without items.
    const AddOutcome added = harness.add(
        InputMode::category, "http://" + server.shop_host(0) + "/search.htm?search=y&scid=999&x=1");
    EXPECT_TRUE(added.read);
    EXPECT_FALSE(added.failure);
    EXPECT_EQ(harness.log_count("  该分类未识别到宝贝！\r\n"_gbk), 1u);

    harness.add(InputMode::shop, "http://" + server.shop_host(0) + "/");
    harness.add(InputMode::shop, "http://" + server.shop_host(0) + "/");
    ASSERT_TRUE(harness.outcome);
    EXPECT_TRUE(harness.outcome->read_whole());
    EXPECT_EQ(harness.outcome->rows_skipped, 12);
    EXPECT_TRUE(crawl_gap_lines(*harness.outcome).empty());
    EXPECT_EQ(harness.list.row_count(), 12);
}

// Recognition names why the address's page could not be read; only an
// address that is not one of a shop, category or item blames the address.
TEST(RecognitionFailures, NameTheNetworksReason) {
    int closed_port = 0;
    {
        testing::LoopbackServer probe(
            [](const testing::RawRequest&) { return testing::Reply::ok(""); });
        closed_port = probe.port();
    }
    sandbox::SandboxConfig plain;
    plain.size = sandbox::CatalogueSize{1, 12, 12};
    plain.faults.pages = chosen({0}, {});
    sandbox::Sandbox guarded(plain);
    ASSERT_TRUE(guarded.start());
    sandbox::SandboxConfig tls = plain;
    tls.tls = true;
    tls.faults.pages = {};
    sandbox::Sandbox untrusted(tls);
    ASSERT_TRUE(untrusted.start());
    const std::string item = guarded.catalogue().items[0].num_iid;

    struct Case {
        InputMode mode;
        std::string address;
        std::string line_start;  // the first line logged begins so
        std::optional<Kind> kind;
    };
    const std::vector<Case> cases = {
        {InputMode::shop, "http://127.0.0.1:" + std::to_string(closed_port) + "/",
         "  店铺页面未能读取：连接被拒绝\r\n"_gbk, Kind::refused},
        {InputMode::category,
         "http://127.0.0.1:" + std::to_string(closed_port) + "/search.htm?search=y&scid=5&x=1",
         "  分类页面未能读取：连接被拒绝\r\n"_gbk, Kind::refused},
        {InputMode::shop, "http://" + guarded.shop_host(0) + "/",
         "  店铺页面未能读取：需要登录或验证\r\n"_gbk, Kind::login_or_verification},
        {InputMode::shop, "https://" + untrusted.shop_host(0) + "/",
         "  店铺页面未能读取：证书校验失败："_gbk, Kind::certificate},
        {InputMode::single, "https://" + untrusted.main_host() + "/item.htm?id=" + item,
         "  宝贝页面未能读取：证书校验失败："_gbk, Kind::certificate},
        {InputMode::single, "http://" + guarded.main_host() + "/item.htm?id=404",
         "  宝贝页面未能读取：服务器返回错误 HTTP 404\r\n"_gbk, Kind::http_status},
        {InputMode::shop, "http://" + guarded.main_host() + "/item.htm?id=" + item,
         "  店铺地址输入不正确，未识别到宝贝！\r\n"_gbk, std::nullopt},
    };
    for (const Case& c : cases) {
        Harness harness(guarded.endpoints());
        const AddOutcome added = harness.add(c.mode, c.address);
        const auto bodies = harness.log_bodies();
        ASSERT_FALSE(bodies.empty()) << c.address;
        EXPECT_EQ(bodies.front().substr(0, c.line_start.size()), c.line_start) << c.address;
        EXPECT_EQ(bodies.size(), 1u) << "no count or not-found line follows: " << c.address;
        EXPECT_FALSE(added.read) << c.address;
        EXPECT_EQ(added.failure ? std::optional<Kind>(added.failure->kind) : std::nullopt, c.kind)
            << c.address;
        EXPECT_EQ(harness.list.row_count(), 0) << c.address;
    }
}

}  // namespace
}  // namespace quorvane
