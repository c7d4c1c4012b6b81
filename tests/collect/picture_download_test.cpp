/*
 * Tests planning and downloading an item's pictures, against a loopback HTTP server or a recording
 * PictureSource. The PictureDownload fixture starts a server that counts requests per request line
 * and answers 404 for "/missing" paths and for the first request of a "/once" path, and points the
 * job's picture folder and log at a temp folder and a fixed clock. Its plan() wraps
 * plan_item_pictures and tells the plan to job_.source when one is set, as the worker does; tests
 * then pass that plan to download_description_pictures or download_item_pictures and check the
 * rewritten text, files on disk, picture_list codes, log lines and failures.
 */
#include "collect/pictures/picture_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "collect/item/item_failure.h"
#include "settings/own_hosts.h"
#include "support/fixed_clock.h"
#include "support/gbk_literal.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "text/gbk_conversion.h"
#include "text/md5.h"

namespace quorvane {
namespace {

using testing::LoopbackServer;
using testing::operator""_gbk;
using testing::RawRequest;
using testing::Reply;
namespace fs = std::filesystem;

// The one body every successful fetch returns; file sizes on disk are checked against its size.
const std::string jpeg = "\xFF\xD8\xFF\xE0 jpeg bytes";

class PictureDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler may run off the test thread, so the per-line count is kept under mutex_.
        server_ = std::make_unique<LoopbackServer>([this](const RawRequest& request) {
            const std::string line = request.request_line();
            int asked = 0;
            {
                std::lock_guard lock(mutex_);
                // The count is copied out so the lock is released before the reply is chosen;
                // "/once" fails only while its count is 1.
                asked = ++asked_[line];
            }
            // "/once": not found the first time only.
            if (line.find("/missing") != std::string::npos ||
                (line.find("/once") != std::string::npos && asked == 1)) {
                return Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"};
            }
            return Reply::ok(jpeg);
        });
        // The picture code takes GBK paths, so the UTF-8 temp path is converted.
        job_.picture_folder = utf8_to_gbk(folder_.string());
        job_.log = &log_;
        // Addresses in tests are written as host_ plus a path, so they reach this server's port.
        host_ = "127.0.0.1:" + std::to_string(server_->port());
    }

    // The item's plan, told to job_.source as the worker tells it.
    PicturePlan plan(const ItemRecord& item, const XmlDocument& answer) {
        PicturePlan plan = plan_item_pictures(item, answer, search_, job_);
        if (job_.source != nullptr) {
            expect_plan(*job_.source, plan);
        }
        return plan;
    }

    std::optional<std::string> describe(ItemRecord& item) {
        // An empty answer leaves only the description steps with pictures; the result is the write
        // failure, if any, and empty when every picture could be written.
        return download_description_pictures(item, plan(item, {}), search_, job_);
    }

    ItemPictures fetch_answer_pictures(ItemRecord& item, const XmlDocument& answer) {
        return download_item_pictures(item, plan(item, answer), job_);
    }

    std::vector<std::string> log_bodies() const {
        std::vector<std::string> bodies;
        for (const std::string& line : log_.lines()) {
            // Every line begins with the fixed clock's time text, whose length is cut off so
            // bodies compare exactly.
            bodies.push_back(line.substr(runlog_time_text(clock_.now()).size()));
        }
        return bodies;
    }

    // How often the path was asked for.
    int asked(const std::string& path) {
        std::lock_guard lock(mutex_);
        // Built in the same "GET path HTTP/1.1" form the handler counts by.
        return asked_["GET " + path + " HTTP/1.1"];
    }

    // A fixed time keeps the length of each log line's time prefix the same; it must be declared
    // before log_, which is built from it.
    testing::FixedClock clock_{LocalTime{2024, 3, 5, 7, 8, 9, 0}};
    RunLog log_{clock_};
    std::mutex mutex_;
    std::map<std::string, int> asked_;  // by request line
    // Created in SetUp, since its handler captures this.
    std::unique_ptr<LoopbackServer> server_;
    testing::TempDir temp_;
    const fs::path folder_ = temp_.path();
    std::string host_;
    PictureJob job_;
    PatternSearch search_;
};

