/*
 * Checks the workbook writer by opening the written .xlsx with libzip and reading its shared
 * strings, first-sheet cells and cell styles with regular expressions, then comparing them with
 * the expected headers, cell text and text number format. zip_member and read_sheet do the
 * reading, and each test writes into a fresh temporary folder. The tests cover an empty list
 * giving only the header row, a missing folder failing, and an over-long cell failing without
 * leaving a file behind.
 */
#include "itemlist/list_sheet.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <boost/regex.hpp>
#include <map>

#include "support/gbk_literal.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;
namespace fs = std::filesystem;

// One member of the written workbook, read back through libzip.
std::string zip_member(const fs::path& file, const char* name) {
    int error = 0;
    // An empty result stands for both an archive that will not open and a member that is missing,
    // so a failed read shows up as a mismatch later.
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        return {};
    }
    std::string bytes;
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        if (zip_file_t* member = zip_fopen(archive, name, 0)) {
            bytes.resize(stat.size);
            // zip_fread returns -1 on error; clamping to 0 leaves the string empty instead of
            // resizing it to a huge size_t.
            bytes.resize(static_cast<size_t>(
                std::max<zip_int64_t>(0, zip_fread(member, bytes.data(), stat.size))));
            zip_fclose(member);
        }
    }
    zip_close(archive);
    return bytes;
}

struct Sheet {
    std::map<std::string, std::string> cells;   // "B2" -> text
    std::map<std::string, std::string> styles;  // "B2" -> style index
    std::string text_style_format;              // numFmtId of style 1
};

// The cells of the first sheet, their shared strings resolved.
Sheet read_sheet(const fs::path& file) {
    std::vector<std::string> strings;
    const std::string shared = zip_member(file, "xl/sharedStrings.xml");
    // Strings are collected in document order, so a cell's <v> index picks its text directly.
    const boost::regex string_item("<si><t[^>]*>([^<]*)</t></si>");
    for (boost::sregex_iterator it(shared.begin(), shared.end(), string_item), end; it != end;
         ++it) {
        strings.push_back((*it)[1]);
    }
    Sheet sheet;
    const std::string xml = zip_member(file, "xl/worksheets/sheet1.xml");
    // Only shared-string cells are matched; group 3 is empty when a cell has no s attribute.
    const boost::regex cell("<c r=\"([A-Z]+[0-9]+)\"( s=\"([0-9]+)\")? t=\"s\"><v>([0-9]+)</v></c>");
    for (boost::sregex_iterator it(xml.begin(), xml.end(), cell), end; it != end; ++it) {
        const size_t index = std::stoul((*it)[4]);
        // An index past the table gives "?" so the comparison fails instead of reading out of
        // bounds.
        sheet.cells[(*it)[1]] = index < strings.size() ? strings[index] : "?";
        sheet.styles[(*it)[1]] = (*it)[3];
    }
    const std::string styles = zip_member(file, "xl/styles.xml");
    boost::smatch match;
    // Skips the first xf in cellXfs and takes the numFmtId of the second, which is style index 1.
    const boost::regex second_xf("<cellXfs[^>]*>\\s*<xf [^>]*/>\\s*<xf numFmtId=\"([0-9]+)\"");
    if (boost::regex_search(styles, match, second_xf)) {
        sheet.text_style_format = match[1];
    }
    return sheet;
}

TEST(ListSheet, HeadersAndThreeTextColumnsWithoutIds) {
    testing::TempDir dir;
    const fs::path file = list_sheet_path(dir.path());
    EXPECT_EQ(file.filename(), "temp.xlsx");
    const std::vector<ItemRowCells> rows = {
        {"连衣裙 & <夏>"_gbk, "128.00", "http://item/item.htm?id=1", "1"},
        {"b", "0.50", "http://item/item.htm?id=2", "2"},
    };
    ASSERT_TRUE(write_list_sheet(rows, file));
    const Sheet sheet = read_sheet(file);
    const std::map<std::string, std::string> expected = {
        {"A1", "宝贝名称"}, {"B1", "宝贝价格"},  {"C1", "宝贝地址"},
        {"A2", "连衣裙 &amp; &lt;夏&gt;"}, {"B2", "128.00"}, {"C2", "http://item/item.htm?id=1"},
        {"A3", "b"},        {"B3", "0.50"},      {"C3", "http://item/item.htm?id=2"},
    };
    EXPECT_EQ(sheet.cells, expected);
    for (const auto& [cell, style] : sheet.styles) {
        EXPECT_EQ(style, "1") << cell;  // the one text format
    }
    EXPECT_EQ(sheet.text_style_format, "49");  // the built-in "@"
}

TEST(ListSheet, AnEmptyListGivesTheHeaderRowAndAMissingFolderFails) {
    testing::TempDir dir;
    ASSERT_TRUE(write_list_sheet({}, list_sheet_path(dir.path())));
    // Three cells means only the header row A1 to C1 was written.
    EXPECT_EQ(read_sheet(list_sheet_path(dir.path())).cells.size(), 3u);
    EXPECT_FALSE(write_list_sheet({}, list_sheet_path(dir.path() / "missing")));
}

TEST(ListSheet, ACellTooLongForASheetIsAFailure) {
    testing::TempDir dir;
    const fs::path file = list_sheet_path(dir.path());
    // 40000 characters is more than a cell may hold (32767).
    EXPECT_FALSE(write_list_sheet({{std::string(40000, 'x'), "1", "a", "1"}}, file));
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace quorvane
