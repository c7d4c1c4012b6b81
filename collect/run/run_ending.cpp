/*
 * Takes a written package's rows out of the run's list. RunListRows maps fixed run positions to
 * current list rows as earlier rows disappear. A ListUpdater then makes the removal durable, and
 * only when that succeeds is the package recorded in the journal. list_file_updater builds an
 * updater that removes ids from a list file under its lock.
 */
#include "collect/run/run_ending.h"

#include <algorithm>

#include "itemlist/list_file.h"
#include "text/gbk_conversion.h"

namespace quorvane {

ListUpdater list_file_updater(std::filesystem::path file, ListLockWait wait) {
    return [file = std::move(file), wait = std::move(wait)](const std::vector<std::string>& ids) {
        // Nothing to remove counts as success, and the file is left untouched.
        if (ids.empty()) {
            return ListUpdate{};
        }
        const ListFileChange change = remove_from_list_file(file, ids, wait);
        return change.status == ListFileChange::Status::written ? ListUpdate{}
                                                                : list_not_updated(change.error);
    };
}

ListUpdate list_not_updated(const FileError& failure) {
    return {false, gbk_to_utf8(file_error_text(failure))};
}

void RunListRows::reset() {
    std::lock_guard lock(mutex_);
    removed_.clear();
}

int RunListRows::list_position(int run_position) const {
    // Subtracts the number of removed positions below this one. With {1, 4} removed, run position
    // 6 is list row 4 and run position 3 is list row 2.
    const auto gone = std::lower_bound(removed_.begin(), removed_.end(), run_position);
    return run_position - static_cast<int>(gone - removed_.begin());
}

void RunListRows::select(int run_position) {
    std::lock_guard lock(mutex_);
    list_.select_row(list_position(run_position));
}

void RunListRows::remove(const std::vector<int>& run_positions) {
    std::lock_guard lock(mutex_);
    std::vector<int> positions;
    for (const int run_position : run_positions) {
        // Positions already removed are skipped, so a repeated call never deletes a row twice.
        if (!std::binary_search(removed_.begin(), removed_.end(), run_position)) {
            // Every list row is computed before any new position is recorded, so all of them refer
            // to the list as it stands now.
            positions.push_back(list_position(run_position));
        }
    }
    list_.delete_rows(positions);
    for (const int run_position : run_positions) {
        const auto at = std::lower_bound(removed_.begin(), removed_.end(), run_position);
        // removed_ is kept sorted and free of duplicates, as lower_bound and binary_search need.
        if (at == removed_.end() || *at != run_position) {
            removed_.insert(at, run_position);
        }
    }
}

ListUpdate forget_written_rows(RunListRows& rows, const ListUpdater& update, RunJournal& journal,
                               size_t package, const std::vector<int>& run_positions,
                               const std::vector<std::string>& item_ids) {
    rows.remove(run_positions);
    // Without an updater the removal counts as durable.
    const ListUpdate updated = update ? update(item_ids) : ListUpdate{};
    // The in-memory removal has already happened either way; only the journal record waits for the
    // file.
    if (updated.updated) {
        journal.append_written(package);  // a resumed run leaves the package as it is
    }
    return updated;
}

}  // namespace quorvane
