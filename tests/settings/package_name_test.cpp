/*
 * Tests how a numbered package path is built and how the first free package name is found.
 * numbered_package_path inserts "-N" before the first dot of the file name, and the base name is
 * the part of the file name before that dot. next_free_package_path treats a name as taken when
 * either the package file or a folder named after its base name exists. It moves to -2, -3 and so
 * on until neither exists. Paths go to these functions as GBK, and the fixture converts them from
 * and to UTF-8 for std::filesystem.
 */
#include "settings/package_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "support/gbk_literal.h"
#include "support/temp_dir.h"
#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;
namespace fs = std::filesystem;

// Input path and number, then the expected numbered path and base name.
struct NumberingCase {
    const char* name;
    std::string path;
    int number;
    std::string numbered;
    std::string base_name;
};

// gtest prints a failing case through this, so only its name shows.
std::ostream& operator<<(std::ostream& out, const NumberingCase& c) { return out << c.name; }

class PackageNumbering : public ::testing::TestWithParam<NumberingCase> {};

// The number goes before the first "." of the file name, so the picture
// folder (named up to that ".") follows the package.
TEST_P(PackageNumbering, PutsTheNumberBeforeTheFirstDot) {
    const NumberingCase& c = GetParam();
    const OutputPath numbered = numbered_package_path(split_output_path(c.path), c.number);
    EXPECT_EQ(numbered.path, c.numbered);
    EXPECT_EQ(numbered.base_name, c.base_name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageNumbering,
    ::testing::Values(NumberingCase{"plain", "/d/shop.csv", 2, "/d/shop-2.csv", "shop-2"},
                      NumberingCase{"two dots", "/d/shop.v1.csv", 3, "/d/shop-3.v1.csv", "shop-3"},
                      NumberingCase{"dot in the folder", "/a.b/shop.csv", 2, "/a.b/shop-2.csv",
                                    "shop-2"},
                      NumberingCase{"GBK name", "/d/"_gbk + "店铺.csv"_gbk, 4,
                                    "/d/"_gbk + "店铺-4.csv"_gbk, "店铺-4"_gbk},
                      NumberingCase{"no base name", "/d/.csv", 2, "/d/.csv", ""}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == ' ') c = '_';
        }
        return name;
    });

class FreePackageName : public ::testing::Test {
protected:
    OutputPath path(const std::string& file) const {
        // The path is joined in UTF-8 by std::filesystem and then converted to GBK, the encoding
        // split_output_path takes; free_name converts the result back before taking its file name.
        return split_output_path(utf8_to_gbk((dir_ / file).string()));
    }
    void make_file(const std::string& file) const { std::ofstream(dir_ / file) << "x"; }
    void make_folder(const std::string& folder) const { fs::create_directories(dir_ / folder); }
    std::string free_name(const std::string& file) const {
        return fs::path(gbk_to_utf8(next_free_package_path(path(file)).path)).filename().string();
    }

    testing::TempDir temp_;
    const fs::path dir_ = temp_.path();
};

TEST_F(FreePackageName, NothingThereKeepsTheName) {
    EXPECT_FALSE(package_path_taken(path("shop.csv")));
    EXPECT_EQ(free_name("shop.csv"), "shop.csv");
}

TEST_F(FreePackageName, AnEarlierPackageOrItsPictureFolderTakesTheName) {
    make_file("shop.csv");
    EXPECT_TRUE(package_path_taken(path("shop.csv")));
    // shop.csv exists, so numbering starts at 2: shop-2.csv.
    EXPECT_EQ(free_name("shop.csv"), "shop-2.csv");

    // Pictures left without their package still belong to it.
    make_folder("sale");
    EXPECT_TRUE(package_path_taken(path("sale.csv")));
    // Only the folder "sale", the base name of sale.csv, exists, yet the name counts as taken.
    EXPECT_EQ(free_name("sale.csv"), "sale-2.csv");
}

TEST_F(FreePackageName, SkipsEveryNumberThatExists) {
    make_file("shop.csv");
    make_file("shop-2.csv");
    make_folder("shop-3");
    // shop and shop-2 are files and shop-3 is a folder, so each is skipped and 4 is the first free
    // number.
    EXPECT_EQ(free_name("shop.csv"), "shop-4.csv");
    // A package written under the next name moves the next one on.
    make_file("shop-4.csv");
    EXPECT_EQ(free_name("shop.csv"), "shop-5.csv");
}

}  // namespace
}  // namespace quorvane
