/*
 * Checks load_run_configuration, which reads the credentials file and the GBK settings file of a
 * run directory into one RunConfiguration or returns a ConfigurationError, along with
 * load_list_settings, which reads only the list settings. Errors about the credentials come with
 * help text naming the file, while a credentials file others can read or an unreadable ca_file
 * becomes a warning and the load still succeeds.
 */
#include "collect/setup/run_configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "settings/run_directory.h"
#include "support/gbk_literal.h"
#include "support/temp_dir.h"
#include "text/file_bytes.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::operator""_gbk;

class RunConfigurationTest : public ::testing::Test {
protected:
    // Creates the options folder that both files are written into.
    void SetUp() override { fs::create_directories(options_folder(dir())); }

    const fs::path& dir() const { return temp_.path(); }

    // Defaults to owner read and write, which gives no warning; wider permissions passed in are
    // set after the write.
    void write_credentials(const std::string& text,
                           fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
        ASSERT_TRUE(replace_file_bytes(credentials_file(dir()), text).written());
        fs::permissions(credentials_file(dir()), perms);
    }
    void write_settings(const std::string& text) {
        ASSERT_TRUE(replace_file_bytes(settings_file(dir()), text).written());
    }

    testing::TempDir temp_;
};

TEST_F(RunConfigurationTest, EveryFileOfTheRunDirectoryInOneLoad) {
    write_credentials("21000001 secret-one\n21000002 secret-two\n");
    // The settings file is GBK text with CRLF line ends; with download set to 假 the applied
    // picture_mode comes out 0.
    write_settings("[DL_PIC]\r\ndownload="_gbk + "假"_gbk +
                   "\r\n[ENDPOINTS]\r\ngateway_host=127.0.0.1:9\r\n"
                   "[COLLECT]\r\npicture_connections=2\r\none_processor="_gbk +
                   "假"_gbk + "\r\nallow_duplicates=" + "真"_gbk + "\r\n");
    // The credentials file holds one key and secret per line, separated by a space.
    RunConfigurationLoad loaded = load_run_configuration(dir());
    ASSERT_TRUE(std::holds_alternative<RunConfiguration>(loaded));
    const RunConfiguration& configuration = std::get<RunConfiguration>(loaded);
    // Both lines make pairs, and the second pair's secret shows their order is kept.
    ASSERT_EQ(configuration.credentials.size(), 2u);
    EXPECT_EQ(configuration.credentials[1].app_secret, "secret-two");
    EXPECT_FALSE(configuration.page.download_pictures);
    EXPECT_EQ(configuration.applied.picture_mode, 0);
    EXPECT_EQ(configuration.applied.failure_policy, 3);  // the missing key's value
    EXPECT_EQ(configuration.endpoints.gateway_host, "127.0.0.1:9");
    EXPECT_EQ(configuration.picture_connections, 2);
    EXPECT_FALSE(configuration.one_processor);
    EXPECT_EQ(configuration.duplicates, Duplicates::kept);
    // Owner-only credentials and no ca_file leave no warnings.
    EXPECT_TRUE(configuration.warnings.empty());

    LiveOptions options;
    // apply_to copies the applied options into the live options, which the snapshot then reports.
    configuration.apply_to(options);
    EXPECT_EQ(options.snapshot().applied.picture_mode, 0);
    EXPECT_EQ(options.snapshot().applied.failure_policy, 3);
}

