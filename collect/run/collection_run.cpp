#include "collect/run/collection_run.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "collect/item/item_line.h"
#include "collect/item/item_worker.h"
#include "collect/run/package_reservation.h"
#include "collect/pictures/picture_store.h"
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
    duplicates_ = setup_.duplicates;
    const int package_total = package_count(run_item_count(rows, duplicates_));
    if (setup_.output.base_name.empty()) {
        return Start::no_output_path;  // no name to number or to name the pictures' folder
    }
    ReservedPackages reserved =
        reserve_packages(setup_.output, package_total, setup_.replace_output);
    {
        std::lock_guard guard(run_lock_);
        start_error_ = reserved.error;
    }
    if (reserved.packages.empty()) {
        return Start::output_not_reserved;
    }
    std::vector<OutputPath> paths = std::move(reserved.packages);
    reservation_holds_ = std::move(reserved.holds);
    follow_options(setup_.options.snapshot());
    lock_ = std::move(lock);
    RunJournalContents journal{setup_.output,    paths, run_options_, duplicates_,
                               setup_.list_file, rows,  {},           {}};
    // Named after the run's own first package, so no other run shares it.
    journal_file_ = journal_path(paths.front());
    journal_start_ = std::move(journal);
    lay_out(rows, std::move(paths));
    {
        std::lock_guard lock(run_lock_);
        queue_.resize(items_.size());
        for (size_t i = 0; i < queue_.size(); ++i) {
            queue_[i] = static_cast<int>(i);
        }
    }
    log_duplicates(setup_.log, static_cast<int>(rows.size() - items_.size()));
    launch_workers();
    return Start::started;
}

CollectionRun::Start CollectionRun::resume(UnfinishedRun unfinished, bool collect_rest) {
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
    // The run's rows come first, at the positions they had; rows listed
    // since stay after them.
    std::vector<ItemRowCells> rows = journal.rows;
    const std::set<ItemRowCells> run_rows(journal.rows.begin(), journal.rows.end());
    for (const ItemRowCells& row : list.rows()) {
        if (!run_rows.count(row)) {
            rows.push_back(row);
        }
    }
    list.replace_rows(rows);
    list.clear_selection();
    duplicates_ = journal.duplicates;
    follow_options(journal.options);
    journal_file_ = unfinished.journal;
    journal_start_.reset();
    log_journal_failure(journal_.reopen(journal_file_, unfinished.valid_size));
    remove_interrupted_pictures(journal);  // before the rows move into the packages
    const std::set<size_t> written = journal.written_packages;
    reservation_holds_.clear();
    for (size_t p = 0; p < journal.packages.size(); ++p) {
        if (!written.count(p)) {
            reservation_holds_.push_back(hold_reservation(journal.packages[p]));
        }
    }
    lay_out(journal.rows, journal.packages);
    std::vector<int> finished_rows;
    {
        std::lock_guard lock(run_lock_);
        for (JournalItem& item : journal.items) {
            RunRow& row = run_rows_[static_cast<size_t>(item.position)];
            if (row.first >= 0 || row.outcome != Outcome::pending) {
                continue;  // not an item of this run's layout
            }
            RunPackage& package = packages_[row.package];
            row.outcome = item.succeeded ? Outcome::succeeded : Outcome::failed;
            row.failure = std::move(item.failure);
            row.missing_pictures = std::move(item.missing_pictures);
            ++items_finished_;
            --package.unfinished;
            package.begun = true;
            if (item.succeeded) {
                ++run_succeeded_;
                package.rows.put(row.place, std::move(item.package_row));
                finished_rows.push_back(item.position);
            }
        }
        for (size_t p : written) {
            packages_[p].written = Written::written;
            packages_[p].rows.take_file_text(5);  // closed: its rows are on the disk
        }
        queue_.clear();
        for (size_t i = 0; collect_rest && i < items_.size(); ++i) {
            if (run_rows_[static_cast<size_t>(items_[i])].outcome == Outcome::pending) {
                queue_.push_back(static_cast<int>(i));
            }
        }
    }
    for (int row : finished_rows) {
        mark_finished(row);
    }
    setup_.log.add(gbk("  继续上次未完成的采集：已完成 ") + std::to_string(items_finished_) +
                   " / " + std::to_string(run_total_) + gbk(" 个宝贝") + "\r\n");
    {
        std::lock_guard lock(journal_lock_);
        settle_packages_ = true;
    }
    launch_workers();
    return Start::started;
}

