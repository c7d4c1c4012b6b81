/*
 * Tests that turn a sample ItemRecord into CSV package rows in layouts 4 and 5, that collect those
 * rows in a DataPackage by list place, and that write package text to disk. DataPackage is sized
 * with a place count: put fills each place at most once, row_count counts the filled places, and
 * take_file_text returns the layout's header followed by the rows in place order. After
 * take_file_text hands the rows over, later puts are refused. Two local parsers read rows back:
 * fields_of keeps the raw quoting and csv_values unescapes the values.
 */
#include "collect/package/data_package.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/gbk_literal.h"
#include "text/gbk_search.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;

// Every field gets a fixed value that the tests look for at set column indexes, such as num_iid at
// 43 and 44 of a layout 4 row, so changing a value here changes the expected fields.
ItemRecord sample_item() {
    ItemRecord item;
    item.num_iid = "4100123456";
    item.title = "连衣裙 新款"_gbk;
    item.cid = "50010850";
    item.seller_cids = ",1,2,";
    item.location_state = "浙江"_gbk;
    item.location_city = "杭州"_gbk;
    item.price = "118.8";
    item.num = "250";
    item.valid_thru = "14";
    item.freight_payer = "2";
    item.post_fee = "8.00";
    item.ems_fee = "20.00";
    item.express_fee = "10.00";
    item.has_warranty = "1";
    item.list_time = "2024-03-01 10:00:00";
    item.desc = "<IMG src=\"\"http://x/1.jpg\"\">";
    item.props = "20000:3275069;";
    item.modified = "2024-03-02 11:22:33";
    item.approve_status = "200";
    item.picture_list = "abc:1:0:|;";
    item.skus = ";";
    item.input_pids = "20000";
    item.input_str = "brand";
    item.outer_id = "OUT1";
    item.property_alias = "1627207:28320:red;";
    item.food_security = "contact:;supplier:;";
    item.features = "mall_v:1";
    item.item_size = "bulk:0.003";
    item.item_weight = "0.5";
    item.wireless_desc = "<wapDesc></wapDesc>";
    return item;
}

// Splits a row at commas outside double quotes (quotes doubled inside).
std::vector<std::string> fields_of(const std::string& row) {
    // Starts with one empty field, so a row without commas gives one field and an empty row gives
    // one empty field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (c == '"') {
            // Quote characters stay in the field text, so expectations include their quotes; a
            // doubled quote flips the state twice and leaves it unchanged.
            quoted = !quoted;
            fields.back() += c;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    // Only text that ends in CR LF becomes a line; a trailing piece without it is not returned,
    // and the check below catches it.
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", pos)) {
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    EXPECT_EQ(pos, text.size()) << "every line ends in CR LF";
    return lines;
}

TEST(DataPackage, HeadersOfBothLayouts) {
    const std::string header_4 = package_header(4);
    EXPECT_EQ(header_4.find("宝贝名称,宝贝类目,店铺类目,"_gbk), 0u);
    // The last 11 bytes are the last column name in GBK (four two-byte characters), a space and CR
    // LF.
    EXPECT_EQ(header_4.substr(header_4.size() - 11), "宝贝链接 \r\n"_gbk);
    EXPECT_EQ(lines_of(header_4).size(), 1u);
    EXPECT_EQ(fields_of(lines_of(header_4)[0]).size(), 46u);
    const auto lines_5 = lines_of(package_header(5));
    ASSERT_EQ(lines_5.size(), 3u);
    EXPECT_EQ(lines_5[0], "version 1.00" + std::string(47, ','));
    EXPECT_EQ(fields_of(lines_5[1]).size(), 48u);
    EXPECT_EQ(fields_of(lines_5[1])[47], "wireless_desc");
    EXPECT_EQ(fields_of(lines_5[2])[43], "食品专项"_gbk);
    // Layout 7 gets the same header as layout 5.
    EXPECT_EQ(package_header(7), package_header(5));
}

