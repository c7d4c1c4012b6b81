#include "app/pages/collect_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "app/address_box.h"
#include "app/list_file_dialogs.h"
#include "app/nav_items.h"
#include "app/pages/crawl_gaps.h"
#include "app/path_refusal.h"
#include "itemlist/address_recognition.h"
#include "settings/collect_settings.h"
#include "settings/package_name.h"
#include "text/progress_text.h"
#include "ui/dialog_seam.h"
#include "ui/gbk_qstring.h"
#include "ui/item_list_model.h"
#include "ui/run_log_view.h"

namespace quorvane {
namespace {

constexpr int progress_poll_ms = 200;

// Tests and tools find a button by its object name, never by its caption,
// which follows the window's language.
QPushButton* named_button(const char* name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(caption);
    return button;
}

}  // namespace

CollectPage::CollectPage(SharedState& state, CollectPageHooks hooks, QWidget* parent)
    : QWidget(parent),
      state_(state),
      hooks_(std::move(hooks)),
      address_caption_(new QLabel(tr("商品地址："), this)),
      address_box_(new AddressBox(this)),
      add_button_(named_button("add_button", tr("添加到列表"), this)),
      output_path_box_(new QLineEdit(this)),
      change_path_button_(named_button("change_path_button", tr("更改"), this)),
      model_(new ui::ItemListModel(state.item_list, this)),
      list_view_(new QTableView(this)),
      totals_button_(named_button("totals_button", QString(), this)),
      delete_button_(named_button("delete_button", tr("删除"), this)),
      clear_button_(named_button("clear_button", tr("清空"), this)),
      import_button_(named_button("import_button", tr("导入列表"), this)),
      export_button_(named_button("export_button", tr("导出列表"), this)),
      start_button_(named_button("start_button", tr("生成数据包"), this)),
      pause_button_(named_button("pause_button", tr("暂停"), this)),
      stop_button_(named_button("stop_button", tr("停止"), this)),
      count_label_(new QLabel(QStringLiteral("0"), this)),
      progress_bar_(new QProgressBar(this)),
      cancel_crawls_button_(named_button("cancel_crawls_button", tr("取消读取"), this)),
      crawl_gaps_(new CrawlGaps([this](const CrawlOutcome& gaps) { read_again(gaps); }, this)),
      log_view_(new ui::RunLogView(state.run_log, this)),
      list_menu_(new QMenu(tr("列表菜单"), this)),
      progress_timer_(new QTimer(this)),
      jobs_(this) {
    // Object names say what each control is, whatever its caption.
    address_box_->setObjectName(QStringLiteral("address_box"));
    address_caption_->setObjectName(QStringLiteral("address_caption"));
    output_path_box_->setObjectName(QStringLiteral("output_path_box"));
    list_view_->setObjectName(QStringLiteral("list_view"));
    model_->setObjectName(QStringLiteral("list_model"));
    count_label_->setObjectName(QStringLiteral("count_label"));
    list_menu_->setObjectName(QStringLiteral("list_menu"));
    progress_bar_->setObjectName(QStringLiteral("progress_bar"));
    crawl_gaps_->setObjectName(QStringLiteral("crawl_gaps"));
    log_view_->setObjectName(QStringLiteral("log_view"));
    setAccessibleName(tr("采集"));

    // The address row.
    address_caption_->setBuddy(address_box_);
    address_box_->setAccessibleName(address_caption_->text());
    address_box_->setPlaceholderText(placeholder_for(InputMode::single));
    connect(address_box_, &AddressBox::left_pressed, this, &CollectPage::clear_placeholder);
    connect(address_box_, &AddressBox::focus_lost, this, &CollectPage::restore_placeholder);
    connect(address_box_, &QLineEdit::returnPressed, this, &CollectPage::add_to_list);
    connect(add_button_, &QPushButton::clicked, this, &CollectPage::add_to_list);

    // The output path row.
    auto* path_caption = new QLabel(tr("保存路径："), this);
    path_caption->setBuddy(output_path_box_);
    output_path_box_->setReadOnly(true);
    output_path_box_->setAccessibleName(path_caption->text());
    connect(change_path_button_, &QPushButton::clicked, this, &CollectPage::change_output_path);

    // The item list.
    list_view_->setModel(model_);
    list_view_->setAccessibleName(tr("宝贝列表"));
    list_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_view_->verticalHeader()->hide();
    list_view_->verticalHeader()->setDefaultSectionSize(20);
    // All four columns in view at the window's size: the price and the id
    // fit their texts, the address (long, and rarely read in the list)
    // starts at its heading's width and the user may widen it, and the
    // title takes the room that is left.
    QHeaderView* header = list_view_->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(column_title, QHeaderView::Stretch);
    header->setSectionResizeMode(column_price, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(column_address, QHeaderView::Interactive);
    header->setSectionResizeMode(column_item_id, QHeaderView::ResizeToContents);
    list_view_->setColumnWidth(column_address, header->sectionSizeHint(column_address));
    list_view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_view_, &QWidget::customContextMenuRequested, this, &CollectPage::show_list_menu);
    // The header fits its columns when the model is reset, not when rows
    // are appended (as a crawl does): a batch that brought rows in or took
    // them out fits them again, once; a run's marks do not.
    auto rows_moved = std::make_shared<bool>(false);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model_, signal, this, [rows_moved] { *rows_moved = true; });
    }
    connect(model_, &QAbstractItemModel::modelReset, this, [rows_moved] { *rows_moved = true; });
    connect(model_, &ui::ItemListModel::changed, this, [this, rows_moved] {
        count_label_->setNum(model_->rowCount());
        if (*rows_moved) {
            *rows_moved = false;
            list_view_->resizeColumnToContents(column_price);
            list_view_->resizeColumnToContents(column_item_id);
        }
    });
    build_list_menu();

    // The narrow button without a caption between the list and its buttons.
    totals_button_->setFixedSize(16, 48);
    totals_button_->setAccessibleName(tr("复制完成！"));
    totals_button_->setToolTip(tr("查看采集结果"));
    connect(totals_button_, &QPushButton::clicked, this, &CollectPage::show_totals);

    connect(delete_button_, &QPushButton::clicked, this, &CollectPage::delete_selected_rows);
    connect(clear_button_, &QPushButton::clicked, this, &CollectPage::clear_list);
    connect(import_button_, &QPushButton::clicked, this, &CollectPage::import_list);
    connect(export_button_, &QPushButton::clicked, this, &CollectPage::export_list);
    connect(start_button_, &QPushButton::clicked, this, &CollectPage::start_run);
    connect(pause_button_, &QPushButton::clicked, this, &CollectPage::toggle_pause);
    connect(stop_button_, &QPushButton::clicked, this, &CollectPage::stop_run);

    auto* count_caption = new QLabel(tr("宝贝数："), this);
    count_caption->setBuddy(count_label_);
    count_label_->setAccessibleName(count_caption->text());
    count_label_->setNum(model_->rowCount());

    progress_bar_->setAccessibleName(tr("进度"));
    progress_bar_->setTextVisible(true);
    progress_bar_->hide();
    cancel_crawls_button_->hide();
    connect(cancel_crawls_button_, &QPushButton::clicked, this, &CollectPage::cancel_crawls);
    // Escape in the list does what the cancel button does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), list_view_);
    escape->setContext(Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this, &CollectPage::cancel_crawls);
    progress_timer_->setInterval(progress_poll_ms);
    connect(progress_timer_, &QTimer::timeout, this, &CollectPage::update_progress);

    auto* log_caption = new QLabel(tr("操作记录"), this);
    log_caption->setBuddy(log_view_);
    log_view_->setMinimumHeight(90);

    // Layout: the two rows, the list with its button column, the record.
    auto* rows = new QGridLayout;
    rows->addWidget(address_caption_, 0, 0);
    rows->addWidget(address_box_, 0, 1);
    rows->addWidget(add_button_, 0, 2);
    rows->addWidget(path_caption, 1, 0);
    rows->addWidget(output_path_box_, 1, 1);
    rows->addWidget(change_path_button_, 1, 2);
    rows->setColumnStretch(1, 1);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(3);
    auto* count_row = new QHBoxLayout;
    count_row->addWidget(count_caption);
    count_row->addWidget(count_label_, 1);
    buttons->addLayout(count_row);
    // One width for the column: 80 in Chinese, wider where a translated
    // caption needs it.
    const auto column_buttons = {delete_button_, clear_button_, import_button_, export_button_,
                                 start_button_,  pause_button_, stop_button_};
    int button_width = 80;
    for (QPushButton* button : column_buttons) {
        button_width = std::max(button_width, button->sizeHint().width());
    }
    for (QPushButton* button : column_buttons) {
        button->setFixedWidth(button_width);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);

    auto* list_row = new QHBoxLayout;
    list_row->addWidget(list_view_, 1);
    list_row->addWidget(totals_button_, 0, Qt::AlignVCenter);
    list_row->addLayout(buttons);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(4);
    column->addLayout(rows);
    column->addLayout(list_row, 3);
    auto* progress_row = new QHBoxLayout;
    progress_row->addWidget(progress_bar_, 1);
    progress_row->addWidget(cancel_crawls_button_);
    column->addLayout(progress_row);
    column->addWidget(crawl_gaps_);
    column->addWidget(log_caption);
    column->addWidget(log_view_, 1);

    set_running(false);
}

