// quorvane-screenshots: pictures of the splash, the main window after each
// navigation item, and the exit confirmation, taken from the display the
// program runs on (a real X11 server such as Xvfb), for the README and for
// the check that every window is drawn at its size.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "app/desktop.h"
#include "app/nav_items.h"
#include "app/splash_window.h"
#include "ui/dialog_seam.h"

namespace {

// Waits until the window server has drawn the window, then grabs it.
bool grab(QWidget& widget, const QString& file) {
    // At most 200 rounds of 10 ms, about two seconds, waiting for the window to be exposed; the
    // grab goes ahead either way.
    for (int i = 0; i < 200 && !(widget.windowHandle() && widget.windowHandle()->isExposed()); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Repainting and processing events first makes the grab see the current contents.
    widget.repaint();
    QCoreApplication::processEvents();
    const QPixmap picture = widget.screen()->grabWindow(widget.winId());
    const bool saved = picture.save(file);
    // Each file is printed with its pixel size, so a window drawn at the wrong size shows in the
    // output.
    std::printf("%s %dx%d%s\n", qPrintable(file), picture.width(), picture.height(),
                saved ? "" : " (not saved)");
    return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Closing the splash or a dialog must not end the program before all pictures are taken.
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    // A temporary run directory, removed at the end, keeps the pictures from reading or writing a
    // real one.
    QTemporaryDir run_dir;
    quorvane::load_desktop_resources();

    quorvane::StartupHooks startup = quorvane::system_startup_hooks(run_dir.path().toStdString());
    // Fixed credentials stand in for the ones start-up would read.
    startup.credentials = [] { return quorvane::ApiCredentialPool{{"demo-key", "demo-secret"}}; };
    startup.confine_to_processor_0 = [] {};
    quorvane::MainWindowHooks window_hooks = quorvane::system_window_hooks();
    // The exit hook does nothing, so choosing the exit item later cannot end the process.
    window_hooks.exit = [](int) {};
    quorvane::Desktop desktop(run_dir.path().toStdString(), window_hooks, startup);

    bool ok = true;
    bool splash_taken = false;
    QObject::connect(&desktop.startup(), &quorvane::Startup::splash_changed,
                     [&](const QString&, int progress) {
                         // The splash is grabbed once, at the splash_changed call whose progress
                         // is 65.
                         if (progress != 65 || splash_taken) {
                             return;
                         }
                         for (QWidget* top : QApplication::topLevelWidgets()) {
                             if (auto* splash = qobject_cast<quorvane::SplashWindow*>(top)) {
                                 ok = grab(*splash, out.filePath(QStringLiteral("splash.png"))) && ok;
                                 splash_taken = true;
                             }
                         }
                     });
    // Fails when the window was not shown or no splash was found to grab.
    if (desktop.start() != quorvane::Startup::Outcome::shown || !splash_taken) {
        return 1;
    }
    quorvane::MainWindow& window = desktop.window();
    // Every navigation item from 1 up to, but not including, the exit item.
    for (int item = 1; item < quorvane::nav_exit_item; ++item) {
        window.select_nav_item(item);
        ok = grab(window, out.filePath(QStringLiteral("main-%1.png").arg(item))) && ok;
    }
    // The next dialog, the exit confirmation, is grabbed and then rejected so the program does not
    // go on to exit.
    quorvane::ui::DialogSeam::set_next_action([&](QDialog& confirm) {
        ok = grab(confirm, out.filePath(QStringLiteral("exit-confirm.png"))) && ok;
        confirm.reject();
    });
    window.select_nav_item(quorvane::nav_exit_item);
    // Exits 0 only when every picture was saved.
    return ok ? 0 : 1;
}
