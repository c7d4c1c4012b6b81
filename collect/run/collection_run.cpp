#include "collect/run/collection_run.h"

#include "collect/run/run_recovery.h"
#include "itemlist/list_entry.h"
#include "text/gbk_conversion.h"

namespace quorvane {

CollectionRun::CollectionRun(RunSetup setup)
    : setup_(std::move(setup)), prefetch_cap_(setup_.prefetch_cap_bytes) {}

CollectionRun::~CollectionRun() {
    if (running()) {
        stop(false);
    }
    release_workers();
}

// The threads of an earlier run have ended or are ending (a stop joined
// them; a completion leaves them returning from their last step).
void CollectionRun::release_workers() {
    for (std::thread& worker : workers_) {
        if (!worker.joinable()) {
            continue;
        }
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();  // called from a completion event: this thread is returning
        } else {
            worker.join();
        }
    }
    workers_.clear();
}

CollectionRun::Start CollectionRun::refusal(const RunSetup& setup) {
    if (setup.list.row_count() == 0) {
        return Start::empty_list;
    }
    if (setup.output.path.empty()) {
        return Start::no_output_path;
    }
    if (setup.credentials.empty()) {
        return Start::no_credentials;
    }
    return Start::started;
}

CollectionRun::Start CollectionRun::start(std::optional<RunLock> lock) {
    if (running()) {
        return Start::running;
    }
    if (const Start refused = refusal(setup_); refused != Start::started) {
        return refused;
    }
    ItemList& list = setup_.list;
    // The selection marks the rows this run finishes; a selection left from
    // before must not take unfinished rows out of the list at the end.
    list.clear_selection();
    std::vector<int> without_id;
    for (int row = 0; row < list.row_count(); ++row) {
        if (list.cell_text(row, column_item_id).empty()) {
            without_id.push_back(row);
        }
    }
    list.delete_rows(without_id);
    setup_.log.add(gbk("  去除空ID宝贝【实际宝贝数量为") + std::to_string(list.row_count()) +
                   gbk("  个宝贝】") + "\r\n");
    release_workers();
    // One reading of the list: a crawl may still append while the run starts.
    const std::vector<ItemRowCells> rows = list.rows();
    const RunPlan plan = plan_run(rows, setup_.duplicates);
    if (setup_.output.base_name.empty()) {
        return Start::no_output_path;  // no name to number or to name the pictures' folder
    }
    ReservedPackages reserved = reserve_packages(
        setup_.output, static_cast<int>(plan.package_count()), setup_.replace_output);
    {
        std::lock_guard guard(run_lock_);
        start_error_ = reserved.error;
    }
    if (reserved.packages.empty()) {
        return Start::output_not_reserved;
    }
    const std::vector<OutputPath> paths = std::move(reserved.packages);
    reservation_holds_ = std::move(reserved.holds);
    options_.follow(setup_.options.snapshot());
    // Named after the run's own first package, so no other run shares it.
    keeper_.begin(std::move(lock), journal_path(paths.front()),
                  RunJournalContents{setup_.output,
                                     paths,
                                     options_.current(),
                                     setup_.duplicates,
                                     setup_.list_file,
                                     rows,
                                     {},
                                     {}});
    lay_out(rows, plan, paths);
    {
        std::lock_guard guard(run_lock_);
        book_.queue_pending();
    }
    log_duplicates(setup_.log, static_cast<int>(rows.size() - plan.items.size()));
    launch_workers();
    return Start::started;
}

CollectionRun::Start CollectionRun::continue_unfinished(UnfinishedRun unfinished,
                                                        bool collect_rest) {
    if (running()) {
        return Start::running;
    }
    if (collect_rest && setup_.credentials.empty()) {
        return Start::no_credentials;
    }
    RunJournalContents& journal = unfinished.contents;
    release_workers();
    ItemList& list = setup_.list;
    list.replace_rows(rows_to_continue(journal.rows, list.rows()));
    list.clear_selection();
    options_.follow(journal.options);
    keeper_.reopen(std::move(unfinished.lock), unfinished.journal, unfinished.valid_size);
    remove_interrupted_pictures(journal);  // before the rows move into the packages
    reservation_holds_.clear();
    for (size_t p = 0; p < journal.packages.size(); ++p) {
        if (!journal.written_packages.count(p)) {
            reservation_holds_.push_back(hold_reservation(journal.packages[p]));
        }
    }
    lay_out(journal.rows, plan_run(journal.rows, journal.duplicates), journal.packages);
    std::vector<int> finished_rows;
    int finished = 0;
    int total = 0;
    {
        std::lock_guard guard(run_lock_);
        finished_rows = replay_journal(book_, journal);
        if (collect_rest) {
            book_.queue_pending();
        }
        finished = book_.finished();
        total = book_.total();
    }
    for (int row : finished_rows) {
        mark_finished(row);
    }
    setup_.log.add(gbk("  继续上次未完成的采集：已完成 ") + std::to_string(finished) + " / " +
                   std::to_string(total) + gbk(" 个宝贝") + "\r\n");
    {
        std::lock_guard guard(prepare_lock_);
        settle_packages_ = true;
    }
    launch_workers();
    return Start::started;
}

