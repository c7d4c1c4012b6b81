/*
 * Keeps the rows and their selected flags under one mutex, and reports every change to the
 * subscribed observers while still holding it. Each public method takes the lock, changes rows_,
 * then calls notify, either itself or through push_row or remove_marked. So observers see changes
 * in the order they were made. Appending and whole-list replacement share one duplicate filter,
 * unrepeated. Subscribing copies the rows and selection and registers the observer in the same
 * locked step.
 */
#include "itemlist/item_list.h"

#include <unordered_set>

namespace quorvane {

using Kind = ItemListChange::Kind;

namespace {
// Leaves cells and rows empty; callers fill cells only for appended changes and rows only for
// replaced ones.
ItemListChange change_of(Kind kind, int row) {
    ItemListChange change;
    change.kind = kind;
    change.row = row;
    return change;
}

// The rows of `rows` that repeat no id of `listed` nor an earlier one;
// their ids join `listed`.
std::vector<const ItemRowCells*> unrepeated(const std::vector<ItemRowCells>& rows,
                                            std::unordered_set<std::string>& listed) {
    std::vector<const ItemRowCells*> kept;
    kept.reserve(rows.size());
    for (const ItemRowCells& cells : rows) {
        const std::string& id = cells[column_item_id];
        // An empty id is kept without entering the set, so rows lacking ids never count as
        // repeats. insert's second is false for an id already seen, which drops the row. For ids
        // "7", "", "7", "", the first, second and fourth rows are kept.
        if (id.empty() || listed.insert(id).second) {
            kept.push_back(&cells);
        }
    }
    return kept;
}
}  // namespace

int ItemList::append_row(const ItemRowCells& cells) {
    std::lock_guard lock(mutex_);
    push_row(cells);
    // The size is read under the same lock as the push, so the position is this row's even while
    // other threads append.
    return static_cast<int>(rows_.size()) - 1;
}

int ItemList::append_rows(const std::vector<ItemRowCells>& rows, Duplicates duplicates) {
    std::lock_guard lock(mutex_);
    // Kept mode pushes every row and reports none left out, without building the id set.
    if (duplicates == Duplicates::kept) {
        for (const ItemRowCells& cells : rows) {
            push_row(cells);
        }
        return 0;
    }
    // Seeds the set with every id already listed, so a new row repeating one is left out. The
    // check and the pushes below stay under the one lock.
    std::unordered_set<std::string> listed;
    for (const Row& row : rows_) {
        if (!row.cells[column_item_id].empty()) {
            listed.insert(row.cells[column_item_id]);
        }
    }
    const std::vector<const ItemRowCells*> kept = unrepeated(rows, listed);
    for (const ItemRowCells* cells : kept) {
        push_row(*cells);
    }
    // For 5 rows of which 2 repeat, kept holds 3, and 2 is given.
    return static_cast<int>(rows.size() - kept.size());
}

void ItemList::push_row(const ItemRowCells& cells) {
    rows_.push_back(Row{cells, false});
    ItemListChange change = change_of(Kind::appended, static_cast<int>(rows_.size()) - 1);
    change.cells = cells;
    notify(change);
}

std::string ItemList::cell_text(int row, int column) const {
    std::lock_guard lock(mutex_);
    // A column above 3 is refused because ItemRowCells has four cells.
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column > 3) {
        return {};
    }
    return rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
}

int ItemList::row_count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

void ItemList::select_row(int row) {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    rows_[static_cast<size_t>(row)].selected = true;
    // A row that is already selected is still reported again.
    notify(change_of(Kind::selection, row));
}

void ItemList::clear_selection() {
    std::lock_guard lock(mutex_);
    for (Row& row : rows_) {
        row.selected = false;
    }
    // Row -1 tells observers that every row was unselected; this is sent even for an empty list.
    notify(change_of(Kind::selection, -1));
}