CollectPage::~CollectPage() {
    // Final: recognition's fetches and the crawls end at once, and a
    // recognition that returns after this starts no crawl.
    if (crawler_) {
        crawler_->close();
    }
    jobs_.close();
    run_.reset();  // stops without writing and joins the workers
    run_list_.reset();
    crawler_.reset();
}

void CollectPage::choose_mode(InputMode mode, const QString& caption) {
    address_caption_->setText(caption);
    address_box_->setAccessibleName(caption);
    if (state_.input_mode.load() != mode) {
        address_box_->clear();
        address_box_->setPlaceholderText(placeholder_for(mode));
    }
    state_.input_mode.store(mode);
}

// The box looks emptied, as if the hint were its text. The hint is only
// ever the placeholder: a typed text, whatever its words, is an address.
void CollectPage::clear_placeholder() {
    if (address_box_->text().isEmpty()) {
        address_box_->setPlaceholderText(QString());
    }
}

void CollectPage::restore_placeholder() {
    if (address_box_->text().isEmpty()) {
        address_box_->setPlaceholderText(placeholder_for(state_.input_mode.load()));
    }
}

void CollectPage::set_output_path(const OutputPath& output, PackageNaming naming) {
    output_stem_ = output;
    output_naming_ = naming;
    replace_confirmed_ = false;
    show_output_path(output);
}

