// quorvane-cli collect names every picture an item was collected without,
// after the totals, and the package names only the pictures that arrived.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/commands.h"
#include "itemlist/list_file.h"
#include "support/sandbox_run_folder.h"
#include "text/file_bytes.h"
#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

class CollectWarnings : public testing::SandboxRunFolder {};

TEST_F(CollectWarnings, MissingPicturesAreNamedAfterTheTotals) {
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{1, 1, 1, 2000, 3};
    const sandbox::Item item = sandbox::make_catalogue(config.size, config.seed).items.front();
    const std::string missing = item.main_pictures[1].path;
    config.faults.failing_pictures[missing] = -1;
    start_sandbox(config);
    const fs::path list = dir() / "list.txt";
    ASSERT_TRUE(replace_file_bytes(
                    list, list_file_text({{item.title, item.price,
                                           "http://x/item.htm?id=" + item.num_iid, item.num_iid}}))
                    .written());

    ::testing::internal::CaptureStdout();
    const int status = cli::collect_command({"--run-dir", dir().string(), "--list", list.string(),
                                             "--output", (dir() / "shop.csv").string()});
    const std::string output = ::testing::internal::GetCapturedStdout();

    ASSERT_EQ(status, 0) << output;
    const std::string warning = "  " + item.num_iid + "  " + gbk_to_utf8(item.title) +
                                "  图片缺失：http://" + sandbox_->main_host() + missing + "\n";
    const size_t totals = output.find("下载失败： 0\n");
    ASSERT_NE(totals, std::string::npos) << output;
    EXPECT_NE(output.find(warning, totals), std::string::npos) << output;
    // Collected: the row left the list; the two main pictures that arrived
    // are its pictures, and no file is empty.
    EXPECT_TRUE(read_list_text(read_file_bytes(list).value_or("")).rows.empty());
    size_t main_pictures = 0;
    for (const auto& entry : fs::directory_iterator(dir() / "shop")) {
        main_pictures += entry.path().extension() == ".tbi" ? 1 : 0;
    }
    EXPECT_EQ(main_pictures, 2u);
    for (const auto& entry : fs::recursive_directory_iterator(dir() / "shop")) {
        if (entry.is_regular_file()) {
            EXPECT_GT(entry.file_size(), 0u) << entry.path();
        }
    }
}

}  // namespace
}  // namespace quorvane
