#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/pages/start_page.h"
#include "app/shared_state.h"

class QSlider;
class QTabWidget;
class QTimer;

// The main window "Quorvane V3.25": the navigation bar on the header, the
// header strip, and the page control with its four pages.
namespace quorvane {

namespace ui {
class NavBar;
}
class CollectPage;
struct CollectPageHooks;
class ConfigurePage;
class HeaderStrip;
class HelpPage;
class MemoryTrim;

struct MainWindowHooks {
    UrlOpener open_url;                  // the system browser
    std::function<QString()> help_file;  // the bundled help as a file
    std::function<void(int)> exit;       // ends the program with a code
};

MainWindowHooks system_window_hooks();

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(SharedState& state, MainWindowHooks hooks, QWidget* parent = nullptr);
    ~MainWindow() override;

    static QString caption() { return QStringLiteral("Quorvane V3.25"); }

    void build_nav_bar();
    void select_nav_item(int number);
    // Opens "退出程序？"; "确 定" ends the program with code 0.
    void request_exit();
    // Shows the window in its normal state, raised and active.
    void bring_back();
    // Where no tray can bring the window back, closing asks to exit instead
    // of hiding it.
    void set_tray_available(bool available) { tray_available_ = available; }
    void start_memory_trim();

    ui::NavBar* nav_bar() const { return nav_bar_; }
    HeaderStrip* header_strip() const { return header_strip_; }
    QTabWidget* pages() const { return pages_; }
    StartPage* start_page() const { return start_page_; }
    CollectPage* collect_page() const { return collect_page_; }
    ConfigurePage* configure_page() const { return configure_page_; }
    HelpPage* help_page() const { return help_page_; }
    QSlider* skin_slider(ui::SkinSlider slider) const {
        return sliders_[static_cast<size_t>(slider)];
    }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void adjust_skin(ui::SkinSlider slider);
    // The browser, and the way to a section of the help page.
    CollectPageHooks collect_page_hooks();

    SharedState& state_;
    MainWindowHooks hooks_;
    bool tray_available_ = false;
    ui::NavBar* nav_bar_;
    HeaderStrip* header_strip_;
    QTabWidget* pages_;
    StartPage* start_page_;
    CollectPage* collect_page_;
    ConfigurePage* configure_page_;
    HelpPage* help_page_;
    std::array<QSlider*, 3> sliders_{};
    QTimer* trim_timer_;
    std::unique_ptr<MemoryTrim> memory_trim_;  // the timer pokes it; its thread trims
};

}  // namespace quorvane
