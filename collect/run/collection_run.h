#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "collect/item/item_failure.h"
#include "collect/pictures/prefetch_cap.h"
#include "collect/run/journal_keeper.h"
#include "collect/run/package_reservation.h"
#include "collect/run/package_writer.h"
#include "collect/run/pause_gate.h"
#include "collect/run/run_book.h"
#include "collect/run/run_ending.h"
#include "collect/run/run_journal.h"
#include "collect/run/run_lock.h"
#include "collect/run/run_options.h"
#include "collect/run/run_setup.h"
#include "collect/run/run_totals.h"
#include "collect/run/unfinished_run.h"
#include "collect/setup/live_options.h"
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

class ItemWorker;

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
    // the note are gone; without one nothing is noted. The rows without an
    // item id leave the list first. It reads and writes files: a front end
    // calls it off its window's thread.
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
    // ones are written at once and the rest stay in the list. Like start(),
    // off the window's thread.
    Start continue_unfinished(UnfinishedRun unfinished, bool collect_rest);
    // Workers stop at their next step; transfers in flight wait. The pause
    // lasts until unpause() or the end of the run.
    void pause() { gate_.pause(); }
    void unpause() { gate_.unpause(); }
    bool paused() const { return gate_.paused(); }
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
    // The book laid out for `rows` in packages at `paths`; a new run begins.
    void lay_out(const std::vector<ItemRowCells>& rows, const RunPlan& plan,
                 const std::vector<OutputPath>& paths);
    void launch_workers();
    void run_worker(int thread_number);
    // One item, from its claim to its package row; false when the run is stopping.
    bool collect_item(ItemWorker& worker, int thread_number, int item_number);
    void complete(int thread_number, int item_number);
    // The first worker's, before any item is claimed and off the caller's
    // thread: the journal's start and its note, or a resumed run's settling.
    void prepare();
    void settle_packages();
    RunTotals finish(bool write);
    // Puts the package's picture files on the disk, writes the package,
    // then takes its rows out of the list.
    void write_package(size_t package);
    // The package's finished items leave the list, then the journal
    // records the package.
    void forget_package_rows(size_t package);
    // Gives back the reserved packages that were not written.
    void release_unwritten_packages();
    // Selects the finished row and the rows repeating it.
    void mark_finished(int row);

    RunSetup setup_;
    PrefetchCap prefetch_cap_;
    CancelToken cancel_;
    PauseGate gate_;

    mutable std::mutex run_lock_;  // the book and the fields below it
    RunBook book_;
    int workers_finished_ = 0;
    std::string list_not_updated_;
    std::string start_error_;
    RunTotals totals_;
    bool active_ = false;
    bool settled_ = true;  // ended, and the completion event has returned
    int generation_ = 0;   // runs started
    std::condition_variable ended_;

    RunListRows list_rows_{setup_.list};
    std::vector<ReservationHold> reservation_holds_;  // its packages' names, while it lives
    RunJournal journal_;
    PackageWriter writer_{setup_.log, list_rows_, setup_.list_update, journal_};
    JournalKeeper keeper_{journal_, writer_};
    RunOptions options_{setup_.options, [this](const LiveOptions::Snapshot& changed) {
                            writer_.log_journal_failure(journal_.append_options(changed));
                        }};
    std::mutex prepare_lock_;       // the first worker prepares, the others wait
    bool settle_packages_ = false;  // a resumed run's, not done yet

    std::vector<std::thread> workers_;
};

}  // namespace quorvane
