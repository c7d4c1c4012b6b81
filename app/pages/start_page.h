#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

class QPlainTextEdit;
class QTextBrowser;
class QToolButton;

// The start page ("开始"): the introduction, the offline start panel (a
// quick start bundled with the program), a rule and the banner, whose click
// opens the bundled help in the system browser.
namespace quorvane {

using UrlOpener = std::function<bool(const QUrl&)>;

class StartPage : public QWidget {
    Q_OBJECT
public:
    // `help_file` gives the help as a local file to open (empty: none).
    StartPage(UrlOpener open_url, std::function<QString()> help_file, QWidget* parent = nullptr);

    void load_start_panel();
    void add_banner();

private:
    void open_banner_page();

    UrlOpener open_url_;
    std::function<QString()> help_file_;
    QPlainTextEdit* introduction_;
    QTextBrowser* start_panel_;
    QToolButton* banner_;
};

}  // namespace quorvane
