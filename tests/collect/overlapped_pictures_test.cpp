// Pictures fetched side by side give what fetching them one after another
// gives: the same descriptions, picture column (but for the time stamp in
// main-picture names), files, operation record and requests.
#include "collect/pictures/overlapped_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "collect/pictures/picture_download.h"
#include "collect/pictures/picture_plan.h"
#include "collect/pictures/prefetch_cap.h"
#include "collect/run/collection_run.h"
#include "sandbox/picture_bytes.h"
#include "sandbox/sandbox.h"
#include "support/fixed_clock.h"
#include "support/gbk_literal.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

using testing::LoopbackServer;
using testing::operator""_gbk;
using testing::RawRequest;
using testing::Reply;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string jpeg = "\xFF\xD8\xFF\xE0 jpeg bytes";
const std::string tiff = std::string("MM\0*", 4) + " tiff bytes";

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under `folder` but the main and sale-property pictures, whose
// names carry a time stamp.
std::map<std::string, std::string> named_files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() != ".tbi") {
            files[fs::relative(entry.path(), folder).string()] = file_text(entry.path());
        }
    }
    return files;
}

// The main and sale-property pictures' names: runs of 32 lower-case
// hexadecimal digits.
std::vector<std::pair<size_t, size_t>> stamped_names(const std::string& text) {
    std::vector<std::pair<size_t, size_t>> names;
    size_t run = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool hex = i < text.size() &&
                         ((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'));
        if (hex) {
            ++run;
            continue;
        }
        if (run == 32) {
            names.emplace_back(i - 32, 32);
        }
        run = 0;
    }
    return names;
}

// Their contents in picture-column order.
std::vector<std::string> stamped_files(const std::string& text, const fs::path& folder) {
    std::vector<std::string> contents;
    for (const auto& [at, length] : stamped_names(text)) {
        const fs::path file = folder / (text.substr(at, length) + ".tbi");
        contents.push_back(fs::exists(file) ? file_text(file) : "(no file)");
    }
    return contents;
}

// The text with those names masked.
std::string masked(const std::string& text) {
    std::string out;
    size_t from = 0;
    for (const auto& [at, length] : stamped_names(text)) {
        out.append(text, from, at - from).append("#");
        from = at + length;
    }
    return out.append(text, from, std::string::npos);
}

// A picture host whose answer to a path depends on how often the path was
// asked before, as a flaky host's would.
class PictureHost {
public:
    PictureHost() : server_([this](const RawRequest& request) { return answer(request); }) {}
    std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    // Per path, the transports that asked, in order, since the last call;
    // the host then starts afresh.
    std::map<std::string, std::vector<std::string>> take_asked() {
        std::lock_guard lock(mutex_);
        return std::exchange(asked_, {});
    }

private:
    Reply answer(const RawRequest& request) {
        const std::string line = request.request_line();
        const std::string path = line.substr(4, line.rfind(' ') - 4);
        size_t count = 0;
        {
            std::lock_guard lock(mutex_);
            auto& asked = asked_[path];
            asked.push_back(request.has_header("Referrer") ? "object" : "web");
            count = asked.size();
        }
        if (path.find("/missing/") != std::string::npos) {
            return Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"};
        }
        if (path.find("/tiff/") != std::string::npos) {
            return Reply::ok(count == 1 ? tiff : jpeg);
        }
        if (path.find("/flaky/") != std::string::npos) {
            return Reply::ok(count <= 2 ? "" : jpeg);
        }
        // Broken off after the status line, or half the body, the first time.
        if (path.find("/reset/") != std::string::npos && count == 1) {
            return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", Reply::Then::reset};
        }
        if (path.find("/short/") != std::string::npos && count == 1) {
            return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + jpeg,
                         Reply::Then::close};
        }
        if (path.find("/once/") != std::string::npos && count == 1) {
            return Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"};
        }
        if (path.find("/odd/") != std::string::npos) {
            return Reply::ok("<!DOCTYPE html>");
        }
        return Reply::ok(jpeg);
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> asked_;
    LoopbackServer server_;
};

struct StepsOutcome {
    std::string desc;
    std::string wireless_desc;
    std::string picture_list;
    std::vector<std::string> log;
    std::map<std::string, std::string> files;
    std::vector<std::string> stamped;
    std::map<std::string, std::vector<std::string>> asked;
};

struct StepsCase {
    const char* name;
    int failure_policy;
    int picture_mode;
};

void PrintTo(const StepsCase& c, std::ostream* os) { *os << c.name; }

class OverlappedSteps : public ::testing::TestWithParam<StepsCase> {
protected:
    // One item through the picture steps, as the worker runs them.
    StepsOutcome run(int connections) {
        const std::string h = "http://" + host_.host();
        ItemRecord item;
        item.title = "宝贝 1"_gbk;
        item.num_iid = "77";
        item.desc = "<IMG src=\"\"" + h + "/taobao/ok/a.jpg\"\"><IMG src=\"\"" + h +
                    "/taobao/ok/a.jpg\"\">"  // the same picture twice
                    "<IMG src=\"\"" +
                    h +
                    "/taobao/ok/x.jpg\"\">"
                    "<td background=\"\"" +
                    h +
                    "/taobao/ok/x.jpg_60x60.jpg\"\">"  // a prefix
                    "<IMG src=\"\"" +
                    h +
                    "/taobao/tiff/t.jpg\"\">"
                    "<IMG src=\"\"" +
                    h +
                    "/taobao/missing/m.jpg\"\">"
                    "<IMG src=\"\"" +
                    h +
                    "/taobao/flaky/f.jpg\"\">"
                    "<IMG src=\"\"" +
                    h +
                    "/taobao/flaky/f.jpg\"\">"  // the second asks later
                    "<IMG src=\"\"" +
                    h +
                    "/taobao/odd/o.jpg\"\">"
                    "<IMG src=\"\"" +
                    h +
                    "/outside/n.jpg\"\">"
                    "<IMG src=\"\"" +
                    h +
                    "/taobao/ok/q.jpg?a=1&amp;b=2\"\">"
                    "<td background=\"\"" +
                    h +
                    "/taobao/ok/bg.jpg\"\">"
                    "<td background=\"\"" +
                    h +
                    "/taobao/missing/bg.jpg\"\">"
                    "<td background=\"\"" +
                    h +
                    "/taobao/ok/a.jpg\"\">"
                    "<td background=\"\"" +
                    h + "/taobao/missing/m.jpg\"\">";
        item.wireless_desc = "<img>" + h + "/taobao/ok/w.jpg</img><img>" + h +
                             "/taobao/ok/a.jpg</img><img>" + h + "/taobao/flaky/w.jpg</img><img>" +
                             h + "/taobao/missing/w.jpg</img>";
        XmlDocument answer;
        answer.load(
            "<item_get_response><item><item_imgs>"
            "<item_img><url>" +
            h +
            "/taobao/ok/m1.jpg</url></item_img>"
            "<item_img><url>" +
            h +
            "/taobao/missing/m2.jpg</url></item_img>"
            "<item_img><url>" +
            h +
            "/taobao/ok/a.jpg</url></item_img>"
            "<item_img><url>" +
            h +
            "/taobao/once/m3.jpg</url></item_img>"
            "</item_imgs><prop_imgs><prop_img><properties>1:2</properties><url>" +
            h + "/taobao/ok/p.png</url></prop_img></prop_imgs></item></item_get_response>");

        RunLog log(clock_);
        PictureJob job;
        job.failure_policy = GetParam().failure_policy;
        job.picture_mode = GetParam().picture_mode;
        job.picture_folder = utf8_to_gbk(temp_.path().string()) + "/pictures";
        fs::remove_all(temp_.path() / "pictures");
        fs::create_directories(temp_.path() / "pictures");
        job.log = &log;
        job.clock = &clock_;
        job.deadline = 5s;
        const PicturePlan plan = plan_item_pictures(item, answer, search_, job);
        std::unique_ptr<OverlappedPictures> overlapped;
        if (connections > 1) {
            overlapped = std::make_unique<OverlappedPictures>(static_cast<size_t>(connections),
                                                              PictureRequestSettings{nullptr, 5s},
                                                              job.failure_policy);
            job.source = overlapped.get();
            expect_plan(*overlapped, plan);
        }
        download_description_pictures(item, plan, search_, job);
        download_item_pictures(item, plan, job);

        StepsOutcome outcome;
        outcome.desc = item.desc;
        outcome.wireless_desc = item.wireless_desc;
        outcome.picture_list = masked(item.picture_list);
        outcome.log = log.lines();
        outcome.files = named_files(temp_.path() / "pictures");
        outcome.stamped = stamped_files(item.picture_list, temp_.path() / "pictures");
        outcome.asked = host_.take_asked();
        return outcome;
    }

    PictureHost host_;
    testing::FixedClock clock_{LocalTime{2024, 3, 5, 7, 8, 9, 0}};
    testing::TempDir temp_;
    PatternSearch search_;
};

TEST_P(OverlappedSteps, GiveWhatOneAfterAnotherGives) {
    const StepsOutcome one = run(1);
    const StepsOutcome four = run(4);
    EXPECT_EQ(four.desc, one.desc);
    EXPECT_EQ(four.wireless_desc, one.wireless_desc);
    EXPECT_EQ(four.picture_list, one.picture_list);
    EXPECT_EQ(four.log, one.log);
    EXPECT_EQ(four.files, one.files);
    EXPECT_EQ(four.asked, one.asked);  // no request more or less, none in another order
    EXPECT_FALSE(one.files.empty());
    // A main picture that fails is fetched once more.
    EXPECT_EQ(one.asked.at("/taobao/missing/m2.jpg").size(), 2u);
    EXPECT_EQ(one.asked.at("/taobao/once/m3.jpg").size(), 2u);
    EXPECT_EQ(std::count(one.stamped.begin(), one.stamped.end(), "(no file)"), 0);
    EXPECT_EQ(four.stamped, one.stamped);
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlappedSteps,
                         ::testing::Values(StepsCase{"keep", 1, 1}, StepsCase{"delete", 2, 1},
                                           StepsCase{"retry_then_delete", 3, 1},
                                           StepsCase{"keep_picture_space_only", 1, 2},
                                           StepsCase{"retry_picture_space_only", 3, 2}),
                         [](const auto& info) { return info.param.name; });

// What a whole run leaves, for comparing runs.
struct RunOutcome {
    // Each row with its main-picture names masked, and those pictures.
    std::map<std::string, std::vector<std::string>> rows;
    std::map<std::string, std::string> files;
    std::map<int, std::vector<std::string>> item_lines;  // by row number
};

// The lines each worker adds for row k, from its claim line up to the next
// claim, with the time text cut off and the thread number left out.
class ItemLines {
public:
    void add(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::string body = line.substr(time_text_.size());
        for (const std::string& run_line : {"去除空ID"_gbk, "正在写文件"_gbk, "文件写成功"_gbk}) {
            if (body.find(run_line) != std::string::npos) {
                return;  // the run's own lines, from whichever worker ends last
            }
        }
        const std::string thread = "线程："_gbk;
        std::string plain;
        size_t from = 0;
        for (size_t at = body.find(thread); at != std::string::npos; at = body.find(thread, from)) {
            plain.append(body, from, at - from).append("T");
            from = at + thread.size() + 1;  // the worker's number is one digit
        }
        body = plain.append(body, std::min(from, body.size()), std::string::npos);
        const std::string claim = "  开始下载 第："_gbk;
        const auto at = body.find(claim);
        if (body.rfind("T", 0) == 0 && at != std::string::npos) {
            current_[std::this_thread::get_id()] = std::stoi(body.substr(at + claim.size()));
        }
        lines_[current_[std::this_thread::get_id()]].push_back(body);
    }
    std::map<int, std::vector<std::string>> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    const std::string time_text_ = runlog_time_text(LocalTime{2024, 3, 5, 7, 8, 9, 0});
    std::mutex mutex_;
    std::map<std::thread::id, int> current_;
    std::map<int, std::vector<std::string>> lines_;
};

struct RunCase {
    const char* name;
    int failure_policy;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Whole runs, without the sandbox's resets and truncation: a request
// broken off on a kept-alive connection is sometimes sent again by the
// transport itself, which moves the sandbox's fault draws, so not even two
// runs with one connection meet the same faults. The steps above meet
// resets and truncation from a host that answers by the path.
class PictureConnectionsConcurrency : public ::testing::TestWithParam<RunCase> {
protected:
    // Twelve items of the varied catalogue (description pictures missing
    // with 404, empty, outside the picture space).
    // Both runs on one sandbox and one folder: the picture addresses and
    // the local paths written into descriptions are the same.
    RunOutcome run(int connections, const RunCase& c) {
        if (!server_) {
            sandbox::SandboxConfig config;
            config.size = sandbox::CatalogueSize{2, 6, 6};
            config.clock = &clock_;
            // Item 0 without its only main picture, item 2 without its second.
            const auto items = sandbox::make_catalogue(config.size, config.seed).items;
            config.faults.failing_pictures[items[0].main_pictures[0].path] = -1;
            config.faults.failing_pictures[items[2].main_pictures[1].path] = -1;
            server_ = std::make_unique<sandbox::Sandbox>(config);
            EXPECT_TRUE(server_->start());
        }
        sandbox::Sandbox& server = *server_;
        const sandbox::SandboxConfig& config = server.config();
        const fs::path dir = temp_.path() / "run";
        fs::remove_all(dir);
        fs::create_directories(dir);
        ItemList list;
        for (const sandbox::Item& item : server.catalogue().items) {
            list.append_row({item.title, item.price, "", item.num_iid});
        }
        RunLog log(clock_);
        ItemLines lines;
        log.subscribe([&lines](const std::string& line) { lines.add(line); });
        LiveOptions options;
        options.set_applied(AppliedSettings{1, c.failure_policy, 5});
        const OutputPath output = split_output_path(utf8_to_gbk((dir / "package.csv").string()));
        RunSetup setup{list, log,     options, config.credentials, server.endpoints(), output,
                       {},   &clock_, 5s,      connections};
        CollectionRun run(setup);
        EXPECT_EQ(run.start(), CollectionRun::Start::started);
        run.wait();

        RunOutcome outcome;
        std::ifstream in(dir / "package.csv", std::ios::binary);
        std::string line;
        for (int n = 0; std::getline(in, line); ++n) {
            if (n < 3) {
                continue;  // the header lines
            }
            outcome.rows[masked(line)] = stamped_files(line, dir / "package");
        }
        outcome.files = named_files(dir / "package");
        outcome.item_lines = lines.lines();
        return outcome;
    }

    testing::FixedClock clock_{LocalTime{2024, 3, 5, 7, 8, 9, 0}};
    testing::TempDir temp_;
    std::unique_ptr<sandbox::Sandbox> server_;
};

TEST_P(PictureConnectionsConcurrency, FourGiveWhatOneGives) {
    const RunOutcome one = run(1, GetParam());
    const RunOutcome four = run(4, GetParam());
    EXPECT_FALSE(one.rows.empty());
    EXPECT_EQ(four.rows, one.rows);
    EXPECT_EQ(four.files, one.files);
    EXPECT_EQ(four.item_lines, one.item_lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureConnectionsConcurrency,
                         ::testing::Values(RunCase{"keep", 1}, RunCase{"delete", 2},
                                           RunCase{"retry", 3}),
                         [](const auto& info) { return info.param.name; });

// A stop while an item's pictures are in flight (its second main picture
// never answers, the others have arrived) writes no file for them: every
// picture file there is whole.
TEST(PictureStopConcurrency, LeavesNoPartFile) {
    testing::TempDir temp;
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{1, 6, 6};
    config.faults.hang_paths = {"/bao/uploaded/taobao/i2/"};
    sandbox::Sandbox server(config);
    ASSERT_TRUE(server.start());
    ItemList list;
    for (const sandbox::Item& item : server.catalogue().items) {
        list.append_row({item.title, item.price, "", item.num_iid});
    }
    RunLog log;
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;  // workers at a second main picture
    log.subscribe([&](const std::string& line) {
        if (line.find("  正在下载 第：2/"_gbk) != std::string::npos) {
            std::lock_guard lock(mutex);
            ++waiting;
            changed.notify_all();
        }
    });
    LiveOptions options;
    options.set_applied(AppliedSettings{1, 3, 5});
    RunSetup setup{list,
                   log,
                   options,
                   config.credentials,
                   server.endpoints(),
                   split_output_path(utf8_to_gbk((temp.path() / "package.csv").string())),
                   {},
                   &system_clock(),
                   5s,
                   4};
    CollectionRun run(setup);
    ASSERT_EQ(run.start(), CollectionRun::Start::started);
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting >= 3; });
    }
    run.stop(false);
    const std::set<std::string> whole = {
        std::string(sandbox::picture_bytes(sandbox::PictureFormat::jpeg)),
        std::string(sandbox::picture_bytes(sandbox::PictureFormat::png)),
        std::string(sandbox::picture_bytes(sandbox::PictureFormat::gif))};
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(temp.path() / "package")) {
        if (entry.is_regular_file()) {
            ++files;
            EXPECT_EQ(whole.count(file_text(entry.path())), 1u) << entry.path();
        }
    }
    EXPECT_GT(files, 0);
}

