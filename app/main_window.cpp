/*
 * Builds the main window from a navigation bar, a header strip, and a tab widget whose hidden tabs
 * hold the start, collect, configure and help pages. Navigation clicks go through select_nav_item,
 * which looks the item up in nav_items and changes the picture, text, page or collect mode it
 * names. build_nav_bar must be called for clicks to arrive, because the constructor adds no items.
 * Exit requests and tray-less closes go through request_exit. A timer started by start_memory_trim
 * pokes MemoryTrim every 3000 ms.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QSlider>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/exit_confirm_window.h"
#include "app/header_strip.h"
#include "app/memory_trim.h"
#include "app/nav_items.h"
#include "app/pages/collect_page.h"
#include "app/pages/configure_page.h"
#include "app/pages/help_page.h"
#include "ui/dialog_seam.h"
#include "ui/nav_bar.h"

namespace quorvane {
namespace {

const QColor nav_caption_colour(Qt::white);
const QColor nav_accent_colour(179, 71, 24);
constexpr int memory_trim_ms = 3000;

}  // namespace

// The system hooks: QDesktopServices opens links, the help file is written under the cache
// location, and exiting leaves the Qt event loop with the given code.
MainWindowHooks system_window_hooks() {
    return {
        [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        [] {
            return write_help_file(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
        },
        [](int code) { QCoreApplication::exit(code); },
    };
}

MainWindow::MainWindow(SharedState& state, MainWindowHooks hooks, QWidget* parent)
    : QWidget(parent),
      state_(state),
      hooks_(std::move(hooks)),
      nav_bar_(new ui::NavBar(this)),
      header_strip_(new HeaderStrip(this)),
      pages_(new QTabWidget(this)),
      start_page_(new StartPage(hooks_.open_url, hooks_.help_file, pages_)),
      collect_page_(new CollectPage(state, collect_page_hooks(), pages_)),
      configure_page_(new ConfigurePage(state, pages_)),
      help_page_(new HelpPage(pages_)),
      trim_timer_(new QTimer(this)),
      memory_trim_(std::make_unique<MemoryTrim>()) {
    setWindowTitle(caption());
    setAccessibleName(caption());
    pages_->addTab(start_page_, tr("开始"));
    pages_->addTab(collect_page_, tr("采集"));
    pages_->addTab(configure_page_, tr("配置"));
    pages_->addTab(help_page_, tr("帮助"));
    pages_->tabBar()->hide();  // the navigation bar switches the pages
    pages_->setAccessibleName(tr("页面"));
    pages_->setCurrentIndex(page_start);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(nav_bar_);
    column->addWidget(header_strip_);
    column->addWidget(pages_, 1);

    // The skin sliders are kept out of sight, as the skin's own tuning.
    const QString slider_names[] = {tr("色调"), tr("饱和度"), tr("亮度")};
    for (auto slider :
         {ui::SkinSlider::hue, ui::SkinSlider::saturation, ui::SkinSlider::brightness}) {
        const ui::SliderRange range = ui::slider_range(slider);
        auto* control = new QSlider(Qt::Horizontal, this);
        // The enum value indexes both slider_names and sliders_, so hue, saturation and brightness
        // must be 0, 1 and 2 in this order.
        control->setAccessibleName(slider_names[static_cast<size_t>(slider)]);
        control->setRange(range.minimum, range.maximum);
        control->setValue(range.initial);
        control->setGeometry(760, 0, 125, 20);
        control->hide();
        // The skin is adjusted only when the slider is released, not on every move.
        connect(control, &QSlider::sliderReleased, this, [this, slider] { adjust_skin(slider); });
        sliders_[static_cast<size_t>(slider)] = control;
    }

    trim_timer_->setObjectName(QStringLiteral("memory_trim_timer"));
    trim_timer_->setInterval(memory_trim_ms);
    connect(trim_timer_, &QTimer::timeout, this, [this] { memory_trim_->poke(); });
    resize(703, 668);
}

MainWindow::~MainWindow() = default;

CollectPageHooks MainWindow::collect_page_hooks() {
    return {hooks_.open_url, [this](const QString& anchor) {
                // The help item is selected first so its page and header show. Then the anchor's
                // section is shown and the window is brought back, since it may be hidden in the
                // tray.
                select_nav_item(nav_help_item);
                help_page_->show_section(anchor);
                bring_back();
            }};
}

void MainWindow::build_nav_bar() {
    nav_bar_->set_colours(nav_caption_colour, nav_accent_colour);
    for (const NavItemSpec& item : nav_items()) {
        nav_bar_->add_item(QIcon(item.icon), item.caption);
    }
    nav_bar_->add_divider(nav_divider_after);
    connect(nav_bar_, &ui::NavBar::item_clicked, this, &MainWindow::select_nav_item);
}

void MainWindow::select_nav_item(int number) {
    // The exit item is tested before the range check, so it leads to the exit question whatever
    // its number.
    if (number == nav_exit_item) {
        request_exit();
        return;
    }
    if (number < 1 || number > nav_item_count) {
        return;
    }
    // Items are numbered from 1, so item 1 is nav_items()[0].
    const NavItemSpec item = nav_items()[static_cast<size_t>(number - 1)];
    // Each field is optional, so an item changes only what it names; e.g. an item with a mode but
    // no page leaves the current page as it is.
    if (item.header_picture) {
        header_strip_->set_picture(*item.header_picture);
    }
    if (item.header_text) {
        header_strip_->setText(*item.header_text);
    }
    if (item.page) {
        pages_->setCurrentIndex(*item.page);
    }
    if (item.mode) {
        // A missing address caption is passed as an empty string.
        collect_page_->choose_mode(*item.mode, item.address_caption.value_or(QString()));
    }
}

void MainWindow::request_exit() {
    // During a run the stop question is the exit's: its 取消 keeps both.
    if (collect_page_->run_active()) {
        // The exit runs only if the stop question lets the run stop; no separate exit question
        // follows.
        collect_page_->stop_then([this] { hooks_.exit(0); });
        return;
    }
    ExitConfirmWindow confirm(this);
    if (ui::DialogSeam::exec(confirm) == QDialog::Accepted) {
        hooks_.exit(0);
    }
}

void MainWindow::bring_back() {
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::start_memory_trim() { trim_timer_->start(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close itself is always ignored: the window either hides or leaves the decision to the
    // exit question.
    event->ignore();
    if (tray_available_) {
        hide();
    } else {
        request_exit();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        nav_bar_->repaint_all();
    }
    QWidget::changeEvent(event);
}

void MainWindow::adjust_skin(ui::SkinSlider slider) {
    // The slider's value is combined with the stored skin; the result replaces state_.skin and is
    // applied at once.
    state_.skin = ui::adjust_skin(state_.skin, slider, skin_slider(slider)->value());
    ui::apply_skin(state_.skin);
}

}  // namespace quorvane