struct FolderCase {
    const char* name;
    std::string title;
    std::string folder;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class TitleFolder : public ::testing::TestWithParam<FolderCase> {};

// The name as the file system gets it never holds a separator.
TEST_P(TitleFolder, NeverNestsFolders) {
    const FolderCase& c = GetParam();
    // title_folder returns GBK; the check for separators is made after conversion to UTF-8, where
    // a GBK trail byte that equals "\" can no longer be mistaken for one.
    const std::string folder = title_folder(c.title);
    EXPECT_EQ(folder, c.folder);
    const std::string utf8 = gbk_to_utf8(folder);
    EXPECT_EQ(utf8.find_first_of("/\\"), std::string::npos) << utf8;
}

// Traced from the rows: "/", ".", " ", ":" and "%" are dropped, so "A/B. C:D%" gives "ABCD"; a "/"
// or "\" after a byte that cannot start a two-byte character, or at a lead byte with no trail, is
// dropped too, while a trail byte inside a character is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleFolder,
    ::testing::Values(FolderCase{"marks_removed", "A/B. C:D%", "ABCD"},
                      FolderCase{"backslash", "a\\b", "ab"},
                      FolderCase{"chinese_kept", "宝贝 1/2"_gbk, "宝贝12"_gbk},
                      // 81 5C is one character whose trail byte is "\".
                      FolderCase{"backslash_trail_kept", "\x81\x5C/x", "\x81\x5Cx"},
                      // A lead byte without a trail byte: the "/" is its own.
                      FolderCase{"stray_lead_before_slash", "a\x81/b",
                                 "a\x81"
                                 "b"},
                      FolderCase{"not_a_lead_before_backslash", "a\xFF\\..b",
                                 "a\xFF"
                                 "b"},
                      FolderCase{"lead_80_before_slash", "\x80/\xFF/", "\x80\xFF"},
                      FolderCase{"lead_at_end", "ab\xB0", "ab\xB0"}));

TEST_F(PictureDownload, KeptPictureBecomesALocalFile) {
    ItemRecord item;
    item.title = "宝贝 1"_gbk;
    const std::string address = host_ + "/imgextra/taobao/a.jpg";
    // The same address appears twice, once with "IMG" and "HTTP" in upper case, so both matches
    // must be rewritten.
    item.desc =
        "<p><IMG src=\"\"http://" + address + "\"\"></p><img src=\"\"HTTP://" + address + "\"\">";
    item.wireless_desc = "<img>http://" + address + "</img>";
    describe(item);
    // The file name is md5_middle16 of the address without its scheme, and the item folder is the
    // title with its space removed by title_folder.
    const std::string name = md5_middle16(address) + ".jpg";
    const std::string item_folder = job_.picture_folder + "/" + "宝贝1"_gbk;
    EXPECT_EQ(item.desc, "<p><IMG src=\"\"file://" + item_folder + "/" + name +
                             "\"\"></p><img src=\"\"file://" + item_folder + "/" + name + "\"\">");
    EXPECT_EQ(item.wireless_desc, "<img>" + item_folder + "/" + name + "</img>");
    EXPECT_TRUE(fs::exists(fs::path(gbk_to_utf8(item_folder)) / name));
}

// Openings that never close: the pass reads what it can, bounded, and says
// that it stopped early.
TEST_F(PictureDownload, HostileDescriptionIsCutShort) {
    ItemRecord item;
    item.title = "t";
    const std::string address = host_ + "/imgextra/taobao/a.jpg";
    item.desc = "<IMG src=\"\"http://" + address + "\"\">";
    // 20000 unclosed "<IMG " openings after the one real picture make the pass stop reading early.
    for (int i = 0; i < 20000; ++i) {
        item.desc += "<IMG ";
    }
    describe(item);
    // The picture before the openings is still fetched and rewritten, so no web address is left.
    EXPECT_EQ(item.desc.find("http://"), std::string::npos);
    const auto bodies = log_bodies();
    ASSERT_FALSE(bodies.empty());
    // With row_number and run_total left unset, the line reads "1/1".
    EXPECT_EQ(bodies.front(),
              " 线程：1  第:1/1 个宝贝 描述过长或格式异常，描述图片只读取了一部分！\r\n"_gbk);
}

