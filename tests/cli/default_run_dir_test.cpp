// Without --run-dir, quorvane-cli works in the run directory the window
// would use: here $XDG_DATA_HOME/quorvane, the test program's folder
// holding no options/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "cli/commands.h"
#include "itemlist/list_file.h"
#include "support/sandbox_run_folder.h"
#include "text/file_bytes.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Fixture that points XDG_DATA_HOME into the test's temporary folder and sets run_dir_ to
// data/quorvane under it, so dir() names the folder the command picks when no --run-dir is given.
class DefaultRunDir : public testing::SandboxRunFolder {
protected:
    void SetUp() override {
        // The old value is kept so that TearDown can restore it, or unset the variable if it was
        // absent.
        if (const char* saved = std::getenv("XDG_DATA_HOME")) {
            saved_ = saved;
        }
        ::setenv("XDG_DATA_HOME", (temp_.path() / "data").c_str(), 1);
        // This must be the same path the command derives from XDG_DATA_HOME, or dir() would check
        // a different folder from the one the command used.
        run_dir_ = temp_.path() / "data" / "quorvane";
        // The folder is created empty, so it holds no options/ folder.
        fs::create_directories(run_dir_);
    }
    void TearDown() override {
        // Puts the environment back for later tests that run in the same process.
        saved_ ? ::setenv("XDG_DATA_HOME", saved_->c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    }

    // Elsewhere than the run directory, so nothing is found there by chance.
    fs::path list() const { return temp_.path() / "list.txt"; }

    // Left empty when XDG_DATA_HOME was unset before the test.
    std::optional<std::string> saved_;
};

TEST_F(DefaultRunDir, CollectReadsItsFilesAndWritesThePackageThere) {
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{1, 1, 1};
    start_sandbox(config);
    const sandbox::Item& item = sandbox_->catalogue().items.front();
    ASSERT_TRUE(replace_file_bytes(list(), list_file_text({{item.title, item.price,
                                                            "http://x/item.htm?id=" + item.num_iid,
                                                            item.num_iid}}))
                    .written());

    ::testing::internal::CaptureStdout();
    // Neither --run-dir nor --output is passed, so both the run directory and the package location
    // come from the default.
    const int status = cli::collect_command({"--list", list().string()});
    const std::string output = ::testing::internal::GetCapturedStdout();

    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("成功下载： 1\n"), std::string::npos) << output;
    std::vector<fs::path> packages;
    // Only dir() is scanned, so finding exactly one .csv there shows that the package went to the
    // default run directory.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir())) {
        if (entry.path().extension() == ".csv") {
            packages.push_back(entry.path());
        }
    }
    ASSERT_EQ(packages.size(), 1u) << output;
    EXPECT_NE(output.find("package: " + packages.front().string()), std::string::npos) << output;
}

// No credentials there: refused with where the file goes, before any request.
TEST_F(DefaultRunDir, CollectNamesTheCredentialsFileItLookedFor) {
    // No sandbox is started in this test, and dir() has no options/credentials.txt.
    ASSERT_TRUE(
        replace_file_bytes(list(), list_file_text({{"t", "1.00", "http://x/1", "1"}})).written());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = cli::collect_command({"--list", list().string()});
    const std::string output = ::testing::internal::GetCapturedStdout();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(output, "预定信息 加载失败，请重新启动--\n");
    // The refusal gives the full path under the default run directory, so the user learns where
    // the file must go.
    EXPECT_NE(errors.find("找不到凭据文件：" + (dir() / "options" / "credentials.txt").string()),
              std::string::npos)
        << errors;
}

}  // namespace
}  // namespace quorvane
