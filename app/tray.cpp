/*
 * Builds the main window's tray icon and its menu. The constructor makes the menu, whose quit
 * action is queued to the window's request_exit. install then creates the icon, sets its tip from
 * tray_tip and connects the double-click handler, showing the icon only when a tray exists. The
 * destructor deletes the icon before the menu it uses.
 */
#include "app/tray.h"

#include <QMenu>

#include "app/main_window.h"
#include "text/gbk_search.h"
#include "ui/gbk_qstring.h"

namespace quorvane {
namespace {

constexpr size_t tip_bytes = 127;

}  // namespace

QString tray_tip(const QString& caption) {
    const std::string text = ui::to_gbk(caption);
    size_t end = 0;
    // Whole characters are added while they still fit, so a two-byte character that would take the
    // text from 126 to 128 bytes is dropped and the tip ends at 126.
    while (end < text.size() && end + char_length(text, end) <= tip_bytes) {
        end += char_length(text, end);
    }
    return ui::from_gbk(std::string_view(text).substr(0, end));
}

Tray::Tray(MainWindow& window) : window_(window), menu_(new QMenu(tr("系统菜单"))) {
    menu_->setAccessibleName(menu_->title());
    QAction* quit = menu_->addAction(tr("退出程序"));
    connect(quit, &QAction::triggered, &window_, &MainWindow::request_exit, Qt::QueuedConnection);
}

Tray::~Tray() {
    delete icon_;
    delete menu_;
}

void Tray::install(const QString& caption, bool tray_available) {
    window_.set_tray_available(tray_available);
    icon_ = new QSystemTrayIcon(window_.windowIcon());
    icon_->setToolTip(tray_tip(caption));
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, &Tray::handle);
    if (tray_available) {
        icon_->show();
    }
}

void Tray::handle(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) {
        window_.bring_back();
    }
    // A right click opens the context menu by the platform's own means;
    // single clicks and the middle button do nothing.
}

}  // namespace quorvane
