#pragma once

#include <deque>
#include <string>
#include <vector>

#include "collect/item/item_failure.h"
#include "collect/package/data_package.h"
#include "collect/package/package_plan.h"
#include "collect/run/run_journal.h"
#include "collect/run/run_totals.h"
#include "itemlist/item_list.h"
#include "settings/collect_settings.h"

// What a run knows of its rows and packages: each row's outcome, each
// package's rows and state, the items still to fetch and the counts. It
// holds no lock: the run guards it with its own.
namespace quorvane {

class RunBook {
public:
    enum class Outcome { pending, succeeded, failed };
    enum class Written { not_yet, written, failed };
    struct Row {
        ItemRowCells cells;  // as they were at the run's start
        PlannedRow plan;
        Outcome outcome = Outcome::pending;
        ItemFailure failure;
        std::vector<std::string> missing_pictures;
    };
    struct Package {
        explicit Package(size_t places) : rows(places) {}
        OutputPath output;
        DataPackage rows;
        int unfinished = 0;  // its items not finished yet
        bool begun = false;  // some item of it finished
        Written written = Written::not_yet;
    };

    // The run's rows as laid out by `plan`, its packages at `paths`,
    // nothing finished and nothing queued.
    void lay_out(const std::vector<ItemRowCells>& rows, const RunPlan& plan,
                 const std::vector<OutputPath>& paths);
    // Every item still pending is to be fetched, in list order.
    void queue_pending();
    // The next item to fetch: its number among the run's items (1-based),
    // or 0 when none is left.
    int claim();

    // The finished item's outcome; a succeeded item's row goes into its
    // package (one that cannot take it, as a closed package, makes it a
    // failure). True when it succeeded.
    bool finish(JournalItem& item);
    // The package is complete and not the last one (the last one is
    // written with the run's end, as a lone one is).
    bool ready_to_write(size_t package) const;

    // The rows that leave the list with the written package: its
    // succeeded items' rows and their repeats (positions and item ids).
    void leaving_rows(size_t package, std::vector<int>& positions,
                      std::vector<std::string>& ids) const;
    // The counts; at a run's end that wrote its packages, also the
    // packages it tried to write and the failed and the warned items.
    RunTotals totals(bool packages_tried) const;

    const Row& row(int position) const { return rows_[static_cast<size_t>(position)]; }
    size_t row_count() const { return rows_.size(); }
    // The position of the item with this number (1-based).
    int item_row(int number) const { return items_[static_cast<size_t>(number - 1)]; }
    Package& package(size_t index) { return packages_[index]; }
    const Package& package(size_t index) const { return packages_[index]; }
    size_t package_count() const { return packages_.size(); }
    int total() const { return static_cast<int>(items_.size()); }
    int finished() const { return finished_; }
    int succeeded() const { return succeeded_; }

private:
    std::vector<Row> rows_;
    std::vector<int> items_;        // the positions of the rows to fetch, in list order
    std::deque<Package> packages_;  // in list order
    std::vector<int> queue_;        // item numbers still to fetch
    size_t next_ = 0;               // into queue_
    std::vector<FailedItem> failed_items() const;
    std::vector<WarnedItem> warned_items() const;
    int finished_ = 0;
    int succeeded_ = 0;
};

}  // namespace quorvane