struct ErrorCase {
    const char* name;
    const char* credentials;  // nullptr: no file; "/": a folder in its place
    ConfigurationError error;
    std::string reason;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Only "真" lists an item twice; a missing key or any other text keeps
// each item once.
TEST_F(RunConfigurationTest, AllowDuplicatesIsTrueOnlyWhenSaidSo) {
    // Spaces around 真 are ignored, while 1, or the key under another section, leaves the default
    // of skipped.
    const std::pair<std::string, Duplicates> cases[] = {
        {"", Duplicates::skipped},
        {"[COLLECT]\r\nallow_duplicates = "_gbk + "真"_gbk + " \r\n", Duplicates::kept},
        {"[COLLECT]\r\nallow_duplicates="_gbk + "假"_gbk + "\r\n", Duplicates::skipped},
        {"[COLLECT]\r\nallow_duplicates=1\r\n", Duplicates::skipped},
        {"[SAVE]\r\nallow_duplicates="_gbk + "真"_gbk + "\r\n", Duplicates::skipped}};
    for (const auto& [text, duplicates] : cases) {
        write_settings(text);
        EXPECT_EQ(load_list_settings(dir()).duplicates, duplicates) << text;
    }
}

class RunConfigurationErrors : public RunConfigurationTest,
                               public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(RunConfigurationErrors, NoPairIsAnErrorThatSaysWhatToMend) {
    const ErrorCase& c = GetParam();
    // A null credentials entry writes nothing, and "/" puts a folder where the file goes, so the
    // path exists but cannot be read as a file.
    if (c.credentials && std::string(c.credentials) == "/") {
        fs::create_directories(credentials_file(dir()));
    } else if (c.credentials) {
        write_credentials(c.credentials);
    }
    write_settings("[COLLECT]\r\npicture_connections=2\r\n");
    const RunConfigurationLoad loaded = load_run_configuration(dir());
    // The settings are valid here, so only the credentials decide the error.
    ASSERT_TRUE(std::holds_alternative<ConfigurationError>(loaded));
    EXPECT_EQ(std::get<ConfigurationError>(loaded), c.error);
    const std::string help = credentials_help_text(c.error, dir());
    // rfind at position 0 can only match at the start, so the help must begin with the reason, the
    // file path and a newline.
    EXPECT_EQ(help.rfind(c.reason + credentials_file(dir()).string() + "\n", 0), 0u) << help;
    EXPECT_NE(help.find("app_key"), std::string::npos);
}

// Comment lines and a key without a secret make no pair, so a file holding only these is
// no_credential_pairs rather than missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunConfigurationErrors,
    ::testing::Values(ErrorCase{"NoFile", nullptr, ConfigurationError::credentials_missing,
                                "找不到凭据文件："_gbk},
                      ErrorCase{"AFolder", "/", ConfigurationError::credentials_unreadable,
                                "无法读取凭据文件："_gbk},
                      ErrorCase{"CommentsAndLoneKeys", "# key secret\nlonely-key\n\n",
                                ConfigurationError::no_credential_pairs,
                                "凭据文件中没有凭据："_gbk}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunConfigurationTest, ExposedCredentialsAndAnUnreadableAuthorityAreWarnings) {
    // Adding group read gives the credentials_readable_by_others warning while the load goes on.
    write_credentials("21000001 secret-one\n",
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write_settings("[ENDPOINTS]\r\nca_file=missing.pem\r\n");
    const RunConfigurationLoad loaded = load_run_configuration(dir());
    ASSERT_TRUE(std::holds_alternative<RunConfiguration>(loaded));
    const std::vector<ConfigurationWarning> warnings = std::get<RunConfiguration>(loaded).warnings;
    // A relative ca_file is looked for in the options folder.
    const fs::path authority = options_folder(dir()) / "missing.pem";
    // The credentials warning comes before the authority warning.
    ASSERT_EQ(
        warnings,
        (std::vector<ConfigurationWarning>{
            {ConfigurationWarning::Kind::credentials_readable_by_others, credentials_file(dir())},
            {ConfigurationWarning::Kind::authority_unreadable, authority}}));
    EXPECT_EQ(configuration_warning_text(warnings[0]), "其他用户也可以读取凭据文件："_gbk +
                                                           credentials_file(dir()).string() +
                                                           "，请只让自己可以读取这个文件。"_gbk);
    EXPECT_EQ(configuration_warning_text(warnings[1]), "ca_file 中没有可以读取的证书："_gbk +
                                                           authority.string() +
                                                           "，只信任系统的证书颁发机构。"_gbk);
    // The command line's add reads the endpoints alone, with the same warning.
    EXPECT_EQ(load_list_settings(dir()).trusted.warnings,
              std::vector<ConfigurationWarning>{warnings[1]});
    trust_endpoints_authority(MarketplaceEndpoints{});  // the system's store again
}

}  // namespace
}  // namespace quorvane
