// quorvane-cli collect never replaces a package written earlier: its
// default name moves on, a named package is replaced only when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli/commands.h"
#include "itemlist/list_file.h"
#include "support/sandbox_run_folder.h"
#include "text/file_bytes.h"
#include "text/time_text.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

class CollectPackageName : public testing::SandboxRunFolder {
protected:
    void SetUp() override {
        sandbox::SandboxConfig config;
        config.size = sandbox::CatalogueSize{1, 2, 2};
        start_sandbox(config);
    }

    fs::path list() const { return dir() / "list.txt"; }

    // Item `i` of the catalogue as the whole list.
    void write_list(size_t i) {
        const sandbox::Item& item = sandbox_->catalogue().items[i];
        ASSERT_TRUE(
            replace_file_bytes(
                list(), list_file_text({{item.title, item.price,
                                         "http://x/item.htm?id=" + item.num_iid, item.num_iid}}))
                .written());
    }

    int collect(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"--run-dir", dir().string(), "--list", list().string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return cli::collect_command(arguments);
    }

    // The packages in the run folder, by name.
    std::vector<std::string> packages() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir())) {
            if (entry.path().extension() == ".csv") {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string bytes(const fs::path& file) const { return read_file_bytes(file).value_or(""); }
};

// Packages already hold the default names of the coming seconds, as a
// run earlier in the same second leaves its name: the run takes the next
// free name, with its own picture folder, and replaces none of them.
TEST_F(CollectPackageName, TheDefaultNameMovesOnToTheNextFreeOne) {
    const int64_t now = timestamp_seconds(system_clock().now());
    std::vector<std::string> earlier;
    for (int64_t second = now; second <= now + 30; ++second) {
        earlier.push_back("csv" + std::to_string(second) + ".csv");
        ASSERT_TRUE(replace_file_bytes(dir() / earlier.back(), "earlier package").written());
    }
    write_list(0);
    ASSERT_EQ(collect(), 0);
    std::vector<std::string> added;
    for (const std::string& name : packages()) {
        if (std::find(earlier.begin(), earlier.end(), name) == earlier.end()) {
            added.push_back(name);
        } else {
            EXPECT_EQ(bytes(dir() / name), "earlier package") << name;
        }
    }
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].substr(added[0].size() - 6), "-2.csv");
    EXPECT_NE(bytes(dir() / added[0]).find(sandbox_->catalogue().items[0].num_iid),
              std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir() / fs::path(added[0]).stem()));
}

TEST_F(CollectPackageName, ANamedPackageIsReplacedOnlyWithOverwrite) {
    const fs::path package = dir() / "shop.csv";
    write_list(0);
    ASSERT_EQ(collect({"--output", package.string()}), 0);
    const std::string first_bytes = bytes(package);

    write_list(1);
    EXPECT_EQ(collect({"--output", package.string()}), 2);
    EXPECT_EQ(bytes(package), first_bytes);
    EXPECT_EQ(read_list_text(bytes(list())).rows.size(), 1u);  // nothing was collected

    ASSERT_EQ(collect({"--output", package.string(), "--overwrite"}), 0);
    EXPECT_NE(bytes(package).find(sandbox_->catalogue().items[1].num_iid), std::string::npos);
    EXPECT_TRUE(read_list_text(bytes(list())).rows.empty());
}

// Pictures left by an earlier package (its file moved away) still hold
// the name.
TEST_F(CollectPackageName, APictureFolderAloneTakesTheName) {
    fs::create_directories(dir() / "shop");
    write_list(0);
    EXPECT_EQ(collect({"--output", (dir() / "shop.csv").string()}), 2);
    EXPECT_FALSE(fs::exists(dir() / "shop.csv"));
}

}  // namespace
}  // namespace quorvane
