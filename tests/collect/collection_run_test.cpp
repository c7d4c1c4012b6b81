/*
 * Tests CollectionRun end to end against an in-process sandbox marketplace, checking the run's
 * totals, the CSV package it writes, the rows left in the item list and the log lines. The fixture
 * starts a sandbox and a fresh temporary folder, and builds the output path, credentials and
 * applied settings. Each test fills the ItemList, builds a RunSetup with make_run, then starts,
 * stops or waits on the run. Packages are read back with package_lines and csv_values: in layout 5
 * the first three lines are the header and column 36 holds the item id. RunEvents callbacks and
 * sandbox hang paths let a test hold workers at exact points and release them.
 */
#include "collect/run/collection_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "collect/item/field_transforms.h"
#include "marketplace/marketplace_endpoints.h"
#include "net/trusted_authorities.h"
#include "sandbox/picture_bytes.h"
#include "sandbox/sandbox.h"
#include "support/gbk_literal.h"
#include "support/loopback_server.h"
#include "support/trusted_pem.h"
#include "text/file_bytes.h"
#include "text/gbk_conversion.h"
#include "text/gbk_search.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A standard reading of one CSV line.
std::vector<std::string> csv_values(const std::string& line) {
    // Starts with one empty value, so an empty line gives one empty value and each unquoted comma
    // opens the next; e.g. a,"b,""c""" gives a and b,"c": the comma inside quotes is kept and each
    // doubled quote becomes one quote.
    std::vector<std::string> values(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Only inside quotes does a doubled quote stand for a literal quote; the second one is
        // skipped. Any other quote just opens or closes a quoted stretch and is not kept.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            values.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            values.emplace_back();
        } else {
            values.back() += c;
        }
    }
    return values;
}