void CollectPage::show_output_path(const OutputPath& output) {
    state_.output = output;
    output_path_box_->setText(ui::from_gbk(output.path));
}

void CollectPage::change_output_path() {
    const QString chosen =
        ui::DialogSeam::save_file_name(this, tr("保存路径"), ui::from_gbk(state_.output.folder),
                                       tr("逗号分隔符文件(*.csv)"), QStringLiteral("csv"));
    if (chosen.isEmpty() || tell_refused_path(this, local_path(chosen))) {
        return;
    }
    const ChosenPath result = choose_output_path(ui::to_gbk(chosen));
    set_output_path(result.output);
    // The dialog has asked before replacing an existing file: that one
    // choice is honoured by the next run.
    replace_confirmed_ = result.accepted;
    if (!result.accepted) {
        ui::DialogSeam::message(this, QMessageBox::Information, tr("提示"),
                                ui::from_gbk(refused_output_path_text()));
    }
}

ShopCrawler& CollectPage::crawler() {
    if (!crawler_) {
        crawler_ = std::make_unique<ShopCrawler>(state_.item_list, state_.run_log,
                                                 state_.configuration.endpoints, state_.fetch);
    }
    return *crawler_;
}

// Recognition fetches for up to the transport's deadline: on the pool,
// never the window's thread. A crawl then runs on the crawler's own
// threads and tells its end by a queued call. Each press is its own crawl,
// with the mode it was made in.
void CollectPage::add_to_list() {
    const InputMode mode = state_.input_mode.load();
    start_press(
        [this, mode, address = ui::to_gbk(address_box_->text())](ShopCrawler& shop_crawler) {
            ListContext context{state_.item_list, state_.run_log, shop_crawler,
                                state_.configuration.endpoints, state_.fetch};
            context.duplicates = state_.configuration.duplicates;
            context.crawl_ended = crawl_ended_call();
            return quorvane::add_to_list(context, mode, address).pages_to_crawl > 0;
        },
        [this] { press_finished(); });
}

// Counted among the crawls until it ends, cancelled with them while it
// waits for a thread, run on the pool (a crawl's start joins the crawler's
// ended threads). `press` tells whether a crawl started, whose end then
// arrives by a queued call; otherwise `not_started` ends the press.
void CollectPage::start_press(std::function<bool(ShopCrawler&)> press,
                              std::function<void()> not_started) {
    ShopCrawler& shop_crawler = crawler();
    ++presses_active_;
    update_progress();
    auto crawl_started = std::make_shared<bool>(false);
    jobs_.run(
        ui::BackgroundJobs::Kind::network,
        [this, press = std::move(press), &shop_crawler, crawl_started,
         generation = cancel_generation_.load()] {
            if (generation != cancel_generation_.load()) {
                return;  // cancelled while it waited for a thread
            }
            *crawl_started = press(shop_crawler);
        },
        [crawl_started, not_started = std::move(not_started)] {
            if (!*crawl_started) {
                not_started();
            }
        });
}

