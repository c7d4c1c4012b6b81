#pragma once

#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include "app/desktop.h"
#include "app/pages/help_page.h"
#include "settings/run_directory.h"
#include "support/fixed_clock.h"
#include "text/file_bytes.h"
#include "ui/dialog_seam.h"

// A desktop over a temporary run directory with every outside effect
// recorded instead of done: the credentials file holds `pairs` pairs, the
// clock is fixed, the splash's pause takes no time, and opening a page,
// ending the program and confining the processor are only noted. Pages
// and files the desktop is asked to open are noted in `opened`.
namespace quorvane::testing {

struct DesktopFixture {
    explicit DesktopFixture(int pairs = 1, bool tray = true,
                            LocalTime now = {2023, 11, 15, 6, 13, 20, 0})
        : clock(now) {
        load_desktop_resources();
        ui::DialogSeam::reset();
        ui::DialogSeam::start_recording();
        StartupHooks& startup = startup_hooks;
        // The pairs are written to the run directory's credentials file,
        // which start-up then reads with the settings beside it.
        startup.configuration = [this, pairs] {
            std::vector<ApiCredential> pool = credentials;
            for (int i = 0; credentials.empty() && i < pairs; ++i) {
                pool.push_back({"key" + std::to_string(i), "secret" + std::to_string(i)});
            }
            std::string lines;
            for (const ApiCredential& pair : pool) {
                lines += pair.app_key + " " + pair.app_secret + "\n";
            }
            std::filesystem::create_directories(options_folder(run_dir()));
            replace_file_bytes(credentials_file(run_dir()), lines);
            std::filesystem::permissions(
                credentials_file(run_dir()),
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            return load_run_configuration(run_dir());
        };
        startup.clock = &clock;
        startup.pause = [this](std::chrono::milliseconds ms) { paused.push_back(ms.count()); };
        startup.tray_available = [tray] { return tray; };
        startup.confine_to_processor_0 = [this] { ++confined; };
        // The kept list is written when a test flushes it or at the end.
        startup.list_pause = [] { return timed_pause(std::chrono::hours(1)); };
        MainWindowHooks& window = window_hooks;
        window.open_url = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        window.help_file = [this] {
            return write_help_file(folder.filePath(QStringLiteral("cache")));
        };
        window.exit = [this](int code) { exit_code = code; };
        desktop = std::make_unique<Desktop>(run_dir(), window, startup);
    }

    // The desktop ended (as at the program's exit) and a new one made on
    // the same run directory, not yet started.
    void restart() {
        desktop.reset();
        desktop = std::make_unique<Desktop>(run_dir(), window_hooks, startup_hooks);
    }

    std::filesystem::path run_dir() const { return folder.path().toStdString(); }
    MainWindow& window() { return desktop->window(); }
    SharedState& state() { return desktop->state(); }

    // When set before start(), the pairs of the credentials file.
    std::vector<ApiCredential> credentials;
    QTemporaryDir folder;
    FixedClock clock;
    std::vector<long long> paused;
    int confined = 0;
    std::vector<QUrl> opened;
    std::optional<int> exit_code;
    StartupHooks startup_hooks;
    MainWindowHooks window_hooks;
    std::unique_ptr<Desktop> desktop;
};

}  // namespace quorvane::testing
