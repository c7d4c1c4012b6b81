#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "collect/item/item_failure.h"
#include "collect/item/item_record.h"
#include "collect/setup/live_options.h"
#include "marketplace/api_credential.h"
#include "marketplace/marketplace_endpoints.h"
#include "net/cancel_token.h"
#include "net/transfer_set.h"
#include "pattern/pattern_search.h"
#include "settings/collect_settings.h"
#include "settings/picture_connections.h"
#include "text/run_log.h"
#include "xml/xml_document.h"

// One of a run's five workers: per item it fetches the answer (retrying an
// error answer with the next credentials), rewrites the fields, runs the
// picture steps and gives back the record. It owns its document, pattern
// search and credential rotation.
namespace quorvane {

struct WorkerContext {
    const std::vector<ApiCredential>* credentials = nullptr;
    const MarketplaceEndpoints* endpoints = nullptr;
    RunLog* log = nullptr;
    const CancelToken* cancel = nullptr;
    const Clock* clock = &system_clock();
    std::chrono::milliseconds deadline{0};
    // Called between steps; false ends the item early (the run is stopping).
    std::function<bool()> checkpoint = [] { return true; };
    // Whether the next checkpoint will hold the worker: the item's picture
    // transfers in flight end first, so none waits out a pause.
    std::function<bool()> pause_requested = [] { return false; };
    // Picture transfers at once; 1 fetches the pictures one after another.
    int picture_connections = default_picture_connections;
    // The run's limit on bytes of pictures fetched ahead; null: none.
    HeldBytes* prefetch_cap = nullptr;
};

class ItemWorker {
public:
    ItemWorker(int thread_number, WorkerContext context);

    // The record of list row `row_number` (1-based); an empty title means
    // the item gets no package row, and last_failure() says why.
    ItemRecord collect(int row_number, int run_total, const std::string& num_iid,
                       const std::string& listed_title, const LiveOptions::Snapshot& options,
                       const OutputPath& output);

    int credential_cursor() const { return credential_cursor_; }
    const ItemFailure& last_failure() const { return failure_; }
    // The addresses of the main and sale-property pictures the last
    // collected item is without.
    const std::vector<std::string>& last_missing_pictures() const { return missing_pictures_; }

private:
    const ApiCredential& next_credential();
    void fetch_into_document(const std::string& num_iid, const ApiCredential& credential);
    // Why the answer in the document gave no title.
    ItemFailure answer_failure() const;
    // No record: the item fails with `failure`.
    ItemRecord fail(const ItemRecord& item, ItemFailure failure);
    void log(const std::string& body) const;

    int thread_number_;
    WorkerContext context_;
    int credential_cursor_ = 0;
    XmlDocument document_;
    bool answer_empty_ = false;
    bool answer_timed_out_ = false;
    std::string answer_certificate_failure_;  // why the answer's server was not trusted
    bool answer_loaded_ = false;
    ItemFailure failure_;
    std::vector<std::string> missing_pictures_;
    PatternSearch search_;
};

}  // namespace quorvane