void CollectionRun::lay_out(const std::vector<ItemRowCells>& rows, const RunPlan& plan,
                            const std::vector<OutputPath>& paths) {
    std::lock_guard guard(run_lock_);
    book_.lay_out(rows, plan, paths);
    workers_finished_ = 0;
    totals_ = RunTotals{book_.total(), 0, 0, false, {}, {}, {}, {}};
    list_not_updated_.clear();
    list_rows_.reset();
    active_ = true;
    settled_ = false;
    ++generation_;
}

void CollectionRun::launch_workers() {
    cancel_.reset();
    gate_.open();
    for (int n = 1; n <= worker_count; ++n) {
        workers_.emplace_back([this, n] { run_worker(n); });
    }
}

bool CollectionRun::running() const {
    std::lock_guard guard(run_lock_);
    return active_;
}

RunProgress CollectionRun::progress() const {
    std::lock_guard guard(run_lock_);
    return {book_.total(), book_.finished(), book_.finished() - book_.succeeded()};
}

std::string CollectionRun::start_error() const {
    std::lock_guard guard(run_lock_);
    return start_error_;
}

std::vector<OutputPath> CollectionRun::package_outputs() const {
    std::lock_guard guard(run_lock_);
    std::vector<OutputPath> outputs;
    for (size_t p = 0; p < book_.package_count(); ++p) {
        outputs.push_back(book_.package(p).output);
    }
    return outputs;
}

RunTotals CollectionRun::totals() const {
    std::lock_guard guard(run_lock_);
    return totals_;
}

void CollectionRun::wait() {
    std::unique_lock lock(run_lock_);
    ended_.wait(lock, [this] { return settled_; });
}

// Writes the packages not written yet that hold finished items (when
// asked), removes the finished rows of the written ones, and ends the run.
RunTotals CollectionRun::finish(bool write) {
    // Every worker has ended: the packages are this thread's alone.
    for (size_t p = 0; p < book_.package_count(); ++p) {
        RunBook::Package& package = book_.package(p);
        // The first package is written even without rows, as a lone one is.
        if (!write) {
            package.rows.close();  // no late row is kept
        } else if (package.written == RunBook::Written::not_yet && (p == 0 || package.begun)) {
            write_package(p);
        }
    }
    RunTotals totals;
    {
        std::lock_guard guard(run_lock_);
        totals = book_.totals(write);
        totals.list_not_updated = list_not_updated_;
    }
    // Last: the journal and its note, then the run directory's lock. A
    // list that still holds rows of a written package keeps them, so the
    // next start finishes the removal.
    keeper_.end(!totals.list_not_updated.empty());
    if (totals.list_not_updated.empty()) {
        release_unwritten_packages();
    }
    reservation_holds_.clear();
    keeper_.release_lock();
    gate_.unpause();  // a pause ends with the run: the next run's workers start running
    int generation = 0;
    {
        std::lock_guard guard(run_lock_);
        totals_ = totals;
        active_ = false;
        generation = generation_;
    }
    // Idle before the event, so a front end told of the completion can
    // start the next run at once.
    if (write && setup_.events.completed) {
        setup_.events.completed(totals);
    }
    {
        std::lock_guard guard(run_lock_);
        settled_ = settled_ || generation == generation_;  // unless the event started a run
    }
    ended_.notify_all();
    return totals;
}

// After the journal is gone: a journal names only packages still reserved,
// and a kill in between leaves an empty placeholder, never a lost name.
void CollectionRun::release_unwritten_packages() {
    for (size_t p = 0; p < book_.package_count(); ++p) {
        if (book_.package(p).written != RunBook::Written::written) {
            release_package(book_.package(p).output);
        }
    }
}

void CollectionRun::stop(bool write_finished) {
    gate_.stop();
    cancel_.cancel();
    for (std::thread& worker : workers_) {
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) {
            worker.join();
        }
    }
    if (running()) {
        finish(write_finished);
    }
}

}  // namespace quorvane
