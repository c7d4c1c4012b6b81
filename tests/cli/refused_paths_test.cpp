// A path the GBK code page cannot hold is refused before anything is read
// or written: converted, it would name another file or folder, and two
// such names one and the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "itemlist/list_file.h"
#include "support/sandbox_run_folder.h"
#include "text/file_bytes.h"
#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

struct RefusedCase {
    const char* name;
    const char* command;  // "add" or "collect"
    const char* option;   // the option naming a path in `folder`
    std::string folder;   // a folder name GBK cannot hold
    std::string shown;    // the folder as the refusal names it
    std::string said;     // what the refusal says of it
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const std::string emoji_folder = "店铺😀";
const std::string gbk_bytes_folder = "\xB5\xEA\xC6\xCC";  // 店铺 in GBK, not UTF-8
const std::string gbk_bytes_shown = "\\xB5\\xEA\\xC6\\xCC";
const std::string holds_emoji = "(it holds \"😀\"); choose a name without that character";
const std::string not_utf8 = "(its name is not UTF-8)";

class RefusedPaths : public testing::SandboxRunFolder,
                     public ::testing::WithParamInterface<RefusedCase> {
protected:
    void SetUp() override {
        fs::create_directories(refused_folder());
        // Where the converted name leads: what a mangled write would reach.
        fs::create_directories(temp_.path() / gbk_to_utf8(utf8_to_gbk(GetParam().folder)));
        if (option() == "--run-dir") {
            run_dir_ = refused_folder();
        }
        sandbox::SandboxConfig config;
        config.size = sandbox::CatalogueSize{1, 1, 1};
        start_sandbox(config);
        const sandbox::Item& item = sandbox_->catalogue().items[0];
        ASSERT_TRUE(replace_file_bytes(
                        list(), list_file_text({{item.title, item.price, address(), item.num_iid}}))
                        .written());
    }

    std::string option() const { return GetParam().option; }
    fs::path refused_folder() const { return temp_.path() / GetParam().folder; }
    fs::path list() const {
        return option() == "--list" && std::string(GetParam().command) == "collect"
                   ? refused_folder() / "list.txt"
                   : temp_.path() / "list.txt";
    }
    std::string address() const {
        return "http://" + sandbox_->endpoints().item_page_host +
               "/item.htm?id=" + sandbox_->catalogue().items[0].num_iid;
    }

    // The command as the case gives it; every path but the refused one
    // GBK holds.
    int run() {
        std::vector<std::string> arguments{"--run-dir", dir().string()};
        const std::string output =
            (option() == "--output" ? refused_folder() : temp_.path()) / "p.csv";
        if (std::string(GetParam().command) == "add") {
            const fs::path new_list =
                option() == "--list" ? refused_folder() / "new.txt" : temp_.path() / "new.txt";
            arguments.insert(arguments.end(),
                             {"--mode", "single", "--list", new_list.string(), address()});
            return cli::add_command(arguments);
        }
        arguments.insert(arguments.end(), {"--list", list().string(), "--output", output});
        return cli::collect_command(arguments);
    }

    // Every file and folder under the test's folder, with its bytes.
    std::map<fs::path, std::string> contents() const {
        std::map<fs::path, std::string> found;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(temp_.path())) {
            found[entry.path()] =
                entry.is_regular_file() ? read_file_bytes(entry.path()).value_or("") : "folder";
        }
        return found;
    }
};

TEST_P(RefusedPaths, ExitTwoNamingThePathAndNothingWritten) {
    const std::map<fs::path, std::string> before = contents();
    ::testing::internal::CaptureStderr();
    const int status = run();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find(option() + ": " + temp_.path().string() + "/" + GetParam().shown),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(" cannot be kept in the GBK code page " + GetParam().said),
              std::string::npos)
        << said;
    EXPECT_EQ(contents(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPaths,
    ::testing::Values(
        RefusedCase{"add_list", "add", "--list", emoji_folder, emoji_folder, holds_emoji},
        RefusedCase{"add_run_dir", "add", "--run-dir", emoji_folder, emoji_folder, holds_emoji},
        RefusedCase{"collect_list", "collect", "--list", emoji_folder, emoji_folder, holds_emoji},
        RefusedCase{"collect_output", "collect", "--output", emoji_folder, emoji_folder,
                    holds_emoji},
        RefusedCase{"collect_output_not_utf8", "collect", "--output", gbk_bytes_folder,
                    gbk_bytes_shown, not_utf8},
        RefusedCase{"collect_run_dir", "collect", "--run-dir", emoji_folder, emoji_folder,
                    holds_emoji}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane
