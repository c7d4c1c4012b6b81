/*
 * Runs one collection over the item list on worker_count threads. start() checks the setup, drops
 * rows with empty IDs and copies the rows into run_rows_, with the distinct items' positions in
 * items_. Each worker claims the next item under run_lock_, collects it outside the lock, then
 * records its outcome and appends a success to package_. The last worker out, when no stop is
 * under way, writes the package through complete() and finish(). stop() instead wakes, cancels and
 * joins the workers before finishing. wait() blocks on ended_ until finish() sets settled_.
 */
#include "collect/collection_run.h"

#include <filesystem>
#include <map>

#include "collect/item_worker.h"
#include "collect/picture_store.h"
#include "itemlist/list_entry.h"
#include "text/gbk_conversion.h"

namespace quorvane {

CollectionRun::CollectionRun(RunSetup setup)
    : setup_(std::move(setup)), prefetch_cap_(setup_.prefetch_cap_bytes) {}

// stop() joins the workers; release_workers() then clears whatever thread objects remain.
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
        // Joining the calling thread would throw std::system_error, so that thread is detached.
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();  // called from a completion event: this thread is returning
        } else {
            worker.join();
        }
    }
    workers_.clear();
}

// The checks run in this order, so a running run reports running even if its list has emptied.
CollectionRun::Start CollectionRun::start() {
    if (running()) {
        return Start::running;
    }
    ItemList& list = setup_.list;
    if (list.row_count() == 0) {
        return Start::empty_list;
    }
    if (setup_.output.path.empty()) {
        return Start::no_output_path;
    }
    if (list.row_count() > max_rows) {
        return Start::too_many_rows;
    }
    if (setup_.credentials.empty()) {
        return Start::no_credentials;
    }
    // The selection marks the rows this run finishes; a selection left from
    // before must not take unfinished rows out of the list at the end.
    list.clear_selection();
    // Deleting from the last row down keeps the indices of rows not yet visited valid.
    for (int row = list.row_count() - 1; row >= 0; --row) {
        if (list.cell_text(row, column_item_id).empty()) {
            list.delete_row(row);
        }
    }
    setup_.log.add(gbk("  去除空ID宝贝【实际宝贝数量为") + std::to_string(list.row_count()) +
                   gbk("  个宝贝】") + "\r\n");
    release_workers();
    // One reading of the list: a crawl may still append while the run starts.
    const std::vector<ItemRowCells> rows = list.rows();
    int repeated = 0;
    {
        // The counters are reset under run_lock_, because progress(), totals() and running() read
        // them from other threads.
        std::lock_guard lock(run_lock_);
        next_row_ = 0;
        workers_finished_ = 0;
        run_succeeded_ = 0;
        items_finished_ = 0;
        run_rows_.clear();
        items_.clear();
        std::map<std::string, int> first_rows;  // by item id
        for (const ItemRowCells& cells : rows) {
            const int position = static_cast<int>(run_rows_.size());
            int first = -1;
            if (setup_.duplicates == Duplicates::skipped) {
                // emplace keeps the first position per item id. Rows with IDs A, B, A get first
                // values -1, -1 and 0, and items_ = {0, 1}, so run_total_ is 2 and repeated is 1.
                // Without skipping, every row is its own item.
                const auto [found, fresh] = first_rows.emplace(cells[column_item_id], position);
                first = fresh ? -1 : found->second;
            }
            run_rows_.push_back({cells, Outcome::pending, {}, {}, first});
            if (first < 0) {
                items_.push_back(position);
            }
        }
        run_total_ = static_cast<int>(items_.size());
        repeated = static_cast<int>(rows.size() - items_.size());
        totals_ = RunTotals{run_total_, 0, 0, false, {}, {}};
        active_ = true;
        settled_ = false;
        // finish() compares generation_ with its own reading to tell whether the completion event
        // began a new run.
        ++generation_;
    }
    log_duplicates(setup_.log, repeated);
    package_.reset();
    cancel_.reset();
    stopping_.store(false);
    std::error_code error;
    // The error_code overload does not throw; the run starts whether or not the folder was made.
    std::filesystem::create_directories(
        std::filesystem::path(gbk_to_utf8(setup_.output.folder + setup_.output.base_name)), error);
    // Threads are numbered from 1 for the log and the worker.
    for (int n = 1; n <= worker_count; ++n) {
        workers_.emplace_back([this, n] { run_worker(n); });
    }
    return Start::started;
}

// Returns false at once when stopping; otherwise blocks while paused until resume() or stop()
// notifies, then reports whether a stop came meanwhile.
bool CollectionRun::checkpoint() {
    if (stopping_.load()) {
        return false;
    }
    std::unique_lock lock(pause_mutex_);
    pause_changed_.wait(lock, [this] { return !paused_.load() || stopping_.load(); });
    return !stopping_.load();
}

