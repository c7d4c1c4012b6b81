// The collect page's run: "生成数据包", "暂停"/"继续", "停止", the completion
// handed to the window's thread and the completion window.
#include <sys/resource.h>
#include <unistd.h>

#include <QPushButton>
#include <QTimer>

#include "app/completion_window.h"
#include "app/pages/collect_page.h"
#include "collect/item_failure.h"
#include "collect/package_plan.h"
#include "collect/run_texts.h"
#include "settings/package_name.h"
#include "ui/dialog_seam.h"
#include "ui/gbk_qstring.h"
#include "ui/item_list_model.h"
#include "ui/run_log_view.h"

namespace quorvane {
namespace {

constexpr int worker_niceness = 5;

// The five workers yield the processor to the window: on a machine with
// few cores, a worker must never keep the window's thread from running.
void yield_to_the_window() {
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), worker_niceness);
    }
}

// Each failed item with its list row as the run took it; then the
// collected items without some pictures, one row a picture.
std::vector<FailedRow> failed_rows(const RunTotals& totals) {
    std::vector<FailedRow> failed;
    for (const FailedItem& item : totals.failed_items) {
        failed.push_back({item.cells, ui::from_gbk(failure_text(item.failure))});
    }
    for (const WarnedItem& item : totals.warned_items) {
        for (const std::string& address : item.missing_pictures) {
            failed.push_back({item.cells, ui::from_gbk(missing_picture_text(address)), true});
        }
    }
    return failed;
}

}  // namespace

void CollectPage::start_run() {
    model_->flush();
    if (run_active() || stopping_) {
        return;
    }
    if (!ask_package_split()) {
        return;
    }
    // A package written meanwhile under this name (by the command line, or
    // a file put there) is never replaced unless the seller chose the file.
    if (!state_.output.path.empty() && !replace_confirmed_ &&
        package_path_taken(state_.output, output_unwritten_)) {
        move_output_path_on();
    }
    if (!launch_run([](CollectionRun& run) { return run.start(); })) {
        return;
    }
    replace_confirmed_ = false;  // honoured once
    output_unwritten_ = true;
}

