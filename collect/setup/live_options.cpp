/*
 * Holds one Snapshot of per-item options and applied settings behind a mutex. The front end's
 * setters overwrite parts of it while workers copy all of it, so no worker reads a half-written
 * update.
 */
#include "collect/setup/live_options.h"

namespace quorvane {

// Only the price, stock, layout and replace fields of item are written here; any other ItemOptions
// field keeps its earlier value.
void LiveOptions::set_page(const SettingsPage& page) {
    std::lock_guard lock(mutex_);
    ItemOptions& item = current_.item;
    item.price_adjust = page.price_adjust;
    item.price_percent = page.price_percent;
    item.price_decimals = page.price_decimals;
    item.stock_uniform = page.stock_uniform;
    item.stock_value = page.stock_value;
    item.layout_4x_selected = page.layout_4x;
    item.replace_from = page.replace_from;
    item.replace_to = page.replace_to;
}

void LiveOptions::set_applied(const AppliedSettings& applied) {
    std::lock_guard lock(mutex_);
    current_.applied = applied;
}

LiveOptions::Snapshot LiveOptions::snapshot() const {
    std::lock_guard lock(mutex_);
    return current_;
}

}  // namespace quorvane