// policy goes to job_.failure_policy; address_kept says whether the missing picture's address
// stays in desc.
struct PolicyCase {
    const char* name;
    int policy;
    bool address_kept;
    std::vector<std::string> lines;  // after the "downloading" line
};

void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

class PicturePolicies : public PictureDownload, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(PicturePolicies, FailedPicture) {
    job_.failure_policy = GetParam().policy;
    // These show up as "2/7" in every expected log line.
    job_.row_number = 2;
    job_.run_total = 7;
    ItemRecord item;
    item.title = "t";
    const std::string address = host_ + "/imgextra/taobao/missing.jpg";
    // A table background reference, so the missing picture is in the description.
    item.desc = "<table background=\"\"http://" + address + "\"\">";
    describe(item);
    EXPECT_EQ(item.desc.find(address) != std::string::npos, GetParam().address_kept);
    if (!GetParam().address_kept) {
        // A removed picture leaves the doubled quotes with nothing between them.
        EXPECT_EQ(item.desc, "<table background=\"\"\"\">");
    }
    std::vector<std::string> expected = {" 线程：1  正在下载第:2/7 个宝贝 描述图片 1/1\r\n"_gbk};
    for (const std::string& line : GetParam().lines) {
        expected.push_back(line);
    }
    EXPECT_EQ(log_bodies(), expected);
}

// Per row: policy 1 keeps the address and logs nothing more, 2 removes it with one line, and 3
// logs a second download before removing it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PicturePolicies,
    ::testing::Values(
        PolicyCase{"keep", 1, true, {}},
        PolicyCase{"delete",
                   2,
                   false,
                   {" 线程：1  第:2/7 个宝贝 描述图片 字节集为0 已经删除 1/1\r\n"_gbk}},
        PolicyCase{
            "retry_then_delete",
            3,
            false,
            {" 线程：1  第:2/7 个宝贝 描述图片 字节集为0 正在重新下载 1/1\r\n"_gbk,
             " 线程：1  第:2/7 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 1/1\r\n"_gbk}}),
    [](const auto& info) { return info.param.name; });

TEST_F(PictureDownload, OnlyThePictureSpaceInModeTwo) {
    job_.picture_mode = 2;
    ItemRecord item;
    item.title = "t";
    // The upper-case "TAOBAO" in the path does not meet the own-host words, which keep their
    // letter case, and the host is the loopback one, so the picture is skipped.
    item.desc = "<IMG src=\"\"http://" + host_ + "/img/outside/TAOBAO.jpg\"\">";
    const std::string before = item.desc;
    describe(item);
    EXPECT_EQ(item.desc, before);
    EXPECT_EQ(log_bodies(),
              std::vector<std::string>{
                  " 线程：1  正在下载第:1/1 个宝贝 描述图片 1/1  非淘宝空间图片 已跳过\r\n"_gbk});
    // Mode 0 leaves the description alone and makes no item folder.
    job_.picture_mode = 0;
    item.title = "u";
    describe(item);
    EXPECT_EQ(item.desc, before);
    EXPECT_FALSE(fs::exists(fs::path(gbk_to_utf8(job_.picture_folder)) / "u"));
}

