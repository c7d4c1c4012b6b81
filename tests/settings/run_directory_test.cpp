/*
 * Tests how the run folder is chosen, made and used. choose_run_dir takes a given --run-dir first,
 * then the program folder if it holds options/, then XDG_DATA_HOME/quorvane when that variable is
 * absolute, and otherwise ~/.local/share/quorvane. prepare_run_dir creates the folder and its
 * options folder, each readable only by the owner, and settings_file and credentials_file name
 * files inside that options folder. process_run_dir_places fills the places from the running
 * process and its environment.
 */
#include "settings/run_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>

#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// A case sets the places choose_run_dir reads and names the folder it should pick.
struct ChoiceCase {
    const char* name;
    const char* given;  // "" when no --run-dir
    bool portable;      // the program's folder holds options/
    const char* xdg;
    const char* expected;  // under the test folder; "~" the home, "/" as it is
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class RunDirChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RunDirChoice, GivenThenPortableThenDataHome) {
    const ChoiceCase& c = GetParam();
    testing::TempDir temp;
    const fs::path base = temp.path();
    fs::create_directories(base / "program");
    if (c.portable) {
        fs::create_directories(base / "program" / "options");
    }
    RunDirPlaces places;
    // An empty given means no --run-dir, so places.given stays unset.
    if (*c.given) {
        places.given = base / c.given;
    }
    places.program_folder = base / "program";
    places.xdg_data_home = c.xdg;
    places.home = (base / "home").string();
    const std::string expected = c.expected;
    // "~/" maps under the test's home folder, "/" paths stay as they are, and anything else sits
    // under the test folder.
    const fs::path want = expected.starts_with("~/")  ? base / "home" / expected.substr(2)
                          : expected.starts_with("/") ? fs::path(expected)
                                                      : base / expected;
    EXPECT_EQ(choose_run_dir(places), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunDirChoice,
    ::testing::Values(ChoiceCase{"RunDirWins", "given", true, "/data", "given"},
                      ChoiceCase{"PortableCopy", "", true, "/data", "program"},
                      ChoiceCase{"XdgDataHome", "", false, "/data", "/data/quorvane"},
                      ChoiceCase{"NoXdgDataHome", "", false, "", "~/.local/share/quorvane"},
                      ChoiceCase{"RelativeXdgDataHomeIsIgnored", "", false, "rel",
                                 "~/.local/share/quorvane"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunDir, AGivenRelativeFolderIsMadeAbsolute) {
    RunDirPlaces places;
    places.given = "some/where/../here";
    // A relative given folder is joined to the current folder and normalised, so "where/.." drops
    // out.
    EXPECT_EQ(choose_run_dir(places), (fs::current_path() / "some" / "here"));
}

TEST(RunDir, CreatedWithPrivateOptions) {
    testing::TempDir temp;
    const fs::path dir = temp.path() / "a" / "quorvane";
    ASSERT_TRUE(prepare_run_dir(dir));
    // Both the options folder and the run folder get owner read, write and execute only.
    EXPECT_EQ(fs::status(options_folder(dir)).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    // Calling it again on a folder that already exists still succeeds.
    EXPECT_TRUE(prepare_run_dir(dir));  // a second start finds it
}

TEST(RunDir, NotCreatedUnderAFile) {
    testing::TempDir temp;
    const fs::path file = temp.path() / "file";
    { std::ofstream(file) << "x"; }
    // A folder cannot be made under a regular file, so false is returned.
    EXPECT_FALSE(prepare_run_dir(file / "quorvane"));
}

TEST(RunDir, FilesLiveInItsOptionsFolder) {
    const fs::path dir = "/run/dir";
    EXPECT_EQ(settings_file(dir), fs::path("/run/dir/options/options.ini"));
    EXPECT_EQ(credentials_file(dir), fs::path("/run/dir/options/credentials.txt"));
}

// The process's own places: the running test's folder and the variables.
TEST(RunDir, ProcessPlacesAreThisProgramsFolderAndEnvironment) {
    testing::TempDir temp;
    // XDG_DATA_HOME is saved and restored right after the call, before any check, so later tests
    // see it as it was.
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string restore = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
    const RunDirPlaces places = process_run_dir_places(fs::path("given"));
    saved ? ::setenv("XDG_DATA_HOME", restore.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(places.given, fs::path("given"));
    EXPECT_EQ(places.xdg_data_home, temp.path().string());
    // program_folder is the folder of the running test executable, which holds test_run_directory
    // itself.
    EXPECT_TRUE(fs::exists(places.program_folder / "test_run_directory"));
}

}  // namespace
}  // namespace quorvane
