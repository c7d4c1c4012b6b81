#include "collect/run/collection_run.h"

#include <algorithm>

#include "collect/item/item_line.h"
#include "collect/item/item_worker.h"
#include "collect/run/run_recovery.h"
#include "itemlist/list_entry.h"
#include "text/gbk_conversion.h"

namespace quorvane {

bool any_package_written(const RunTotals& totals) {
    return std::any_of(totals.packages.begin(), totals.packages.end(),
                       [](const PackageOutcome& package) { return package.written; });
}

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
    lock_ = std::move(lock);
    // Named after the run's own first package, so no other run shares it.
    journal_file_ = journal_path(paths.front());
    journal_start_ = RunJournalContents{setup_.output,
                                        paths,
                                        options_.current(),
                                        setup_.duplicates,
                                        setup_.list_file,
                                        rows,
                                        {},
                                        {}};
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
    lock_ = std::move(unfinished.lock);
    ItemList& list = setup_.list;
    list.replace_rows(rows_to_continue(journal.rows, list.rows()));
    list.clear_selection();
    options_.follow(journal.options);
    journal_file_ = unfinished.journal;
    journal_start_.reset();
    writer_.log_journal_failure(journal_.reopen(journal_file_, unfinished.valid_size));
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
        std::lock_guard guard(journal_lock_);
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
    stopping_.store(false);
    for (int n = 1; n <= worker_count; ++n) {
        workers_.emplace_back([this, n] { run_worker(n); });
    }
}

void CollectionRun::prepare() {
    std::lock_guard guard(journal_lock_);
    if (settle_packages_) {
        settle_packages_ = false;
        settle_packages();
    }
    if (!journal_start_) {
        return;
    }
    const RunJournalContents start = std::move(*journal_start_);
    journal_start_.reset();
    // The note first: a kill between the two leaves a note whose journal
    // is missing, which the next start drops, never a journal nobody finds.
    if (lock_) {
        writer_.log_journal_failure(note_unfinished_run(lock_->run_dir(), journal_file_));
    }
    writer_.log_journal_failure(journal_.create(journal_file_, start));
}

// A resumed run first ends what a kill cut short: the rows of a package
// recorded as written may still be in the list (a journal of an earlier
// version recorded it before its rows left the list), and a package whose
// items are all finished may be on the disk unrecorded, its rows still
// listed. Such a package is written again, with the same rows.
void CollectionRun::settle_packages() {
    for (size_t p = 0;; ++p) {
        RunBook::Written written = RunBook::Written::not_yet;
        bool complete = false;
        {
            std::lock_guard guard(run_lock_);
            if (p >= book_.package_count()) {
                break;
            }
            written = book_.package(p).written;
            complete = book_.ready_to_write(p);
        }
        if (written == RunBook::Written::written) {
            forget_package_rows(p);
        } else if (complete) {
            write_package(p);
        }
    }
}

void CollectionRun::close_journal() {
    {
        std::lock_guard guard(journal_lock_);
        journal_start_.reset();  // a run ended before its first worker began
    }
    journal_.remove();
    if (lock_ && !journal_file_.empty()) {
        forget_unfinished_run(lock_->run_dir(), journal_file_);
    }
}

bool CollectionRun::checkpoint() {
    if (stopping_.load()) {
        return false;
    }
    std::unique_lock lock(pause_mutex_);
    pause_changed_.wait(lock, [this] { return !paused_.load() || stopping_.load(); });
    return !stopping_.load();
}

void CollectionRun::pause() {
    std::lock_guard guard(pause_mutex_);
    paused_.store(true);
}