void CollectionRun::pause() {
    // The flag is stored under pause_mutex_ so the change is ordered with a waiter's check of the
    // predicate.
    std::lock_guard lock(pause_mutex_);
    paused_.store(true);
}

void CollectionRun::resume() {
    {
        std::lock_guard lock(pause_mutex_);
        paused_.store(false);
    }
    pause_changed_.notify_all();
}

bool CollectionRun::running() const {
    std::lock_guard lock(run_lock_);
    return active_;
}

RunProgress CollectionRun::progress() const {
    std::lock_guard lock(run_lock_);
    return {run_total_, items_finished_};
}

RunTotals CollectionRun::totals() const {
    std::lock_guard lock(run_lock_);
    return totals_;
}

void CollectionRun::wait() {
    std::unique_lock lock(run_lock_);
    // settled_ is left false when the completion event started another run, so a waiter waits for
    // that run too.
    ended_.wait(lock, [this] { return settled_; });
}

void CollectionRun::run_worker(int thread_number) {
    WorkerContext context;
    context.credentials = &setup_.credentials;
    context.endpoints = &setup_.endpoints;
    context.log = &setup_.log;
    context.cancel = &cancel_;
    context.clock = setup_.clock;
    context.deadline = setup_.deadline;
    // Lets the worker block on a pause and give up on a stop between steps of an item.
    context.checkpoint = [this] { return checkpoint(); };
    context.pause_requested = [this] { return paused_.load(); };
    context.picture_connections = setup_.picture_connections;
    context.prefetch_cap = &prefetch_cap_;
    ItemWorker worker(thread_number, context);
    int row_number = 0;
    while (checkpoint()) {
        int run_total = 0;
        {
            std::lock_guard lock(run_lock_);
            // Claims are handed out once each: row_number is 1-based, and workers stop claiming
            // once all run_total_ items are taken.
            if (next_row_ >= run_total_) {
                break;
            }
            row_number = ++next_row_;
            run_total = run_total_;
        }
        // A position in run_rows_, which was filled in list order at start, with repeated rows
        // skipped.
        const int row = items_[static_cast<size_t>(row_number - 1)];
        if (setup_.events.row_claimed) {
            setup_.events.row_claimed(row);
        }
        // A fresh snapshot per item, so changed options apply from the next item claimed.
        const LiveOptions::Snapshot options = setup_.options.snapshot();
        // The row's cells stay as they were at the start; only its
        // outcome changes, under run_lock.
        const RunRow& claimed = run_rows_[static_cast<size_t>(row)];
        const ItemRecord item = worker.collect(row_number, run_total, claimed.cells[column_item_id],
                                               claimed.cells[column_title], options, setup_.output);
        // An item collected while stopping is dropped: its outcome stays pending and
        // failed_items() reports it as not collected.
        if (stopping_.load()) {
            break;
        }
        bool appended = false;
        {
            std::lock_guard lock(run_lock_);
            RunRow& run_row = run_rows_[static_cast<size_t>(row)];
            // An empty title counts as a failure. A refused append leaves the row pending, though
            // it is still counted as finished.
            if (!item.title.empty()) {
                appended = package_.append(item, options.applied.package_layout,
                                           setup_.endpoints.mall_item_page_host);
                if (appended) {
                    ++run_succeeded_;
                    run_row.outcome = Outcome::succeeded;
                    run_row.missing_pictures = worker.last_missing_pictures();
                }
            } else {
                run_row.outcome = Outcome::failed;
                run_row.failure = worker.last_failure();
            }
            ++items_finished_;
        }
        // Called after run_lock_ is released, so the list and the row_finished event are reached
        // without it held.
        if (appended) {
            mark_finished(row);
        }
        setup_.log.add(gbk(" 线程：") + std::to_string(thread_number) + gbk(" 第：") +
                       std::to_string(row_number) + "/" + std::to_string(run_total) +
                       gbk(" 个宝贝 下载完成！") + "\r\n");
    }
    bool last = false;
    {
        std::lock_guard lock(run_lock_);
        // Each worker counts itself once, so exactly one reaches worker_count; it completes the
        // run only if no stop is under way, since stop() finishes the run itself.
        last = ++workers_finished_ == worker_count && !stopping_.load();
    }
    if (last) {
        complete(thread_number, row_number);
    }
}

// The rows repeating the item are not fetched: they are finished with it.
void CollectionRun::mark_finished(int row) {
    // Repeats always come after their first row, so the scan starts at row. With A at 0 and again
    // at 2, marking 0 selects rows 0 and 2.
    for (int position = row; position < static_cast<int>(run_rows_.size()); ++position) {
        if (position == row || run_rows_[static_cast<size_t>(position)].first == row) {
            // The selection is what finish() deletes once the package is written.
            setup_.list.select_row(position);
            if (setup_.events.row_finished) {
                setup_.events.row_finished(position);
            }
        }
    }
}

