/*
 * Checks how the collect settings page is read from and written to its profile file. load_settings
 * maps INI keys onto SettingsPage controls and AppliedSettings values. save_settings writes the
 * page back and updates the applied values only when the save succeeds. Tests work in a temporary
 * folder through settings_file and read_profile, writing raw bytes with CRLF lines and GBK text. A
 * refused or failed save must leave the file unchanged with nothing beside it, and the last tests
 * cover splitting a chosen output path and building the default one.
 */
#include "settings/collect_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "settings/profile_file.h"
#include "support/file_size_limit.h"
#include "support/gbk_literal.h"
#include "support/temp_dir.h"
#include "text/file_bytes.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;
namespace fs = std::filesystem;

// Each test gets its own temporary folder and the profile path inside it.
class CollectSettingsFile : public ::testing::Test {
protected:
    // Creates the parent folders first, then writes the bytes in binary mode so the CRLF line ends
    // stay exactly as given.
    void write(const std::string& text) {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_, std::ios::binary) << text;
    }
    testing::TempDir temp_;
    // Members initialize in declaration order: temp_ first, then dir_ from its path, then file_
    // from dir_.
    const fs::path dir_ = temp_.path();
    const fs::path file_ = settings_file(dir_);
};

// With no file, the checkboxes and applied values take their built-in defaults. That means picture
// mode 1, failure policy 3 with its matching choice text, and layout 5.
TEST_F(CollectSettingsFile, MissingFileGivesEveryMissingValue) {
    SettingsPage page;
    AppliedSettings applied;
    load_settings(read_profile(file_), page, applied);
    EXPECT_TRUE(page.download_pictures);
    EXPECT_TRUE(page.taobao_only_enabled);
    EXPECT_EQ(applied.picture_mode, 1);
    EXPECT_EQ(applied.failure_policy, 3);
    EXPECT_EQ(page.failure_choice, "重新下载 仍失败删除"_gbk);
    EXPECT_EQ(applied.package_layout, 5);
    // Missing boxes are emptied, not left at the page's defaults.
    EXPECT_EQ(page.price_percent, "");
    EXPECT_EQ(page.price_decimals, "");
    EXPECT_EQ(page.stock_value, "");
}

// One profile text, with the control and applied values it must load into.
struct LoadCase {
    const char* name;
    std::string file;
    bool download;
    bool taobao_only;
    bool taobao_only_enabled;
    int picture_mode;
    int failure_policy;
    int layout;
};

// Names the test instance after the case.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class CollectSettingsLoad : public CollectSettingsFile,
                            public ::testing::WithParamInterface<LoadCase> {};

// The sentinels "unchanged" and 9 reveal which values load leaves alone when a key gives no usable
// value.
TEST_P(CollectSettingsLoad, KeysMapToControlsAndAppliedValues) {
    const LoadCase& c = GetParam();
    write(c.file);
    SettingsPage page;
    page.failure_choice = "unchanged";
    AppliedSettings applied;
    applied.failure_policy = 9;
    load_settings(read_profile(file_), page, applied);
    EXPECT_EQ(page.download_pictures, c.download);
    EXPECT_EQ(page.taobao_only, c.taobao_only);
    EXPECT_EQ(page.taobao_only_enabled, c.taobao_only_enabled);
    EXPECT_EQ(applied.picture_mode, c.picture_mode);
    EXPECT_EQ(applied.failure_policy, c.failure_policy);
    EXPECT_EQ(applied.package_layout, c.layout);
}

// GBK words that the profile uses for true and false values.
const std::string yes = "真"_gbk;
const std::string no = "假"_gbk;