// A cap that remembers the most it ever held.
class RecordingCap : public HeldBytes {
public:
    explicit RecordingCap(size_t cap) : cap_(cap) {}
    bool try_hold(size_t bytes) override { return cap_.try_hold(bytes) && noted(); }
    void hold(size_t bytes) override {
        cap_.hold(bytes);
        noted();
    }
    void release(size_t bytes) override { cap_.release(bytes); }
    bool has_room() const override { return cap_.has_room(); }
    size_t held() const { return cap_.held(); }
    size_t peak() const { return peak_.load(); }

private:
    bool noted() {
        const size_t now = cap_.held();
        size_t peak = peak_.load();
        while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
        }
        return true;
    }
    PrefetchCap cap_;
    std::atomic<size_t> peak_{0};
};

// While the first picture is slow, the others are fetched ahead only up to
// the cap; then prefetching waits. A picture larger than the cap arrives
// whole once the steps ask for it.
TEST(PrefetchCapConcurrency, PrefetchWaitsAtTheCap) {
    constexpr size_t mib = size_t{1} << 20;
    auto picture = [&](size_t size, char fill) {
        return jpeg + std::string(size - jpeg.size(), fill);
    };
    const std::map<std::string, std::string> pictures = {
        {"/slow/a.jpg", jpeg},
        {"/b.jpg", picture(mib, 'b')},
        {"/c.jpg", picture(3 * mib, 'c')},  // larger than the cap
        {"/d.jpg", picture(mib, 'd')},
        {"/e.jpg", picture(mib, 'e')}};
    std::mutex mutex;
    std::condition_variable released_changed;
    bool released = false;
    LoopbackServer server([&](const RawRequest& request) {
        const std::string line = request.request_line();
        const std::string path = line.substr(4, line.rfind(' ') - 4);
        if (path.rfind("/slow/", 0) == 0) {
            std::unique_lock lock(mutex);
            released_changed.wait(lock, [&] { return released; });
        }
        return Reply::ok(pictures.at(path));
    });
    auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        released_changed.notify_all();
    };
    const size_t limit = mib + mib / 2;
    RecordingCap cap(limit);
    std::vector<std::string> addresses;
    for (const char* path : {"/slow/a.jpg", "/b.jpg", "/c.jpg", "/d.jpg", "/e.jpg"}) {
        addresses.push_back(server.address(path));
    }
    std::map<std::string, std::string> fetched;
    std::thread steps([&] {
        OverlappedPictures overlapped(4, PictureRequestSettings{nullptr, 20s}, 3, &cap);
        PlannedStep main(PictureStep::main_pictures);
        for (const std::string& address : addresses) {
            PlannedPicture picture;
            picture.address = address;
            main.pictures.push_back(picture);
        }
        overlapped.expect(main);
        for (const std::string& address : addresses) {
            fetched[address] = overlapped.fetch(PictureTransport::web_request, address);
        }
    });
    // Fetched ahead up to the cap while the first picture waits.
    for (int i = 0; i < 10000 && cap.held() < limit; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(cap.held(), limit);
    release();
    steps.join();
    for (const std::string& address : addresses) {
        EXPECT_EQ(fetched[address], pictures.at(address.substr(address.find('/', 7)))) << address;
    }
    // Beyond the cap by no more than one piece of a transfer.
    EXPECT_LT(cap.peak(), limit + 64 * 1024);
    EXPECT_EQ(cap.held(), 0u);
}

}  // namespace
}  // namespace quorvane
