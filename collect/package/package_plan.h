#pragma once

#include <cstddef>
#include <vector>

#include "itemlist/item_list.h"

// How a run divides its rows into items and its items into data packages:
// the seller assistant tool imports at most max_package_items items from
// one package, so a longer list becomes consecutive packages in list order.
// A fresh run and a resumed one lay their rows out alike.
namespace quorvane {

inline constexpr int max_package_items = 1000;

// Where one row of a run goes.
struct PlannedRow {
    // A row repeating an earlier row's item: that row's position; -1 for a
    // row that is an item of its own.
    int first = -1;
    size_t package = 0;  // its package (a repeat: its first row's)
    size_t place = 0;    // an item's place in its package
};

struct RunPlan {
    std::vector<PlannedRow> rows;  // one a row, in list order
    std::vector<int> items;        // the positions of the rows to fetch, in list order
    size_t package_count() const;
    // How many items package `package` holds.
    size_t places(size_t package) const;
};

// With Duplicates::skipped a row repeating an earlier row's item id is no
// item of its own: it goes with its first row. With Duplicates::kept
// every row is an item.
RunPlan plan_run(const std::vector<ItemRowCells>& rows, Duplicates duplicates);

// The items a run of these rows fetches: the rows with an item id, less
// (with Duplicates::skipped) those repeating an earlier row's id.
int run_item_count(const std::vector<ItemRowCells>& rows, Duplicates duplicates);

// The packages a run of this many items writes: one for up to
// max_package_items items (and for none), one more for each further
// max_package_items or part of them.
int package_count(int items);

}  // namespace quorvane