// A missing download key counts as on (mode 1). An empty one counts as off (mode 0) and disables
// the taobao_only box, and taobao_only on with download off gives mode 2. An empty fall gives
// policy 3, while fall=7 keeps the earlier 9. Only type=4 exactly gives layout 4; 4.X and an empty
// type give 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, CollectSettingsLoad,
    ::testing::Values(
        LoadCase{"download_key_missing", "[DL_PIC]\r\nfall=1\r\n", true, false, true, 1, 1, 5},
        LoadCase{"download_key_empty", "[DL_PIC]\r\ndownload=\r\nfall=2\r\n", false, false, false,
                 0, 2, 5},
        LoadCase{"taobao_only_wins_over_no_download",
                 "[DL_PIC]\r\ndownload=" + no + "\r\ntaobao_only=" + yes + "\r\nfall=3\r\n", false,
                 true, false, 2, 3, 5},
        LoadCase{"fall_present_but_empty", "[DL_PIC]\r\nfall=\r\n", true, false, true, 1, 3, 5},
        LoadCase{"fall_of_seven_changes_nothing", "[DL_PIC]\r\nfall=7\r\n", true, false, true, 1, 9,
                 5},
        LoadCase{"type_4", "[SAVE]\r\ntype=4\r\n", true, false, true, 1, 3, 4},
        LoadCase{"type_written_out", "[SAVE]\r\ntype=4.X\r\n", true, false, true, 1, 3, 5},
        LoadCase{"type_empty", "[SAVE]\r\ntype=\r\n", true, false, true, 1, 3, 5}),
    [](const auto& info) { return info.param.name; });

// A full page saves and loads back unchanged. Saving also sets the applied values: download plus
// taobao_only gives picture mode 2, choice 2 gives policy 2, and layout_4x gives layout 4.
TEST_F(CollectSettingsFile, SaveThenLoadKeepsEveryValueAndTheToMapping) {
    SettingsPage page;
    page.download_pictures = true;
    page.taobao_only = true;
    page.failure_choice = failure_choice_text(2);
    page.price_adjust = true;
    page.price_percent = "120";
    page.price_decimals = "2";
    page.stock_uniform = true;
    page.stock_value = "50";
    page.replace_from = {"QQ", "手机"_gbk, "微信"_gbk};
    page.replace_to = {"", "电话"_gbk, "联系"_gbk};
    page.layout_4x = true;
    AppliedSettings applied;
    // save_settings updates applied itself when it succeeds, with no separate load.
    ASSERT_EQ(save_settings(file_, page, applied).outcome, SaveOutcome::saved);
    EXPECT_EQ(applied.picture_mode, 2);
    EXPECT_EQ(applied.failure_policy, 2);
    EXPECT_EQ(applied.package_layout, 4);
    const IniDocument saved = read_profile(file_);
    // Replacement targets are not stored in index order: replace_to[1] goes to to3 and
    // replace_to[2] to to2. Load maps them back, so the arrays round-trip.
    EXPECT_EQ(saved.value_or("REPLACE", "to3"), "电话"_gbk);
    EXPECT_EQ(saved.value_or("REPLACE", "to2"), "联系"_gbk);
    EXPECT_EQ(saved.value_or("DL_PIC", "fall"), "2");

    SettingsPage loaded;
    AppliedSettings reloaded;
    load_settings(read_profile(file_), loaded, reloaded);
    EXPECT_EQ(loaded.replace_from, page.replace_from);
    EXPECT_EQ(loaded.replace_to, page.replace_to);
    EXPECT_EQ(loaded.price_percent, "120");
    EXPECT_EQ(loaded.price_decimals, "2");
    EXPECT_EQ(loaded.stock_value, "50");
    EXPECT_TRUE(loaded.price_adjust);
    EXPECT_TRUE(loaded.stock_uniform);
    EXPECT_TRUE(loaded.layout_4x);
    EXPECT_EQ(reloaded.picture_mode, 2);
    EXPECT_EQ(reloaded.failure_policy, 2);
}

// A refused or failed save is whole or nothing: the file stays byte for
// byte as it was and the applied values stay what the file holds.
TEST_F(CollectSettingsFile, ARefusedOrFailedSaveChangesNothing) {
    // The profile that both cases must leave byte for byte as it is.
    const std::string original = "[DL_PIC]\r\ndownload=" + yes +
                                 "\r\nfall=1\r\n[PR_INFO]\r\np_type=" + no +
                                 "\r\nprice=100\r\n[SAVE]\r\ntype=5\r\n";
    struct Case {
        const char* name;
        bool empty_choice;
        size_t file_size_limit;  // 0: none
        SaveOutcome outcome;
    };
    // The second case lets the file grow only 16 bytes past its original size, so the write stops
    // part-way.
    const Case cases[] = {
        {"no failure policy", true, 0, SaveOutcome::no_failure_policy},
        {"the write fails part-way", false, original.size() + 16, SaveOutcome::write_failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(original);
        SettingsPage page;
        page.failure_choice = c.empty_choice ? "" : failure_choice_text(2);
        page.download_pictures = false;
        page.price_adjust = true;
        page.price_percent = "130";
        page.layout_4x = true;
        AppliedSettings applied{1, 1, 5};
        SaveResult result;
        {
            // The limit lives only inside this block, so it is lifted before the file is read
            // back.
            std::optional<testing::FileSizeLimit> limit;
            if (c.file_size_limit != 0) {
                limit.emplace(c.file_size_limit);
            }
            result = save_settings(file_, page, applied);
        }
        EXPECT_EQ(result.outcome, c.outcome);
        // read_file_bytes gives an optional, so this checks both that the file still exists and
        // what it holds.
        EXPECT_EQ(read_file_bytes(file_), original);
        EXPECT_EQ(applied.picture_mode, 1);
        EXPECT_EQ(applied.failure_policy, 1);
        EXPECT_EQ(applied.package_layout, 5);
        // Exactly one entry in the folder, so no temporary or partial file is left beside the
        // profile.
        EXPECT_EQ(
            std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()),
            1);
    }
}

// A save refused for lacking a failure policy does not create the file either.
TEST_F(CollectSettingsFile, NoFailurePolicyCreatesNoFile) {
    SettingsPage page;
    page.failure_choice = "";
    AppliedSettings applied;
    EXPECT_EQ(save_settings(file_, page, applied).outcome, SaveOutcome::no_failure_policy);
    EXPECT_FALSE(fs::exists(file_));
}

// Saving rewrites only the keys the page owns. The comment, section order, other sections and the
// unknown key stay, and price changes in place.
TEST_F(CollectSettingsFile, SaveKeepsOtherSectionsAndUnknownKeys) {
    write(
        "; kept\r\n[ENDPOINTS]\r\ngateway_host=127.0.0.1:9\r\n[PR_INFO]\r\nprice=100\r\n"
        "extra=kept too\r\n[COLLECT]\r\npicture_connections=8\r\n");
    SettingsPage page;
    page.price_percent = "120";
    AppliedSettings applied;
    ASSERT_EQ(save_settings(file_, page, applied).outcome, SaveOutcome::saved);
    const std::string text = read_file_bytes(file_).value_or("");
    // rfind with position 0 can match only at the start, so this is a starts-with check.
    EXPECT_EQ(
        text.rfind("; kept\r\n[ENDPOINTS]\r\ngateway_host=127.0.0.1:9\r\n[PR_INFO]\r\nprice=120\r\n"
                   "extra=kept too\r\n",
                   0),
        0u)
        << text;
    const IniDocument saved = read_profile(file_);
    EXPECT_EQ(saved.value_or("COLLECT", "picture_connections"), "8");
    // Layout 5 is written because layout_4x was left off.
    EXPECT_EQ(saved.value_or("SAVE", "type"), "5");
}

