#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/pages/start_page.h"
#include "app/shared_state.h"
#include "collect/run/collection_run.h"
#include "itemlist/list_file.h"
#include "itemlist/shop_crawler.h"
#include "settings/package_name.h"
#include "ui/background_jobs.h"

class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

// The collect page ("采集"): the address row with "添加到列表", the output
// path row, the item list with its buttons and popup menu "列表菜单", the
// run buttons, the progress bar and the operation record. Fetches, crawls,
// runs and spreadsheet writes happen on other threads; their news reaches
// the window by queued calls, in batches.
namespace quorvane {

namespace ui {
class ItemListModel;
class RunLogView;
}  // namespace ui
class AddressBox;
class CrawlGaps;
class CompletionWindow;

struct CollectPageHooks {
    UrlOpener open_url;                             // web pages and files
    std::function<void(const QString&)> show_help;  // a section of the help page
};

class CollectPage : public QWidget {
    Q_OBJECT
public:
    CollectPage(SharedState& state, CollectPageHooks hooks, QWidget* parent = nullptr);
    // Ends the crawl and the run (without writing) and joins every thread.
    ~CollectPage() override;

    // A mode item was chosen: its caption; its placeholder unless the mode
    // stays the same (the typed address is kept then); then the mode.
    void choose_mode(InputMode mode, const QString& caption);
    void clear_placeholder();
    void restore_placeholder();

    // Where packages go: a default name ("csv<seconds>.csv") moves on to a
    // fresh default after each run that wrote a package, a chosen name to
    // its next free numbered name, so no run replaces an earlier package.
    // Puts a path into the output path box and the shared state.
    void set_output_path(const OutputPath& output, PackageNaming naming = PackageNaming::chosen);
    // "更改": the user picks the package file.
    void change_output_path();

    // "添加到列表": recognition on the pool, the crawl on the crawler's
    // threads; presses made while others crawl each crawl their own address.
    void add_to_list();
    // "取消读取" (and Escape in the list): every crawl running or waiting
    // ends at once; the rows already listed stay.
    void cancel_crawls();

    // The list's buttons and "列表菜单".
    void delete_selected_rows();
    void clear_list();
    void import_list();
    void export_list();
    void copy_address();
    void copy_title();
    void open_item_page();
    void open_list_in_spreadsheet();

    // The run's buttons. A start takes the run directory's lock and looks
    // for a run that did not end on the pool, then starts the run there;
    // the controls stay disabled meanwhile. A live run elsewhere refuses
    // the start; a dead one is offered first.
    void start_run();
    // A run that did not end (a kill, a power cut) was found: the seller is
    // asked whether to go on with it; "否" writes what it finished and puts
    // the rest back into its list. A run with every item finished is ended
    // without a question. Either way the run's own list loses the rows of
    // its packages, whichever front end began it.
    void offer_unfinished_run(UnfinishedRun unfinished);
    // At start-up: whether another program's run holds the run directory,
    // or a run that did not end is there, is read on the pool (the journal
    // may be long); the first is told, the second offered. No run starts
    // meanwhile.
    void look_for_unfinished_run();
    // Another program's run holds the run directory: said once in the
    // operation record.
    void tell_live_run(const LiveRun& live);
    void toggle_pause();
    void stop_run();
    // Exit while a run is active: the stop question, then `then` once the
    // stop has ended (是 writes the finished items, 否 does not); 取消
    // leaves everything as it is.
    void stop_then(std::function<void()> then);
    // The unlabelled button: the current totals in a CompletionWindow.
    CompletionWindow* show_totals();

    bool run_active() const;
    // Shows the list as it is now, without waiting for the next batch.
    void show_list_now();

signals:
    // An address press has been handled, its crawl included.
    void adding_finished();
    // The spreadsheet was written (and handed to the desktop) or not.
    void sheet_finished(bool written);
    // An import or export has ended and said how.
    void file_job_finished();
    void completion_opened(CompletionWindow* window);

private:
    void build_list_menu();
    void show_list_menu(const QPoint& position);
    // A crawl's outcome, on the window's thread: its gaps shown, the press ended.
    void crawl_ended(const CrawlOutcome& outcome);
    std::function<void(const CrawlOutcome&)> crawl_ended_call();
    // "重新读取": the unread pages of `gaps` alone, on the crawler's threads.
    void read_again(const CrawlOutcome& gaps);
    void start_press(std::function<bool(ShopCrawler&)> press, std::function<void()> not_started);
    void press_finished();
    void report_import(const ImportOutcome& outcome, const QString& name);
    void set_running(bool running);
    void update_progress();
    void show_pause_state();
    QMessageBox::StandardButton ask_stop();
    // False when the seller declines a run into several packages.
    bool ask_package_split();
    struct StartFound;
    // The run's setup over `list` and the window's kept list.
    RunSetup run_setup(ItemList& list);
    // Runs `work` on the pool with the controls disabled, then hands what
    // it found to start_found().
    void begin_start(std::function<void(StartFound&)> work);
    void start_found(StartFound& found);
    void stop_in_background(bool write_finished);
    // `next_output`: where the next package goes, once this run wrote one.
    void complete_run(const RunTotals& totals, const OutputPath& next_output);
    void finish_run(const std::optional<RunTotals>& totals);
    void show_output_path(const OutputPath& output);
    CompletionWindow* open_completion(const RunTotals& totals);
    ShopCrawler& crawler();
    int current_row() const;

    SharedState& state_;
    CollectPageHooks hooks_;
    QLabel* address_caption_;
    AddressBox* address_box_;
    QPushButton* add_button_;
    QLineEdit* output_path_box_;
    QPushButton* change_path_button_;
    ui::ItemListModel* model_;
    QTableView* list_view_;
    QPushButton* totals_button_;
    QPushButton* delete_button_;
    QPushButton* clear_button_;
    QPushButton* import_button_;
    QPushButton* export_button_;
    QPushButton* start_button_;
    QPushButton* pause_button_;
    QPushButton* stop_button_;
    QLabel* count_label_;
    QProgressBar* progress_bar_;
    QPushButton* cancel_crawls_button_;
    CrawlGaps* crawl_gaps_;
    ui::RunLogView* log_view_;
    QMenu* list_menu_;
    QTimer* progress_timer_;

    std::unique_ptr<ShopCrawler> crawler_;
    // The list a resumed run came from when it is not the window's (a
    // command line's list file); its file could not be read when `lost`:
    // what the run leaves of it joins the window's list at its end.
    std::unique_ptr<ItemList> run_list_;
    bool run_list_lost_ = false;
    std::unique_ptr<CollectionRun> run_;
    bool starting_ = false;              // a start is on the pool
    bool looking_ = false;               // start-up's look for an unfinished run is on the pool
    std::function<void()> after_look_;   // a start pressed meanwhile
    std::function<void()> after_start_;  // an exit asked for meanwhile
    ui::BackgroundJobs jobs_;
    int presses_active_ = 0;  // pressed and not yet ended, crawl included
    // A press that waits for a pool thread past a cancel does not begin.
    std::atomic<int> cancel_generation_{0};
    bool stopping_ = false;                 // a stop joins the workers off the window's thread
    std::optional<RunTotals> stop_totals_;  // a stop's completion, until it has ended
    OutputPath next_output_;                // the last completion's next package path
    std::function<void()> after_stop_;
    QElapsedTimer run_clock_;
    OutputPath output_stem_;  // the name numbered names are made from
    PackageNaming output_naming_ = PackageNaming::chosen;
    // The file dialog asked before replacing this file: the next run may.
    bool replace_confirmed_ = false;
};

}  // namespace quorvane
