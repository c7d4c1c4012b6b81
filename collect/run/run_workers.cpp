// What a run's five workers do: each takes the next item, collects it,
// gives it its package row and writes its package once the package is
// complete; the first one prepares the run, the last one ends it.
#include "collect/item/item_line.h"
#include "collect/item/item_worker.h"
#include "collect/run/collection_run.h"
#include "text/gbk_conversion.h"

namespace quorvane {

void CollectionRun::prepare() {
    std::lock_guard guard(prepare_lock_);
    if (settle_packages_) {
        settle_packages_ = false;
        settle_packages();
    }
    keeper_.write_start();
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

void CollectionRun::run_worker(int thread_number) {
    WorkerContext context;
    context.credentials = &setup_.credentials;
    context.endpoints = &setup_.endpoints;
    context.log = &setup_.log;
    context.cancel = &cancel_;
    context.clock = setup_.clock;
    context.deadline = setup_.deadline;
    context.checkpoint = [this] { return gate_.pass(); };
    context.pause_requested = [this] { return gate_.paused(); };
    context.picture_connections = setup_.picture_connections;
    context.prefetch_cap = &prefetch_cap_;
    ItemWorker worker(thread_number, context);
    prepare();
    int item_number = 0;
    while (gate_.pass()) {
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
        last = ++workers_finished_ == worker_count && !gate_.stopping();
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
    if (gate_.stopping()) {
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

}  // namespace quorvane