void CollectionRun::lay_out(const std::vector<ItemRowCells>& rows, std::vector<OutputPath> paths) {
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
        if (duplicates_ == Duplicates::skipped) {
            const auto [found, fresh] = first_rows.emplace(cells[column_item_id], position);
            first = fresh ? -1 : found->second;
        }
        RunRow row{cells, Outcome::pending, {}, {}, first, 0, 0};
        if (first < 0) {
            row.package = items_.size() / max_package_items;
            row.place = items_.size() % max_package_items;
            items_.push_back(position);
        } else {
            row.package = run_rows_[static_cast<size_t>(first)].package;
        }
        run_rows_.push_back(std::move(row));
    }
    packages_.clear();
    for (size_t p = 0; p < paths.size(); ++p) {
        const size_t places = std::min<size_t>(
            max_package_items, items_.size() - std::min(items_.size(), p * max_package_items));
        RunPackage& package = packages_.emplace_back(places);
        package.output = paths[p];
        package.unfinished = static_cast<int>(places);
    }
    run_total_ = static_cast<int>(items_.size());
    totals_ = RunTotals{run_total_, 0, 0, false, {}, {}, {}, {}};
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

void CollectionRun::follow_options(const LiveOptions::Snapshot& run_options) {
    std::lock_guard lock(options_lock_);
    run_options_ = run_options;
    layout_ = run_options.applied.package_layout;
    live_at_start_ = setup_.options.snapshot();
    live_at_start_.applied.package_layout = layout_;
    following_edits_ = false;
}

// A resumed run goes on with the settings its journal last held, though
// the page may show others, until the seller changes them; from then on,
// as from a fresh run's start, every change reaches the next item and is
// journaled before that item is. The package layout stays the run's: it
// is the header's.
LiveOptions::Snapshot CollectionRun::item_options() {
    LiveOptions::Snapshot live = setup_.options.snapshot();
    std::lock_guard lock(options_lock_);
    live.applied.package_layout = layout_;
    following_edits_ = following_edits_ || !(live == live_at_start_);
    if (following_edits_ && !(live == run_options_)) {
        run_options_ = std::move(live);
        log_journal_failure(journal_.append_options(run_options_));
    }
    return run_options_;
}

void CollectionRun::prepare() {
    std::lock_guard lock(journal_lock_);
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
        log_journal_failure(note_unfinished_run(lock_->run_dir(), journal_file_));
    }
    log_journal_failure(journal_.create(journal_file_, start));
}

// A resumed run first ends what a kill cut short: the rows of a package
// recorded as written may still be in the list (a journal of an earlier
// version recorded it before its rows left the list), and a package whose
// items are all finished may be on the disk unrecorded, its rows still
// listed. Such a package is written again, with the same rows.
void CollectionRun::settle_packages() {
    for (size_t p = 0; p < packages_.size(); ++p) {
        Written written = Written::not_yet;
        bool complete = false;
        {
            std::lock_guard lock(run_lock_);
            written = packages_[p].written;
            complete = packages_[p].unfinished == 0 && p + 1 < packages_.size();
        }
        if (written == Written::written) {
            forget_package_rows(p);
        } else if (complete) {
            write_package(p);
        }
    }
}

void CollectionRun::log_journal_failure(const std::optional<std::string>& failure) {
    if (failure) {
        setup_.log.add(gbk(" 续传记录写入失败：") + *failure + "\r\n");
    }
}

