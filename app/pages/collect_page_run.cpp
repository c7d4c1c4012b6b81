// The collect page's run: "生成数据包", "暂停"/"继续", "停止", the completion
// handed to the window's thread and the completion window.

#include <QPushButton>
#include <QTimer>

#include "app/completion_window.h"
#include "app/pages/collect_page.h"
#include "collect/item/item_failure.h"
#include "collect/package/package_plan.h"
#include "collect/run/run_texts.h"
#include "platform/processor.h"
#include "settings/package_name.h"
#include "settings/run_directory.h"
#include "text/file_error.h"
#include "text/gbk_conversion.h"
#include "ui/dialog_seam.h"
#include "ui/gbk_qstring.h"
#include "ui/item_list_model.h"
#include "ui/run_log_view.h"

namespace quorvane {
namespace {

constexpr int worker_niceness = 5;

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

// What a start found on the pool.
struct CollectPage::StartFound {
    std::optional<LiveRun> live;              // another program's run holds the directory
    std::string lock_error;                   // no lock could be made: started without (GBK)
    std::string unreadable;                   // a journal that cannot be read; it stays (GBK)
    std::optional<UnfinishedRun> unfinished;  // to offer first; nothing started
    std::unique_ptr<ItemList> list;           // the run's list, when not the window's
    std::string list_error;                   // that list's file could not be read (UTF-8)
    bool fresh = false;                       // a new run, not a resumed one
    OutputPath output;                        // a new run's path, moved on when taken
    std::string start_error;                  // why its packages could not be reserved (GBK)
    CollectionRun::Start started = CollectionRun::Start::running;
    std::unique_ptr<CollectionRun> run;  // after `list`: ends before it
};

RunSetup CollectPage::run_setup(ItemList& list) {
    RunSetup setup = run_setup_from(state_.configuration, list, state_.run_log, state_.live_options,
                                    state_.output);
    RunEvents& events = setup.events;
    // The five workers yield the processor to the window: on a machine with
    // few cores, a worker must never keep the window's thread from running.
    events.row_claimed = [](int) { lower_this_thread_priority(worker_niceness); };
    // On the worker that ends last (or the pool's thread for a stop with
    // "是"): only handed over, never run there. The next free package name
    // is found there too, off the window's thread.
    events.completed = [this, stem = output_stem_,
                        naming = output_naming_](const RunTotals& totals) {
        const OutputPath next = any_package_written(totals)
                                    ? next_package_path(stem, naming, system_clock().now())
                                    : OutputPath{};
        QMetaObject::invokeMethod(
            this, [this, totals, next] { complete_run(totals, next); }, Qt::QueuedConnection);
    };
    setup.replace_output = replace_confirmed_;
    // The window's list is kept in the run directory: a package's rows
    // leave that file before the journal records the package.
    setup.list_file = std::filesystem::absolute(item_list_file(state_.run_dir)).string();
    setup.list_update = [keeper = state_.list_keeper.get()](const std::vector<std::string>&) {
        if (!keeper) {
            return ListUpdate{};  // the list is not kept: no file holds the rows
        }
        const std::optional<FileError> failure = keeper->flush();
        return failure ? list_not_updated(*failure) : ListUpdate{};
    };
    return setup;
}

void CollectPage::start_run() {
    model_->flush();
    if (run_active() || stopping_) {
        return;
    }
    if (!ask_package_split()) {
        return;
    }
    RunSetup setup = run_setup(state_.item_list);
    const CollectionRun::Start refused = CollectionRun::refusal(setup);
    if (refused != CollectionRun::Start::started) {
        // An empty list is silently nothing.
        if (refused != CollectionRun::Start::empty_list) {
            ui::DialogSeam::message(this, QMessageBox::Information, tr("提示"),
                                    ui::from_gbk(start_refusal_text(refused)));
        }
        return;
    }
    auto work = [setup = std::move(setup), run_dir = state_.run_dir, stem = output_stem_,
                 naming = output_naming_](StartFound& found) mutable {
        // A package written meanwhile under this name (by the command line,
        // or a file put there) is never replaced unless the seller chose the
        // file: the run takes the next free name.
        if (!setup.replace_output && package_path_taken(setup.output)) {
            setup.output = next_package_path(stem, naming, system_clock().now());
        }
        RunLock::Claim claim = RunLock::claim(run_dir);
        if (claim.live) {
            found.live = claim.live;
            return;
        }
        std::optional<RunLock> lock;
        if (claim.lock) {
            UnfinishedRunFind unfinished = find_unfinished_run(std::move(*claim.lock));
            if (unfinished.run) {
                found.unfinished = std::move(unfinished.run);
                return;
            }
            found.unreadable = unfinished.error;
            lock = std::move(unfinished.lock);
        } else {
            found.lock_error = file_error_text(claim.error);
        }
        found.fresh = true;
        found.output = setup.output;
        found.run = std::make_unique<CollectionRun>(setup);
        found.started = found.run->start(std::move(lock));
        found.start_error = found.run->start_error();
    };
    if (looking_) {
        // Start-up is still reading the run directory: the run begins once
        // it has, unless what it found began one. Until then it is starting.
        starting_ = true;
        set_running(true);
        pause_button_->setEnabled(false);
        stop_button_->setEnabled(false);
        after_look_ = [this, work = std::move(work)]() mutable {
            if (!run_active() && !stopping_) {
                begin_start(std::move(work));
            }
        };
        return;
    }
    begin_start(std::move(work));
}

void CollectPage::look_for_unfinished_run() {
    looking_ = true;
    auto found = std::make_shared<StartFound>();
    jobs_.run(
        ui::BackgroundJobs::Kind::file,
        [found, run_dir = state_.run_dir] {
            // Only the holder of the run directory's lock looks: a run another
            // program is making is live, not unfinished.
            RunLock::Claim claim = RunLock::claim(run_dir);
            found->live = claim.live;
            if (claim.lock) {
                UnfinishedRunFind unfinished = find_unfinished_run(std::move(*claim.lock));
                found->unfinished = std::move(unfinished.run);
                found->unreadable = unfinished.error;
            }
        },
        [this, found] {
            looking_ = false;
            std::function<void()> waiting_start = std::exchange(after_look_, {});
            if (waiting_start) {
                starting_ = false;  // what the look found comes first
                set_running(false);
            }
            if (found->live) {
                tell_live_run(*found->live);
            } else if (!found->unreadable.empty()) {
                ui::DialogSeam::message(this, QMessageBox::Warning, tr("提示"),
                                        tr("无法读取上次未完成的采集记录，文件保持原样。"),
                                        QMessageBox::Ok, ui::from_gbk(found->unreadable));
            } else if (found->unfinished) {
                offer_unfinished_run(std::move(*found->unfinished));
            }
            if (waiting_start) {
                waiting_start();
            }
        });
}

void CollectPage::tell_live_run(const LiveRun& live) {
    state_.run_log.add(live_run_text(live) + "\r\n");
}

void CollectPage::offer_unfinished_run(UnfinishedRun unfinished) {
    // With every item finished only the end of the run is left to do: the
    // same whatever the answer, so nothing is asked.
    const bool go_on =
        unfinished.pending_items() > 0 &&
        ui::DialogSeam::message(this, QMessageBox::Question, tr("提示"),
                                ui::from_gbk(unfinished_run_question(unfinished.finished_items())),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    // The run keeps its own package path.
    set_output_path(unfinished.contents.output);
    const std::filesystem::path list_file = unfinished.list_file();
    const bool own_list =
        std::filesystem::absolute(list_file).lexically_normal() ==
        std::filesystem::absolute(item_list_file(state_.run_dir)).lexically_normal();
    auto shared = std::make_shared<UnfinishedRun>(std::move(unfinished));
    if (own_list) {
        begin_start([setup = run_setup(state_.item_list), shared, go_on](StartFound& found) {
            found.run = std::make_unique<CollectionRun>(setup);
            found.started = found.run->continue_unfinished(std::move(*shared), go_on);
        });
        return;
    }
    // A command line's run: its own list file loses the finished rows.
    auto list = std::make_shared<std::unique_ptr<ItemList>>(std::make_unique<ItemList>());
    begin_start(
        [setup = run_setup(**list), list, list_file, shared, go_on](StartFound& found) mutable {
            const ListFileLoad load = load_list_file(list_file);
            if (load.status == ListFileLoad::Status::read) {
                (*list)->replace_rows(load.content.rows);
                setup.list_update = list_file_updater(list_file);
            } else {
                found.list_error = gbk_to_utf8(file_error_text(load.error));
                setup.list_update = {};
            }
            setup.list_file = list_file.string();
            found.list = std::move(*list);
            found.run = std::make_unique<CollectionRun>(setup);
            found.started = found.run->continue_unfinished(std::move(*shared), go_on);
        });
}

void CollectPage::begin_start(std::function<void(StartFound&)> work) {
    run_.reset();  // the last run's threads have ended or are returning
    run_list_.reset();
    starting_ = true;
    set_running(true);
    pause_button_->setEnabled(false);
    stop_button_->setEnabled(false);
    auto found = std::make_shared<StartFound>();
    jobs_.run(
        ui::BackgroundJobs::Kind::file, [found, work = std::move(work)] { work(*found); },
        [this, found] {
            starting_ = false;
            start_found(*found);
        });
}

void CollectPage::start_found(StartFound& found) {
    run_list_ = std::move(found.list);
    run_list_lost_ = !found.list_error.empty();
    run_ = std::move(found.run);
    std::function<void()> then = std::exchange(after_start_, {});
    if (found.live) {
        set_running(false);
        tell_live_run(*found.live);
        ui::DialogSeam::message(
            this, QMessageBox::Information, tr("提示"),
            found.live->pid > 0
                ? tr("另一个采集正在此运行目录中进行（进程 %1），请等它结束后再生成数据包！")
                      .arg(found.live->pid)
                : tr("另一个采集正在此运行目录中进行，请等它结束后再生成数据包！"));
    } else if (found.unfinished) {
        set_running(false);
        if (!then) {
            offer_unfinished_run(std::move(*found.unfinished));
            return;
        }
    } else {
        if (!found.unreadable.empty()) {
            ui::DialogSeam::message(this, QMessageBox::Warning, tr("提示"),
                                    tr("无法读取上次未完成的采集记录，文件保持原样。"),
                                    QMessageBox::Ok, ui::from_gbk(found.unreadable));
        }
        if (!found.lock_error.empty()) {
            state_.run_log.add(gbk(" 运行目录无法锁定：") + found.lock_error + "\r\n");
        }
        if (run_list_lost_) {
            state_.run_log.add(gbk(" 上次采集的列表文件无法读取：") +
                               utf8_to_gbk(found.list_error) +
                               gbk("，剩下的宝贝将放入本窗口的宝贝列表") + "\r\n");
        }
        if (found.started != CollectionRun::Start::started) {
            set_running(false);
            if (found.started != CollectionRun::Start::empty_list &&
                found.started != CollectionRun::Start::running) {
                ui::DialogSeam::message(
                    this, QMessageBox::Information, tr("提示"),
                    ui::from_gbk(start_refusal_text(found.started, found.start_error)));
            }
        } else {
            if (found.fresh) {
                replace_confirmed_ = false;  // honoured once
                // A lone package goes where the run reserved it, which moves
                // on when the name was taken meanwhile.
                const std::vector<OutputPath> packages = run_->package_outputs();
                if (packages.size() == 1 && packages.front().path != found.output.path) {
                    show_output_path(packages.front());
                } else if (found.output.path != state_.output.path) {
                    show_output_path(found.output);
                }
            }
            // Every run starts unpaused, whatever the last one ended in.
            show_pause_state();
            model_->flush();
            set_running(true);
            run_clock_.start();
            update_progress();
        }
    }
    if (then) {
        then();
    }
}

// A list longer than one package holds is collected into several: the
// seller agrees first. Without a path the start's own refusal comes first.
bool CollectPage::ask_package_split() {
    const ItemList& list = state_.item_list;
    if (state_.output.path.empty() || list.row_count() <= max_package_items) {
        return true;
    }
    const int packages =
        package_count(run_item_count(list.rows(), state_.configuration.duplicates));
    if (packages <= 1) {
        return true;
    }
    return ui::DialogSeam::message(
               this, QMessageBox::Question, tr("提示"),
               tr("将分成 %1 个数据包，每个最多 %2 个宝贝").arg(packages).arg(max_package_items),
               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void CollectPage::toggle_pause() {
    if (starting_ || !run_active()) {
        return;
    }
    if (!run_->paused()) {
        run_->pause();
    } else {
        run_->unpause();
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
    if (starting_) {
        return;  // the stop button is disabled until the run has started
    }
    const QMessageBox::StandardButton answer = ask_stop();
    if (!run_active() || stopping_) {
        return;  // the run completed meanwhile: its package is written once
    }
    if (answer == QMessageBox::Yes || answer == QMessageBox::No) {
        stop_in_background(answer == QMessageBox::Yes);
    }
}

void CollectPage::stop_then(std::function<void()> then) {
    if (starting_) {
        // The start ends first; then the run it began is asked about.
        after_start_ = [this, then = std::move(then)] {
            if (run_active()) {
                stop_then(then);
            } else {
                then();
            }
        };
        return;
    }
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

void CollectPage::complete_run(const RunTotals& totals, const OutputPath& next_output) {
    next_output_ = next_output;
    if (stopping_) {
        stop_totals_ = totals;  // shown once the stop has ended
        return;
    }
    finish_run(totals);
}

void CollectPage::finish_run(const std::optional<RunTotals>& totals) {
    // A resumed run whose list file could not be read leaves its other
    // items in the window's list, never nowhere.
    if (run_list_ && run_list_lost_) {
        run_list_lost_ = false;
        state_.item_list.append_rows(run_list_->rows(), state_.configuration.duplicates);
    }
    model_->flush();  // the finished rows have left the list before this call
    log_view_->flush();
    set_running(false);
    update_progress();
    if (totals && any_package_written(*totals)) {
        show_output_path(next_output_);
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