// A pasted line break would start a line of its own in the file, here a
// section that would turn the package layout to 4.X on the next load.
TEST_F(CollectSettingsFile, LineBreaksAreRemovedBeforeSaving) {
    SettingsPage page;
    page.price_percent = "1\r\n20";
    page.stock_value = "\n9";
    page.replace_from = {"QQ\n", "a\r\nb", ""};
    page.replace_to = {"x\n[SAVE]\ntype=4\n", "", "微\n信"_gbk};
    AppliedSettings applied;
    ASSERT_EQ(save_settings(file_, page, applied).outcome, SaveOutcome::saved);
    // Save strips the line breaks from the page's own fields as well, not only from the file.
    EXPECT_EQ(page.price_percent, "120");
    EXPECT_EQ(page.replace_to[0], "x[SAVE]type=4");

    SettingsPage loaded;
    AppliedSettings reloaded;
    load_settings(read_profile(file_), loaded, reloaded);
    EXPECT_EQ(loaded.price_percent, "120");
    EXPECT_EQ(loaded.stock_value, "9");
    EXPECT_EQ(loaded.replace_from, (std::array<std::string, 3>{"QQ", "ab", ""}));
    EXPECT_EQ(loaded.replace_to, (std::array<std::string, 3>{"x[SAVE]type=4", "", "微信"_gbk}));
    // The injected [SAVE] text stays inside a value, so the layout still loads as 5.
    EXPECT_EQ(reloaded.package_layout, 5);
}

// A choice text that matches no policy still saves. No fall key is written, and the applied policy
// stays 1.
TEST_F(CollectSettingsFile, UnknownChoiceKeepsThePolicyAndWritesNoFall) {
    SettingsPage page;
    page.failure_choice = "other";
    AppliedSettings applied;
    applied.failure_policy = 1;
    EXPECT_EQ(save_settings(file_, page, applied).outcome, SaveOutcome::saved);
    EXPECT_EQ(applied.failure_policy, 1);
    EXPECT_EQ(read_profile(file_).value("DL_PIC", "fall"), std::nullopt);
}

// A regular file at dir_/options, where a folder is expected, makes the write fail. The result
// carries the file error.
TEST_F(CollectSettingsFile, FailedWriteIsReportedWithItsReason) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "options") << "a file where the folder should be";
    SettingsPage page;
    AppliedSettings applied;
    const SaveResult result = save_settings(file_, page, applied);
    EXPECT_EQ(result.outcome, SaveOutcome::write_failed);
    EXPECT_TRUE(result.file.error);
    // applied was default-constructed and stays untouched, so the layout remains 0.
    EXPECT_EQ(applied.package_layout, 0);
}

// Expected split of one chosen path. A refused choice gives an empty path and base name.
struct PathCase {
    const char* name;
    const char* chosen;
    bool accepted;
    const char* path;
    const char* folder;
    const char* base_name;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class OutputPathChoice : public ::testing::TestWithParam<PathCase> {};

TEST_P(OutputPathChoice, SplitAndChecked) {
    const PathCase& c = GetParam();
    const ChosenPath chosen = choose_output_path(c.chosen);
    EXPECT_EQ(chosen.accepted, c.accepted);
    EXPECT_EQ(chosen.output.path, c.path);
    EXPECT_EQ(chosen.output.folder, c.folder);
    EXPECT_EQ(chosen.output.base_name, c.base_name);
}

// Without an extension, .csv is appended, and the base name ends at the first dot of the file
// name. A dot only in the folder is refused, and a name without a folder has an empty folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPathChoice,
    ::testing::Values(PathCase{"csv_added", "/out/shop", true, "/out/shop.csv", "/out/", "shop"},
                      PathCase{"first_dot_ends_the_base", "/out/a.b.csv", true, "/out/a.b.csv",
                               "/out/", "a"},
                      PathCase{"dot_only_in_the_folder", "/x.y/shop", false, "", "/x.y/", ""},
                      PathCase{"no_folder", "shop.csv", true, "shop.csv", "", "shop"}),
    [](const auto& info) { return info.param.name; });

// The default file sits in the run folder, with its trailing slash kept. It is named csv followed
// by the count of seconds for the given local time.
TEST(DefaultOutputPath, RunFolderCsvAndSeconds) {
    const OutputPath path = default_output_path("/opt/tool", LocalTime{2023, 11, 15, 6, 13, 20, 0});
    EXPECT_EQ(path.path, "/opt/tool/csv1700000000.csv");
    EXPECT_EQ(path.folder, "/opt/tool/");
    EXPECT_EQ(path.base_name, "csv1700000000");
}

}  // namespace
}  // namespace quorvane