// Runs on the crawl's last thread: the outcome is handed over, never shown there.
std::function<void(const CrawlOutcome&)> CollectPage::crawl_ended_call() {
    return [this](const CrawlOutcome& outcome) {
        QMetaObject::invokeMethod(
            this, [this, outcome] { crawl_ended(outcome); }, Qt::QueuedConnection);
    };
}

void CollectPage::crawl_ended(const CrawlOutcome& outcome) {
    crawl_gaps_->show_outcome(outcome);
    press_finished();
}

// Like a press, its outcome shown again. The list leaves out the ids it
// holds unless duplicates are kept.
void CollectPage::read_again(const CrawlOutcome& gaps) {
    start_press(
        [this, gaps, duplicates = state_.configuration.duplicates](ShopCrawler& shop_crawler) {
            std::vector<int> pages;
            for (const UnreadPage& unread : gaps.unread) {
                pages.push_back(unread.page);
            }
            ShopCrawler::Handle handle = shop_crawler.open(gaps.target.mode, duplicates);
            handle.target() = gaps.target;
            handle.start(CrawlPages{gaps.total_pages, std::move(pages), {}}, crawl_ended_call());
            return true;
        },
        [this, target = gaps.target] {
            CrawlOutcome dropped;
            dropped.target = target;
            dropped.cancelled = true;
            crawl_ended(dropped);
        });
}

void CollectPage::press_finished() {
    --presses_active_;
    model_->flush();
    log_view_->flush();
    update_progress();
    emit adding_finished();
}

void CollectPage::cancel_crawls() {
    ++cancel_generation_;
    if (crawler_) {
        crawler_->cancel_all();
    }
}

// While a run is active the list and what changes it, the output path and
// the start are disabled; "暂停" and "停止" only then enabled. "导出列表"
// keeps its state.
void CollectPage::set_running(bool running) {
    state_.collecting = running;
    for (QWidget* control : std::initializer_list<QWidget*>{
             start_button_, add_button_, import_button_, change_path_button_, list_view_,
             delete_button_, clear_button_, crawl_gaps_}) {
        control->setEnabled(!running);
    }
    pause_button_->setEnabled(running);
    stop_button_->setEnabled(running);
}

bool CollectPage::run_active() const { return starting_ || (run_ && run_->running()); }

// The bar shows the run while one is active, else the crawls; hidden when
// idle. The crawls' cancel button shows while any crawl runs.
void CollectPage::update_progress() {
    const bool crawling = presses_active_ > 0;
    if (run_ && (run_->running() || stopping_)) {
        const RunProgress progress = run_->progress();
        progress_bar_->setRange(0, std::max(progress.total, 1));
        progress_bar_->setValue(progress.finished);
        progress_bar_->setFormat(stopping_
                                     ? tr("正在中止…")
                                     : ui::from_gbk(progress_text(progress.finished, progress.total,
                                                                  run_clock_.elapsed())));
    } else if (crawling) {
        const CrawlProgress crawls = crawler().progress();
        progress_bar_->setRange(0, std::max(crawls.total_pages, 1));
        progress_bar_->setValue(crawls.pages_read);
        const int shops = std::max(crawls.crawls, 1);
        progress_bar_->setFormat(crawls.pages_unread > 0
                                     ? tr("%1 个店铺：第 %2/%3 页，%4 页未能读取")
                                           .arg(shops)
                                           .arg(crawls.pages_read)
                                           .arg(crawls.total_pages)
                                           .arg(crawls.pages_unread)
                                     : tr("%1 个店铺：第 %2/%3 页")
                                           .arg(shops)
                                           .arg(crawls.pages_read)
                                           .arg(crawls.total_pages));
    } else {
        progress_bar_->hide();
        cancel_crawls_button_->hide();
        progress_timer_->stop();
        return;
    }
    cancel_crawls_button_->setVisible(crawling);
    progress_bar_->show();
    if (!progress_timer_->isActive()) {
        progress_timer_->start();
    }
}

}  // namespace quorvane
