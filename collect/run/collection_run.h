#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "collect/package/data_package.h"
#include "collect/item/item_failure.h"
#include "collect/setup/live_options.h"
#include "collect/package/package_plan.h"
#include "collect/run/package_reservation.h"
#include "collect/pictures/prefetch_cap.h"
#include "collect/run/run_ending.h"
#include "collect/run/run_journal.h"
#include "collect/run/run_lock.h"
#include "collect/run/unfinished_run.h"
#include "itemlist/item_list.h"
#include "marketplace/api_credential.h"
#include "marketplace/marketplace_endpoints.h"
#include "net/cancel_token.h"
#include "settings/collect_settings.h"
#include "settings/picture_connections.h"
#include "text/run_log.h"

// One run of "生成数据包": five workers take the list's rows one by one,
// fetch each item, rewrite its fields, download its pictures and append
// its package row. A run of more than max_package_items items fills
// consecutive packages in list order; a package is written as soon as its
// items are done, its rows then leave the list, and its package rows are
// released. The worker that ends last writes the last package and reports
// the totals. A journal beside the package keeps each finished item, so a
// run that dies can be resumed; while it lives, it holds its run
// directory's lock.
namespace quorvane {

struct PackageOutcome {
    OutputPath output;  // the file and its picture folder
    bool written = false;
};

struct RunTotals {
    int total = 0;
    int succeeded = 0;
    int failed = 0;
    // Every package the run wrote is on the disk.
    bool package_written = false;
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

struct RunEvents {
    // `row`: the row's 0-based position in the list as the run took it
    // (rows of packages written since may have left the list before it).
    std::function<void(int row)> row_claimed;
    std::function<void(int row)> row_finished;        // the row got its package row
    std::function<void(const RunTotals&)> completed;  // after a completion or a stop with "Yes"
    // A package and its pictures are on the disk; on the thread that wrote it.
    std::function<void(const OutputPath&)> package_written;
};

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

class CollectionRun {
public:
    static constexpr int worker_count = 5;
    enum class Start {
        started,
        empty_list,
        no_output_path,
        no_credentials,
        running,
        output_not_reserved  // start_error() names the path and why
    };

    explicit CollectionRun(RunSetup setup);
    ~CollectionRun();  // stops without writing and joins
    CollectionRun(const CollectionRun&) = delete;
    CollectionRun& operator=(const CollectionRun&) = delete;

    // Any number of runs may follow one another on one CollectionRun,
    // whatever ended the last one (completion, stop with or without
    // writing, from running or paused). With the run directory's lock the
    // run notes its journal there and holds the lock until the journal and
    // the note are gone; without one nothing is noted.
    Start start(std::optional<RunLock> lock = std::nullopt);
    // Why start() with this setup would refuse, judged from what is in
    // memory alone; Start::started when it would not.
    static Start refusal(const RunSetup& setup);
    // Goes on with a run that did not end, holding its lock. The list
    // becomes the run's rows followed by the other rows it holds; the items
    // finished before keep their rows and outcomes, and the run's own
    // settings shape the rows. Its packages written before whose rows may
    // still be in the list's file are taken out of it first. With
    // `collect_rest` the other items are collected; without it the finished
    // ones are written at once and the rest stay in the list.
    Start resume(UnfinishedRun unfinished, bool collect_rest);
    // Workers stop at their next step; transfers in flight wait. The pause
    // lasts until resume() or the end of the run.
    void pause();
    void resume();
    bool paused() const { return paused_.load(); }
    // Ends every worker at once (transfers are aborted). With write_finished
    // the finished rows of every package begun and not yet written become
    // that package, the rows leave the list and the others count as failed;
    // without it nothing more is written and the list stays as it is.
    void stop(bool write_finished);
    // Until the run has completed or was stopped, and its completion event
    // has returned.
    void wait();
    bool running() const;
    // Why the last start could not reserve its packages (GBK).
    std::string start_error() const;
    // The packages the run started last writes, in list order.
    std::vector<OutputPath> package_outputs() const;
    RunTotals totals() const;
    // Safe from any thread; a front end polls it for its progress bar.
    RunProgress progress() const;

private:
    void release_workers();
    void run_worker(int thread_number);
    void complete(int thread_number, int row_number);
    // Lays out the run's rows, its items in list order and its packages.
    void lay_out(const std::vector<ItemRowCells>& rows, std::vector<OutputPath> paths);
    void launch_workers();
    // The run's settings from now: `run_options`, until the page changes.
    void follow_options(const LiveOptions::Snapshot& run_options);
    // The settings the next item is collected with.
    LiveOptions::Snapshot item_options();
    // The first worker's, before any item is claimed and off the caller's
    // thread: the journal's start and its note, or a resumed run's settling.
    void prepare();
    void settle_packages();
    void close_journal();
    // The run goes on without its journal; the record says why.
    void log_journal_failure(const std::optional<std::string>& failure);
    RunTotals finish(bool write);
    std::vector<FailedItem> failed_items() const;
    std::vector<WarnedItem> warned_items() const;
    // Puts the package's picture files on the disk, writes the package,
    // then takes its rows out of the list.
    void write_package(size_t package);
    // The package's finished items leave the list, then the journal
    // records the package.
    void forget_package_rows(size_t package);
    // False when the run is stopping; blocks while paused.
    bool checkpoint();

