/*
 * Tests reserve_packages, release_package and hold_reservation against a real temporary folder.
 * The PackageReservation fixture builds GBK output paths from UTF-8 names inside its own temp
 * folder, creates files and folders that are there before a run, and reads reserved package paths
 * back as bare UTF-8 file names. A parameterized table checks which numbered names are chosen
 * around taken ones. Fixture tests then cover replacing an existing package, names a live
 * reservation holds, concurrent runs, a name the file system refuses, and release giving back only
 * what stayed empty.
 */
#include "collect/run/package_reservation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// One table row: the entries created before reserve_packages runs, the output name, how many
// packages to reserve, whether replacing is allowed, and the file names expected back in order.
struct ReservationCase {
    const char* name;
    std::vector<std::string> files;    // there before the run
    std::vector<std::string> folders;  // there before the run
    std::string output;
    int count;
    bool replace;
    std::vector<std::string> reserved;
};

// Lets gtest print a failing row by its name rather than by its raw bytes.
std::ostream& operator<<(std::ostream& out, const ReservationCase& c) { return out << c.name; }

class PackageReservation : public ::testing::Test {
protected:
    // Joins the name onto the fixture folder and converts the whole path to GBK, since the
    // reservation code takes GBK text, then splits it into OutputPath parts.
    OutputPath path(const std::string& file) const {
        return split_output_path(utf8_to_gbk((dir_ / file).string()));
    }
    // The reverse of path(): back to UTF-8, keeping only the last component, so expectations can
    // be bare names such as "shop-2.csv".
    static std::string file_name(const OutputPath& package) {
        return fs::path(gbk_to_utf8(package.path)).filename().string();
    }
    static std::vector<std::string> names(const ReservedPackages& reserved) {
        std::vector<std::string> files;
        for (const OutputPath& package : reserved.packages) {
            files.push_back(file_name(package));
        }
        return files;
    }
    // The default text "x" makes a non-empty file, so it counts as a taken name; tests that check
    // sizes or release pass their own text.
    void make_file(const std::string& file, const std::string& text = "x") const {
        std::ofstream(dir_ / file) << text;
    }

    testing::TempDir temp_;
    // Must follow temp_: members are built in declaration order, and this reads temp_.path().
    const fs::path dir_ = temp_.path();
};

class ReservedNames : public PackageReservation,
                      public ::testing::WithParamInterface<ReservationCase> {};

// Each name is passed over while a file or a folder takes it; what is
// reserved stands as an empty file and a folder at once.
TEST_P(ReservedNames, PassOverEveryTakenName) {
    const ReservationCase& c = GetParam();
    for (const std::string& file : c.files) {
        make_file(file);
    }
    for (const std::string& folder : c.folders) {
        fs::create_directory(dir_ / folder);
    }
    // Runs only after every file and folder of the row exists, so each of them is a taken name.
    const ReservedPackages reserved = reserve_packages(path(c.output), c.count, c.replace);
    EXPECT_EQ(reserved.error, "");
    EXPECT_EQ(names(reserved), c.reserved);
    for (const OutputPath& package : reserved.packages) {
        const fs::path file(gbk_to_utf8(package.path));
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        // folder plus base_name is the pictures folder belonging to the package, e.g. "shop-2" for
        // "shop-2.csv"; the reservation must create it along with the file.
        EXPECT_TRUE(fs::is_directory(gbk_to_utf8(package.folder + package.base_name))) << file;
        // A replacing row may get back a package that was already there with content, so only rows
        // that never replace require an empty file.
        if (!c.replace) {
            EXPECT_EQ(fs::file_size(file), 0u) << file;
        }
    }
}

// Traced: "several, passing over files and folders" has shop-2.csv taken as a file and shop-4 as a
// folder, so three names come out as 1, 3 and 5; a lone output whose name is taken goes straight
// to "-2".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReservedNames,
    ::testing::Values(
        ReservationCase{"lone, nothing there", {}, {}, "shop.csv", 1, false, {"shop.csv"}},
        ReservationCase{
            "lone, a package there", {"shop.csv"}, {}, "shop.csv", 1, false, {"shop-2.csv"}},
        ReservationCase{
            "lone, its pictures there", {}, {"shop"}, "shop.csv", 1, false, {"shop-2.csv"}},
        ReservationCase{"lone, replacing the package there",
                        {"shop.csv"},
                        {"shop"},
                        "shop.csv",
                        1,
                        true,
                        {"shop.csv"}},
        ReservationCase{"several, numbered from one",
                        {"shop.csv"},
                        {},
                        "shop.csv",
                        3,
                        false,
                        {"shop-1.csv", "shop-2.csv", "shop-3.csv"}},
        ReservationCase{"several, passing over files and folders",
                        {"shop-2.csv"},
                        {"shop-4"},
                        "shop.csv",
                        3,
                        false,
                        {"shop-1.csv", "shop-3.csv", "shop-5.csv"}},
        ReservationCase{"several never replace",
                        {"shop-1.csv"},
                        {},
                        "shop.csv",
                        2,
                        true,
                        {"shop-2.csv", "shop-3.csv"}},
        ReservationCase{"numbered before the first dot",
                        {},
                        {},
                        "a.b.csv",
                        2,
                        false,
                        {"a-1.b.csv", "a-2.b.csv"}}),
    [](const auto& info) {
        // gtest parameter names may hold only letters, digits and underscores, so "lone, nothing
        // there" becomes "lone__nothing_there".
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == ' ' || c == ',') c = '_';
        }
        return name;
    });

