/*
 * Tests how the own_hosts words are split from their comma list and how the own_hosts key of the
 * DL_PIC section moves through load_settings and save_settings. The fixture writes raw bytes into
 * the settings file under a temporary run folder, and each load or save then reads that file
 * through read_profile.
 */
#include "settings/own_hosts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "settings/collect_settings.h"
#include "settings/profile_file.h"
#include "support/gbk_literal.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;
namespace fs = std::filesystem;

using Words = std::vector<std::string>;

TEST(OwnHostsWords, SplitTrimmedOrTheDefault) {
    // These must equal default_own_hosts(), which is checked before the cases run.
    const Words defaults = {"taobao", "alicdn", "tbcdn"};
    const struct {
        std::string text;
        Words words;
    } cases[] = {
        {"taobao,alicdn,tbcdn", defaults},
        {"alicdn", {"alicdn"}},
        {" alicdn , 　tbcdn　,,"_gbk, {"alicdn", "tbcdn"}},  // blanks and full-width blanks
        {"img.example.com,static", {"img.example.com", "static"}},
        {"淘宝,alicdn"_gbk, {"淘宝"_gbk, "alicdn"}},
        // No word at all would skip every picture: the default words stand.
        {"", defaults},
        {" , ,", defaults},
    };
    EXPECT_EQ(default_own_hosts(), defaults);
    for (const auto& c : cases) {
        EXPECT_EQ(own_hosts_words(c.text), c.words) << c.text;
    }
}

class OwnHostsFile : public ::testing::Test {
protected:
    void write(const std::string& text) {
        fs::create_directories(file_.parent_path());
        // Binary mode keeps the CRLF endings and GBK bytes exactly as given.
        std::ofstream(file_, std::ios::binary) << text;
    }
    testing::TempDir temp_;
    // settings_file places the file inside an options folder of the temp folder, which is why
    // write creates the parent folders first.
    const fs::path file_ = settings_file(temp_.path());
};

TEST_F(OwnHostsFile, ReadWithTheCollectSettings) {
    SettingsPage page;
    AppliedSettings applied;
    // read_profile of a missing file gives an empty document, so the default words are applied.
    load_settings(read_profile(file_), page, applied);  // no file
    EXPECT_EQ(applied.own_hosts, default_own_hosts());

    write("[DL_PIC]\r\ntaobao_only=真\r\nown_hosts=alicdn, example\r\n"_gbk);
    load_settings(read_profile(file_), page, applied);
    // taobao_only=真 is expected to give picture_mode 2, read alongside own_hosts from the same
    // section.
    EXPECT_EQ(applied.picture_mode, 2);
    EXPECT_EQ(applied.own_hosts, (Words{"alicdn", "example"}));
}

// The page does not show the key: a save keeps it in the file and applies
// what the file holds then.
TEST_F(OwnHostsFile, SaveKeepsTheKeyAndAppliesIt) {
    write("[DL_PIC]\r\nown_hosts=example\r\n");
    SettingsPage page;
    AppliedSettings applied;
    // A default-constructed page is saved; own_hosts comes from the file, not from the page.
    ASSERT_EQ(save_settings(file_, page, applied).outcome, SaveOutcome::saved);
    EXPECT_EQ(applied.own_hosts, Words{"example"});
    // Reading the file again shows the save left the key in it.
    EXPECT_EQ(load_own_hosts(read_profile(file_)), Words{"example"});
}

}  // namespace
}  // namespace quorvane
