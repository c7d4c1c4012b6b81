/*
 * Tests read_profile and write_profile_values on real files in a temporary folder. A missing file,
 * or a folder at the file's path, reads as an empty document. A write creates missing parent
 * folders, keeps lines it does not touch, and matches section and key names without regard to
 * case. Each write replaces the file as a whole, and it reports failures as std::errc values in a
 * FileReplacement, leaving the old file and no extra files behind.
 */
#include "settings/profile_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/file_size_limit.h"
#include "support/gbk_literal.h"
#include "support/temp_dir.h"
#include "text/file_bytes.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;
namespace fs = std::filesystem;

class ProfileFile : public ::testing::Test {
protected:
    // An unreadable or missing file compares as the empty string.
    static std::string contents(const fs::path& file) { return read_file_bytes(file).value_or(""); }
    testing::TempDir temp_;
    const fs::path dir_ = temp_.path();
};

TEST_F(ProfileFile, MissingOrUnreadableFileReadsDefaults) {
    const fs::path missing = dir_ / "options" / "options.ini";
    const fs::path folder = dir_ / "folder.ini";
    fs::create_directories(folder);
    for (const fs::path& file : {missing, folder}) {
        const IniDocument document = read_profile(file);
        EXPECT_EQ(document.value("DL_PIC", "download"), std::nullopt) << file;
        // With the key absent, value_or returns the fallback it is given.
        EXPECT_EQ(document.value_or("DL_PIC", "download", "真"_gbk), "真"_gbk) << file;
        EXPECT_EQ(document.text(), "") << file;
    }
    // Reading never creates the file or its folders.
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ProfileFile, WriteCreatesFolderAndFile) {
    const fs::path file = dir_ / "options" / "options.ini";
    ASSERT_TRUE(write_profile_values(file, {{"DL_PIC", "download", "假"_gbk}}).written());
    // A second write with a new section appends it after the first, with CRLF line endings.
    ASSERT_TRUE(write_profile_values(file, {{"REPLACE", "to3", "替换"_gbk}}).written());
    EXPECT_EQ(contents(file),
              "[DL_PIC]\r\ndownload=" + "假"_gbk + "\r\n[REPLACE]\r\nto3=" + "替换"_gbk + "\r\n");
    EXPECT_EQ(read_profile(file).value_or("REPLACE", "to3"), "替换"_gbk);
    // The options folder holds only the settings file, with no temporary file left beside it.
    EXPECT_EQ(fs::directory_iterator(file.parent_path())->path(), file);  // nothing beside it
}

TEST_F(ProfileFile, RoundTripKeepsForeignKeysAndComments) {
    const fs::path file = dir_ / "options.ini";
    fs::create_directories(dir_);
    const std::string original =
        "; written by hand\r\n[ENDPOINTS]\r\ngateway_host=127.0.0.1:8080\r\n\r\n"
        "[PR_INFO]\r\nprice=100\r\n";
    std::ofstream(file, std::ios::binary) << original;
    // pr_info/PRICE matches the existing [PR_INFO] price line, which keeps its spelling and gets
    // the new value; num is added with an empty value.
    ASSERT_TRUE(write_profile_values(file, {{"pr_info", "PRICE", "120"}, {"PR_INFO", "num", ""}})
                    .written());
    EXPECT_EQ(contents(file),
              "; written by hand\r\n[ENDPOINTS]\r\ngateway_host=127.0.0.1:8080\r\n\r\n"
              "[PR_INFO]\r\nprice=120\r\nnum=\r\n");
    const IniDocument written = read_profile(file);
    // An empty value reads back as an empty string, not as nullopt.
    EXPECT_EQ(written.value("PR_INFO", "num"), std::string());
    EXPECT_EQ(written.value_or("ENDPOINTS", "gateway_host"), "127.0.0.1:8080");
}

TEST_F(ProfileFile, FileThatIsAFolderIsReportedAndLeftAlone) {
    const fs::path file = dir_ / "options.ini";
    fs::create_directories(file / "inner");
    const FileReplacement write = write_profile_values(file, {{"A", "x", "2"}});
    EXPECT_FALSE(write.written());
    EXPECT_EQ(write.error, std::errc::is_a_directory);
    EXPECT_TRUE(fs::is_directory(file / "inner"));
    // The temp folder still holds only the folder that was in the way.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ProfileFile, FolderInTheWayIsReported) {
    // A plain file where the options folder should be: nothing can be written.
    fs::create_directories(dir_);
    std::ofstream(dir_ / "options") << "not a folder";
    // The parent "options" is a regular file, so the folders cannot be made and the write fails.
    EXPECT_FALSE(
        write_profile_values(dir_ / "options" / "options.ini", {{"A", "x", "1"}}).written());
}

// Every key goes in one replacement: a write that fails part-way leaves
// the file byte for byte as it was, with no key of the batch in it.
TEST_F(ProfileFile, AFailedWriteOfManyKeysChangesNothing) {
    const fs::path file = dir_ / "options.ini";
    const std::string original = "[ENDPOINTS]\r\ngateway_host=x\r\n[PR_INFO]\r\nprice=100\r\n";
    ASSERT_TRUE(replace_file_bytes(file, original).written());
    FileReplacement write;
    {
        // The limit is 8 bytes over the original: changing price from 100 to 120 keeps the length,
        // but the 200-byte value pushes the new file past the limit. The scope lifts the limit
        // before the checks below.
        testing::FileSizeLimit limit(original.size() + 8);
        write = write_profile_values(
            file, {{"PR_INFO", "price", "120"}, {"REPLACE", "1", std::string(200, 'q')}});
    }
    EXPECT_FALSE(write.written());
    EXPECT_EQ(write.error, std::errc::file_too_large);
    EXPECT_EQ(contents(file), original);
    // A failed replacement leaves no partial or temporary file in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace quorvane
