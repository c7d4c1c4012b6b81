/*
 * Tracks one run's rows and packages. lay_out builds one Row per list row and one Package per
 * output path from a RunPlan. queue_pending and claim hand out item numbers, and finish records
 * each outcome and fills the package. totals, failed_items and warned_items summarize the run.
 * Items are numbered from 1 and map to row positions through items_, while rows that repeat an
 * item point to its first row through plan.first. lay_out must come first.
 */
#include "collect/run/run_book.h"

#include <algorithm>

namespace quorvane {

bool any_package_written(const RunTotals& totals) {
    return std::any_of(totals.packages.begin(), totals.packages.end(),
                       [](const PackageOutcome& package) { return package.written; });
}

void RunBook::lay_out(const std::vector<ItemRowCells>& rows, const RunPlan& plan,
                      const std::vector<OutputPath>& paths) {
    rows_.clear();
    for (size_t position = 0; position < rows.size(); ++position) {
        // rows and plan.rows are read by the same index, so the plan needs an entry for every row.
        rows_.push_back(Row{rows[position], plan.rows[position], Outcome::pending, {}, {}});
    }
    items_ = plan.items;
    packages_.clear();
    for (size_t p = 0; p < paths.size(); ++p) {
        // A deque keeps references to earlier packages valid while more are added. Each
        // DataPackage is sized to its package's places.
        Package& package = packages_.emplace_back(plan.places(p));
        package.output = paths[p];
        package.unfinished = static_cast<int>(plan.places(p));
    }
    queue_.clear();
    next_ = 0;
    finished_ = 0;
    succeeded_ = 0;
}

void RunBook::queue_pending() {
    queue_.clear();
    next_ = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (rows_[static_cast<size_t>(items_[i])].outcome == Outcome::pending) {
            // The queue holds 1-based item numbers. For example, with items_ {0, 2, 5} and row 2
            // already finished, it queues 1 and 3.
            queue_.push_back(static_cast<int>(i) + 1);
        }
    }
}

// 0 means no item is left, which is why item numbers start at 1.
int RunBook::claim() { return next_ < queue_.size() ? queue_[next_++] : 0; }

bool RunBook::finish(JournalItem& item) {
    Row& row = rows_[static_cast<size_t>(item.position)];
    Package& package = packages_[row.plan.package];
    // put can refuse the row, for example when the package is closed. The item is then recorded as
    // failed, and its succeeded flag is cleared so the caller sees the same outcome.
    if (item.succeeded && package.rows.put(row.plan.place, item.package_row)) {
        ++succeeded_;
        row.outcome = Outcome::succeeded;
        row.missing_pictures = std::move(item.missing_pictures);
    } else {
        row.outcome = Outcome::failed;
        row.failure = std::move(item.failure);
        item.succeeded = false;
    }
    ++finished_;
    // unfinished reaches 0 once every place of the package has finished.
    --package.unfinished;
    package.begun = true;
    return item.succeeded;
}

bool RunBook::ready_to_write(size_t package) const {
    // The last package is never ready here. With 3 packages, only indices 0 and 1 can be.
    return packages_[package].unfinished == 0 && package + 1 < packages_.size();
}

void RunBook::leaving_rows(size_t package, std::vector<int>& positions,
                           std::vector<std::string>& ids) const {
    for (size_t position = 0; position < rows_.size(); ++position) {
        const Row& row = rows_[position];
        // A repeat row takes its first row's outcome, so repeats leave the list together with
        // their item.
        const Row& item = row.plan.first < 0 ? row : rows_[static_cast<size_t>(row.plan.first)];
        if (row.plan.package == package && item.outcome == Outcome::succeeded) {
            positions.push_back(static_cast<int>(position));
            ids.push_back(row.cells[column_item_id]);
        }
    }
}

RunTotals RunBook::totals(bool packages_tried) const {
    RunTotals totals;
    totals.total = total();
    totals.succeeded = succeeded_;
    // Everything not succeeded counts as failed, still-pending items included.
    totals.failed = total() - succeeded_;
    if (!packages_tried) {
        return totals;
    }
    totals.every_package_written = true;
    for (const Package& package : packages_) {
        // Packages never tried are left out of the list and do not affect every_package_written.
        if (package.written != Written::not_yet) {
            totals.packages.push_back({package.output, package.written == Written::written});
            totals.every_package_written =
                totals.every_package_written && package.written == Written::written;
        }
    }
    totals.failed_items = failed_items();
    totals.warned_items = warned_items();
    return totals;
}

std::vector<FailedItem> RunBook::failed_items() const {
    std::vector<FailedItem> failed;
    for (const Row& row : rows_) {
        if (row.plan.first >= 0) {
            continue;  // its item is told once, by its first row
        }
        ItemFailure failure = row.failure;
        // Pending rows are reported as not collected, and failed rows keep their own failure.
        // Succeeded rows are reported only when their package was not written.
        if (row.outcome == Outcome::pending) {
            failure.reason = ItemFailure::Reason::not_collected;
        } else if (row.outcome == Outcome::succeeded) {
            if (packages_[row.plan.package].written == Written::written) {
                continue;
            }
            failure.reason = ItemFailure::Reason::package_not_written;
        }
        failed.push_back({row.cells, failure});
    }
    return failed;
}

std::vector<WarnedItem> RunBook::warned_items() const {
    std::vector<WarnedItem> warned;
    for (const Row& row : rows_) {
        // Warnings are given only for written packages; rows of unwritten packages are already
        // reported among the failed items.
        if (row.outcome == Outcome::succeeded && !row.missing_pictures.empty() &&
            packages_[row.plan.package].written == Written::written) {
            warned.push_back({row.cells, row.missing_pictures});
        }
    }
    return warned;
}

}  // namespace quorvane