void CollectPage::offer_unfinished_run(UnfinishedRun unfinished) {
    const bool go_on =
        ui::DialogSeam::message(this, QMessageBox::Question, tr("提示"),
                                ui::from_gbk(unfinished_run_question(unfinished.finished_items())),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    // The run keeps its own package path.
    set_output_path(unfinished.contents.output);
    auto shared = std::make_shared<UnfinishedRun>(std::move(unfinished));
    if (launch_run([shared, go_on](CollectionRun& run) {
            return run.resume(std::move(*shared), go_on);
        })) {
        output_unwritten_ = true;
    }
}

bool CollectPage::launch_run(const std::function<CollectionRun::Start(CollectionRun&)>& start) {
    run_.reset();  // the last run's threads have ended or are returning
    RunEvents events;
    events.row_claimed = [](int) { yield_to_the_window(); };
    // On the worker that ends last (or the pool's thread for a stop with
    // "是"): only handed over, never run there.
    events.completed = [this](const RunTotals& totals) {
        QMetaObject::invokeMethod(
            this, [this, totals] { complete_run(totals); }, Qt::QueuedConnection);
    };
    RunSetup setup{state_.item_list,          state_.run_log,   state_.live_options,
                   state_.credential_pool,    state_.endpoints, state_.output,
                   std::move(events),         &system_clock(),  {},
                   state_.picture_connections};
    setup.duplicates = state_.duplicates;
    setup.run_dir = state_.run_dir;
    run_ = std::make_unique<CollectionRun>(std::move(setup));
    const CollectionRun::Start started = start(*run_);
    if (started != CollectionRun::Start::started) {
        // An empty list, or a press while a run goes on, is silently nothing.
        if (started != CollectionRun::Start::empty_list &&
            started != CollectionRun::Start::running) {
            ui::DialogSeam::message(this, QMessageBox::Information, tr("提示"),
                                    ui::from_gbk(start_refusal_text(started)));
        }
        return false;
    }
    // Every run starts unpaused, whatever the last one ended in.
    show_pause_state();
    model_->flush();
    set_running(true);
    run_clock_.start();
    update_progress();
    return true;
}

// A list longer than one package holds is collected into several: the
// seller agrees first. Without a path the start's own refusal comes first.
bool CollectPage::ask_package_split() {
    const ItemList& list = state_.item_list;
    if (state_.output.path.empty() || list.row_count() <= max_package_items) {
        return true;
    }
    const int packages = package_count(run_item_count(list.rows(), state_.duplicates));
    if (packages <= 1) {
        return true;
    }
    return ui::DialogSeam::message(this, QMessageBox::Question, tr("提示"),
                                   tr("将分成 %1 个数据包，每个最多 1000 个宝贝").arg(packages),
                                   QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void CollectPage::toggle_pause() {
    if (!run_active()) {
        return;
    }
    if (!run_->paused()) {
        run_->pause();
    } else {
        run_->resume();
    }
    show_pause_state();
}

// The button tells what a press does next, read from the run itself.
void CollectPage::show_pause_state() {
    pause_button_->setText(run_ && run_->paused() ? tr("继续") : tr("暂停"));
    pause_button_->setAccessibleName(pause_button_->text());
}

// The workers go on while the question is open.
QMessageBox::StandardButton CollectPage::ask_stop() {
    return ui::DialogSeam::message(this, QMessageBox::Question,
                                   tr("是否将已完成的宝贝生成数据包！"),
                                   tr("点< 是 >---中止并将已完成的宝贝生成数据包！\n\n"
                                      "点< 否 >---直接中止！\n\n"
                                      "点<取消>---不中止返回继续处理！"),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

void CollectPage::stop_run() {
    const QMessageBox::StandardButton answer = ask_stop();
    if (!run_active() || stopping_) {
        return;  // the run completed meanwhile: its package is written once
    }
    if (answer == QMessageBox::Yes || answer == QMessageBox::No) {
        stop_in_background(answer == QMessageBox::Yes);
    }
}

void CollectPage::stop_then(std::function<void()> then) {
    if (stopping_) {
        after_stop_ = std::move(then);  // the stop under way ends first
        return;
    }
    const QMessageBox::StandardButton answer = ask_stop();
    if (answer == QMessageBox::Cancel) {
        return;
    }
    if (stopping_) {
        after_stop_ = std::move(then);
    } else if (!run_active()) {
        then();  // the run completed meanwhile
    } else {
        after_stop_ = std::move(then);
        stop_in_background(answer == QMessageBox::Yes);
    }
}

// Joining the five workers and writing the package take their time: both
// happen on the pool; the window shows "正在中止…" with the controls
// disabled until the stop has ended.
void CollectPage::stop_in_background(bool write_finished) {
    stopping_ = true;
    set_running(true);
    pause_button_->setEnabled(false);
    stop_button_->setEnabled(false);
    update_progress();
    jobs_.run(
        ui::BackgroundJobs::Kind::file,
        [run = run_.get(), write_finished] { run->stop(write_finished); },
        [this] {
            stopping_ = false;
            std::optional<RunTotals> totals;
            totals.swap(stop_totals_);
            finish_run(totals);
        });
}

void CollectPage::complete_run(const RunTotals& totals) {
    if (stopping_) {
        stop_totals_ = totals;  // shown once the stop has ended
        return;
    }
    finish_run(totals);
}

void CollectPage::finish_run(const std::optional<RunTotals>& totals) {
    model_->flush();  // the finished rows have left the list before this call
    log_view_->flush();
    set_running(false);
    update_progress();
    if (totals && any_package_written(*totals)) {
        move_output_path_on();
    }
    if (after_stop_) {
        std::exchange(after_stop_, {})();
        return;
    }
    if (totals) {
        open_completion(*totals);
    }
}

CompletionWindow* CollectPage::show_totals() {
    return open_completion(run_ ? run_->totals() : RunTotals{});
}

CompletionWindow* CollectPage::open_completion(const RunTotals& totals) {
    auto* completion = new CompletionWindow(totals, failed_rows(totals), state_.run_dir,
                                            hooks_.show_help, window());
    completion->show();
    emit completion_opened(completion);
    return completion;
}

}  // namespace quorvane