TEST(DataPackage, FourXRow) {
    DataPackage package(1);
    ASSERT_TRUE(package.put(0, package_row(sample_item(), 4, "detail.example:81")));
    // The header is one line, so one row makes two lines.
    const auto lines = lines_of(package.take_file_text(4));
    ASSERT_EQ(lines.size(), 2u);
    const auto fields = fields_of(lines[1]);
    ASSERT_EQ(fields.size(), 46u);
    EXPECT_EQ(fields[0], "\"" + "连衣裙 新款"_gbk + "\"");
    EXPECT_EQ(fields[3], "0");
    EXPECT_EQ(fields[6], "\"1\"");
    EXPECT_EQ(fields[20], "0");
    EXPECT_EQ(fields[24], "\"<IMG src=\"\"http://x/1.jpg\"\">\"");
    EXPECT_EQ(fields[32], "200");
    EXPECT_EQ(fields[36], "\"\"");
    EXPECT_EQ(fields[37], "\";\"");
    // Layout 4 adds a ';' after the property alias, while layout 5 (field 34 below) keeps it as
    // given.
    EXPECT_EQ(fields[41], "\"1627207:28320:red;;\"");
    EXPECT_EQ(fields[43], "\"4100123456\"");
    EXPECT_EQ(fields[44], "4100123456");
    EXPECT_EQ(fields[45], "\"http://detail.example:81/item.htm?id=4100123456&\"");
}

TEST(DataPackage, FourXLinkKeepsItsFormForAnHttpsEndpoint) {
    const std::string row = package_row(sample_item(), 4, "https://detail.example:81");
    EXPECT_NE(row.find(",\"http://detail.example:81/item.htm?id=4100123456&\""), std::string::npos);
}

TEST(DataPackage, FiveXRow) {
    DataPackage package(1);
    ASSERT_TRUE(package.put(0, package_row(sample_item(), 5, "unused")));
    const auto lines = lines_of(package.take_file_text(5));
    // The layout 5 header has three lines, so one row makes four.
    ASSERT_EQ(lines.size(), 4u);
    const auto fields = fields_of(lines[3]);
    ASSERT_EQ(fields.size(), 48u);
    EXPECT_EQ(fields[3], "1");
    EXPECT_EQ(fields[6], "1");
    EXPECT_EQ(fields[17], "1");
    EXPECT_EQ(fields[25], "200");
    EXPECT_EQ(fields[29], "\"\"");
    EXPECT_EQ(fields[34], "\"1627207:28320:red;\"");
    EXPECT_EQ(fields[36], "4100123456");
    EXPECT_EQ(fields[38], "2");
    EXPECT_EQ(fields[43], "contact:;supplier:;");
    EXPECT_EQ(fields[44], "\"mall_v:1\"");
    EXPECT_EQ(fields[47], "\"<wapDesc></wapDesc>\"");
}

TEST(DataPackage, EmptyRunHoldsOnlyTheHeaderAndUnknownLayoutsAddNothing) {
    DataPackage package(2);
    // Layout 3 yields an empty row, put refuses it, and the file text is the header alone.
    EXPECT_EQ(package_row(sample_item(), 3, "x"), "");
    EXPECT_FALSE(package.put(0, package_row(sample_item(), 3, "x")));
    EXPECT_EQ(package.take_file_text(4), package_header(4));
    // A default-constructed package also yields the header alone.
    DataPackage other;
    EXPECT_EQ(other.take_file_text(5), package_header(5));
}

// Rows arrive in the order workers finish; the package keeps list order.
TEST(DataPackage, RowsFollowTheirPlacesAndAPlaceTakesOneRow) {
    // Places run from 0 to 2, so place 3 is outside and is refused.
    DataPackage package(3);
    EXPECT_TRUE(package.put(2, "c\r\n"));
    EXPECT_TRUE(package.put(0, "a\r\n"));
    EXPECT_FALSE(package.put(0, "again\r\n"));
    EXPECT_FALSE(package.put(3, "outside\r\n"));
    EXPECT_EQ(package.row_count(), 2u);
    // Rows come out in place order, not arrival order, and the unfilled place 1 adds nothing.
    EXPECT_EQ(package.take_file_text(5), package_header(5) + "a\r\nc\r\n");
}

