// The commands rewrite a seller's list file: nothing the seller gave may
// vanish, and a rewrite that fails is not reported as success.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "cli/commands.h"
#include "itemlist/list_file.h"
#include "itemlist/list_hold.h"
#include "settings/run_directory.h"
#include "support/file_error_print.h"
#include "support/sandbox_run_folder.h"
#include "text/file_bytes.h"
#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

const std::string hand_edited = "just a note the seller typed";
const std::string old_title_line = "a||b title||1||2.00||http://x/item.htm?id=1";

class ListFileCommands : public testing::SandboxRunFolder {
protected:
    void SetUp() override {
        sandbox::SandboxConfig config;
        config.size = sandbox::CatalogueSize{1, 3, 3};
        config.faults = faults();
        start_sandbox(config);
    }

    virtual sandbox::Faults faults() const { return {}; }

    // quorvane-cli add --append of the catalogue's `item` onto `list`.
    int append_item(const fs::path& list, size_t item, const ListLockWait& wait = {}) {
        const std::string address = "http://" + sandbox_->endpoints().item_page_host +
                                    "/item.htm?id=" + sandbox_->catalogue().items[item].num_iid;
        return cli::add_command({"--run-dir", dir().string(), "--mode", "single", "--list",
                                 list.string(), "--append", address},
                                wait);
    }

    // Two items of the catalogue between two lines that are not rows.
    void write_list(const fs::path& file) {
        std::vector<ItemRowCells> rows;
        for (size_t i = 0; i < 2; ++i) {
            const sandbox::Item& item = sandbox_->catalogue().items[i];
            rows.push_back(
                {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
        }
        ASSERT_TRUE(replace_file_bytes(file, hand_edited + "\r\n" + list_file_text(rows) + "\r\n" +
                                                 old_title_line + "\r\n")
                        .written());
    }

    ListFileContent read_list(const fs::path& file) {
        return read_list_text(read_file_bytes(file).value_or(""));
    }

    int collect(const fs::path& list) {
        return cli::collect_command({"--run-dir", dir().string(), "--list", list.string(),
                                     "--output", (dir() / "package.csv").string()});
    }
};

TEST_F(ListFileCommands, CollectKeepsTheLinesThatAreNotRows) {
    const fs::path list = dir() / "list.txt";
    write_list(list);
    ASSERT_EQ(collect(list), 0);
    EXPECT_TRUE(fs::exists(dir() / "package.csv"));
    const ListFileContent content = read_list(list);
    EXPECT_TRUE(content.rows.empty());  // both items finished
    EXPECT_EQ(content.unreadable_lines, (std::vector<std::string>{hand_edited, old_title_line}));
}

// The list file an open window keeps is refused by every command that
// would change it, with the window's process, and nothing is written; once
// the window has ended it is taken.
TEST_F(ListFileCommands, TheListOfAnOpenWindowIsRefused) {
    const fs::path list = dir() / "item_list.txt";
    write_list(list);
    const std::string before = read_file_bytes(list).value_or("");
    const std::string address = "http://" + sandbox_->endpoints().item_page_host +
                                "/item.htm?id=" + sandbox_->catalogue().items[2].num_iid;
    struct Case {
        const char* name;
        std::function<int()> run;
    };
    const std::vector<Case> cases{
        {"add --append", [&] { return append_item(list, 2); }},
        {"add",
         [&] {
             return cli::add_command({"--run-dir", dir().string(), "--mode", "single", "--list",
                                      list.string(), address});
         }},
        {"collect", [&] { return collect(list); }},
    };
    ListHold::Claim window = ListHold::keep(list);
    ASSERT_TRUE(window.hold) << window.error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(c.run(), 2);
        ::testing::internal::GetCapturedStdout();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("--list " + list.string() +
                            " is the item list of an open Quorvane window (process " +
                            std::to_string(::getpid()) +
                            "); close the window or use another list file\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(read_file_bytes(list).value_or(""), before);
        EXPECT_FALSE(fs::exists(dir() / "package.csv"));
    }
    window.hold.reset();
    EXPECT_EQ(collect(list), 0);
    EXPECT_TRUE(read_list(list).rows.empty());
    EXPECT_FALSE(fs::exists(ListHold::hold_path(list)));
}

TEST_F(ListFileCommands, CollectSaysSoWhenTheListCannotBeRewritten) {
    // A name 5 bytes short of the longest a folder takes: the list and its
    // ".lock" fit, but no temporary name beside it does, so the
    // replacement cannot be made.
    const fs::path list = dir() / (std::string(246, 'l') + ".txt");
    write_list(dir() / "list.txt");
    fs::copy_file(dir() / "list.txt", list, fs::copy_options::overwrite_existing);
    EXPECT_EQ(collect(list), 3);
    EXPECT_TRUE(fs::exists(dir() / "package.csv"));
    EXPECT_EQ(read_list(list).rows.size(), 2u);  // still there: the seller must know
}

TEST_F(ListFileCommands, AddAppendKeepsTheLinesThatAreNotRows) {
    const fs::path list = dir() / "list.txt";
    write_list(list);
    ASSERT_EQ(append_item(list, 2), 0);
    const ListFileContent content = read_list(list);
    ASSERT_EQ(content.rows.size(), 3u);
    EXPECT_EQ(content.rows[2][column_item_id], sandbox_->catalogue().items[2].num_iid);
    EXPECT_EQ(content.unreadable_lines, (std::vector<std::string>{hand_edited, old_title_line}));
}

TEST_F(ListFileCommands, AddAppendOntoAFileThatCannotBeReadIsRefused) {
    // A folder in the list file's place cannot be read, by root either.
    const fs::path list = dir() / "list.txt";
    fs::create_directories(list / "inner");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(append_item(list, 2), 2);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot read " + list.string() + "（Is a directory）"), std::string::npos)
        << said;
    EXPECT_TRUE(fs::is_directory(list / "inner"));
    EXPECT_FALSE(fs::exists(dir() / "list.txt.tmp"));
}

TEST_F(ListFileCommands, AddAppendWaitsForTheLockAndSaysSo) {
    const fs::path list = dir() / "list.txt";
    write_list(list);
    ListFileLock::Taken other = ListFileLock::take(list);  // as a running collect holds it
    ASSERT_TRUE(other.lock);
    ListLockWait wait;
    wait.notice_after = std::chrono::milliseconds(0);  // in place of the second
    wait.pause = [&] {
        // The other holder rewrites the file meanwhile, then lets go.
        if (other.lock) {
            ASSERT_TRUE(replace_file_bytes(list, read_file_bytes(list).value_or("") +
                                                     "T||42||||http://x/item.htm?id=42\r\n")
                            .written());
            other.lock.reset();
        }
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(append_item(list, 2, wait), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("waiting for " + ListFileLock::lock_path(list).string()), std::string::npos)
        << said;
    const ListFileContent content = read_list(list);
    ASSERT_EQ(content.rows.size(), 4u);  // the other's row kept, the new one after it
    EXPECT_EQ(content.rows[2][column_item_id], "42");
    EXPECT_EQ(content.rows[3][column_item_id], sandbox_->catalogue().items[2].num_iid);
}

// The ids the file lists already are not appended again, and the count
// is printed; with allow_duplicates=真 in options.ini they are appended.
TEST_F(ListFileCommands, AddAppendSkipsTheIdsTheFileLists) {
    const fs::path list = dir() / "list.txt";
    write_list(list);  // items 0 and 1
    const std::string before = read_file_bytes(list).value_or("");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(append_item(list, 1), 0);  // nothing added: the item was read
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("跳过重复宝贝 1 个\n"), std::string::npos) << said;
    EXPECT_NE(said.find("rows added: 0\n"), std::string::npos) << said;
    EXPECT_EQ(read_list(list).rows.size(), 2u);
    EXPECT_EQ(read_file_bytes(list).value_or(""), before);

    ASSERT_TRUE(replace_file_bytes(settings_file(dir()),
                                   read_file_bytes(settings_file(dir())).value_or("") +
                                       "\r\n[COLLECT]\r\nallow_duplicates=" + utf8_to_gbk("真") +
                                       "\r\n")
                    .written());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(append_item(list, 1), 0);
    const std::string kept = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(kept.find("跳过重复宝贝"), std::string::npos) << kept;
    const ListFileContent content = read_list(list);
    ASSERT_EQ(content.rows.size(), 3u);
    EXPECT_EQ(content.rows[2][column_item_id], sandbox_->catalogue().items[1].num_iid);
}

// A list file naming an item twice: collected once, into a package that
// holds it once, and both of its rows leave the file.
TEST_F(ListFileCommands, CollectFetchesAnItemListedTwiceOnce) {
    const fs::path list = dir() / "list.txt";
    std::vector<ItemRowCells> rows;
    for (const size_t i : {0, 1, 0}) {
        const sandbox::Item& item = sandbox_->catalogue().items[i];
        rows.push_back(
            {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
    }
    ASSERT_TRUE(
        replace_file_bytes(list, list_file_text(rows) + "\r\n" + hand_edited + "\r\n").written());
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(collect(list), 0);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("跳过重复宝贝 1 个\n"), std::string::npos) << said;
    const std::string package = read_file_bytes(dir() / "package.csv").value_or("");
    size_t lines = 0;
    for (size_t at = package.find("\r\n"); at != std::string::npos;
         at = package.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 3u + 2u);  // the header's three lines, then each item once
    const ListFileContent content = read_list(list);
    EXPECT_TRUE(content.rows.empty());
    EXPECT_EQ(content.unreadable_lines, std::vector<std::string>{hand_edited});
}

// Every item request hangs until released, so the run is surely going on
// while rows are appended to its list file.
class ListFileCommandsConcurrency : public ListFileCommands {
protected:
    sandbox::Faults faults() const override {
        sandbox::Faults faults;
        faults.hang_paths = {"/router/rest"};
        return faults;
    }
};

TEST_F(ListFileCommandsConcurrency, RowsAppendedWhileCollectRunsStay) {
    const fs::path list = dir() / "list.txt";
    write_list(list);  // items 0 and 1 between two lines that are not rows
    std::atomic<bool> collected{false};
    int status = -1;
    std::thread run([&] {
        status = collect(list);
        collected = true;
    });
    // The run has read its list once the first item request arrives.
    while (sandbox_->requests_served() == 0 && !collected) {
        std::this_thread::yield();
    }
    const int appended = append_item(list, 2);
    sandbox_->release_hangs();
    run.join();
    ASSERT_EQ(appended, 0);
    ASSERT_EQ(status, 0);
    const std::string& appended_id = sandbox_->catalogue().items[2].num_iid;
    const ListFileContent content = read_list(list);
    ASSERT_EQ(content.rows.size(), 1u);  // the two collected items left, the appended one stays
    EXPECT_EQ(content.rows[0][column_item_id], appended_id);
    EXPECT_EQ(content.unreadable_lines, (std::vector<std::string>{hand_edited, old_title_line}));
    EXPECT_FALSE(fs::exists(ListFileLock::lock_path(list)));
}

}  // namespace
}  // namespace quorvane
