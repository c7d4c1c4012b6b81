#pragma once

#include <vector>

#include "itemlist/item_list.h"

// How a run divides its items into data packages: the seller assistant
// tool imports at most max_package_items items from one package, so a
// longer list becomes consecutive packages in list order.
namespace quorvane {

inline constexpr int max_package_items = 1000;

// The items a run of these rows fetches: the rows with an item id, less
// (with Duplicates::skipped) those repeating an earlier row's id.
int run_item_count(const std::vector<ItemRowCells>& rows, Duplicates duplicates);

// The packages a run of this many items writes: one for up to
// max_package_items items (and for none), one more for each further
// max_package_items or part of them.
int package_count(int items);

}  // namespace quorvane