void CollectionRun::unpause() {
    {
        std::lock_guard guard(pause_mutex_);
        paused_.store(false);
    }
    pause_changed_.notify_all();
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

void CollectionRun::run_worker(int thread_number) {
    WorkerContext context;
    context.credentials = &setup_.credentials;
    context.endpoints = &setup_.endpoints;
    context.log = &setup_.log;
    context.cancel = &cancel_;
    context.clock = setup_.clock;
    context.deadline = setup_.deadline;
    context.checkpoint = [this] { return checkpoint(); };
    context.pause_requested = [this] { return paused_.load(); };
    context.picture_connections = setup_.picture_connections;
    context.prefetch_cap = &prefetch_cap_;
    ItemWorker worker(thread_number, context);
    prepare();
    int item_number = 0;
    while (checkpoint()) {
        {
            std::lock_guard guard(run_lock_);
            const int claimed = book_.claim();
            if (claimed == 0) {
                break;
            }
            item_number = claimed;
        }
        if (!collect_item(worker, thread_number, item_number)) {
            break;
        }
    }
    bool last = false;
    {
        std::lock_guard guard(run_lock_);
        last = ++workers_finished_ == worker_count && !stopping_.load();
    }
    if (last) {
        complete(thread_number, item_number);
    }
}

bool CollectionRun::collect_item(ItemWorker& worker, int thread_number, int item_number) {
    int run_total = 0;
    int row = 0;
    size_t package_index = 0;
    OutputPath output;
    {
        std::lock_guard guard(run_lock_);
        run_total = book_.total();
        row = book_.item_row(item_number);
        package_index = book_.row(row).plan.package;
        output = book_.package(package_index).output;
    }
    if (setup_.events.row_claimed) {
        setup_.events.row_claimed(row);
    }
    const LiveOptions::Snapshot options = options_.for_item();
    // The row's cells stay as they were at the start; only its outcome
    // changes, under run_lock.
    const ItemRowCells& cells = book_.row(row).cells;
    const ItemRecord item = worker.collect(item_number, run_total, cells[column_item_id],
                                           cells[column_title], options, output);
    if (stopping_.load()) {
        return false;
    }
    JournalItem finished;
    finished.position = row;
    finished.package = package_index;
    if (!item.title.empty()) {
        finished.package_row =
            package_row(item, options.applied.package_layout, setup_.endpoints.mall_item_page_host);
        finished.succeeded = !finished.package_row.empty();
        finished.missing_pictures = worker.last_missing_pictures();
    } else {
        finished.failure = worker.last_failure();
    }
    // The journal tells the item finished only once its pictures are on
    // the disk, and before the package can be written.
    if (writer_.flush_pictures(output)) {
        writer_.log_journal_failure(journal_.append_item(finished));
    }
    bool succeeded = false;
    bool package_done = false;
    {
        std::lock_guard guard(run_lock_);
        succeeded = book_.finish(finished);
        package_done = book_.ready_to_write(package_index);
    }
    if (succeeded) {
        mark_finished(row);
    }
    setup_.log.add(item_line_start(thread_number, gbk(" 第："), item_number, run_total) +
                   gbk(" 下载完成！") + "\r\n");
    if (package_done) {
        write_package(package_index);
    }
    return true;
}

// The rows repeating the item are not fetched: they are finished with it.
void CollectionRun::mark_finished(int row) {
    for (int position = row; position < static_cast<int>(book_.row_count()); ++position) {
        if (position == row || book_.row(position).plan.first == row) {
            list_rows_.select(position);
            if (setup_.events.row_finished) {
                setup_.events.row_finished(position);
            }
        }
    }
}

void CollectionRun::complete(int thread_number, int item_number) {
    int total = 0;
    int succeeded = 0;
    {
        std::lock_guard guard(run_lock_);
        total = book_.total();
        succeeded = book_.succeeded();
    }
    setup_.log.add(item_line_start(thread_number, gbk(" 第："), item_number, total) +
                   gbk(" 下载完成！成功： ") + std::to_string(succeeded) + gbk(" 失败：") +
                   std::to_string(total - succeeded) + gbk(" 正在写文件...") + "\r\n");
    finish(true);
}

void CollectionRun::write_package(size_t index) {
    // Written by one thread at a time: a worker for a complete package, the
    // ending thread for the others once every worker has ended.
    RunBook::Package& package = book_.package(index);
    const bool written = writer_.write(package.output, package.rows, options_.layout());
    {
        std::lock_guard guard(run_lock_);
        package.written = written ? RunBook::Written::written : RunBook::Written::failed;
    }
    if (!written) {
        return;
    }
    if (setup_.events.package_written) {
        setup_.events.package_written(package.output);
    }
    forget_package_rows(index);
}

void CollectionRun::forget_package_rows(size_t index) {
    std::vector<int> positions;
    std::vector<std::string> ids;
    {
        std::lock_guard guard(run_lock_);
        book_.leaving_rows(index, positions, ids);
    }
    const ListUpdate updated = writer_.forget_rows(index, positions, ids);
    if (!updated.updated) {
        std::lock_guard guard(run_lock_);
        if (list_not_updated_.empty()) {
            list_not_updated_ = updated.error;
        }
    }
}

// Writes the packages not written yet that hold finished items (when
// asked), removes the finished rows of the written ones, and ends the run.
RunTotals CollectionRun::finish(bool write) {
    RunTotals totals;
    {
        std::lock_guard guard(run_lock_);
        totals.total = book_.total();
        totals.succeeded = book_.succeeded();
        totals.failed = book_.total() - book_.succeeded();
    }
    // Every worker has ended: the packages are this thread's alone.
    if (write) {
        for (size_t p = 0; p < book_.package_count(); ++p) {
            const RunBook::Package& package = book_.package(p);
            // The first package is written even without rows, as a lone one is.
            if (package.written == RunBook::Written::not_yet && (p == 0 || package.begun)) {
                write_package(p);
            }
        }
        bool all_written = true;
        std::lock_guard guard(run_lock_);
        for (size_t p = 0; p < book_.package_count(); ++p) {
            const RunBook::Package& package = book_.package(p);
            if (package.written != RunBook::Written::not_yet) {
                totals.packages.push_back(
                    {package.output, package.written == RunBook::Written::written});
                all_written = all_written && totals.packages.back().written;
            }
        }
        totals.every_package_written = all_written;
        totals.failed_items = book_.failed_items();
        totals.warned_items = book_.warned_items();
    } else {
        for (size_t p = 0; p < book_.package_count(); ++p) {
            book_.package(p).rows.close();  // no late row is kept
        }
    }
    {
        std::lock_guard guard(run_lock_);
        totals.list_not_updated = list_not_updated_;
    }
    // Last: the journal and its note, then the run directory's lock. A
    // list that still holds rows of a written package keeps them, so the
    // next start finishes the removal.
    if (totals.list_not_updated.empty()) {
        close_journal();
        release_unwritten_packages();
    } else {
        std::lock_guard guard(journal_lock_);
        journal_start_.reset();
        journal_.close();
    }
    reservation_holds_.clear();
    lock_.reset();
    {
        // A pause ends with the run: the next run's workers start running.
        std::lock_guard guard(pause_mutex_);
        paused_.store(false);
    }
    pause_changed_.notify_all();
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
    {
        std::lock_guard guard(pause_mutex_);
        stopping_.store(true);
    }
    pause_changed_.notify_all();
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
