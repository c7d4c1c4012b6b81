#pragma once

#include <string>
#include <vector>

#include "collect/item/item_failure.h"
#include "settings/collect_settings.h"

// What a run did, as both front ends tell it.
namespace quorvane {

struct PackageOutcome {
    OutputPath output;  // the file and its picture folder
    bool written = false;
};

struct RunTotals {
    int total = 0;
    int succeeded = 0;
    int failed = 0;
    // No package the run tried to write failed.
    bool every_package_written = false;
    // Every item without a row in a written package, in list order, with
    // its list row as the run took it and why: the failed ones, those a stop
    // left undone, and all of them when their package could not be written.
    std::vector<FailedItem> failed_items;
    // The items in a written package that lack some of their main or
    // sale-property pictures, in list order.
    std::vector<WarnedItem> warned_items;
    // The packages the run wrote or tried to write, in list order.
    std::vector<PackageOutcome> packages;
    // The first failure to take a written package's rows out of the list's
    // file (UTF-8; empty when every one left it). The run's journal then
    // stays, so the next start finishes the removal.
    std::string list_not_updated;
};

// Some package of the run reached the disk: its finished rows left the list.
bool any_package_written(const RunTotals& totals);

// How far the run is: items finished (failed ones included) of its total.
struct RunProgress {
    int total = 0;
    int finished = 0;
    int failed = 0;  // of the finished ones
};

}  // namespace quorvane