std::vector<std::string> package_lines(const fs::path& file) {
    // Binary mode keeps the CR bytes, so the split below sees the CRLF line ends as written; a
    // file that cannot be opened reads as empty and gives no lines.
    std::ifstream in(file, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    std::vector<std::string> lines;
    size_t pos = 0;
    // Only CRLF ends a line, and text after the last CRLF is dropped; a package ending in CRLF
    // gives exactly its lines, header lines included.
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", pos)) {
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// `then` runs before any item is collected: every worker waits for it.
void before_the_first_claim(RunEvents& events, std::function<void()> then) {
    // The flag is shared because std::function copies the lambda; call_once makes every concurrent
    // claimer block until the first call of `then` returns. Setting this replaces any row_claimed
    // already set, and the claimed row number is ignored.
    auto once = std::make_shared<std::once_flag>();
    events.row_claimed = [once, then = std::move(then)](int) { std::call_once(*once, then); };
}

class CollectionRunTest : public ::testing::Test {
protected:
    // Subclasses that need faults, TLS or another catalogue size override SetUp and call
    // start_sandbox themselves with their own config.
    void SetUp() override { start_sandbox(sandbox::SandboxConfig{}); }
    void TearDown() override {
        // The run goes first, while the sandbox it fetches from still exists; the folder is
        // removed last.
        run_.reset();
        sandbox_.reset();
        fs::remove_all(dir_);
    }

    // Resets any run first, so a test can restart the sandbox between runs. The config's size is
    // always overwritten by catalogue_size_, so a subclass changes the size through that field
    // before calling this. Each call also empties and recreates the test's folder.
    void start_sandbox(sandbox::SandboxConfig config) {
        run_.reset();
        config.size = catalogue_size_;
        sandbox_ = std::make_unique<sandbox::Sandbox>(config);
        ASSERT_TRUE(sandbox_->start());
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Parameterised test names hold "/", which would otherwise make a nested path under the
        // temporary folder.
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests
        dir_ =
            fs::temp_directory_path() / ("quorvane-run-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The run takes GBK paths, split into the folder, base name and full path that OutputPath
        // holds.
        output_ = split_output_path(utf8_to_gbk((dir_ / "package.csv").string()));
        credentials_ = {{"21000001", "sandbox-secret-one"}};
        AppliedSettings applied{1, 3, 5};
        options_.set_applied(applied);
    }

    // Lists the first `count` catalogue items as title, price, address and id; the address host is
    // a placeholder, and the id cell is what the run collects by. `count` must not pass the
    // catalogue's item count.
    void list_items(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const sandbox::Item& item = sandbox_->catalogue().items[i];
            list_.append_row(
                {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
        }
    }

    CollectionRun& make_run() {
        // The last value is 5s for every run built here; the failure-reason test lowers it to
        // 300ms so its hanging gateway gives a timeout quickly.
        RunSetup setup{
            list_,           log_, options_, credentials_, sandbox_->endpoints(), output_, events_,
            &system_clock(), 5s};
        // Replaces and so destroys any earlier run; the returned reference holds until the next
        // make_run, start_sandbox or TearDown.
        run_ = std::make_unique<CollectionRun>(setup);
        return *run_;
    }

    // Counts lines that contain `piece`, not occurrences, and over the whole log, which
    // accumulates across runs that share log_.
    size_t log_count(const std::string& piece) const {
        size_t n = 0;
        for (const std::string& line : log_.lines()) {
            n += line.find(piece) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // Read by start_sandbox; the split tests set it before starting the sandbox.
    sandbox::CatalogueSize catalogue_size_{2, 6, 6};
    std::unique_ptr<sandbox::Sandbox> sandbox_;
    fs::path dir_;
    OutputPath output_;
    std::vector<ApiCredential> credentials_;
    ItemList list_;
    RunLog log_;
    LiveOptions options_;
    RunEvents events_;
    std::unique_ptr<CollectionRun> run_;
};

TEST_F(CollectionRunTest, PackageMatchesTheCatalogueFieldByField) {
    list_items(12);
    CollectionRun& run = make_run();
    // Twelve items, each with its main and sale-property pictures, all collected into one package.
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    const RunTotals totals = run.totals();
    EXPECT_EQ(totals.total, 12);
    EXPECT_EQ(totals.succeeded, 12);
    EXPECT_EQ(totals.failed, 0);
    EXPECT_TRUE(totals.every_package_written);
    // Finished rows are removed from the list, so an empty list means every row finished
    // successfully.
    EXPECT_EQ(list_.row_count(), 0);  // the finished rows left the list
    EXPECT_EQ(log_count(" 文件写成功！"_gbk), 1u);

    const auto lines = package_lines(dir_ / "package.csv");
    // Three header lines for layout 5, then one line for each item.
    ASSERT_EQ(lines.size(), 3u + 12u);
    std::map<std::string, std::vector<std::string>> rows;
    for (size_t i = 3; i < lines.size(); ++i) {
        const auto values = csv_values(lines[i]);
        ASSERT_EQ(values.size(), 48u);
        // Keyed by item id because workers finish items in no fixed order.
        rows[values[36]] = values;
    }
    for (size_t i = 0; i < 12; ++i) {
        const sandbox::Item& item = sandbox_->catalogue().items[i];
        ASSERT_TRUE(rows.count(item.num_iid));
        const auto& v = rows[item.num_iid];
        EXPECT_EQ(v[0], clean_title(item.title)) << item.num_iid;
        EXPECT_EQ(v[1], item.fields.at("cid"));
        EXPECT_EQ(v[2], item.fields.at("seller_cids"));
        EXPECT_EQ(v[4], item.location.at("state"));
        EXPECT_EQ(v[5], item.location.at("city"));
        EXPECT_EQ(v[7], item.price);
        EXPECT_EQ(v[9], item.fields.at("num"));
        EXPECT_EQ(v[11], freight_payer_code(item.fields.at("freight_payer"), false));
        EXPECT_EQ(v[16], warranty_code(item.fields.at("has_warranty")));
        EXPECT_EQ(v[21], props_text(item.fields.at("props")));
        EXPECT_EQ(v[25], approve_status_code(item.fields.at("approve_status")));
        std::vector<SkuValues> skus;
        for (const auto& sku : item.skus) {
            skus.push_back({sku.price, sku.quantity, sku.outer_id, sku.properties});
        }
        EXPECT_EQ(v[30], sku_text(skus, ItemOptions{}));
        EXPECT_EQ(v[34], property_alias_text(item.fields.at("property_alias")));
        EXPECT_EQ(v[45], item.fields.at("item_size"));
        // picture_list: one entry per main and sale-property picture.
        size_t entries = 0;
        // Each picture entry ends with "|;", so the separators counted equal the entries.
        for (size_t at = v[28].find("|;"); at != std::string::npos; at = v[28].find("|;", at + 2)) {
            ++entries;
        }
        EXPECT_EQ(entries, item.main_pictures.size() + item.prop_pictures.size());
        // The description refers to local files for the pictures that came.
        EXPECT_NE(v[20].find("file://"), std::string::npos);
        // An escaped "&lt;" would mean the description's markup had been written as text.
        EXPECT_EQ(v[20].find("&lt;"), std::string::npos);
    }
}

TEST_F(CollectionRunTest, FourXLayoutLinksToTheMallHost) {
    AppliedSettings applied{0, 3, 4};
    options_.set_applied(applied);
    list_items(2);
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    const auto lines = package_lines(dir_ / "package.csv");
    ASSERT_EQ(lines.size(), 3u);
    const auto values = csv_values(lines[1]);
    ASSERT_EQ(values.size(), 46u);
    // Column 45 holds a link on the mall host built from the id in column 44.
    EXPECT_EQ(values[45], "http://" + sandbox_->endpoints().mall_item_page_host +
                              "/item.htm?id=" + values[44] + "&");
}

TEST_F(CollectionRunTest, ThreeRowsFiveWorkersCompleteOnce) {
    list_items(3);
    // Three rows against a pool of workers: the package is written once and each item's done line
    // appears once.
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    EXPECT_EQ(run.totals().succeeded, 3);
    EXPECT_EQ(log_count(" 正在写文件..."_gbk), 1u);
    EXPECT_EQ(log_count(" 个宝贝 下载完成！\r\n"_gbk), 3u);
}

TEST_F(CollectionRunTest, EmptyIds) {
    // More rows than a split package holds (1,000 in the split tests), which still gives one
    // unnumbered package because no id remains.
    for (int i = 0; i < 1001; ++i) {
        list_.append_row({"t", "", "", ""});
    }
    CollectionRun& run = make_run();
    // 1,001 rows start; all without ids, so the run holds none and writes
    // one package under the chosen name.
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    EXPECT_EQ(log_count("  去除空ID宝贝【实际宝贝数量为0  个宝贝】"_gbk), 1u);
    EXPECT_EQ(run.totals().total, 0);
    EXPECT_EQ(package_lines(dir_ / "package.csv").size(), 3u);  // the header only
    ASSERT_EQ(run.totals().packages.size(), 1u);
    EXPECT_EQ(run.totals().packages[0].output.path, output_.path);

    // The same run object is started again with four rows, two with cleared ids, to show the count
    // after removal is per start.
    ItemList& list = list_;
    list.clear_list();
    list_items(4);
    std::vector<ItemRowCells> rows = list.rows();
    rows[1][column_item_id].clear();
    rows[2][column_item_id].clear();
    // Rows are copied out, edited and put back whole, since cells are changed here through rows
    // rather than one by one.
    list.replace_rows(rows);
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    EXPECT_EQ(log_count("  去除空ID宝贝【实际宝贝数量为2  个宝贝】"_gbk), 1u);
    EXPECT_EQ(run.totals().succeeded, 2);

    // No output path and no events; this run only exercises the start checks.
    CollectionRun empty_run(RunSetup{list_,
                                     log_,
                                     options_,
                                     credentials_,
                                     sandbox_->endpoints(),
                                     OutputPath{},
                                     {},
                                     &system_clock(),
                                     5s});
    list_items(1);
    // With a row listed and no path the start refuses for the path; after clear_list the same run
    // reports the empty list, so the empty-list check comes before the path check.
    EXPECT_EQ(empty_run.start(), CollectionRun::Start::no_output_path);
    list_.clear_list();
    EXPECT_EQ(empty_run.start(), CollectionRun::Start::empty_list);
}

TEST_F(CollectionRunTest, RetriesOverOneAndThreeCredentials) {
    sandbox::SandboxConfig config;
    // Built with the same seed and size as the sandbox below, so these ids match the sandbox's
    // catalogue.
    const auto catalogue = sandbox::make_catalogue(sandbox::CatalogueSize{2, 6, 6}, config.seed);
    // The count -1 makes this item fail on every fetch.
    config.faults.failing_items[catalogue.items[0].num_iid] = -1;  // always an error answer
    config.credentials = {{"k1", "s1"}, {"k2", "s2"}, {"k3", "s3"}, {"k4", "s4"}};
    // Keys k1 to k3 are throttled once each; k4 never is.
    config.faults.throttled_keys = {{"k1", 1}, {"k2", 1}, {"k3", 1}};
    // Restarting resets the run, empties the folder and serves the four keys.
    start_sandbox(config);

    // One credential: a failing item is fetched twice and gets no row.
    credentials_ = {{"k4", "s4"}};
    list_items(1);
    CollectionRun& one = make_run();
    ASSERT_EQ(one.start(), CollectionRun::Start::started);
    one.wait();
    // With a single key the failing item logs one retry line and one give-up line, then counts as
    // failed.
    EXPECT_EQ(log_count("个宝贝下载失败！正在重试！"_gbk), 1u);
    EXPECT_EQ(log_count("个宝贝下载失败！####"_gbk), 1u);
    EXPECT_EQ(one.totals().failed, 1);
    EXPECT_EQ(list_.row_count(), 1);  // the failed row stays

    // Three credentials, each refused once: the third retry succeeds, the
    // exhausted line is still logged, and the item is written.
    list_.clear_list();
    // A row with only an id: the other cells are not needed to collect.
    list_.append_row({"t", "", "", catalogue.items[1].num_iid});
    credentials_ = {{"k1", "s1"}, {"k2", "s2"}, {"k3", "s3"}};
    CollectionRun& three = make_run();
    ASSERT_EQ(three.start(), CollectionRun::Start::started);
    three.wait();
    // The log is shared with the first run, so the counts add to its single lines.
    EXPECT_EQ(log_count("个宝贝下载失败！正在重试！"_gbk), 1u + 3u);
    EXPECT_EQ(log_count("个宝贝下载失败！####"_gbk), 2u);
    EXPECT_EQ(three.totals().succeeded, 1);
}

class CollectionRunConcurrency : public CollectionRunTest {};

TEST_F(CollectionRunConcurrency, StopWithoutWritingLeavesTheList) {
    sandbox::SandboxConfig config;
    // A prefix of every main picture path, so every item blocks in its pictures and none finishes.
    config.faults.hang_paths = {"/bao/uploaded/"};  // every main picture hangs
    start_sandbox(config);
    list_items(6);
    std::atomic<int> claimed{0};
    events_.row_claimed = [&](int) { ++claimed; };
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    // Waits until five rows are claimed, so workers are in flight when the stop comes.
    while (claimed.load() < 5) {
        std::this_thread::sleep_for(1ms);
    }
    // stop(false) returns only after the run has ended, even with the requests still hanging, and
    // writes no package.
    run.stop(false);
    EXPECT_FALSE(run.running());
    EXPECT_FALSE(fs::exists(dir_ / "package.csv"));
    // All six rows stay, since nothing was written.
    EXPECT_EQ(list_.row_count(), 6);
}

// The price each item's package row holds, by item id.
std::map<std::string, std::string> prices_in(const fs::path& package) {
    std::map<std::string, std::string> prices;
    const auto lines = package_lines(package);
    // Skips three header lines, so this reads layout 5 packages only.
    for (size_t i = 3; i < lines.size(); ++i) {
        const auto values = csv_values(lines[i]);
        prices[values[36]] = values[7];
    }
    return prices;
}

ItemOptions doubled_prices() {
    ItemOptions options;
    options.price_adjust = true;
    options.price_percent = "200";
    return options;
}

SettingsPage page_of(const ItemOptions& options) {
    // Only the price fields are carried; the rest of the page keeps its defaults.
    SettingsPage page;
    page.price_adjust = options.price_adjust;
    page.price_percent = options.price_percent;
    return page;
}

// An edit made while items are in flight shapes the items taken after it,
// and the journal holds it before any of them is recorded.
TEST_F(CollectionRunConcurrency, ALiveEditIsJournaledBeforeTheItemsItShapes) {
    sandbox::SandboxConfig config;
    const auto catalogue = sandbox::make_catalogue(catalogue_size_, config.seed);
    for (size_t i = 0; i < CollectionRun::worker_count; ++i) {
        // One hanging main picture for each worker, so that once every worker holds one of these
        // items no worker can take another.
        config.faults.hang_paths.push_back("/bao/uploaded/taobao/i1/" + catalogue.items[i].num_iid);
    }
    start_sandbox(config);
    // Two items beyond the workers: these are claimed only after the hangs are released, which
    // follows the edit.
    const size_t items = CollectionRun::worker_count + 2;
    list_items(items);
    std::mutex journaled_mutex;
    std::vector<LiveOptions::Snapshot> journaled;  // at each later item's end
    // For each later item, reads the journal on disk as it stands when that item finishes, and
    // keeps its options.
    events_.row_finished = [&](int row) {
        if (row >= CollectionRun::worker_count) {
            const JournalRead read = read_run_journal(journal_path(output_));
            std::lock_guard lock(journaled_mutex);
            // An unreadable journal records default options, which then fail the comparison below.
            journaled.push_back(read.contents ? read.contents->options : LiveOptions::Snapshot{});
        }
    };
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    // Every worker holds an item in its main pictures: its rows are shaped.
    while (log_count("宝贝主图数据！"_gbk) < CollectionRun::worker_count) {
        std::this_thread::sleep_for(1ms);
    }
    options_.set_page(page_of(doubled_prices()));
    // Taken after the edit, this is the item options the later items must be priced with.
    const ItemOptions edited = options_.snapshot().item;
    sandbox_->release_hangs();
    run.wait();

    const auto prices = prices_in(dir_ / "package.csv");
    ASSERT_EQ(prices.size(), items);
    for (size_t i = 0; i < items; ++i) {
        const sandbox::Item& item = catalogue.items[i];
        EXPECT_EQ(prices.at(item.num_iid),
                  i < CollectionRun::worker_count ? item.price : adjusted_price(item.price, edited))
            << i;
    }
    ASSERT_EQ(journaled.size(), 2u);
    for (const LiveOptions::Snapshot& options : journaled) {
        EXPECT_EQ(options.item, edited);
        // The edit changes item options only; the applied layout in the journal stays 5.
        EXPECT_EQ(options.applied.package_layout, 5);
    }
}

// A resumed run collects with the settings its journal last held, not with
// what the page shows when it goes on.
TEST_F(CollectionRunTest, AResumedRunStartsFromItsLastJournaledSettings) {
    // A journal made by hand: the output, its one package, the page's current options, duplicates
    // skipped, and three rows added below.
    RunJournalContents start{output_, {output_}, options_.snapshot(), Duplicates::skipped, "", {},
                             {},      {}};
    for (size_t i = 0; i < 3; ++i) {
        const sandbox::Item& item = sandbox_->catalogue().items[i];
        start.rows.push_back(
            {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
    }
    LiveOptions::Snapshot edited = start.options;
    edited.item = doubled_prices();
    RunJournal journal;
    ASSERT_EQ(journal.create(journal_path(output_), start), std::nullopt);
    // The journal's last options now double prices, while options_ (the page) still does not.
    ASSERT_EQ(journal.append_options(edited), std::nullopt);
    journal.close();
    JournalRead read = read_run_journal(journal_path(output_));
    ASSERT_TRUE(read.contents) << gbk_to_utf8(read.error);
    EXPECT_EQ(read.contents->options, edited);
    // The run to be continued needs the folder's run lock; continue_unfinished takes it over with
    // the journal's path, contents and valid size.
    RunLock::Claim claim = RunLock::claim(dir_);
    ASSERT_TRUE(claim.lock);

    CollectionRun& run = make_run();
    ASSERT_EQ(run.continue_unfinished(UnfinishedRun{std::move(*claim.lock), journal_path(output_),
                                       std::move(*read.contents), read.valid_size},
                         true),
              CollectionRun::Start::started);
    run.wait();
    const auto prices = prices_in(dir_ / "package.csv");
    ASSERT_EQ(prices.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const sandbox::Item& item = sandbox_->catalogue().items[i];
        // Makes sure a doubled price differs from the listed one, so the next check can tell the
        // two settings apart.
        EXPECT_NE(item.price, adjusted_price(item.price, doubled_prices()));
        EXPECT_EQ(prices.at(item.num_iid), adjusted_price(item.price, doubled_prices()));
    }
}

// The layout is the header's: one saved during a run applies from the next.
TEST_F(CollectionRunTest, TheLayoutStaysTheRunsWhateverIsSaved) {
    // The layout is changed to 4 just before the first claim, after the run has taken its
    // settings.
    before_the_first_claim(events_, [this] { options_.set_applied(AppliedSettings{1, 3, 4}); });
    list_items(3);
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    const std::string text = read_file_bytes(dir_ / "package.csv").value_or("");
    // The file starts with the layout 5 header, and each row below still has layout 5's 48 values.
    EXPECT_EQ(text.rfind(package_header(5), 0), 0u);
    const auto lines = package_lines(dir_ / "package.csv");
    ASSERT_EQ(lines.size(), 3u + 3u);
    for (size_t i = 3; i < lines.size(); ++i) {
        EXPECT_EQ(csv_values(lines[i]).size(), 48u);
    }
}

// Two runs of one output at overlapping times: each writes its items into
// a package of its own, and neither replaces the other's.
TEST_F(CollectionRunConcurrency, RunsOfOneOutputWriteTheirOwnPackages) {
    // Sorted ids of a package's rows, past its three header lines.
    auto ids_of = [](const fs::path& package) {
        std::vector<std::string> ids;
        const auto lines = package_lines(package);
        for (size_t i = 3; i < lines.size(); ++i) {
            ids.push_back(csv_values(lines[i])[36]);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    auto file_of = [](const CollectionRun& run) {
        // The package the run reserved, which need not be the plain output path when another run
        // holds it.
        return fs::path(gbk_to_utf8(run.package_outputs().front().path));
    };
    // The second run told to replace the package at the path, or not: the
    // first run's reservation is never its to take.
    for (const bool replace : {false, true}) {
        // The loop restarts the sandbox each time, which destroys the previous first run and
        // empties the folder.
        SCOPED_TRACE(replace ? "replacing" : "not replacing");
        sandbox::SandboxConfig config;
        const auto catalogue = sandbox::make_catalogue(catalogue_size_, config.seed);
        // Only the first run's first item hangs, so the first run stays live while the second runs
        // to the end.
        config.faults.hang_paths = {"/bao/uploaded/taobao/i1/" + catalogue.items[0].num_iid};
        start_sandbox(config);

        list_items(3);  // the first item hangs: this run lasts
        CollectionRun& first = make_run();
        ASSERT_EQ(first.start(), CollectionRun::Start::started);

        ItemList other_list;
        RunLog other_log;
        for (size_t i = 3; i < 6; ++i) {
            const sandbox::Item& item = catalogue.items[i];
            other_list.append_row(
                {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
        }
        // The second run shares options, credentials and output path but has its own list, log and
        // no events.
        RunSetup setup{
            other_list, other_log,       options_, credentials_, sandbox_->endpoints(), output_,
            {},         &system_clock(), 5s};
        setup.replace_output = replace;
        CollectionRun second(setup);
        ASSERT_EQ(second.start(), CollectionRun::Start::started);
        second.wait();
        // Released only after the second run has finished, so the two runs overlap for the whole
        // of the second.
        sandbox_->release_hangs();
        first.wait();

        EXPECT_TRUE(first.totals().every_package_written);
        EXPECT_TRUE(second.totals().every_package_written);
        // Different files even when replace_output is set: the first run's reservation is kept.
        EXPECT_NE(file_of(first), file_of(second));
        std::vector<std::string> first_ids;
        std::vector<std::string> second_ids;
        for (size_t i = 0; i < 6; ++i) {
            (i < 3 ? first_ids : second_ids).push_back(catalogue.items[i].num_iid);
        }
        std::sort(first_ids.begin(), first_ids.end());
        std::sort(second_ids.begin(), second_ids.end());
        EXPECT_EQ(ids_of(file_of(first)), first_ids);
        EXPECT_EQ(ids_of(file_of(second)), second_ids);
        EXPECT_EQ(list_.row_count(), 0);
        EXPECT_EQ(other_list.row_count(), 0);
    }
}

TEST_F(CollectionRunConcurrency, StopWritingKeepsTheFinishedItems) {
    sandbox::SandboxConfig config;
    const auto catalogue = sandbox::make_catalogue(sandbox::CatalogueSize{2, 6, 6}, config.seed);
    // Only the last three items block; the first three can finish.
    for (size_t i = 3; i < 6; ++i) {  // the last three items hang in their main pictures
        config.faults.hang_paths.push_back("/bao/uploaded/taobao/i1/" + catalogue.items[i].num_iid);
    }
    start_sandbox(config);
    list_items(6);
    std::atomic<int> finished{0};
    events_.row_finished = [&](int) { ++finished; };
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    // Waits for three finished rows, after which only the blocked items remain in flight.
    while (finished.load() < 3) {
        std::this_thread::sleep_for(1ms);
    }
    run.pause();  // a paused run can be stopped too
    run.stop(true);
    const RunTotals totals = run.totals();
    EXPECT_EQ(totals.succeeded, 3);
    // The three held items count as failed, not collected, and stay in the list.
    EXPECT_EQ(totals.failed, 3);
    EXPECT_TRUE(totals.every_package_written);
    // Progress counts only items that ended; stopped items are not counted as finished.
    EXPECT_EQ(run.progress().finished, 3);  // the held items never finished
    EXPECT_EQ(package_lines(dir_ / "package.csv").size(), 3u + 3u);
    EXPECT_EQ(list_.row_count(), 3);
    for (const ItemRowCells& row : list_.rows()) {
        EXPECT_GE(row[column_item_id], catalogue.items[3].num_iid);
    }
    ASSERT_EQ(totals.failed_items.size(), 3u);
    for (const FailedItem& failed : totals.failed_items) {
        EXPECT_EQ(failed.failure.reason, ItemFailure::Reason::not_collected);
    }
}

TEST_F(CollectionRunConcurrency, PauseHoldsTheWorkersUntilResumed) {
    list_items(8);
    std::atomic<int> claimed{0};
    events_.row_claimed = [&](int) { ++claimed; };
    CollectionRun& run = make_run();
    // Pausing before the start holds every worker before its first claim.
    run.pause();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    std::this_thread::sleep_for(50ms);
    // After 50ms no row has been claimed, yet the run counts as running.
    EXPECT_EQ(claimed.load(), 0);
    EXPECT_TRUE(run.running());
    run.unpause();
    run.wait();
    EXPECT_EQ(run.totals().succeeded, 8);
}

// Runs in sequence on one CollectionRun, as a window starts them: every
// run ends in one of the ways a seller can end it, and the next run starts
// clean (threads, pause, cancellation, counters and package).
enum class RunEnd { complete, stop_yes, stop_no, pause_stop_yes, pause_stop_no };

struct RunSequenceCase {
    const char* name;
    RunEnd first;
};

// Lets gtest print the case by name rather than as raw bytes.
void PrintTo(const RunSequenceCase& c, std::ostream* os) { *os << c.name; }

class RunSequenceConcurrency : public CollectionRunTest,
                               public ::testing::WithParamInterface<RunSequenceCase> {
protected:
    // Items 3 to 5 hang in their main pictures until the hangs are released,
    // so a stop finds items 0 to 2 finished and the others in flight.
    void SetUp() override {
        // Replaces the fixture's SetUp; start_sandbox does the same setup with these faults.
        sandbox::SandboxConfig config;
        const auto catalogue =
            sandbox::make_catalogue(sandbox::CatalogueSize{2, 6, 6}, config.seed);
        for (size_t i = 3; i < 6; ++i) {
            config.faults.hang_paths.push_back("/bao/uploaded/taobao/i1/" +
                                               catalogue.items[i].num_iid);
        }
        start_sandbox(config);
    }

    // The package the run reserved: each run takes a name of its own.
    static std::vector<std::string> package_ids(const CollectionRun& run) {
        // Reads the first package the run reserved, whatever its name.
        std::vector<std::string> ids;
        const auto lines = package_lines(fs::path(gbk_to_utf8(run.package_outputs().front().path)));
        for (size_t i = 3; i < lines.size(); ++i) {
            ids.push_back(csv_values(lines[i])[36]);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::vector<std::string> list_ids() const {
        std::vector<std::string> ids;
        for (const ItemRowCells& row : list_.rows()) {
            ids.push_back(row[column_item_id]);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::vector<std::string> item_ids(size_t from, size_t to) const {
        std::vector<std::string> ids;
        for (size_t i = from; i < to; ++i) {
            ids.push_back(sandbox_->catalogue().items[i].num_iid);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

// Each case ends a first run one way, then starts the same CollectionRun twice more and checks the
// second and third runs.
TEST_P(RunSequenceConcurrency, TheNextRunStartsCleanAndCompletes) {
    const RunEnd end = GetParam().first;
    std::atomic<int> finished{0};
    events_.row_finished = [&](int) { ++finished; };
    std::atomic<int> completions{0};
    events_.completed = [&](const RunTotals&) { ++completions; };
    CollectionRun& run = make_run();

    if (end == RunEnd::complete) {
        // Released first, so no item holds up the completing run.
        sandbox_->release_hangs();
        // Two items complete; then items 2 to 4 are listed for the second run.
        list_items(2);
        ASSERT_EQ(run.start(), CollectionRun::Start::started);
        run.wait();
        EXPECT_EQ(package_ids(run), item_ids(0, 2));
        EXPECT_EQ(list_.row_count(), 0);
        // The next run holds new rows.
        for (size_t i = 2; i < 5; ++i) {
            const sandbox::Item& item = sandbox_->catalogue().items[i];
            list_.append_row(
                {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
        }
    } else {
        list_items(6);
        ASSERT_EQ(run.start(), CollectionRun::Start::started);
        // Three items finish; items 3 to 5 stay blocked in their pictures.
        while (finished.load() < 3) {
            std::this_thread::sleep_for(1ms);
        }
        const bool paused = end == RunEnd::pause_stop_yes || end == RunEnd::pause_stop_no;
        if (paused) {
            run.pause();
        }
        const bool write = end == RunEnd::stop_yes || end == RunEnd::pause_stop_yes;
        // stop returns with the run ended and unpaused, whatever the case.
        run.stop(write);
        EXPECT_FALSE(run.running());
        EXPECT_FALSE(run.paused());
        if (write) {
            // With a write, the finished items are packaged and the blocked ones stay listed and
            // count as failed.
            EXPECT_EQ(package_ids(run), item_ids(0, 3));
            EXPECT_EQ(list_ids(), item_ids(3, 6));
            EXPECT_EQ(run.totals().failed, 3);
        } else {
            EXPECT_FALSE(fs::exists(dir_ / "package.csv"));
            EXPECT_EQ(list_.row_count(), 6);
        }
        // Released so the second run's items do not block.
        sandbox_->release_hangs();
    }

    // The second run: its workers run without a "继续", and it completes.
    const std::vector<std::string> expected = list_ids();
    const int completions_before = completions.load();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    const RunTotals totals = run.totals();
    EXPECT_EQ(totals.total, static_cast<int>(expected.size()));
    EXPECT_EQ(totals.succeeded, totals.total);
    EXPECT_TRUE(totals.every_package_written);
    // The completed event fires exactly once for the second run.
    EXPECT_EQ(completions.load(), completions_before + 1);
    // The second run's package holds only its own items, none carried from the first run.
    EXPECT_EQ(package_ids(run), expected);
    EXPECT_EQ(list_.row_count(), 0);

    // And a third, on an empty list after new rows, to show nothing built up.
    list_items(1);
    // A third run of just item 0, whose package holds that item alone.
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    EXPECT_EQ(package_ids(run), item_ids(0, 1));
}

// Test names become Runs/RunSequenceConcurrency.TheNextRunStartsCleanAndCompletes/<case>, whose
// "/" start_sandbox replaces in the folder name.
INSTANTIATE_TEST_SUITE_P(
    Runs, RunSequenceConcurrency,
    ::testing::Values(RunSequenceCase{"CompleteThenNewRows", RunEnd::complete},
                      RunSequenceCase{"StopYes", RunEnd::stop_yes},
                      RunSequenceCase{"StopNo", RunEnd::stop_no},
                      RunSequenceCase{"PauseThenStopYes", RunEnd::pause_stop_yes},
                      RunSequenceCase{"PauseThenStopNo", RunEnd::pause_stop_no}),
    [](const ::testing::TestParamInfo<RunSequenceCase>& info) { return info.param.name; });

// Each way an answer can fail gives the item its own reason.
struct FailureCase {
    // Holds the case's name, the gateway's reply, and the reason and messages each failed item
    // must carry.
    const char* name;
    testing::Reply reply;
    ItemFailure::Reason reason;
    std::string message;
    std::string sub_message;
};

// Lets gtest print the case by name rather than as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class RunFailureReasons : public CollectionRunTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunFailureReasons, TheFailedItemSaysWhy) {
    const FailureCase& c = GetParam();
    // Answers every request with the case's reply, whatever was asked.
    testing::LoopbackServer gateway([&c](const testing::RawRequest&) { return c.reply; });
    // Listed twice, with other cells, and duplicates kept: each failure
    // keeps its own row.
    const std::vector<ItemRowCells> rows{
        {"listed title"_gbk, "1.00", "http://x/item.htm?id=42", "42"},
        {"listed again"_gbk, "2.00", "http://y/item.htm?id=42&from=shop", "42"}};
    // The same id twice, each row with its own title, price and address.
    list_.replace_rows(rows);
    MarketplaceEndpoints endpoints = sandbox_->endpoints();
    // Only the gateway host points at the loopback server; the other endpoints stay the sandbox's.
    endpoints.gateway_host = "127.0.0.1:" + std::to_string(gateway.port());
    RunSetup setup{list_,   log_,    options_,        credentials_, endpoints,
                   output_, events_, &system_clock(), 300ms};
    // Kept duplicates make the id be fetched for each row, so each row fails on its own.
    setup.duplicates = Duplicates::kept;
    CollectionRun run(setup);
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    const RunTotals totals = run.totals();
    EXPECT_EQ(totals.failed, 2);
    ASSERT_EQ(totals.failed_items.size(), 2u);
    // Failed items are checked in list order, each carrying its own row's cells.
    for (size_t i = 0; i < rows.size(); ++i) {
        const FailedItem& failed = totals.failed_items[i];
        EXPECT_EQ(failed.cells, rows[i]);
        EXPECT_EQ(failed.failure.reason, c.reason);
        EXPECT_EQ(failed.failure.message, c.message);
        EXPECT_EQ(failed.failure.sub_message, c.sub_message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, RunFailureReasons,
    ::testing::Values(
        FailureCase{"ErrorAnswer",
                    testing::Reply::ok("<?xml version=\"1.0\" encoding=\"utf-8\"?><error_response>"
                                       "<code>7</code><msg>App Call Limited</msg>"
                                       "<sub_msg>accesscontrol.limited-by-app-access-count"
                                       "</sub_msg></error_response>"),
                    ItemFailure::Reason::error_answer, "App Call Limited",
                    "accesscontrol.limited-by-app-access-count"},
        FailureCase{"TimedOut", testing::Reply{"", testing::Reply::Then::hang},
                    ItemFailure::Reason::timed_out, "", ""},
        FailureCase{"EmptyAnswer", testing::Reply::ok(""), ItemFailure::Reason::no_answer, "", ""},
        FailureCase{"BrokenOff",
                    testing::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<item",
                                   testing::Reply::Then::reset},
                    ItemFailure::Reason::no_answer, "", ""},
        FailureCase{"NoTitle",
                    testing::Reply::ok("<item_get_response><item><cid>16</cid><price>9.00</price>"
                                       "</item></item_get_response>"),
                    ItemFailure::Reason::no_title, "", ""}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Over TLS an item is collected from servers whose certificate verifies;
// one whose certificate does not fails with the reason.
class CollectionRunTls : public CollectionRunTest {
protected:
    // A TLS sandbox; its authority is trusted only in the tests that call trust_pem.
    void SetUp() override {
        sandbox::SandboxConfig config;
        config.tls = true;
        start_sandbox(config);
    }
    void TearDown() override {
        // Clears the trusted authority before the base TearDown removes the folder, so the next
        // test starts without it.
        trust_private_authority({});
        CollectionRunTest::TearDown();
    }
};

TEST_F(CollectionRunTls, CollectsFromATrustedSandbox) {
    // Trusts the sandbox's authority, with its PEM written under the test's folder.
    testing::trust_pem(sandbox_->authority_pem(), dir_);
    list_items(1);
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    EXPECT_EQ(run.totals().succeeded, 1);
    EXPECT_EQ(run.totals().failed, 0);
}

TEST_F(CollectionRunTls, AnUntrustedCertificateFailsTheItemWithItsReason) {
    // No trust_pem here, so the sandbox's certificate does not verify.
    list_items(1);
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    const RunTotals totals = run.totals();
    ASSERT_EQ(totals.failed_items.size(), 1u);
    const ItemFailure& failure = totals.failed_items[0].failure;
    EXPECT_EQ(failure.reason, ItemFailure::Reason::certificate_refused);
    EXPECT_NE(failure.message.find("certificate"), std::string::npos) << failure.message;
    // The failure text is a fixed prefix followed by the verifier's message.
    EXPECT_EQ(failure_text(failure), "证书校验失败："_gbk + failure.message);
}

// Names digested from addresses (16 or 32 hex digits before "." or ":")
// become "<name>".
std::string mask_digests(const std::string& text) {
    // Lowercase hex only; an uppercase digit ends a run.
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    std::string out;
    // Each hex run is taken whole, so a run of 17 digits before "." is copied as is and never
    // masked by its tail; e.g. 16 hex digits then ".tbi" become "<name>.tbi".
    for (size_t at = 0; at < text.size();) {
        size_t end = at;
        while (end < text.size() && hex(text[end])) {
            ++end;
        }
        const size_t length = end - at;
        if ((length == 16 || length == 32) && end < text.size() &&
            (text[end] == '.' || text[end] == ':')) {
            out += "<name>";
            at = end;
        } else if (length > 0) {
            out.append(text, at, length);
            at = end;
        } else {
            // Anything not hex is copied one character at a time.
            out += text[at++];
        }
    }
    return out;
}

// The same catalogue collected over http and over TLS gives the same
// package in both layouts, but for the scheme and host of its addresses.
TEST_F(CollectionRunTls, PackagesInBothLayoutsMatchThoseOverHttp) {
    testing::trust_pem(sandbox_->authority_pem(), dir_);
    sandbox::SandboxConfig plain_config;
    plain_config.size = sandbox::CatalogueSize{2, 6, 6};
    // A plain-http sandbox of the same size and default seed as the TLS one, so both hold the same
    // catalogue.
    sandbox::Sandbox plain(plain_config);
    ASSERT_TRUE(plain.start());
    // Collects six items from `server` into its own folder, with its own options, log and layout,
    // and returns the package's lines in a form that is comparable between servers.
    auto collect = [&](sandbox::Sandbox& server, const std::string& name, int layout) {
        ItemList list;
        for (size_t i = 0; i < 6; ++i) {
            const sandbox::Item& item = server.catalogue().items[i];
            list.append_row(
                {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
        }
        const fs::path folder = dir_ / name;
        fs::create_directories(folder);
        LiveOptions options;
        options.set_applied(AppliedSettings{1, 3, layout});
        RunLog log;
        CollectionRun run(RunSetup{list,
                                   log,
                                   options,
                                   credentials_,
                                   server.endpoints(),
                                   split_output_path(utf8_to_gbk((folder / "p.csv").string())),
                                   {},
                                   &system_clock(),
                                   5s});
        EXPECT_EQ(run.start(), CollectionRun::Start::started);
        run.wait();
        EXPECT_EQ(run.totals().succeeded, 6) << name;
        std::string text = read_file_bytes(folder / "p.csv").value_or("");
        // Where each run's own addresses and folder stand, the same words.
        for (const std::string& own :
             {"https://" + server.main_host(), "http://" + server.main_host(), server.main_host(),
              endpoint_host(server.endpoints().mall_item_page_host),
              utf8_to_gbk(folder.string())}) {
            // The run's own folder is replaced too, since each package's file addresses point
            // under it.
            text = replace_all(text, own, "<own>");
        }
        // Picture files are named from their addresses, hosts and ports
        // included: each run names its own.
        text = mask_digests(text);
        // Rows in the order the workers finished them: compared in one order.
        std::vector<std::string> rows;
        // Unlike package_lines, keeps a last piece with no CRLF; when the text ends in CRLF, `at`
        // reaches the end and no empty row is added.
        for (size_t at = 0, end = 0; at < text.size(); at = end + 2) {
            end = std::min(text.find("\r\n", at), text.size());
            rows.push_back(text.substr(at, end - at));
        }
        // Sorted because rows are in the order workers finished them.
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    for (int layout : {4, 5}) {
        const auto over_tls = collect(*sandbox_, "tls" + std::to_string(layout), layout);
        const auto over_http = collect(plain, "http" + std::to_string(layout), layout);
        // Header lines and six rows: one header line for layout 4, three for layout 5.
        EXPECT_EQ(over_http.size(), (layout == 4 ? 1u : 3u) + 6u);
        EXPECT_EQ(over_tls, over_http) << "layout " << layout;
    }
}

TEST(ItemFailureText, SaysWhyInOneLine) {
    ItemFailure error{ItemFailure::Reason::error_answer, "App Call Limited", "limited"};
    // A sub message is added after the message in full-width parentheses.
    EXPECT_EQ(failure_text(error), "开放平台返回错误：App Call Limited（limited）"_gbk);
    error.sub_message.clear();
    // With no sub message only the message follows the prefix.
    EXPECT_EQ(failure_text(error), "开放平台返回错误：App Call Limited"_gbk);
    // A timeout has a fixed sentence with no message.
    EXPECT_EQ(failure_text({ItemFailure::Reason::timed_out, "", ""}), "请求超时，没有收到回答"_gbk);
}

TEST_F(CollectionRunTest, AnEarlierSelectionDoesNotRemoveFailedRows) {
    sandbox::SandboxConfig config;
    const auto catalogue = sandbox::make_catalogue(sandbox::CatalogueSize{2, 6, 6}, config.seed);
    // The count -1 makes item 1 fail on every fetch.
    config.faults.failing_items[catalogue.items[1].num_iid] = -1;
    start_sandbox(config);
    list_items(3);
    // A selection made before the run must not make the run remove that row.
    list_.select_row(1);  // selected by the user before the run
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    EXPECT_EQ(run.totals().failed, 1);
    // The progress counts the failed item as finished too.
    EXPECT_EQ(run.progress().finished, 3);
    EXPECT_EQ(run.progress().total, 3);
    ASSERT_EQ(list_.row_count(), 1);
    // Only the failed row remains, the selected one.
    EXPECT_EQ(list_.cell_text(0, column_item_id), catalogue.items[1].num_iid);
}

// A list holding items twice, one of them failing: unless duplicates are
// kept, each item is fetched once and is in the package once, and its
// repeated rows leave the list with its first row (or stay with it).
TEST_F(CollectionRunTest, AnItemListedTwiceIsCollectedOnce) {
    sandbox::SandboxConfig config;
    const auto catalogue = sandbox::make_catalogue(sandbox::CatalogueSize{2, 6, 6}, config.seed);
    const std::string& failing = catalogue.items[2].num_iid;
    // The count -1 makes item 2 fail on every fetch.
    config.faults.failing_items[failing] = -1;
    struct Case {
        Duplicates duplicates;
        int total;
        // Ids mapped to how many package rows they get.
        std::map<std::string, int> packaged;  // num_iid -> rows in the package
        size_t skip_lines;
    };
    const std::string& first = catalogue.items[0].num_iid;
    const std::string& second = catalogue.items[1].num_iid;
    // Skipped gives 3 distinct items, 1 failing, and one skip line for the three repeated rows;
    // kept gives 6 fetches, 2 failing, and no skip line.
    for (const Case& c : {Case{Duplicates::skipped, 3, {{first, 1}, {second, 1}}, 1},
                          Case{Duplicates::kept, 6, {{first, 2}, {second, 2}}, 0}}) {
        // Restarts the sandbox and folder for each case; the log is not reset.
        start_sandbox(config);
        list_.clear_list();
        // The log keeps earlier cases' lines, so counts are taken as differences from here.
        const size_t started_before = log_count(" 个宝贝:"_gbk);
        const size_t skips_before = log_count("跳过重复宝贝 3 个\r\n"_gbk);
        // Items 0 and 1 each listed twice and the failing item 2 twice in a row.
        for (const size_t item : {0, 1, 0, 2, 2, 1}) {
            const sandbox::Item& listed = catalogue.items[item];
            list_.append_row({listed.title, listed.price, "http://x/item.htm?id=" + listed.num_iid,
                              listed.num_iid});
        }
        RunSetup setup{
            list_,           log_, options_, credentials_, sandbox_->endpoints(), output_, events_,
            &system_clock(), 5s};
        setup.duplicates = c.duplicates;
        run_ = std::make_unique<CollectionRun>(setup);
        ASSERT_EQ(run_->start(), CollectionRun::Start::started);
        run_->wait();
        const RunTotals totals = run_->totals();
        EXPECT_EQ(totals.total, c.total);
        // One in three fetches fails: 3/3 gives 1 and 6/3 gives 2.
        EXPECT_EQ(totals.failed, c.total / 3);
        ASSERT_EQ(totals.failed_items.size(), static_cast<size_t>(c.total / 3));
        EXPECT_EQ(totals.failed_items[0].cells[column_item_id], failing);
        EXPECT_EQ(log_count(" 个宝贝:"_gbk) - started_before, static_cast<size_t>(c.total));
        EXPECT_EQ(log_count("跳过重复宝贝 3 个\r\n"_gbk) - skips_before, c.skip_lines);
        std::map<std::string, int> packaged;
        const auto lines = package_lines(dir_ / "package.csv");
        for (size_t i = 3; i < lines.size(); ++i) {
            ++packaged[csv_values(lines[i])[36]];
        }
        EXPECT_EQ(packaged, c.packaged);
        // The failed item's rows stay, both of them; every other row left.
        ASSERT_EQ(list_.row_count(), 2);
        EXPECT_EQ(list_.cell_text(0, column_item_id), failing);
        EXPECT_EQ(list_.cell_text(1, column_item_id), failing);
    }
}

TEST_F(CollectionRunTest, NoCredentialsNoRun) {
    credentials_.clear();
    list_items(1);
    // With no credentials the start is refused and the list is left as it was.
    EXPECT_EQ(make_run().start(), CollectionRun::Start::no_credentials);
    EXPECT_EQ(list_.row_count(), 1);
}

// A package that cannot be made is told at the start, before any item is
// fetched, with the path and why.
TEST_F(CollectionRunTest, AnUnmadePackageRefusesTheStart) {
    // A folder that does not exist, so the package cannot be reserved.
    output_ = split_output_path(utf8_to_gbk((dir_ / "no" / "such" / "package.csv").string()));
    list_items(2);
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::output_not_reserved);
    // The start error begins with the package path.
    EXPECT_EQ(run.start_error().rfind(output_.path, 0), 0u) << gbk_to_utf8(run.start_error());
    EXPECT_FALSE(run.running());
    EXPECT_EQ(list_.row_count(), 2);
    // No request reached the sandbox: the package is reserved before any item is fetched.
    EXPECT_EQ(sandbox_->requests_served(), 0u);
}

TEST_F(CollectionRunTest, FailedPackageWriteKeepsTheFinishedRows) {
    // A folder where the package goes: it cannot be renamed over.
    before_the_first_claim(events_, [this] {
        // Runs just before the first claim; fs::remove ignores a file that is not there, and the
        // folder then takes the package's name.
        fs::remove(dir_ / "package.csv");
        fs::create_directory(dir_ / "package.csv");
    });
    list_items(2);
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    // The items were collected, but the package was not written, so no success line appears.
    EXPECT_FALSE(run.totals().every_package_written);
    EXPECT_EQ(log_count(" 文件写成功！"_gbk), 0u);
    // Both rows stay, since no written package holds them.
    EXPECT_EQ(list_.row_count(), 2);
    ASSERT_EQ(run.totals().failed_items.size(), 2u);
    // Each collected item is reported as not written; the second entry belongs to item 1.
    EXPECT_EQ(run.totals().failed_items[1].failure.reason,
              ItemFailure::Reason::package_not_written);
    EXPECT_EQ(run.totals().failed_items[1].cells[column_item_id],
              sandbox_->catalogue().items[1].num_iid);
}

// A file where the picture folder goes: no item counts as collected, each
// says which path could not be written and why, and all stay in the list.
TEST_F(CollectionRunTest, UnwritablePicturesFailTheirItems) {
    before_the_first_claim(events_, [this] {
        // A plain file named as the package's base name, where the picture folder would go.
        fs::remove(dir_ / "package");
        std::ofstream(dir_ / "package") << "a file in the way";
    });
    list_items(3);
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    const RunTotals totals = run.totals();
    // The package is written, but with the header only, since no item counted as collected.
    EXPECT_TRUE(totals.every_package_written);
    EXPECT_EQ(totals.succeeded, 0);
    EXPECT_EQ(package_lines(dir_ / "package.csv").size(), 3u);  // the header only
    EXPECT_EQ(list_.row_count(), 3);
    ASSERT_EQ(totals.failed_items.size(), 3u);
    for (const FailedItem& failed : totals.failed_items) {
        EXPECT_EQ(failed.failure.reason, ItemFailure::Reason::picture_not_written);
        const std::string text = failure_text(failed.failure);
        // The failure text starts with its prefix followed by the blocked picture folder path.
        EXPECT_EQ(text.rfind("图片保存失败："_gbk + output_.folder + output_.base_name, 0), 0u)
            << gbk_to_utf8(text);
    }
}

// Main and sale-property pictures that fail twice are left out and named as
// warnings; an item none of whose main pictures arrived fails.
TEST_F(CollectionRunTest, MissingPicturesAreWarningsOrFailures) {
    sandbox::SandboxConfig config;
    const auto items = sandbox::make_catalogue(sandbox::CatalogueSize{2, 6, 6}, config.seed).items;
    // Item 0's only main picture always fails, so the item fails; item 1's fails once and arrives
    // on the retry, leaving no warning.
    config.faults.failing_pictures[items[0].main_pictures[0].path] = -1;  // its only one
    config.faults.failing_pictures[items[1].main_pictures[0].path] = 1;   // arrives the 2nd time
    // Items 2 and 3 each lose one picture that always fails but keep others, so they succeed with
    // a warning.
    config.faults.failing_pictures[items[2].main_pictures[0].path] = -1;  // the cover of three
    config.faults.failing_pictures[items[3].prop_pictures[0].picture.path] = -1;
    start_sandbox(config);
    list_items(4);
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    const RunTotals totals = run.totals();
    EXPECT_EQ(totals.succeeded, 3);
    const std::string host = "http://" + sandbox_->main_host();
    ASSERT_EQ(totals.failed_items.size(), 1u);
    // The failed item carries its list row's cells whole, as the one row left in the list.
    EXPECT_EQ(totals.failed_items[0].cells, list_.rows().at(0));  // price and address too
    EXPECT_EQ(totals.failed_items[0].cells[column_item_id], items[0].num_iid);
    EXPECT_EQ(failure_text(totals.failed_items[0].failure),
              "图片缺失："_gbk + host + items[0].main_pictures[0].path);
    ASSERT_EQ(list_.row_count(), 1);
    EXPECT_EQ(list_.cell_text(0, column_item_id), items[0].num_iid);

    ASSERT_EQ(totals.warned_items.size(), 2u);
    EXPECT_EQ(totals.warned_items[0].cells[column_item_id], items[2].num_iid);
    EXPECT_EQ(totals.warned_items[0].missing_pictures,
              std::vector<std::string>{host + items[2].main_pictures[0].path});
    EXPECT_EQ(totals.warned_items[1].cells[column_item_id], items[3].num_iid);
    EXPECT_EQ(totals.warned_items[1].missing_pictures,
              std::vector<std::string>{host + items[3].prop_pictures[0].picture.path});
    // One failure line and two warning lines.
    EXPECT_EQ(log_count("图片缺失："_gbk), 3u);

    // Each row names only pictures that are on the disk, main ones numbered
    // from 0 in order.
    std::map<std::string, std::string> columns;
    // Every line is mapped, header lines included; only item ids are looked up below.
    for (const std::string& line : package_lines(dir_ / "package.csv")) {
        const auto values = csv_values(line);
        columns[values[36]] = values[28];
    }
    for (size_t i = 1; i < 4; ++i) {
        const std::string& column = columns[items[i].num_iid];
        // Item 1's picture arrived on the retry, so it misses none; items 2 and 3 each miss one.
        const size_t missing = i == 1 ? 0 : 1;
        size_t entries = 0;
        size_t mains = 0;
        // Each entry is a 32-character name, then fields separated by ":", then "|;"; the next
        // entry starts two past that separator.
        for (size_t at = 0; at < column.size(); at = column.find("|;", at) + 2) {
            const std::string name = column.substr(at, 32);
            // Each named picture is on disk in the package's folder as name.tbi, with the size of
            // the picture the sandbox serves; a '2' after the name means PNG.
            EXPECT_EQ(fs::file_size(dir_ / "package" / (name + ".tbi")),
                      sandbox::picture_bytes(column[at + 33] == '2' ? sandbox::PictureFormat::png
                                                                    : sandbox::PictureFormat::jpeg)
                          .size());
            // ":1:" after the name marks a main picture, whose index follows; indices count up
            // from 0 in order even when a main picture is missing.
            if (column.compare(at + 32, 3, ":1:") == 0) {
                EXPECT_EQ(column.substr(at + 35, 2), std::to_string(mains++) + ":");
            }
            ++entries;
        }
        EXPECT_EQ(entries, items[i].main_pictures.size() + items[i].prop_pictures.size() - missing)
            << gbk_to_utf8(column);
    }
}

// A list longer than one package holds: 2,500 items of one main picture
// each, so a run is quick.
class CollectionRunSplit;
// Declared before the class so the class can befriend it, giving it the fixture's protected
// members.
RunTotals stop_in_the_second_package(CollectionRunSplit& test, bool write_finished);

class CollectionRunSplit : public CollectionRunTest {
    friend RunTotals stop_in_the_second_package(CollectionRunSplit&, bool);

protected:
    void SetUp() override {
        // 2,500 items, which at 1,000 rows a package gives three packages.
        catalogue_size_ = sandbox::CatalogueSize{1, 2500, 20, 100, 1};
        start_sandbox(sandbox::SandboxConfig{});
        list_items(2500);
        // Records each written package under the mutex and wakes anyone waiting on
        // written_changed_, the same condition variable the stop helper waits on.
        events_.package_written = [this](const OutputPath& output) {
            std::lock_guard lock(mutex_);
            written_.push_back(output.path);
            written_changed_.notify_all();
        };
    }

    // The GBK form of a path in the folder, as RunTotals holds package paths.
    std::string name(const std::string& file) const { return utf8_to_gbk((dir_ / file).string()); }

    // The item ids of a package file, in file order.
    std::vector<std::string> package_ids(const std::string& file) const {
        const auto lines = package_lines(dir_ / file);
        std::vector<std::string> ids;
        for (size_t i = 3; i < lines.size(); ++i) {
            ids.push_back(csv_values(lines[i])[36]);
        }
        return ids;
    }

    // The catalogue's ids from `first` on, `count` of them, sorted.
    std::vector<std::string> catalogue_ids(size_t first, size_t count) const {
        std::vector<std::string> ids;
        for (size_t i = first; i < first + count; ++i) {
            ids.push_back(sandbox_->catalogue().items[i].num_iid);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static std::vector<std::string> sorted(std::vector<std::string> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::mutex mutex_;
    std::condition_variable written_changed_;
    std::vector<std::string> written_;  // the package_written events, in order
};

// Each package holds the next items of the list; a name taken by a
// package written earlier is passed over and that package stays as it is.
TEST_F(CollectionRunSplit, ALongListBecomesConsecutivePackages) {
    // A file already at the second numbered name, so the run must pass over it.
    ASSERT_TRUE(replace_file_bytes(dir_ / "package-2.csv", "earlier package").written());
    CollectionRun& run = make_run();
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    run.wait();
    const RunTotals totals = run.totals();
    EXPECT_EQ(totals.total, 2500);
    EXPECT_EQ(totals.succeeded, 2500);
    EXPECT_TRUE(totals.every_package_written);
    EXPECT_TRUE(totals.failed_items.empty());
    EXPECT_EQ(list_.row_count(), 0);

    // Names 1, 3 and 4: name 2 is taken, and the plain name is not used once the list is split.
    const std::vector<std::string> files{"package-1.csv", "package-3.csv", "package-4.csv"};
    ASSERT_EQ(totals.packages.size(), files.size());
    for (size_t p = 0; p < files.size(); ++p) {
        EXPECT_EQ(totals.packages[p].output.path, name(files[p]));
        EXPECT_TRUE(totals.packages[p].written);
        // The rows keep the list's order, which is the catalogue's.
        const size_t first = p * 1000;
        // 1,000 rows for each of the first two packages and the remaining 500 for the third.
        const size_t count = p < 2 ? 1000 : 500;
        std::vector<std::string> listed;
        for (size_t i = first; i < first + count; ++i) {
            listed.push_back(sandbox_->catalogue().items[i].num_iid);
        }
        EXPECT_EQ(package_ids(files[p]), listed) << files[p];
        // Each package has a picture folder named after its file's stem.
        EXPECT_TRUE(fs::is_directory(dir_ / fs::path(files[p]).stem())) << files[p];
    }
    // Written events may come in any order, so both sides are sorted.
    EXPECT_EQ(sorted(written_), sorted({name(files[0]), name(files[1]), name(files[2])}));
    EXPECT_EQ(read_file_bytes(dir_ / "package-2.csv").value_or(""), "earlier package");
    EXPECT_FALSE(fs::exists(dir_ / "package.csv"));
    EXPECT_FALSE(fs::exists(dir_ / "package"));
}

// A stop in the middle of the second package: the workers wait before
// item 1,501 until the stop is on its way.
RunTotals stop_in_the_second_package(CollectionRunSplit& test, bool write_finished) {
    int finished = 0;
    bool released = false;
    // Claims of row 1,500 and on (item 1,501 on) block until released; the first 1,500 go through.
    test.events_.row_claimed = [&test, &released](int row) {
        if (row >= 1500) {
            std::unique_lock lock(test.mutex_);
            test.written_changed_.wait(lock, [&released] { return released; });
        }
    };
    // Counts finished rows under the shared mutex and wakes the waiter below.
    test.events_.row_finished = [&test, &finished](int) {
        std::lock_guard lock(test.mutex_);
        ++finished;
        test.written_changed_.notify_all();
    };
    CollectionRun& run = test.make_run();
    EXPECT_EQ(run.start(), CollectionRun::Start::started);
    {
        std::unique_lock lock(test.mutex_);
        // Waits until 1,500 rows have finished and at least one package has been written, i.e. the
        // first package is done.
        test.written_changed_.wait(
            lock, [&test, &finished] { return finished == 1500 && !test.written_.empty(); });
    }
    // Paused before the release, so the blocked claims go on under a pause and wait there for the
    // stop.
    run.pause();  // the items taken meanwhile wait for the stop
    {
        std::lock_guard lock(test.mutex_);
        released = true;
    }
    // One notify_all wakes both the blocked claimers and any other waiter; each rechecks its own
    // predicate.
    test.written_changed_.notify_all();
    run.stop(write_finished);
    return run.totals();
}

// "停止" with "是": the first package stays whole, the second holds the
// items finished, the third is never begun.
TEST_F(CollectionRunSplit, AStopWithYesWritesTheFinishedPart) {
    const RunTotals totals = stop_in_the_second_package(*this, true);
    ASSERT_GE(totals.succeeded, 1500);
    // Up to one extra item per worker, from the claims released before the stop took hold.
    ASSERT_LE(totals.succeeded, 1500 + CollectionRun::worker_count);
    EXPECT_TRUE(totals.every_package_written);
    ASSERT_EQ(totals.packages.size(), 2u);
    EXPECT_EQ(totals.packages[0].output.path, name("package-1.csv"));
    EXPECT_EQ(totals.packages[1].output.path, name("package-2.csv"));

    EXPECT_EQ(sorted(package_ids("package-1.csv")), catalogue_ids(0, 1000));
    const std::vector<std::string> second = package_ids("package-2.csv");
    // The second package holds every item past the first 1,000 that succeeded.
    EXPECT_EQ(static_cast<int>(second.size()), totals.succeeded - 1000);
    const std::vector<std::string> second_items = catalogue_ids(1000, 1000);
    for (const std::string& id : second) {
        // Each of those is one of the second thousand items, in whatever order it finished.
        EXPECT_TRUE(std::binary_search(second_items.begin(), second_items.end(), id)) << id;
    }
    EXPECT_FALSE(fs::exists(dir_ / "package-3.csv"));
    EXPECT_FALSE(fs::exists(dir_ / "package-3"));

    // The items not done stay in the list, and are told as not collected.
    EXPECT_EQ(static_cast<int>(totals.failed_items.size()), 2500 - totals.succeeded);
    EXPECT_EQ(list_.row_count(), 2500 - totals.succeeded);
    for (const FailedItem& item : totals.failed_items) {
        EXPECT_EQ(item.failure.reason, ItemFailure::Reason::not_collected);
    }
}

// "停止" with "否": nothing more is written, and the list keeps exactly the
// rows that are in no written package: the first package's rows are gone.
TEST_F(CollectionRunSplit, AStopWithNoKeepsTheRowsOfNoWrittenPackage) {
    stop_in_the_second_package(*this, false);
    EXPECT_EQ(sorted(package_ids("package-1.csv")), catalogue_ids(0, 1000));
    // Without a write the second package never appears, though items in it had finished.
    EXPECT_FALSE(fs::exists(dir_ / "package-2.csv"));
    std::vector<std::string> listed;
    for (const ItemRowCells& row : list_.rows()) {
        listed.push_back(row[column_item_id]);
    }
    // Exactly items 1,000 to 2,499 remain: the first package's rows left when it was written, and
    // all others stay.
    EXPECT_EQ(sorted(listed), catalogue_ids(1000, 1500));
}

}  // namespace
}  // namespace quorvane
