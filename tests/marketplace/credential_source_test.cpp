/*
 * Tests load_credentials on the file that credentials_file names inside a folder. Each non-comment
 * line gives an app key and its secret, kept in file order. The load also reports whether others
 * may read the file, and whether it was read, missing or unreadable.
 */
#include "marketplace/credential_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

TEST(CredentialSource, PairsInFileOrderCommentsSkipped) {
    // The process id in the folder name keeps concurrent test processes apart.
    const fs::path dir =
        fs::temp_directory_path() / ("quorvane-cred-" + std::to_string(::getpid()));
    const fs::path file = credentials_file(dir);
    fs::create_directories(file.parent_path());
    // Mixed CRLF and LF endings, a blank line, leading blanks and a tab separator. Lines starting
    // with # and the key-only line give no pair, so three pairs remain.
    std::ofstream(file, std::ios::binary) << "# key secret\r\n21000001 secret-one\r\n\r\n"
                                             "  31000099\tproxy secret\r\nlonely-key\r\n"
                                             "#21000009 commented\n21000002  two \n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    CredentialLoad load = load_credentials(file);
    ASSERT_EQ(load.pool.size(), 3u);
    EXPECT_EQ(load.pool[0].app_key, "21000001");
    EXPECT_EQ(load.pool[0].app_secret, "secret-one");
    EXPECT_EQ(load.pool[1].app_key, "31000099");
    // The secret is the rest of the line, inner space included.
    EXPECT_EQ(load.pool[1].app_secret, "proxy secret");
    // Trailing spaces are trimmed from the secret.
    EXPECT_EQ(load.pool[2].app_secret, "two");
    EXPECT_FALSE(load.readable_by_others);
    fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
    EXPECT_TRUE(load_credentials(file).readable_by_others);
    EXPECT_EQ(load.state, CredentialLoad::State::read);
    fs::remove_all(dir);
    // Once the folder is removed, the load is empty and its state is missing.
    EXPECT_TRUE(load_credentials(file).pool.empty());
    EXPECT_EQ(load_credentials(file).state, CredentialLoad::State::missing);
}

// Told apart from a missing file, so the seller is told what to mend.
TEST(CredentialSource, AFolderOrAFileThatCannotBeOpenedIsUnreadable) {
    testing::TempDir dir;
    const fs::path file = credentials_file(dir.path());
    // A folder standing in the file's place reads as unreadable, not missing.
    fs::create_directories(file);
    EXPECT_EQ(load_credentials(file).state, CredentialLoad::State::unreadable);
    fs::remove(file);
    std::ofstream(file) << "21000001 secret-one\n";
    fs::permissions(file, fs::perms::none);
    // A user who can open a file with no permissions, such as root, cannot exercise this case.
    if (std::ifstream(file)) {
        GTEST_SKIP() << "this user reads every file";
    }
    const CredentialLoad load = load_credentials(file);
    EXPECT_EQ(load.state, CredentialLoad::State::unreadable);
    EXPECT_TRUE(load.pool.empty());
}

}  // namespace
}  // namespace quorvane
