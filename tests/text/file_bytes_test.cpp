#include "text/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The names in a folder, so a test sees any temporary left behind.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(FileBytes, ReplaceWritesTheWholeFileAndLeavesNoTemporary) {
    testing::TempDir dir;
    const fs::path file = dir.path() / "list.txt";
    ASSERT_TRUE(replace_file_bytes(file, "old").written());
    const FileReplacement replaced = replace_file_bytes(file, std::string(100000, 'x') + "end");
    EXPECT_EQ(replaced.status, FileReplacement::Status::replaced);
    EXPECT_FALSE(replaced.error);
    EXPECT_EQ(read_file_bytes(file).value_or("").size(), 100003u);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"list.txt"});
    ASSERT_TRUE(replace_file_bytes(file, "").written());
    EXPECT_EQ(read_file_bytes(file), std::string());
}

// Every way a replacement can fail is reported with its reason, and the old
// file stays whole with nothing left beside it.
TEST(FileBytes, AFailedReplaceIsReportedAndKeepsTheOldFile) {
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& file);
        fs::path (*target)(const fs::path& file);
        std::set<std::string> names_after;
    };
    const Case cases[] = {
        {"the folder is missing",
         [](const fs::path&) {},
         [](const fs::path& file) { return file.parent_path() / "missing" / "list.txt"; },
         {"list.txt"}},
        // A name of the longest length a folder takes: no temporary name fits.
        {"no temporary name fits beside the file",
         [](const fs::path&) {},
         [](const fs::path& file) { return file.parent_path() / std::string(255, 'n'); },
         {"list.txt"}},
        {"the target is a folder",
         [](const fs::path& file) { fs::create_directories(file.parent_path() / "folder" / "x"); },
         [](const fs::path& file) { return file.parent_path() / "folder"; },
         {"list.txt", "folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const fs::path file = dir.path() / "list.txt";
        ASSERT_TRUE(replace_file_bytes(file, "old").written());
        c.prepare(file);
        const FileReplacement replaced = replace_file_bytes(c.target(file), "new");
        EXPECT_EQ(replaced.status, FileReplacement::Status::failed);
        EXPECT_FALSE(replaced.written());
        EXPECT_TRUE(replaced.error);
        EXPECT_EQ(read_file_bytes(file), std::string("old"));
        EXPECT_EQ(names_in(dir.path()), c.names_after);
    }
}

// A file named like a temporary (another program's, or one left by a crash)
// is neither used nor removed.
TEST(FileBytes, FilesBesideTheTargetAreLeftAlone) {
    testing::TempDir dir;
    const fs::path file = dir.path() / "list.txt";
    const fs::path other = dir.path() / "list.txt.tmp";
    ASSERT_TRUE(replace_file_bytes(other, "someone else's").written());
    ASSERT_TRUE(replace_file_bytes(file, "new").written());
    EXPECT_EQ(read_file_bytes(other), std::string("someone else's"));
    EXPECT_EQ(read_file_bytes(file), std::string("new"));
}

TEST(FileBytes, TheReplacedFileKeepsItsMode) {
    for (const mode_t mode : {0600, 0640, 0400, 0755}) {
        SCOPED_TRACE(mode);
        testing::TempDir dir;
        const fs::path file = dir.path() / "credentials.txt";
        ASSERT_TRUE(replace_file_bytes(file, "old").written());
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(replace_file_bytes(file, "new").written());
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        EXPECT_EQ(read_file_bytes(file), std::string("new"));
    }
}

// A private file is the user's alone, whatever the file it replaces was
// and whatever the umask lets a new file have.
TEST(FileBytes, APrivateFileIsTheUsersAlone) {
    const mode_t umask_before = ::umask(0);
    for (const mode_t before : {0, 0644, 0666}) {
        SCOPED_TRACE(before);
        testing::TempDir dir;
        const fs::path file = dir.path() / "run.journal";
        if (before != 0) {
            ASSERT_TRUE(replace_file_bytes(file, "old").written());
            ASSERT_EQ(::chmod(file.c_str(), before), 0);
        }
        ASSERT_TRUE(replace_file_bytes(file, "new", FileAccess::private_to_user).written());
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
    ::umask(umask_before);
}

TEST(FileBytes, ReadRefusesWhatIsNotAFileAndSaysWhy) {
    testing::TempDir dir;
    std::error_code error;
    EXPECT_FALSE(read_file_bytes(dir.path(), error).has_value());
    EXPECT_EQ(error, std::errc::is_a_directory);
    EXPECT_FALSE(read_file_bytes(dir.path() / "absent", error).has_value());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(read_file_bytes(dir.path() / "pipe", error).has_value());
    EXPECT_TRUE(error);
}

// Two writers replacing the same file at once (a list saved while a run
// rewrites it) never share a temporary: both succeed every time, and a
// reader only ever sees one writer's whole file.
TEST(FileBytesConcurrency, TwoWritersNeverCorruptTheFileNorFail) {
    testing::TempDir dir;
    const fs::path file = dir.path() / "list.txt";
    const std::string first(64 * 1024, 'a');
    const std::string second(48 * 1024, 'b');
    ASSERT_TRUE(replace_file_bytes(file, first).written());
    constexpr int rounds = 200;
    int failures[2] = {0, 0};
    auto writer = [&](int index, const std::string& bytes) {
        for (int round = 0; round < rounds; ++round) {
            if (!replace_file_bytes(file, bytes).written()) {
                ++failures[index];
            }
        }
    };
    int torn_reads = 0;
    std::thread one(writer, 0, std::cref(first));
    std::thread two(writer, 1, std::cref(second));
    for (int read = 0; read < rounds; ++read) {
        const std::string seen = read_file_bytes(file).value_or("");
        torn_reads += seen != first && seen != second;
    }
    one.join();
    two.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
    EXPECT_EQ(torn_reads, 0);
    const std::string last = read_file_bytes(file).value_or("");
    EXPECT_TRUE(last == first || last == second);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"list.txt"});
}

}  // namespace
}  // namespace quorvane