void CollectionRun::close_journal() {
    {
        std::lock_guard lock(journal_lock_);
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
    return {run_total_, items_finished_, items_finished_ - run_succeeded_};
}

std::string CollectionRun::start_error() const {
    std::lock_guard lock(run_lock_);
    return start_error_;
}

std::vector<OutputPath> CollectionRun::package_outputs() const {
    std::lock_guard lock(run_lock_);
    std::vector<OutputPath> outputs;
    for (const RunPackage& package : packages_) {
        outputs.push_back(package.output);
    }
    return outputs;
}

RunTotals CollectionRun::totals() const {
    std::lock_guard lock(run_lock_);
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
    int row_number = 0;
    while (checkpoint()) {
        int run_total = 0;
        {
            std::lock_guard lock(run_lock_);
            if (next_row_ >= static_cast<int>(queue_.size())) {
                break;
            }
            row_number = queue_[static_cast<size_t>(next_row_++)] + 1;
            run_total = run_total_;
        }
        const int row = items_[static_cast<size_t>(row_number - 1)];
        if (setup_.events.row_claimed) {
            setup_.events.row_claimed(row);
        }
        const LiveOptions::Snapshot options = item_options();
        // The row's cells stay as they were at the start; only its
        // outcome changes, under run_lock.
        const RunRow& claimed = run_rows_[static_cast<size_t>(row)];
        const size_t package_index = claimed.package;
        RunPackage& package = packages_[package_index];
        const std::string folder = package.output.folder + package.output.base_name;
        const ItemRecord item =
            worker.collect(row_number, run_total, claimed.cells[column_item_id],
                           claimed.cells[column_title], options, package.output);
        if (stopping_.load()) {
            break;
        }
        JournalItem finished;
        finished.position = row;
        finished.package = package_index;
        if (!item.title.empty()) {
            finished.package_row = package_row(item, options.applied.package_layout,
                                               setup_.endpoints.mall_item_page_host);
            finished.succeeded = !finished.package_row.empty();
            finished.missing_pictures = worker.last_missing_pictures();
        } else {
            finished.failure = worker.last_failure();
        }
        // The journal tells the item finished only once its pictures are
        // on the disk, and before the package can be written.
        if (const auto not_flushed = flush_picture_folder(folder)) {
            setup_.log.add(gbk(" 图片写入磁盘失败：") + *not_flushed + "\r\n");
        } else {
            log_journal_failure(journal_.append_item(finished));
        }
        bool package_done = false;
        {
            std::lock_guard lock(run_lock_);
            RunRow& run_row = run_rows_[static_cast<size_t>(row)];
            if (finished.succeeded && package.rows.put(run_row.place, finished.package_row)) {
                ++run_succeeded_;
                run_row.outcome = Outcome::succeeded;
                run_row.missing_pictures = std::move(finished.missing_pictures);
            } else {
                run_row.outcome = Outcome::failed;
                run_row.failure = std::move(finished.failure);
                finished.succeeded = false;
            }
            ++items_finished_;
            package.begun = true;
            // The last package is written with the run's end, as a lone one.
            package_done = --package.unfinished == 0 && package_index + 1 < packages_.size();
        }
        if (finished.succeeded) {
            mark_finished(row);
        }
        setup_.log.add(item_line_start(thread_number, gbk(" 第："), row_number, run_total) +
                       gbk(" 下载完成！") + "\r\n");
        if (package_done) {
            write_package(package_index);
        }
    }
    bool last = false;
    {
        std::lock_guard lock(run_lock_);
        last = ++workers_finished_ == worker_count && !stopping_.load();
    }
    if (last) {
        complete(thread_number, row_number);
    }
}

// The rows repeating the item are not fetched: they are finished with it.
void CollectionRun::mark_finished(int row) {
    for (int position = row; position < static_cast<int>(run_rows_.size()); ++position) {
        if (position == row || run_rows_[static_cast<size_t>(position)].first == row) {
            list_rows_.select(position);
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
    setup_.log.add(item_line_start(thread_number, gbk(" 第："), row_number, total) +
                   gbk(" 下载完成！成功： ") + std::to_string(succeeded) + gbk(" 失败：") +
                   std::to_string(total - succeeded) + gbk(" 正在写文件...") + "\r\n");
    finish(true);
}

std::vector<FailedItem> CollectionRun::failed_items() const {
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
            if (packages_[row.package].written == Written::written) {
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
        if (row.outcome == Outcome::succeeded && !row.missing_pictures.empty() &&
            packages_[row.package].written == Written::written) {
            warned.push_back({row.cells, row.missing_pictures});
        }
    }
    return warned;
}

void CollectionRun::write_package(size_t index) {
    RunPackage& package = packages_[index];
    const OutputPath& output = package.output;
    bool written = false;
    {
        // Taking the text releases the package's rows.
        const std::string text = package.rows.take_file_text(layout_);
        // One flush for every picture, before the package that names them.
        if (const auto failure = flush_picture_folder(output.folder + output.base_name)) {
            setup_.log.add(gbk(" 图片写入磁盘失败：") + *failure + "\r\n");
        } else {
            written = write_package_file(text, std::filesystem::path(gbk_to_utf8(output.path)));
        }
    }
    {
        std::lock_guard lock(run_lock_);
        package.written = written ? Written::written : Written::failed;
    }
    if (!written) {
        // The finished rows stay in the list, so nothing is lost.
        setup_.log.add(gbk(" 文件写入失败！完成的宝贝仍在列表中") + "\r\n");
        return;
    }
    setup_.log.add(gbk(" 文件写成功！") + "\r\n");
    if (setup_.events.package_written) {
        setup_.events.package_written(output);
    }
    forget_package_rows(index);
}

void CollectionRun::forget_package_rows(size_t index) {
    std::vector<int> positions;
    std::vector<std::string> ids;
    {
        std::lock_guard lock(run_lock_);
        for (size_t position = 0; position < run_rows_.size(); ++position) {
            const RunRow& row = run_rows_[position];
            const RunRow& item = row.first < 0 ? row : run_rows_[static_cast<size_t>(row.first)];
            if (row.package == index && item.outcome == Outcome::succeeded) {
                positions.push_back(static_cast<int>(position));
                ids.push_back(row.cells[column_item_id]);
            }
        }
    }
    const ListUpdate updated =
        forget_written_rows(list_rows_, setup_.list_update, journal_, index, positions, ids);
    if (!updated.updated) {
        setup_.log.add(gbk(" 列表文件更新失败：") + utf8_to_gbk(updated.error) + "\r\n");
        std::lock_guard lock(run_lock_);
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
        std::lock_guard lock(run_lock_);
        totals.total = run_total_;
        totals.succeeded = run_succeeded_;
        totals.failed = run_total_ - run_succeeded_;
    }
    // Every worker has ended: the packages are this thread's alone.
    if (write) {
        for (size_t p = 0; p < packages_.size(); ++p) {
            RunPackage& package = packages_[p];
            // The first package is written even without rows, as a lone one is.
            if (package.written == Written::not_yet && (p == 0 || package.begun)) {
                write_package(p);
            }
        }
        bool all_written = true;
        for (const RunPackage& package : packages_) {
            if (package.written == Written::written || package.written == Written::failed) {
                totals.packages.push_back({package.output, package.written == Written::written});
                all_written = all_written && totals.packages.back().written;
            }
        }
        totals.package_written = all_written;
        totals.failed_items = failed_items();
        totals.warned_items = warned_items();
    } else {
        for (RunPackage& package : packages_) {
            package.rows.take_file_text(5);  // closed: no late row is kept
        }
    }
    {
        std::lock_guard lock(run_lock_);
        totals.list_not_updated = list_not_updated_;
    }
    // Last: the journal and its note, then the run directory's lock. A
    // list that still holds rows of a written package keeps them, so the
    // next start finishes the removal.
    if (totals.list_not_updated.empty()) {
        close_journal();
        release_unwritten_packages();
    } else {
        std::lock_guard lock(journal_lock_);
        journal_start_.reset();
        journal_.close();
    }
    reservation_holds_.clear();
    lock_.reset();
    {
        // A pause ends with the run: the next run's workers start running.
        std::lock_guard lock(pause_mutex_);
        paused_.store(false);
    }
    pause_changed_.notify_all();
    int generation = 0;
    {
        std::lock_guard lock(run_lock_);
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
        settled_ = settled_ || generation == generation_;  // unless the event started a run
    }
    ended_.notify_all();
    return totals;
}

// After the journal is gone: a journal names only packages still reserved,
// and a kill in between leaves an empty placeholder, never a lost name.
void CollectionRun::release_unwritten_packages() {
    for (const RunPackage& package : packages_) {
        if (package.written != Written::written) {
            release_package(package.output);
        }
    }
}

void CollectionRun::stop(bool write_finished) {
    {
        std::lock_guard lock(pause_mutex_);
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
