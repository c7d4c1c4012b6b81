// quorvane: the desktop program.
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLocale>
#include <cstdio>
#include <optional>

#include "app/desktop.h"
#include "app/single_instance.h"
#include "app/translations.h"
#include "settings/run_directory.h"
#include "text/gbk_path.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane"));
    QApplication::setApplicationVersion(QStringLiteral("3.25"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.quorvane.Quorvane"));
    QApplication::setQuitOnLastWindowClosed(false);  // a hidden window lives in the tray

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quorvane V3.25"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption run_dir_option(
        QStringLiteral("run-dir"), QStringLiteral("The folder holding options/ and the packages."),
        QStringLiteral("DIR"));
    parser.addOption(run_dir_option);
    parser.process(app);

    std::optional<std::filesystem::path> given;
    if (parser.isSet(run_dir_option)) {
        // toStdString gives the folder name as UTF-8 bytes; without the option, given stays empty.
        given = parser.value(run_dir_option).toStdString();
    }
    const std::filesystem::path run_dir =
        quorvane::choose_run_dir(quorvane::process_run_dir_places(given));
    // A run directory GBK cannot hold is not made: start-up refuses it.
    if (!quorvane::gbk_path_refusal(run_dir.string()) && !quorvane::prepare_run_dir(run_dir)) {
        std::fprintf(stderr, "quorvane: cannot create %s\n", run_dir.c_str());
        return 1;
    }

    quorvane::load_desktop_resources();
    const quorvane::Translations translations(
        quorvane::english_first(QLocale::system().uiLanguages()));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quorvane/pictures/quorvane.svg")));
    // The instance place is chosen from XDG_RUNTIME_DIR (empty when unset), the run directory and
    // the user id.
    quorvane::SingleInstance instance(quorvane::choose_instance_place(
        {qgetenv("XDG_RUNTIME_DIR").toStdString(), run_dir, getuid()}));
    // When settle_claim yields a code, this process ends at once with it. When it yields no code,
    // this process goes on to build the window.
    if (const std::optional<int> code = quorvane::settle_claim(instance.claim(), run_dir)) {
        return *code;
    }

    quorvane::Desktop desktop(run_dir, quorvane::system_window_hooks(),
                              quorvane::system_startup_hooks(run_dir));
    // Only a shown window reaches the event loop: missing credentials end quietly with 0, and a
    // refused run directory ends with 1.
    switch (desktop.start()) {
        case quorvane::Startup::Outcome::shown:
            break;
        case quorvane::Startup::Outcome::no_credentials:
            return 0;
        case quorvane::Startup::Outcome::run_dir_refused:
            return 1;
    }
    // Only now: a window brought back during start-up would show too early.
    QObject::connect(&instance, &quorvane::SingleInstance::show_requested, &desktop.window(),
                     &quorvane::MainWindow::bring_back);
    // The loop runs until the exit hook calls QCoreApplication::exit, because closing the last
    // window does not quit.
    return QApplication::exec();
}
