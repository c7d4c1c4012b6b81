#pragma once

#include <QWidget>

class QTextBrowser;
class QToolBar;

// The help page ("帮助"): a strip over the help bundled with the program.
namespace quorvane {

class HelpPage : public QWidget {
    Q_OBJECT
public:
    explicit HelpPage(QWidget* parent = nullptr);

    void load_help();
    // The view fills the page under the strip; with the window at its
    // start-up height that is the 440 pixels the page is laid out for.
    // Scrolls to a section of the help, e.g. "why-items-fail".
    void show_section(const QString& anchor);

private:
    QToolBar* strip_;
    QTextBrowser* view_;
};

// The bundled help, copied to `folder` as help.html so the system browser
// can open it; the file's path, or empty when it cannot be written.
QString write_help_file(const QString& folder);

}  // namespace quorvane
