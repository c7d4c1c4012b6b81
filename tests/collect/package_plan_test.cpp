#include "collect/package/package_plan.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quorvane {
namespace {

struct CountCase {
    int items;
    int packages;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.items << " items"; }

class PackageCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(PackageCount, AtMostOneThousandItemsAPackage) {
    EXPECT_EQ(package_count(GetParam().items), GetParam().packages);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageCount,
                         ::testing::Values(CountCase{0, 1}, CountCase{1, 1}, CountCase{1000, 1},
                                           CountCase{1001, 2}, CountCase{2000, 2},
                                           CountCase{2001, 3}, CountCase{10000, 10}),
                         [](const auto& info) { return std::to_string(info.param.items); });

// The items a run fetches: rows without an id leave it, and a repeated id
// is one item unless duplicates are kept.
TEST(RunItemCount, LeavesOutEmptyIdsAndRepeats) {
    const std::vector<ItemRowCells> rows{
        {"a", "1", "", "11"}, {"b", "1", "", ""}, {"c", "1", "", "12"}, {"a", "1", "", "11"}};
    EXPECT_EQ(run_item_count(rows, Duplicates::skipped), 2);
    EXPECT_EQ(run_item_count(rows, Duplicates::kept), 3);
    EXPECT_EQ(run_item_count({}, Duplicates::skipped), 0);
}

}  // namespace
}  // namespace quorvane
