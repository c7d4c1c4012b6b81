#pragma once

#include <QObject>
#include <QSystemTrayIcon>

class QMenu;

// The tray icon of the main window: its tip is the caption, a double click
// brings the window back, a right click opens "系统菜单" with "退出程序".
namespace quorvane {

class MainWindow;

// The tip: at most 127 bytes of the caption in GBK, never ending inside a
// two-byte character.
QString tray_tip(const QString& caption);

class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(MainWindow& window);
    ~Tray() override;

    // Puts the icon into the tray; the window is told whether a tray exists.
    void install(const QString& caption, bool tray_available);
    // What a mouse event on the icon does.
    void handle(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon* icon() const { return icon_; }
    QMenu* menu() const { return menu_; }

private:
    MainWindow& window_;
    QMenu* menu_;
    QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace quorvane