// A main or sale-property picture that gives no bytes is fetched once more;
// one that fails twice is left out: no file, no entry, and the main pictures
// that arrived are numbered in order, so the first of them is the cover.
TEST_F(PictureDownload, PictureListInBothLayouts) {
    // Wraps a server path as one <url> element of the answer.
    auto url = [this](const std::string& path) { return "<url>http://" + host_ + path + "</url>"; };
    // Three main pictures (missing, once, b) and two sale-property pictures: p with properties
    // 1:2, and missing-p with 3:4.
    XmlDocument answer;
    answer.load("<item_get_response><item><item_imgs><item_img>" + url("/missing.jpg") +
                "</item_img><item_img>" + url("/once.jpg") + "</item_img><item_img>" +
                url("/b.jpg") +
                "</item_img></item_imgs><prop_imgs><prop_img><properties>1:2</properties>" +
                url("/p.jpg") + "</prop_img><prop_img><properties>3:4</properties>" +
                url("/missing-p.jpg") + "</prop_img></prop_imgs></item></item_get_response>");
    // Layout 5 numbers main pictures under ":1:" and property ones under ":2:"; layout 4 with the
    // 4x option uses ":0:" and ":1:"; a property code carries its properties, "1:2".
    for (const auto& [layout, selected, codes] :
         {std::tuple{5, false, std::vector<std::string>{":1:0:|;", ":1:1:|;", ":2:0:1:2|;"}},
          std::tuple{4, true, std::vector<std::string>{":0:0:|;", ":0:1:|;", ":1:0:1:2|;"}}}) {
        // Cleared so each layout's count of files starts from nothing.
        fs::remove_all(folder_);
        job_.package_layout = layout;
        job_.layout_4x_selected = selected;
        ItemRecord item;
        item.title = "t";
        item.num_iid = "9";
        const ItemPictures pictures = fetch_answer_pictures(item, answer);
        EXPECT_EQ(pictures.main_listed, 3);
        EXPECT_EQ(pictures.main_arrived, 2);
        EXPECT_FALSE(pictures.write_failure);
        EXPECT_EQ(pictures.missing,
                  (std::vector<std::string>{"http://" + host_ + "/missing.jpg",
                                            "http://" + host_ + "/missing-p.jpg"}));
        std::string expected_codes;
        size_t at = 0;
        std::vector<std::string> names;
        for (const std::string& code : codes) {
            // Each entry is a 32-character file name followed by its code, so the list is walked
            // name by name.
            names.push_back(item.picture_list.substr(at, 32));
            EXPECT_EQ(item.picture_list.substr(at + 32, code.size()), code) << item.picture_list;
            at += 32 + code.size();
        }
        // The whole list was consumed, so there is no entry beyond the three expected.
        EXPECT_EQ(at, item.picture_list.size()) << item.picture_list;
        // Every file named is whole; there is no other file.
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            ++files;
            EXPECT_EQ(fs::file_size(entry.path()), jpeg.size()) << entry.path();
        }
        EXPECT_EQ(files, names.size());
        for (const std::string& name : names) {
            EXPECT_TRUE(fs::exists(folder_ / (name + ".tbi"))) << name;
        }
    }
    // Traced: missing.jpg is tried twice in each of two layouts, 4 in all; once.jpg fails once in
    // layout 5, arrives on its retry, then arrives first time in layout 4, 3 in all.
    EXPECT_EQ(asked("/missing.jpg"), 4);  // twice in each layout
    EXPECT_EQ(asked("/once.jpg"), 3);     // failed once, then arrived in both layouts
    const auto bodies = log_bodies();
    EXPECT_NE(std::find(bodies.begin(), bodies.end(),
                        "  第：1/1 个宝贝 图片缺失：http://"_gbk + host_ + "/missing.jpg\r\n"),
              bodies.end());
}

// Gives every picture but a "missing" one at once, and records what the
// steps expect and fetch.
class RecordedPictures : public PictureSource {
public:
    // An empty string stands for a fetch that gave no bytes.
    std::string fetch(PictureTransport transport, const std::string& address) override {
        fetched.push_back({transport, address});
        return address.find("missing") == std::string::npos ? jpeg : std::string();
    }
    // Records the order steps are told in, and the addresses each step expects, leaving out
    // skipped pictures.
    void expect(const PlannedStep& step) override {
        told.push_back(step.step);
        for (const PlannedPicture& picture : step.pictures) {
            if (!picture.skipped) {
                expected[step.step].push_back(picture.address);
            }
        }
    }

    // The addresses fetched, in order.
    std::vector<std::string> addresses() const {
        std::vector<std::string> out;
        for (const auto& fetch : fetched) {
            out.push_back(fetch.second);
        }
        return out;
    }

    std::vector<std::pair<PictureTransport, std::string>> fetched;
    std::map<PictureStep, std::vector<std::string>> expected;
    std::vector<PictureStep> told;  // the steps, in the order told
};