void CollectionRun::complete(int thread_number, int row_number) {
    int total = 0;
    int succeeded = 0;
    {
        std::lock_guard lock(run_lock_);
        total = run_total_;
        succeeded = run_succeeded_;
    }
    setup_.log.add(gbk(" 线程：") + std::to_string(thread_number) + gbk(" 第：") +
                   std::to_string(row_number) + "/" + std::to_string(total) +
                   gbk(" 个宝贝 下载完成！成功： ") + std::to_string(succeeded) + gbk(" 失败：") +
                   std::to_string(total - succeeded) + gbk(" 正在写文件...") + "\r\n");
    finish(true);
}

// Reports one entry per distinct item. A pending item becomes not_collected, a success is left out
// when the package was written or marked package_not_written when it was not, and a failure keeps
// the worker's failure.
std::vector<FailedItem> CollectionRun::failed_items(bool package_written) const {
    std::lock_guard lock(run_lock_);
    std::vector<FailedItem> failed;
    for (const RunRow& row : run_rows_) {
        if (row.first >= 0) {
            continue;  // its item is told once, by its first row
        }
        ItemFailure failure = row.failure;
        if (row.outcome == Outcome::pending) {
            failure.reason = ItemFailure::Reason::not_collected;
        } else if (row.outcome == Outcome::succeeded) {
            if (package_written) {
                continue;
            }
            failure.reason = ItemFailure::Reason::package_not_written;
        }
        failed.push_back({row.cells, failure});
    }
    return failed;
}

std::vector<WarnedItem> CollectionRun::warned_items() const {
    std::lock_guard lock(run_lock_);
    std::vector<WarnedItem> warned;
    for (const RunRow& row : run_rows_) {
        // Only items_ rows are ever claimed, so repeated rows are never succeeded and add no
        // warning.
        if (row.outcome == Outcome::succeeded && !row.missing_pictures.empty()) {
            warned.push_back({row.cells, row.missing_pictures});
        }
    }
    return warned;
}

bool CollectionRun::write_package(int layout) {
    // The package text is taken before the pictures are flushed.
    const std::string text = package_.take_file_text(layout);
    // One flush for every picture, before the package that names them.
    if (const auto failure = flush_picture_folder(setup_.output.folder + setup_.output.base_name)) {
        setup_.log.add(gbk(" 图片写入磁盘失败：") + *failure + "\r\n");
        return false;
    }
    // The GBK output path is converted to UTF-8 for the filesystem.
    return write_package_file(text, std::filesystem::path(gbk_to_utf8(setup_.output.path)));
}

// Writes the package (when asked), removes the finished rows when it was
// written, and ends the run.
RunTotals CollectionRun::finish(bool write) {
    RunTotals totals;
    {
        std::lock_guard lock(run_lock_);
        totals.total = run_total_;
        totals.succeeded = run_succeeded_;
        // Failed includes every item not appended, pending ones too.
        totals.failed = run_total_ - run_succeeded_;
    }
    if (write) {
        const int layout = setup_.options.snapshot().applied.package_layout;
        totals.package_written = write_package(layout);
        // Computed after the write, because a success counts as failed when the package was not
        // written.
        totals.failed_items = failed_items(totals.package_written);
        if (totals.package_written) {
            totals.warned_items = warned_items();
            setup_.log.add(gbk(" 文件写成功！") + "\r\n");
            // Removes the rows mark_finished selected, originals and repeats alike.
            setup_.list.delete_selected_rows();
        } else {
            // The finished rows stay in the list, so nothing is lost.
            setup_.log.add(gbk(" 文件写入失败！完成的宝贝仍在列表中") + "\r\n");
        }
    } else {
        package_.take_file_text(5);  // closed: no late row is kept
    }
    {
        // A pause ends with the run: the next run's workers start running.
        std::lock_guard lock(pause_mutex_);
        paused_.store(false);
    }
    pause_changed_.notify_all();
    int generation = 0;
    {
        std::lock_guard lock(run_lock_);
        // active_ is cleared before the event, so running() is false inside it.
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
        std::lock_guard lock(run_lock_);
        // If the event started a run, generation_ has moved on, and settled_ stays as that run's
        // start left it.
        settled_ = settled_ || generation == generation_;  // unless the event started a run
    }
    ended_.notify_all();
    return totals;
}

void CollectionRun::stop(bool write_finished) {
    {
        std::lock_guard lock(pause_mutex_);
        // Set under pause_mutex_ and notified, so workers paused in checkpoint() wake and return
        // false.
        stopping_.store(true);
    }
    pause_changed_.notify_all();
    // cancel_ is the token each worker's context holds.
    cancel_.cancel();
    for (std::thread& worker : workers_) {
        // stop() may run on a worker thread, which cannot join itself.
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) {
            worker.join();
        }
    }
    // A completion may have finished the run already; finish() then is not run twice.
    if (running()) {
        finish(write_finished);
    }
}

}  // namespace quorvane
