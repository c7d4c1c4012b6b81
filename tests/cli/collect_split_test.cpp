// quorvane-cli collect with a list longer than one package holds: one run
// writes consecutive packages and prints each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli/commands.h"
#include "itemlist/list_file.h"
#include "support/sandbox_run_folder.h"
#include "text/file_bytes.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Fixture: a sandbox catalogue of 2500 items, with helpers that read files and compare the ids a
// package holds with a slice of the catalogue.
class CollectSplit : public testing::SandboxRunFolder {
protected:
    void SetUp() override {
        sandbox::SandboxConfig config;
        config.size = sandbox::CatalogueSize{1, 2500, 20, 100, 1};  // one main picture an item
        start_sandbox(config);
    }

    fs::path list() const { return dir() / "list.txt"; }

    std::string bytes(const fs::path& file) const { return read_file_bytes(file).value_or(""); }

    // The item ids a package holds, sorted.
    std::vector<std::string> package_ids(const fs::path& file) const {
        const std::string text = bytes(file);
        std::vector<std::string> ids;
        for (const sandbox::Item& item : sandbox_->catalogue().items) {
            // An id counts only when it sits between two commas, so an id that is part of a longer
            // cell value is not matched.
            if (text.find("," + item.num_iid + ",") != std::string::npos) {
                ids.push_back(item.num_iid);
            }
        }
        // Sorting makes the comparison with catalogue_ids independent of the order rows were
        // written in.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::vector<std::string> catalogue_ids(size_t first, size_t count) const {
        std::vector<std::string> ids;
        // The caller must keep first + count within the catalogue; items[i] is not range-checked.
        for (size_t i = first; i < first + count; ++i) {
            ids.push_back(sandbox_->catalogue().items[i].num_iid);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

// shop-2.csv was written earlier: the run passes over its name and leaves
// it as it is.
TEST_F(CollectSplit, PrintsEachPackageOfALongList) {
    std::vector<ItemRowCells> rows;
    // One row per catalogue item, in catalogue order, so the first package should hold the first
    // 1000 items.
    for (const sandbox::Item& item : sandbox_->catalogue().items) {
        rows.push_back(
            {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
    }
    ASSERT_TRUE(replace_file_bytes(list(), list_file_text(rows)).written());
    // Written before the run, this file makes the name shop-2 taken.
    ASSERT_TRUE(replace_file_bytes(dir() / "shop-2.csv", "earlier package").written());

    ::testing::internal::CaptureStdout();
    const int status = cli::collect_command({"--run-dir", dir().string(), "--list", list().string(),
                                             "--output", (dir() / "shop.csv").string()});
    const std::string output = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("下载总数： 2500\n"), std::string::npos);
    EXPECT_NE(output.find("成功下载： 2500\n"), std::string::npos);

    // With shop-2 taken, the three packages are numbered 1, 3 and 4.
    const std::vector<std::string> names{"shop-1", "shop-3", "shop-4"};
    for (size_t p = 0; p < names.size(); ++p) {
        const fs::path package = dir() / (names[p] + ".csv");
        EXPECT_NE(output.find("package: " + package.string() +
                              "\npictures: " + (dir() / names[p]).string() + "\n"),
                  std::string::npos)
            << names[p];
        // The 2500 rows split as 1000, 1000, 500: p=0 checks items 0..999, p=1 checks 1000..1999,
        // and p=2 checks 2000..2499 (start 2000, count 500).
        EXPECT_EQ(package_ids(package), catalogue_ids(p * 1000, p < 2 ? 1000 : 500)) << names[p];
        EXPECT_TRUE(fs::is_directory(dir() / names[p])) << names[p];
    }
    EXPECT_EQ(bytes(dir() / "shop-2.csv"), "earlier package");
    // The bare --output name is never written; only the numbered package names are.
    EXPECT_FALSE(fs::exists(dir() / "shop.csv"));
    EXPECT_TRUE(read_list_text(bytes(list())).rows.empty());  // every row was collected
}

}  // namespace
}  // namespace quorvane
