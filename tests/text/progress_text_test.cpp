/*
 * Checks progress_text: the count done over the total and, once some but not all of the work is
 * done, the time left estimated at the rate so far.
 */
#include "text/progress_text.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/gbk_literal.h"

namespace quorvane {
namespace {

using testing::operator""_gbk;

// elapsed_ms is the time spent on the done items, the base of the rate.
struct ProgressCase {
    const char* name;
    int done;
    int total;
    int64_t elapsed_ms;
    std::string text;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class ProgressText : public ::testing::TestWithParam<ProgressCase> {};

// Time left is elapsed / done × (total − done). 10 of 40 in 10000 ms gives 1000 ms × 30 = 30 s. 1
// of 101 in 650 ms gives 650 ms × 100 = 65 s, shown as 1分05秒.
TEST_P(ProgressText, CountThenTimeLeftAtTheRateSoFar) {
    const auto& c = GetParam();
    EXPECT_EQ(progress_text(c.done, c.total, c.elapsed_ms), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressText,
    ::testing::Values(ProgressCase{"NothingDoneYet", 0, 37, 5000, "0/37"},
                      ProgressCase{"SecondsLeft", 10, 40, 10000, "10/40  剩余约 30秒"_gbk},
                      // 650 ms for one of 101: 65 s left, seconds padded.
                      ProgressCase{"MinutesLeft", 1, 101, 650, "1/101  剩余约 1分05秒"_gbk},
                      ProgressCase{"TwoDigitSeconds", 1, 2, 75000, "1/2  剩余约 1分15秒"_gbk},
                      // 1.2 s left is shown as 2 s, never as 0 while work remains.
                      ProgressCase{"PartSecondRoundsUp", 5, 6, 6000, "5/6  剩余约 2秒"_gbk},
                      ProgressCase{"AllDone", 9, 9, 900, "9/9"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane
