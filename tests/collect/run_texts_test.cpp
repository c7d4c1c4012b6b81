/*
 * Checks the fixed GBK texts of a collection run: one refusal text for each CollectionRun::Start
 * value, empty for started, and the three totals lines of a RunTotals in their order.
 */
#include "collect/run/run_texts.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/gbk_literal.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;
using Start = CollectionRun::Start;

struct RefusalCase {
    const char* name;
    Start refusal;
    std::string text;
};

// gtest prints a failing case by its name instead of its raw GBK bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class StartRefusalText : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(StartRefusalText, OneTextForBothFrontEnds) {
    EXPECT_EQ(start_refusal_text(GetParam().refusal), GetParam().text);
}

// The last argument names each instantiated test after its case's name, so the names must stay
// unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartRefusalText,
    ::testing::Values(
        RefusalCase{"Started", Start::started, ""},
        RefusalCase{"EmptyList", Start::empty_list, "宝贝列表中没有宝贝！"_gbk},
        RefusalCase{"NoOutputPath", Start::no_output_path, "请检查保存的文件名是否正确！"_gbk},
        RefusalCase{"NoCredentials", Start::no_credentials, "预定信息 加载失败，请重新启动--"_gbk},
        RefusalCase{"Running", Start::running, "正在生成数据包，请等这次采集结束！"_gbk}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TotalsLines, OneLineAFigure) {
    RunTotals totals;
    totals.total = 37;
    totals.succeeded = 35;
    totals.failed = 2;
    EXPECT_EQ(
        totals_lines(totals),
        (std::vector<std::string>{"下载总数： 37"_gbk, "成功下载： 35"_gbk, "下载失败： 2"_gbk}));
}

}  // namespace
}  // namespace quorvane