// References written "http://", "https://" or "//" are fetched with their
// scheme ("//" with https) and rewritten as an http one is.
TEST_F(PictureDownload, EverySchemeFormOfADescriptionReference) {
    RecordedPictures source;
    job_.source = &source;
    ItemRecord item;
    item.title = "t";
    item.desc =
        "<IMG src=\"\"http://h/a.jpg\"\"><IMG src=\"\"HTTPS://h/b.jpg\"\">"
        "<IMG src=\"\"//h/c.jpg\"\"><td background=\"\"//h/d.jpg\"\">";
    item.wireless_desc = "<img>https://h/e.jpg</img><img>//h/f.jpg</img>";
    // describe returns nothing when every picture could be written.
    ASSERT_FALSE(describe(item));

    const std::vector<std::string> pass_1 = {"http://h/a.jpg", "https://h/b.jpg",
                                             "https://h/c.jpg"};
    const std::vector<std::string> pass_2 = {"https://h/e.jpg", "https://h/f.jpg"};
    EXPECT_EQ(source.expected[PictureStep::pass_1], pass_1);
    EXPECT_EQ(source.expected[PictureStep::pass_2], pass_2);
    EXPECT_EQ(source.expected[PictureStep::pass_3], std::vector<std::string>{"https://h/d.jpg"});
    std::vector<std::string> fetched = pass_1;
    fetched.insert(fetched.end(), pass_2.begin(), pass_2.end());
    fetched.push_back("https://h/d.jpg");
    EXPECT_EQ(source.addresses(), fetched);

    const std::string folder = job_.picture_folder + "/t/";
    // The file name comes from the reference without its scheme, so every form of one picture gets
    // the same local file.
    auto local = [&](const std::string& rest) { return folder + md5_middle16(rest) + ".jpg"; };
    EXPECT_EQ(item.desc, "<IMG src=\"\"file://" + local("h/a.jpg") + "\"\"><IMG src=\"\"file://" +
                             local("h/b.jpg") + "\"\"><IMG src=\"\"file://" + local("h/c.jpg") +
                             "\"\"><td background=\"\"file://" + local("h/d.jpg") + "\"\">");
    EXPECT_EQ(item.wireless_desc,
              "<img>" + local("h/e.jpg") + "</img><img>" + local("h/f.jpg") + "</img>");
    for (const char* rest : {"h/a.jpg", "h/b.jpg", "h/c.jpg", "h/d.jpg", "h/e.jpg", "h/f.jpg"}) {
        EXPECT_TRUE(fs::exists(gbk_to_utf8(local(rest)))) << rest;
    }
}

