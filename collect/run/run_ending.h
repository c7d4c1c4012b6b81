#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "collect/run/run_journal.h"
#include "itemlist/item_list.h"
#include "itemlist/list_file_lock.h"
#include "text/file_error.h"

// The steps that end each package of a run, in the one order that leaves
// every item in exactly one place (a package or its list) wherever a kill
// or a power cut comes: the package file, then the list forgets the
// package's rows (in memory, then in the file it is kept in), then the
// journal records the package. The journal and its note go last, once
// every written package's rows have left the list.
namespace quorvane {

// How the list's file took the removal of a package's rows.
struct ListUpdate {
    bool updated = true;
    std::string error;  // not updated: the list file and why (UTF-8, as list files' errors)
};

// Makes the removal of a package's finished rows durable where the run's
// list is kept (its list file, or the window's kept list), given the items'
// ids. Called on the run's thread; the rows have left the list in memory.
using ListUpdater = std::function<ListUpdate(const std::vector<std::string>& finished_ids)>;

// A list file's failure as a ListUpdate tells it.
ListUpdate list_not_updated(const FileError& failure);

// Removes the rows from a list file under its lock, the other lines staying.
ListUpdater list_file_updater(std::filesystem::path file, ListLockWait wait = {});

// The run's rows in the list it came from, while the run takes its written
// rows out of it: a run position stays the row's name, whatever rows
// before it have gone. Only the run removes rows from its list while it
// runs (a crawl may append after them).
class RunListRows {
public:
    explicit RunListRows(ItemList& list) : list_(list) {}

    // A new run: none of its rows has gone.
    void reset();
    // Marks the row as finished in the list.
    void select(int run_position);
    // Takes these rows (run positions) out of the list.
    void remove(const std::vector<int>& run_positions);

private:
    int list_position(int run_position) const;  // with mutex_ held

    ItemList& list_;
    std::mutex mutex_;
    std::vector<int> removed_;  // run positions, ascending
};

// After package `package` is on the disk: its rows leave the list, then
// the journal records the package. When the list's file cannot be updated
// the journal does not record it, so the next start finishes the removal.
ListUpdate forget_written_rows(RunListRows& rows, const ListUpdater& update, RunJournal& journal,
                               size_t package, const std::vector<int>& run_positions,
                               const std::vector<std::string>& item_ids);

}  // namespace quorvane