TEST(DataPackage, NoRowIsAddedOnceTheRowsWereTaken) {
    DataPackage package(2);
    package.put(0, package_row(sample_item(), 5, "x"));
    // The take empties the package, so later puts fail and a second take returns only the header.
    const std::string text = package.take_file_text(5);
    EXPECT_FALSE(package.put(1, package_row(sample_item(), 5, "x")));
    EXPECT_EQ(package.row_count(), 1u);
    EXPECT_NE(text, package_header(5));
    EXPECT_EQ(package.take_file_text(5), package_header(5));  // the rows were handed over
}

TEST(DataPackage, WriteReplacesWholeOrReportsFailure) {
    // The process id in the directory name keeps test runs that happen at the same time apart.
    const auto dir =
        std::filesystem::temp_directory_path() / ("quorvane-package-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "csv1700000000.csv";
    std::ofstream(file) << "an older package";
    // std::nullopt means success, and the older content is replaced entirely, not appended to.
    ASSERT_EQ(write_package_file("new bytes", file), std::nullopt);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new bytes");
    // When the parent directory is missing, the write returns the target path and errc, and it
    // does not create the directory.
    const std::optional<FileError> refused = write_package_file("x", dir / "missing" / "a.csv");
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->path, dir / "missing" / "a.csv");
    EXPECT_EQ(refused->error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    std::filesystem::remove_all(dir);
}

TEST(DataPackageConcurrency, FiveWorkersLoseNoRow) {
    DataPackage package(500);
    std::vector<std::thread> workers;
    for (int w = 0; w < 5; ++w) {
        workers.emplace_back([&package, w] {
            // Place i*5+w covers 0 to 499 exactly once across the five workers; for example, w=3
            // and i=7 gives place 38, so no two puts collide.
            for (int i = 0; i < 100; ++i) {
                ItemRecord item = sample_item();
                // Each item gets a distinct num_iid, so the 500 rows differ.
                item.num_iid = std::to_string(w * 1000 + i);
                package.put(static_cast<size_t>(i * 5 + w), package_row(item, 5, "x"));
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(package.row_count(), 500u);
    // Three header lines plus 500 rows gives 503 lines.
    EXPECT_EQ(lines_of(package.take_file_text(5)).size(), 503u);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// A standard reading of one CSV line: fields and their unescaped values.
std::vector<std::string> csv_values(const std::string& line) {
    // Unlike fields_of, this drops the enclosing quotes and turns each doubled quote back into
    // one.
    std::vector<std::string> values(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes, a pair of quotes gives one literal quote and skips the second
            // character.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                values.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                values.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            values.emplace_back();
        } else {
            values.back() += c;
        }
    }
    return values;
}

TEST(DataPackageCsv, AwkwardValuesReadBackWhole) {
    ItemRecord item = sample_item();
    // The title holds quotes, a comma and "|*|", and the cid holds a comma, which would split the
    // row if it were not quoted.
    item.title = "say \"hi\", |*| ok";
    item.cid = "1,2";
    item.price = "9\"9";
    item.desc = "<a href=\"\"x\"\">\"</a>";
    for (int layout : {4, 5}) {
        const std::string row = package_row(item, layout, "mall");
        // Removes the row's trailing CR LF before parsing.
        const auto values = csv_values(row.substr(0, row.size() - 2));
        ASSERT_EQ(values.size(), layout == 4 ? 46u : 48u);
        EXPECT_EQ(values[0], "say \"hi\", |*| ok");
        EXPECT_EQ(values[1], "1,2");
        EXPECT_EQ(values[7], "9\"9");
        // The description sits at index 24 in layout 4 and at index 20 in layout 5; its
        // already-doubled pairs read back as single quotes, and the lone quote reads back as
        // itself.
        EXPECT_EQ(values[layout == 4 ? 24 : 20], "<a href=\"x\">\"</a>");
    }
    // Ordinary values keep the layout's own form.
    const std::string plain = package_row(sample_item(), 5, "mall");
    // The first ',"' is the opening of seller_cids, so the prefix shows that the title is quoted
    // and the cid is bare.
    EXPECT_EQ(plain.substr(0, plain.find(",\"", 0) + 1),
              "\"" + sample_item().title + "\",50010850,");
}

}  // namespace
}  // namespace quorvane
