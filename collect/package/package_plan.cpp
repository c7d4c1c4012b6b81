/*
 * Splits a run's rows into items and items into packages in one pass. With skipped duplicates, a
 * map from item id to first row position marks the repeats. Each new item takes the next index in
 * items, and that index alone gives its package and place. places and package_count derive their
 * sizes from the item total.
 */
#include "collect/package/package_plan.h"

#include <algorithm>
#include <map>
#include <string>

namespace quorvane {

RunPlan plan_run(const std::vector<ItemRowCells>& rows, Duplicates duplicates) {
    RunPlan plan;
    std::map<std::string, int> first_rows;  // by item id
    const size_t package_items = max_package_items;
    for (const ItemRowCells& cells : rows) {
        const int position = static_cast<int>(plan.rows.size());
        PlannedRow row;
        if (duplicates == Duplicates::skipped) {
            // emplace keeps the first position stored for an id, so fresh is false on every later
            // row with that id.
            const auto [found, fresh] = first_rows.emplace(cells[column_item_id], position);
            row.first = fresh ? -1 : found->second;
        }
        if (row.first < 0) {
            // Index 1000 (the 1001st item) lands in package 1, place 0, and index 999 in package
            // 0, place 999.
            row.package = plan.items.size() / package_items;
            row.place = plan.items.size() % package_items;
            plan.items.push_back(position);
        } else {
            row.package = plan.rows[static_cast<size_t>(row.first)].package;
        }
        plan.rows.push_back(row);
    }
    return plan;
}

size_t RunPlan::package_count() const {
    return static_cast<size_t>(quorvane::package_count(static_cast<int>(items.size())));
}

size_t RunPlan::places(size_t package) const {
    const size_t package_items = max_package_items;
    // min keeps the subtraction from wrapping. With 2500 items, package 2 gets min(1000, 500) =
    // 500 and package 3 gets 0.
    const size_t before = std::min(items.size(), package * package_items);
    return std::min(package_items, items.size() - before);
}

int run_item_count(const std::vector<ItemRowCells>& rows, Duplicates duplicates) {
    std::vector<ItemRowCells> with_ids;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(with_ids),
                 [](const ItemRowCells& cells) { return !cells[column_item_id].empty(); });
    return static_cast<int>(plan_run(with_ids, duplicates).items.size());
}

int package_count(int items) {
    // 0 items gives 1, 1000 gives 1, and 1001 gives (1001 + 999) / 1000 = 2.
    return items <= max_package_items ? 1 : (items + max_package_items - 1) / max_package_items;
}

}  // namespace quorvane
