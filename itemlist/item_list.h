#pragma once

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The queue of items the next collection run copies: four text columns
// and a set of selected (finished) rows. Thread-safe: the
// crawler's threads and the workers use it while a front end observes it.
namespace quorvane {

enum ItemColumn { column_title = 0, column_price = 1, column_address = 2, column_item_id = 3 };

using ItemRowCells = std::array<std::string, 4>;

// Whether a row whose item id is already in the list is left out or
// listed again (options.ini's allow_duplicates).
enum class Duplicates { skipped, kept };

// One change, with what an observer needs to mirror the list without
// reading it back: applied in order, the changes rebuild the list exactly.
struct ItemListChange {
    enum class Kind { appended, removed, cleared, selection, replaced };
    Kind kind = Kind::appended;
    int row = -1;                    // the row concerned, -1 for the whole list
    ItemRowCells cells;              // appended: the row
    std::vector<ItemRowCells> rows;  // replaced: the new rows
};

// The list as it stood when an observer joined, and that observer's id.
struct ItemListSnapshot {
    std::vector<ItemRowCells> rows;
    std::vector<int> selected;  // ascending
    int subscription = 0;
};

class ItemList {
public:
    using Observer = std::function<void(const ItemListChange&)>;

    // Appends a row and gives its position.
    int append_row(const ItemRowCells& cells);
    // Appends the rows in one step. With Duplicates::skipped a row whose
    // item id is already in the list, or earlier among `rows`, is left out:
    // the check and the append are one step under the list's lock, so
    // threads appending at once never list an id twice. A row without an
    // id repeats nothing. Gives how many rows were left out.
    int append_rows(const std::vector<ItemRowCells>& rows, Duplicates duplicates);
    // "" for a row or column that does not exist.
    std::string cell_text(int row, int column) const;
    int row_count() const;

    void select_row(int row);
    void clear_selection();

    void delete_row(int row);
    void clear_list();
    // Deletes the rows at these positions (in any order; positions outside
    // the list are passed over) in one step, leaving the selection of the
    // others as it is: what a front end's "delete" does.
    void delete_rows(const std::vector<int>& positions);

    std::vector<ItemRowCells> rows() const;
    // The list becomes `rows` (with Duplicates::skipped, less the rows
    // repeating an earlier id); gives how many were left out.
    int replace_rows(const std::vector<ItemRowCells>& rows,
                     Duplicates duplicates = Duplicates::kept);

    // Observers are called after each change, on the changing thread (a
    // crawler's, a worker's or the front end's), while the list's lock is
    // held: every observer receives the changes in exactly the order in
    // which they were made. So an observer must be quick and must not
    // block, wait for another thread, or call back into this list or into
    // the run log; a front end copies the change and hands it to its own
    // thread. Once unsubscribe has returned, that observer is not called.
    //
    // Subscribing gives the rows and the selection as they are now, in the
    // same step under the list's lock: the observer is told exactly the
    // changes made after the snapshot, so a mirror built from both misses
    // none and repeats none, whatever other threads do meanwhile.
    ItemListSnapshot snapshot_and_subscribe(Observer observer);
    void unsubscribe(int id);

private:
    struct Row {
        ItemRowCells cells;
        bool selected = false;
    };
    // Called with mutex_ held: appends the row and tells the observers.
    void push_row(const ItemRowCells& cells);
    // Called with mutex_ held: removes the rows marked, one flag a row.
    void remove_marked(const std::vector<bool>& doomed);
    // Called with mutex_ held, right after the change.
    void notify(const ItemListChange& change);

    mutable std::mutex mutex_;  // the rows and the observers
    std::vector<Row> rows_;
    std::map<int, Observer> observers_;
    int next_id_ = 1;
};

}  // namespace quorvane