void ItemList::delete_row(int row) {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    // Later rows shift up by one, so observers must apply removals by position, in the order they
    // are told.
    rows_.erase(rows_.begin() + row);
    notify(change_of(Kind::removed, row));
}

void ItemList::clear_list() {
    std::lock_guard lock(mutex_);
    rows_.clear();
    notify(change_of(Kind::cleared, -1));
}

void ItemList::delete_rows(const std::vector<int>& positions) {
    std::lock_guard lock(mutex_);
    // One flag per current row. A position given twice just sets the same flag again, so each row
    // is removed once.
    std::vector<bool> doomed(rows_.size());
    for (int position : positions) {
        if (position >= 0 && position < static_cast<int>(rows_.size())) {
            doomed[static_cast<size_t>(position)] = true;
        }
    }
    remove_marked(doomed);
}

void ItemList::remove_marked(const std::vector<bool>& doomed) {
    std::vector<int> removed;
    std::vector<Row> kept;
    kept.reserve(rows_.size());
    // doomed holds exactly rows_.size() flags, as delete_rows builds it, so doomed[i] is always in
    // range.
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (doomed[i]) {
            removed.push_back(static_cast<int>(i));
            continue;
        }
        kept.push_back(std::move(rows_[i]));
    }
    rows_ = std::move(kept);
    // From the bottom up, so each position is still right when it is told.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        // Removing rows 1 and 3 of five tells 3 first, then 1. Telling 1 first would leave the old
        // row 3 at position 2.
        notify(change_of(Kind::removed, *it));
    }
}

// Copies only the cells, taken under one lock, so callers get a consistent list without the
// selection.
std::vector<ItemRowCells> ItemList::rows() const {
    std::lock_guard lock(mutex_);
    std::vector<ItemRowCells> cells;
    cells.reserve(rows_.size());
    for (const Row& row : rows_) {
        cells.push_back(row.cells);
    }
    return cells;
}

int ItemList::replace_rows(const std::vector<ItemRowCells>& rows, Duplicates duplicates) {
    // Filtering runs before the lock, against an empty set, so only repeats within the given rows
    // are dropped. The current rows are about to be discarded and are not consulted.
    std::vector<ItemRowCells> unique;
    if (duplicates == Duplicates::skipped) {
        std::unordered_set<std::string> listed;
        for (const ItemRowCells* cells : unrepeated(rows, listed)) {
            unique.push_back(*cells);
        }
    }
    const std::vector<ItemRowCells>& kept = duplicates == Duplicates::skipped ? unique : rows;
    std::lock_guard lock(mutex_);
    rows_.clear();
    for (const ItemRowCells& cells : kept) {
        rows_.push_back(Row{cells, false});
    }
    ItemListChange change = change_of(Kind::replaced, -1);
    // The rows are copied into the change only when some observer will receive it.
    if (!observers_.empty()) {
        change.rows = kept;
    }
    notify(change);
    // Counts rows left out of the given ones; 0 in kept mode.
    return static_cast<int>(rows.size() - kept.size());
}

ItemListSnapshot ItemList::snapshot_and_subscribe(Observer observer) {
    std::lock_guard lock(mutex_);
    ItemListSnapshot snapshot;
    snapshot.rows.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        snapshot.rows.push_back(rows_[i].cells);
        if (rows_[i].selected) {
            snapshot.selected.push_back(static_cast<int>(i));
        }
    }
    // next_id_ starts at 1 and only grows, so ids are never reused and unsubscribing an old id
    // cannot remove a newer observer.
    observers_.emplace(next_id_, std::move(observer));
    snapshot.subscription = next_id_++;
    return snapshot;
}

void ItemList::unsubscribe(int id) {
    std::lock_guard lock(mutex_);
    // An unknown id is ignored by erase.
    observers_.erase(id);
}

void ItemList::notify(const ItemListChange& change) {
    // The map is ordered by id, so observers are called in the order they subscribed.
    for (const auto& [id, observer] : observers_) {
        observer(change);
    }
}

}  // namespace quorvane
