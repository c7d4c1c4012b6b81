// Start-up of the desktop program to its visible main window, and the idle
// window's memory. Each run is a fresh process (the program's real start-up
// with the splash's 300 ms pause, a credentials file and default settings);
// the figures are the median of five runs. Needs a display (e.g. xvfb-run).
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "settings/run_directory.h"
#include "text/file_bytes.h"

namespace {

// Reads CLOCK_BOOTTIME, which counts from boot like the start time in /proc/self/stat, so the two
// can be subtracted to get the time since this process began.
double seconds_since_boot() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// When this process was started, from /proc (clock ticks since boot).
double process_start_since_boot() {
    // The whole stat line is read, and the text after the last ')' is used, because the command
    // name in parentheses may itself contain spaces or ')'.
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The +2 skips ") ", so field 0 here is the state and index 19 is the start time; value()
    // yields an empty string, read as 0, if the line is shorter.
    const auto fields = QString::fromStdString(text.substr(text.rfind(')') + 2)).split(QLatin1Char(' '));
    // The start time is in clock ticks, so with 100 ticks per second, 4321 ticks is 43.21 s since
    // boot.
    return fields.value(19).toDouble() / double(sysconf(_SC_CLK_TCK));
}

// For a line such as "VmRSS:   51234 kB", the text after the label is trimmed to "51234 kB", and
// its first word gives 51234; the result is -1 when no such line is found.
long resident_kib() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toLong();
        }
    }
    return -1;
}

// The child side of the benchmark: it times from the process's own start, so process creation and
// Qt set-up count toward the figure, and it prints "milliseconds KiB" on one line for the parent;
// it returns 1 without printing when the start-up does not end with the window shown.
int once(int argc, char* argv[], const char* run_dir) {
    const double started = process_start_since_boot();
    QApplication app(argc, argv);
    // Without this, the event loop would end as soon as no window is left open; with it, exec()
    // ends only through the timer's exit(0).
    QApplication::setQuitOnLastWindowClosed(false);
    quorvane::load_desktop_resources();
    quorvane::MainWindowHooks hooks = quorvane::system_window_hooks();
    quorvane::Desktop desktop(run_dir, hooks, quorvane::system_startup_hooks(run_dir));
    if (desktop.start() != quorvane::Startup::Outcome::shown) {
        return 1;
    }
    QWindow* window = desktop.window().windowHandle();
    // Events are handled, waiting at most 10 ms each time, until the window system reports the
    // window as exposed; that moment counts as visible.
    while (!window->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    const double visible_ms = (seconds_since_boot() - started) * 1000;
    // Idle past the first memory trim.
    QTimer::singleShot(3500, [&] {
        std::printf("%.0f %ld\n", visible_ms, resident_kib());
        QCoreApplication::exit(0);
    });
    // Returns the 0 given to exit() once the idle memory has been printed.
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string(argv[1]) == "--once") {
        // An argc of 1 keeps "--once" and the folder out of QApplication's arguments; argv[2] is
        // the run folder the parent prepared.
        return once(1, argv, argv[2]);
    }
    // The folder is removed when main returns, after every child has ended, so all five runs share
    // the same options folder and credentials file.
    QTemporaryDir run_dir;
    const std::filesystem::path run_folder = run_dir.path().toStdString();
    std::filesystem::create_directories(quorvane::options_folder(run_folder));
    quorvane::replace_file_bytes(quorvane::credentials_file(run_folder),
                                 "bench-key bench-secret\n");

    std::vector<double> visible;
    std::vector<double> memory;
    for (int run = 0; run < 5; ++run) {
        QProcess child;
        child.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--once"), run_dir.path()});
        child.waitForFinished(60000);
        const auto figures = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char(' '));
        // A child that refused to start prints nothing, so the figure count catches it even when
        // the exit code alone would not.
        if (child.exitCode() != 0 || figures.size() != 2) {
            std::fprintf(stderr, "run %d failed: %s\n", run, child.readAllStandardError().constData());
            return 1;
        }
        visible.push_back(figures[0].toDouble());
        memory.push_back(figures[1].toDouble());
        std::printf("run %d: visible after %.0f ms, idle resident %.1f MiB\n", run + 1, visible.back(),
                    memory.back() / 1024);
    }
    // Each list is sorted on its own, so index 2 is the median of five, and the median time and
    // the median memory may come from different runs.
    std::sort(visible.begin(), visible.end());
    std::sort(memory.begin(), memory.end());
    std::printf("median: visible after %.0f ms (including the splash's 300 ms), idle resident %.1f MiB\n",
                visible[2], memory[2] / 1024);
    return 0;
}
