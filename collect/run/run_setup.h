#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "collect/pictures/prefetch_cap.h"
#include "collect/run/run_ending.h"
#include "collect/run/run_totals.h"
#include "collect/setup/live_options.h"
#include "collect/setup/run_configuration.h"
#include "itemlist/item_list.h"
#include "marketplace/api_credential.h"
#include "marketplace/marketplace_endpoints.h"
#include "settings/collect_settings.h"
#include "settings/picture_connections.h"
#include "text/run_log.h"
#include "text/time_text.h"

namespace quorvane {

struct RunEvents {
    // `row`: the row's 0-based position in the list as the run took it
    // (rows of packages written since may have left the list before it).
    std::function<void(int row)> row_claimed;
    std::function<void(int row)> row_finished;        // the row got its package row
    std::function<void(const RunTotals&)> completed;  // after a completion or a stop with "Yes"
    // A package and its pictures are on the disk; on the thread that wrote it.
    std::function<void(const OutputPath&)> package_written;
};

// What a run works with. Built from the run directory's configuration by
// run_setup_from(), the same way for every front end, which then adds its
// events and how its list is kept.
struct RunSetup {
    ItemList& list;
    RunLog& log;
    LiveOptions& options;
    std::vector<ApiCredential> credentials;
    MarketplaceEndpoints endpoints;
    OutputPath output;  // GBK texts
    RunEvents events;
    const Clock* clock = &system_clock();
    std::chrono::milliseconds deadline{0};  // every request's; 0: the transports' own
    int picture_connections = default_picture_connections;   // per worker
    size_t prefetch_cap_bytes = default_prefetch_cap_bytes;  // for the whole run
    // Skipped: a row repeating an earlier row's item id is not fetched
    // again; it leaves the list with that row. Kept: every row is an item.
    Duplicates duplicates = Duplicates::skipped;
    // The file the list is kept in (absolute, UTF-8), named in the journal
    // so that whoever resumes the run updates it.
    std::string list_file{};
    // Takes each written package's rows out of that file.
    ListUpdater list_update{};
    // A lone package takes the output path even when a package stands
    // there: the seller chose to replace it.
    bool replace_output = false;
};

// A run of `list` into packages at `output`, with the configuration's
// credentials, endpoints, picture connections and duplicate rule.
RunSetup run_setup_from(const RunConfiguration& configuration, ItemList& list, RunLog& log,
                        LiveOptions& options, const OutputPath& output);

}  // namespace quorvane