    RunSetup setup_;
    PrefetchCap prefetch_cap_;
    CancelToken cancel_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    std::mutex pause_mutex_;
    std::condition_variable pause_changed_;

    mutable std::mutex run_lock_;  // the claim counter, the counts, the package rows
    int run_total_ = 0;
    int next_row_ = 0;
    int workers_finished_ = 0;
    int run_succeeded_ = 0;
    int items_finished_ = 0;
    enum class Outcome { pending, succeeded, failed };
    struct RunRow {
        ItemRowCells cells;
        Outcome outcome = Outcome::pending;
        ItemFailure failure;
        std::vector<std::string> missing_pictures;
        int first = -1;  // a repeated item: the position of its first row
        size_t package = 0;
        size_t place = 0;  // its place in the package
    };
    enum class Written { not_yet, written, failed };
    struct RunPackage {
        explicit RunPackage(size_t places) : rows(places) {}
        OutputPath output;
        DataPackage rows;
        int unfinished = 0;  // its items not finished yet
        bool begun = false;  // some item of it finished
        Written written = Written::not_yet;
    };
    std::deque<RunPackage> packages_;  // in list order
    // Gives back the reserved packages that were not written.
    void release_unwritten_packages();
    // Selects the finished row and the rows repeating it.
    void mark_finished(int row);
    RunListRows list_rows_{setup_.list};
    std::vector<RunRow> run_rows_;  // the run's rows as they were at its start
    std::vector<int> items_;        // the positions of the rows to fetch, in list order
    std::vector<int> queue_;        // the indices into items_ still to fetch
    Duplicates duplicates_ = Duplicates::skipped;  // the run's, from the setup or its journal

    std::optional<RunLock> lock_;                     // the run directory's, while the run lives
    std::vector<ReservationHold> reservation_holds_;  // its packages' names, while it lives
    std::string list_not_updated_;                    // under run_lock_
    std::string start_error_;                         // under run_lock_
    RunJournal journal_;
    std::mutex journal_lock_;                          // its start, once
    std::optional<RunJournalContents> journal_start_;  // to write, when not written yet
    bool settle_packages_ = false;                     // a resumed run's, not done yet
    std::filesystem::path journal_file_;
    std::mutex options_lock_;              // the four below, once workers run
    LiveOptions::Snapshot run_options_;    // what items are collected with
    LiveOptions::Snapshot live_at_start_;  // the page's at the start, in the run's layout
    bool following_edits_ = false;         // the page changed since the start
    int layout_ = 0;                       // the package layout, fixed for the run
    RunTotals totals_;
    bool active_ = false;
    bool settled_ = true;  // ended, and the completion event has returned
    int generation_ = 0;   // runs started
    std::condition_variable ended_;

    std::vector<std::thread> workers_;
};

}  // namespace quorvane