// Pass 3 reads desc as pass 1 leaves it: planned with the other steps when
// pass 1 fetches nothing, else only once pass 1 ran; every step is told to
// the source once, and no picture pass 1 wrote is fetched again.
TEST_F(PictureDownload, BackgroundPassReadsDescAsPassOneLeavesIt) {
    using Step = PictureStep;
    // ahead leaves pass 3 out, told later; with_pass_3 plans all five steps at once.
    const std::vector<Step> ahead = {Step::pass_1, Step::pass_2, Step::main_pictures,
                                     Step::property_pictures};
    const std::vector<Step> with_pass_3 = {Step::pass_1, Step::pass_2, Step::pass_3,
                                           Step::main_pictures, Step::property_pictures};
    std::vector<Step> pass_3_last = ahead;
    pass_3_last.push_back(Step::pass_3);
    struct Case {
        const char* name;
        int picture_mode;
        std::string desc;
        std::vector<Step> told_ahead;
        std::vector<Step> told;
        std::vector<std::string> fetched;
    };
    // Traced: in "pass_1_fetches", pass 1 writes a.jpg locally, so the background reference to
    // a.jpg is already a file path when pass 3 runs and only d.jpg is fetched again.
    const std::vector<Case> cases = {
        {"pass_1_fetches",
         1,
         "<IMG src=\"\"//h/a.jpg\"\"><td background=\"\"//h/a.jpg\"\">"
         "<td background=\"\"//h/d.jpg\"\">",
         ahead,
         pass_3_last,
         {"https://h/a.jpg", "https://h/d.jpg"}},
        {"pass_1_finds_nothing",
         1,
         "<td background=\"\"//h/a.jpg\"\"><td background=\"\"//h/d.jpg\"\">",
         with_pass_3,
         with_pass_3,
         {"https://h/a.jpg", "https://h/d.jpg"}},
        {"pass_1_skips_all",
         2,
         "<IMG src=\"\"//img.example.com/x.jpg\"\">"
         "<td background=\"\"//img.alicdn.com/d.jpg\"\">",
         with_pass_3,
         with_pass_3,
         {"https://img.alicdn.com/d.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedPictures source;
        job_.source = &source;
        job_.picture_mode = c.picture_mode;
        ItemRecord item;
        item.title = "t";
        item.desc = c.desc;
        const PicturePlan planned = plan(item, {});
        EXPECT_EQ(source.told, c.told_ahead);
        // Downloading may tell pass 3 to the source only now, which is why told is checked before
        // and after.
        ASSERT_FALSE(download_description_pictures(item, planned, search_, job_));
        EXPECT_EQ(source.told, c.told);
        EXPECT_EQ(source.addresses(), c.fetched);
    }
}

// One picture written both "//" and "http://": each match rewrites its own
// form, so neither is left as "http:" before a local path; a "//" picture
// that never arrives is cut out as an http one is.
TEST_F(PictureDownload, SchemeRelativeAndSchemeReferencesOfOnePicture) {
    RecordedPictures source;
    job_.source = &source;
    job_.failure_policy = 2;
    ItemRecord item;
    item.title = "t";
    item.desc =
        "<IMG src=\"\"//h/a.jpg\"\"><IMG src=\"\"http://h/a.jpg\"\">"
        "<IMG src=\"\"//h/missing.jpg\"\">";
    ASSERT_FALSE(describe(item));
    EXPECT_EQ(source.addresses(),
              (std::vector<std::string>{"https://h/a.jpg", "http://h/a.jpg",
                                        "https://h/missing.jpg", "https://h/missing.jpg"}));
    const std::string file =
        "file://" + job_.picture_folder + "/t/" + md5_middle16("h/a.jpg") + ".jpg";
    EXPECT_EQ(item.desc,
              "<IMG src=\"\"" + file + "\"\"><IMG src=\"\"" + file + "\"\"><IMG src=\"\"\"\">");
}

// "只下载淘宝空间图片" keeps the pictures whose address holds an own_hosts word.
TEST_F(PictureDownload, OwnHostsDecideWhatModeTwoFetches) {
    job_.picture_mode = 2;
    const std::string desc =
        "<IMG src=\"\"//img.alicdn.com/a.jpg\"\"><IMG src=\"\"https://gd1.tbcdn.cn/b.jpg\"\">"
        "<IMG src=\"\"http://img.example.com/c.jpg\"\">";
    // With the default words the two matching hosts are fetched; with only "example", just the
    // third picture is.
    for (const auto& [words, fetched] :
         {std::pair{default_own_hosts(), std::vector<std::string>{"https://img.alicdn.com/a.jpg",
                                                                  "https://gd1.tbcdn.cn/b.jpg"}},
          std::pair{std::vector<std::string>{"example"},
                    std::vector<std::string>{"http://img.example.com/c.jpg"}}}) {
        RecordedPictures source;
        job_.source = &source;
        job_.own_hosts = words;
        ItemRecord item;
        item.title = "t";
        item.desc = desc;
        ASSERT_FALSE(describe(item));
        EXPECT_EQ(source.addresses(), fetched);
    }
}

// The answer's main and sale-property pictures are fetched as listed, a
// "//" one with https.
TEST_F(PictureDownload, AnswerPictureUrlsOfEveryScheme) {
    RecordedPictures source;
    job_.source = &source;
    XmlDocument answer;
    // Four main pictures of every scheme form, the last one missing, and one sale-property
    // picture.
    answer.load(
        "<item_get_response><item><item_imgs>"
        "<item_img><url>//img.alicdn.com/m.jpg</url></item_img>"
        "<item_img><url>https://img.alicdn.com/n.jpg</url></item_img>"
        "<item_img><url>http://img.alicdn.com/o.jpg</url></item_img>"
        "<item_img><url>//img.alicdn.com/missing.jpg</url></item_img>"
        "</item_imgs><prop_imgs><prop_img><properties>1:2</properties>"
        "<url>//img.alicdn.com/p.jpg</url></prop_img></prop_imgs></item></item_get_response>");
    ItemRecord item;
    item.title = "t";
    item.num_iid = "9";
    const ItemPictures pictures = fetch_answer_pictures(item, answer);
    const std::vector<std::string> main = {
        "https://img.alicdn.com/m.jpg", "https://img.alicdn.com/n.jpg",
        "http://img.alicdn.com/o.jpg", "https://img.alicdn.com/missing.jpg"};
    EXPECT_EQ(source.expected[PictureStep::main_pictures], main);
    EXPECT_EQ(source.expected[PictureStep::property_pictures],
              std::vector<std::string>{"https://img.alicdn.com/p.jpg"});
    // The missing main picture is asked for twice before it is left out.
    EXPECT_EQ(source.addresses(),
              (std::vector<std::string>{main[0], main[1], main[2], main[3], main[3],
                                        "https://img.alicdn.com/p.jpg"}));
    EXPECT_EQ(pictures.main_arrived, 3);
    EXPECT_EQ(pictures.missing, std::vector<std::string>{main[3]});
    // One ";" ends each entry: three main pictures that arrived plus the property picture.
    EXPECT_EQ(std::count(item.picture_list.begin(), item.picture_list.end(), ';'), 4);
}

// What stands in the way of a picture file: the steps end with the path and
// the system's error, and no text refers to a file that is not there.
struct BlockedCase {
    const char* name;
    bool description;             // a description picture, else a main picture
    const char* blocked;          // relative to the picture folder; "" is the folder itself
    const char* path_in_failure;  // relative to the picture folder
    const char* error;
};

void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.name; }

class BlockedPicture : public PictureDownload, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedPicture, FailsWithThePathAndTheError) {
    const BlockedCase& c = GetParam();
    const std::string address = host_ + "/imgextra/taobao/a.jpg";
    const std::string name = md5_middle16(address) + ".jpg";
    // The token "{name}" means the picture file's own path inside the item folder "t".
    const std::string blocked =
        std::string(c.blocked) == "{name}" ? "t/" + name : std::string(c.blocked);
    // Builds what blocks the write: a file where the picture folder goes, a file where the item
    // folder goes, or a non-empty folder where the picture file goes.
    fs::path in_the_way = folder_ / "pictures";
    if (!blocked.empty()) {
        in_the_way /= blocked;
    }
    fs::create_directories(in_the_way.parent_path());
    if (blocked == "t/" + name) {
        fs::create_directories(in_the_way / "x");  // a folder where the file goes
    } else {
        std::ofstream(in_the_way) << "a file";
    }
    // The picture folder points at the blocked location, not at the temp folder itself.
    job_.picture_folder = utf8_to_gbk((folder_ / "pictures").string());
    std::string path = job_.picture_folder;
    if (*c.path_in_failure != '\0') {
        path += "/" + (std::string(c.path_in_failure) == "{name}" ? "t/" + name
                                                                  : std::string(c.path_in_failure));
    }
    ItemRecord item;
    item.title = "t";
    item.num_iid = "9";
    std::optional<std::string> failure;
    if (c.description) {
        item.desc = "<IMG src=\"\"http://" + address + "\"\">";
        const std::string before = item.desc;
        failure = describe(item);
        EXPECT_EQ(item.desc, before);  // the web address stays
    } else {
        XmlDocument answer;
        answer.load("<item_get_response><item><item_imgs><item_img><url>http://" + address +
                    "</url></item_img></item_imgs></item></item_get_response>");
        // A main picture's failure comes back in write_failure rather than as describe's result.
        failure = fetch_answer_pictures(item, answer).write_failure;
    }
    ASSERT_TRUE(failure);
    // The failure must begin with the blocked path and a "（", then carry the system's message.
    EXPECT_EQ(failure->rfind(path + "（"_gbk, 0), 0u) << gbk_to_utf8(*failure);
    EXPECT_NE(failure->find(c.error), std::string::npos) << gbk_to_utf8(*failure);
    // failure_text puts its own prefix before the failure text for this reason.
    EXPECT_EQ(failure_text({ItemFailure::Reason::picture_not_written, *failure, {}}),
              "图片保存失败："_gbk + *failure);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockedPicture,
    ::testing::Values(BlockedCase{"file_for_picture_folder", false, "", "", "Not a directory"},
                      BlockedCase{"file_for_item_folder", true, "t", "t", "Not a directory"},
                      BlockedCase{"folder_for_description_picture", true, "{name}", "{name}",
                                  "Is a directory"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane
