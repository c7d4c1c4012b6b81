#include "text/file_bytes.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

TEST(FileBytes, ReplaceWritesTheWholeFileAndLeavesNoTemporary) {
    testing::TempDir dir;
    const fs::path file = dir.path() / "list.txt";
    ASSERT_TRUE(replace_file_bytes(file, "old"));
    ASSERT_TRUE(replace_file_bytes(file, std::string(100000, 'x') + "end"));
    EXPECT_EQ(read_file_bytes(file).value_or("").size(), 100003u);
    EXPECT_FALSE(fs::exists(dir.path() / "list.txt.tmp"));
    ASSERT_TRUE(replace_file_bytes(file, ""));
    EXPECT_EQ(read_file_bytes(file), std::string());
}

// Every way a replacement can fail is reported, and the old file stays whole.
TEST(FileBytes, AFailedReplaceIsReportedAndKeepsTheOldFile) {
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& file);
        fs::path (*target)(const fs::path& file);
    };
    const Case cases[] = {
        {"the folder is missing", [](const fs::path&) {},
         [](const fs::path& file) { return file.parent_path() / "missing" / "list.txt"; }},
        {"the temporary name is taken by a folder",
         [](const fs::path& file) { fs::create_directories(fs::path(file) += ".tmp"); },
         [](const fs::path& file) { return file; }},
        {"the target is a folder",
         [](const fs::path& file) { fs::create_directories(file.parent_path() / "folder" / "x"); },
         [](const fs::path& file) { return file.parent_path() / "folder"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const fs::path file = dir.path() / "list.txt";
        ASSERT_TRUE(replace_file_bytes(file, "old"));
        c.prepare(file);
        const fs::path target = c.target(file);
        EXPECT_FALSE(replace_file_bytes(target, "new"));
        EXPECT_EQ(read_file_bytes(file), std::string("old"));
        EXPECT_FALSE(fs::is_regular_file(fs::path(target) += ".tmp"));
    }
}

TEST(FileBytes, ReadRefusesWhatIsNotAFile) {
    testing::TempDir dir;
    EXPECT_FALSE(read_file_bytes(dir.path()).has_value());
    EXPECT_FALSE(read_file_bytes(dir.path() / "absent").has_value());
}

}  // namespace
}  // namespace quorvane
