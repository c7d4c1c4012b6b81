// The commands rewrite a seller's list file: nothing the seller gave may
// vanish, and a rewrite that fails is not reported as success.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/commands.h"
#include "itemlist/list_file.h"
#include "sandbox/sandbox.h"
#include "support/temp_dir.h"
#include "text/file_bytes.h"
#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

const std::string hand_edited = "just a note the seller typed";
const std::string old_title_line = "a||b title||1||2.00||http://x/item.htm?id=1";

class ListFileCommands : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox::SandboxConfig config;
        config.size = sandbox::CatalogueSize{1, 3, 3};
        sandbox_ = std::make_unique<sandbox::Sandbox>(config);
        ASSERT_TRUE(sandbox_->start());
        fs::create_directories(dir() / "options");
        ASSERT_TRUE(
            replace_file_bytes(dir() / "options" / "options.ini", sandbox_->endpoints_section())
                .written());
        ASSERT_TRUE(
            replace_file_bytes(dir() / "options" / "credentials.txt", sandbox_->credentials_text())
                .written());
        fs::permissions(dir() / "options" / "credentials.txt",
                        fs::perms::owner_read | fs::perms::owner_write);
    }

    const fs::path& dir() const { return temp_.path(); }

    // Two items of the catalogue between two lines that are not rows.
    void write_list(const fs::path& file) {
        std::vector<ItemRowCells> rows;
        for (size_t i = 0; i < 2; ++i) {
            const sandbox::Item& item = sandbox_->catalogue().items[i];
            rows.push_back({item.title, item.price, "http://x/item.htm?id=" + item.num_iid,
                            item.num_iid});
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

    testing::TempDir temp_;
    std::unique_ptr<sandbox::Sandbox> sandbox_;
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

TEST_F(ListFileCommands, CollectSaysSoWhenTheListCannotBeRewritten) {
    // A name of the longest length a folder takes: the list reads, but no
    // temporary name beside it fits, so the replacement cannot be made.
    const fs::path list = dir() / (std::string(251, 'l') + ".txt");
    write_list(dir() / "list.txt");
    fs::copy_file(dir() / "list.txt", list, fs::copy_options::overwrite_existing);
    EXPECT_EQ(collect(list), 3);
    EXPECT_TRUE(fs::exists(dir() / "package.csv"));
    EXPECT_EQ(read_list(list).rows.size(), 2u);  // still there: the seller must know
}

TEST_F(ListFileCommands, AddAppendKeepsTheLinesThatAreNotRows) {
    const fs::path list = dir() / "list.txt";
    write_list(list);
    const sandbox::Item& item = sandbox_->catalogue().items[2];
    const std::string address = "http://" + sandbox_->endpoints().item_page_host +
                                "/item.htm?id=" + item.num_iid;
    ASSERT_EQ(cli::add_command({"--run-dir", dir().string(), "--mode", "single", "--list",
                                list.string(), "--append", address}),
              0);
    const ListFileContent content = read_list(list);
    ASSERT_EQ(content.rows.size(), 3u);
    EXPECT_EQ(content.rows[2][column_item_id], item.num_iid);
    EXPECT_EQ(content.unreadable_lines, (std::vector<std::string>{hand_edited, old_title_line}));
}

}  // namespace
}  // namespace quorvane
