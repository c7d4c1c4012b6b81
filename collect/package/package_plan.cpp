#include "collect/package/package_plan.h"

#include <set>
#include <string>

namespace quorvane {

int run_item_count(const std::vector<ItemRowCells>& rows, Duplicates duplicates) {
    std::set<std::string> ids;
    int items = 0;
    for (const ItemRowCells& cells : rows) {
        const std::string& id = cells[column_item_id];
        if (id.empty()) {
            continue;
        }
        if (duplicates == Duplicates::kept || ids.insert(id).second) {
            ++items;
        }
    }
    return items;
}

int package_count(int items) {
    return items <= max_package_items ? 1 : (items + max_package_items - 1) / max_package_items;
}

}  // namespace quorvane