TEST_F(PackageReservation, ReplacingKeepsThePackageUntilItIsWritten) {
    make_file("shop.csv", "the seller's package");
    const ReservedPackages reserved = reserve_packages(path("shop.csv"), 1, true);
    ASSERT_EQ(names(reserved), std::vector<std::string>{"shop.csv"});
    // 20 is the byte length of "the seller's package", so reserving with replace left the old
    // content in place.
    EXPECT_EQ(fs::file_size(dir_ / "shop.csv"), 20u);
    release_package(reserved.packages.front());
    EXPECT_EQ(fs::file_size(dir_ / "shop.csv"), 20u);  // not the run's to give back
}

// A replacement takes a package that stands at the path, never a name a
// live run holds there; once that run has ended, the path is its to take.
TEST_F(PackageReservation, ReplacingPassesOverALiveReservation) {
    // Held in an optional so reset() can end this reservation partway through; while the object
    // lives, its name stays held.
    std::optional<ReservedPackages> live = reserve_packages(path("shop.csv"), 1, false);
    ASSERT_EQ(names(*live), std::vector<std::string>{"shop.csv"});
    // Even with replace, "shop.csv" is passed over because the live reservation holds it.
    EXPECT_EQ(names(reserve_packages(path("shop.csv"), 1, true)),
              std::vector<std::string>{"shop-2.csv"});
    live.reset();
    EXPECT_EQ(names(reserve_packages(path("shop.csv"), 1, true)),
              std::vector<std::string>{"shop.csv"});

    // A run that goes on holds its placeholders again.
    ReservationHold resumed = hold_reservation(path("shop-2.csv"));
    // The held name is passed over by a replacing run too, and the number goes after the whole
    // held base, giving "shop-2-2.csv".
    EXPECT_EQ(names(reserve_packages(path("shop-2.csv"), 1, true)),
              std::vector<std::string>{"shop-2-2.csv"});
}

// Runs of one output at overlapping times each get names of their own.
TEST_F(PackageReservation, RunsAtOnceNeverShareAName) {
    constexpr int runs = 4;
    std::vector<ReservedPackages> reserved(runs);
    std::vector<std::thread> threads;
    for (int r = 0; r < runs; ++r) {
        // Each thread writes only its own slot of reserved, and the vector is sized before any
        // thread starts, so no lock is needed.
        threads.emplace_back(
            [&, r] { reserved[r] = reserve_packages(path("shop.csv"), 3, false); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<std::string> all;
    for (const ReservedPackages& run : reserved) {
        ASSERT_EQ(run.packages.size(), 3u) << run.error;
        for (const OutputPath& package : run.packages) {
            // set::insert reports false for a name already seen, so any name two runs share fails
            // here.
            EXPECT_TRUE(all.insert(file_name(package)).second) << file_name(package);
        }
    }
}

// A name the file system refuses fails the reservation with the path and
// why, and gives back what was reserved before it.
TEST_F(PackageReservation, AFailureGivesBackTheNamesBeforeIt) {
    // "-1" to "-9" fit in a file name of 255 bytes; "-10" does not.
    const std::string base(249, 'p');
    // The tenth name is the one refused; the nine reserved before it are given back, which is why
    // the folder is empty afterwards.
    const ReservedPackages reserved = reserve_packages(path(base + ".csv"), 10, false);
    EXPECT_TRUE(reserved.packages.empty());
    EXPECT_NE(reserved.error.find(utf8_to_gbk((dir_ / (base + "-10.csv")).string())),
              std::string::npos)
        << gbk_to_utf8(reserved.error);
    EXPECT_TRUE(fs::is_empty(dir_));

    const ReservedPackages missing = reserve_packages(path("no/shop.csv"), 1, false);
    EXPECT_TRUE(missing.packages.empty());
    // rfind at position 0 is a prefix test: the error must begin with the GBK path of the missing
    // folder's file.
    EXPECT_EQ(missing.error.rfind(path("no/shop.csv").path, 0), 0u);
}

// Only what the run left empty is given back: a written package and a
// folder holding pictures stay.
TEST_F(PackageReservation, ReleaseGivesBackOnlyWhatIsEmpty) {
    const ReservedPackages reserved = reserve_packages(path("shop.csv"), 3, false);
    ASSERT_EQ(reserved.packages.size(), 3u);
    // Writing to shop-2.csv and putting a picture in shop-3 stands for a run that used those
    // names, while shop-1 stays untouched.
    make_file("shop-2.csv", "written");
    make_file("shop-3/picture.tbi");
    for (const OutputPath& package : reserved.packages) {
        release_package(package);
    }
    // Traced: shop-1 loses both file and folder; shop-2 keeps its written file but loses its empty
    // folder; shop-3 loses its empty file but keeps the folder with the picture.
    EXPECT_FALSE(fs::exists(dir_ / "shop-1.csv"));
    EXPECT_FALSE(fs::exists(dir_ / "shop-1"));
    EXPECT_TRUE(fs::exists(dir_ / "shop-2.csv"));
    EXPECT_FALSE(fs::exists(dir_ / "shop-2"));
    EXPECT_FALSE(fs::exists(dir_ / "shop-3.csv"));
    EXPECT_TRUE(fs::exists(dir_ / "shop-3" / "picture.tbi"));
}

}  // namespace
}  // namespace quorvane
