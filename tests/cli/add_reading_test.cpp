// quorvane-cli add tells how much of each address it read: the exit code,
// and each unread page named after the count.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cli/commands.h"
#include "itemlist/list_file.h"
#include "support/loopback_server.h"
#include "support/sandbox_run_folder.h"
#include "text/file_bytes.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One shop of 36 items; the counts below (24 left when page 2 is unread, 12 more from a second
// add) show listing pages of 12, so three pages.
sandbox::SandboxConfig shop_config() {
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{1, 36, 12};
    return config;
}

// Two sandboxes with one catalogue: the run folder's, whose second listing
// page is always a verification page, and one that serves every page.
class AddReading : public testing::SandboxRunFolder {
protected:
    void SetUp() override {
        sandbox::SandboxConfig guarded = shop_config();
        guarded.faults.pages.verification_pages = {2};
        start_sandbox(guarded);
        // The second sandbox shares the catalogue but has no faults. If it fails to start, the
        // ASSERT stops SetUp before any test runs.
        ASSERT_TRUE(open_.start());
        // The probe server lives only until SetUp returns. `closed_` keeps its port after nothing
        // listens there any more, so fetching that address gives a refused connection.
        testing::LoopbackServer probe(
            [](const testing::RawRequest&) { return testing::Reply::ok(""); });
        closed_ = "http://127.0.0.1:" + std::to_string(probe.port()) + "/";
    }

    std::string guarded_shop() const { return "http://" + sandbox_->shop_host(0) + "/"; }
    std::string open_shop() const { return "http://" + open_.shop_host(0) + "/"; }

    struct Said {
        int code = 0;
        std::string out;
    };
    Said add(const std::vector<std::string>& addresses, bool append = false) {
        std::vector<std::string> arguments = {"--run-dir", dir().string(), "--mode",
                                              "shop",      "--list",       list().string()};
        if (append) {
            arguments.push_back("--append");
        }
        arguments.insert(arguments.end(), addresses.begin(), addresses.end());
        FetchSettings fetch;
        // Pauses return at once, so any waits between requests cost the tests no time.
        fetch.pause = [](std::chrono::milliseconds, const CancelToken&) {};
        ::testing::internal::CaptureStdout();
        Said said;
        said.code = cli::add_command(arguments, {}, fetch);
        said.out = ::testing::internal::GetCapturedStdout();
        return said;
    }
    fs::path list() const { return dir() / "list.txt"; }
    // A multiset keeps duplicate ids. Comparing its size with a set's size shows whether any item
    // was added twice.
    std::multiset<std::string> listed_ids() const {
        std::multiset<std::string> ids;
        // A missing list file reads as empty text, which gives no rows.
        for (const ItemRowCells& row : read_list_text(read_file_bytes(list()).value_or("")).rows) {
            ids.insert(row[column_item_id]);
        }
        return ids;
    }

    sandbox::Sandbox open_{shop_config()};
    std::string closed_;
};

TEST_F(AddReading, ExitCodesSayHowMuchWasRead) {
    const std::string gap_lines = guarded_shop() +
                                  ":\n  第 2 页未能读取：需要登录或验证\n"
                                  "  共搜索到 36 个商品，实际找到 24 个\n";
    const std::string refused = closed_ + ":\n  连接被拒绝\n";
    struct Case {
        const char* name;
        std::vector<std::string> addresses;
        int code;
        std::string tail;  // what follows the count
    };
    // Exit 0 means every address was read whole, 1 means none was read, and 3 means some were
    // read. When one address is read whole, only the unread one leaves lines after the count.
    const std::vector<Case> cases = {
        {"read whole", {open_shop()}, 0, ""},
        {"a page unread", {guarded_shop()}, 3, gap_lines},
        {"nothing read", {closed_}, 1, refused},
        {"one read, one not", {open_shop(), closed_}, 3, refused},
        {"both in part", {closed_, guarded_shop()}, 3, refused + gap_lines},
    };
    for (const Case& c : cases) {
        // Each case starts from no list, so its count covers only its own addresses.
        fs::remove(list());
        const Said said = add(c.addresses);
        EXPECT_EQ(said.code, c.code) << c.name << "\n" << said.out;
        const size_t count_at = said.out.find("rows added: ");
        ASSERT_NE(count_at, std::string::npos) << c.name;
        const size_t after_count = said.out.find('\n', count_at) + 1;
        std::string tail = said.out.substr(after_count);
        // The list-file line and everything after it are cut off, so `tail` holds only the
        // per-address gap lines.
        if (const size_t list_line = tail.find("list file: "); list_line != std::string::npos) {
            tail.erase(list_line);
        }
        EXPECT_EQ(tail, c.tail) << c.name;
    }
}

// The gaps of a first add are filled by adding again: each item once.
TEST_F(AddReading, AppendingAgainFillsTheGapsOnce) {
    EXPECT_EQ(add({guarded_shop()}).code, 3);
    EXPECT_EQ(listed_ids().size(), 24u);
    // The open sandbox serves page 2 as well. Appending from it adds only the 12 items missing
    // from the first add, for 36 distinct ids.
    const Said again = add({open_shop()}, true);
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_NE(again.out.find("rows added: 12\n"), std::string::npos) << again.out;
    const std::multiset<std::string> ids = listed_ids();
    EXPECT_EQ(ids.size(), 36u);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 36u) << "each once";

    // Read whole again, nothing new: nothing failed.
    const Said nothing_new = add({open_shop()}, true);
    EXPECT_EQ(nothing_new.code, 0) << nothing_new.out;
    EXPECT_NE(nothing_new.out.find("rows added: 0\n"), std::string::npos);
    EXPECT_EQ(listed_ids().size(), 36u);
}

}  // namespace
}  // namespace quorvane
