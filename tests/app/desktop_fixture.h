#pragma once

#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include "app/desktop.h"
#include "app/pages/help_page.h"
#include "support/fixed_clock.h"
#include "ui/dialog_seam.h"

// A desktop over a temporary run directory with every outside effect
// recorded instead of done: the credential source gives `pairs` pairs, the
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
        StartupHooks startup;
        startup.credentials = [this, pairs] {
            if (!credentials.empty()) {
                return credentials;
            }
            ApiCredentialPool pool;
            for (int i = 0; i < pairs; ++i) {
                pool.push_back({"key" + std::to_string(i), "secret" + std::to_string(i)});
            }
            return pool;
        };
        startup.clock = &clock;
        startup.pause = [this](std::chrono::milliseconds ms) { paused.push_back(ms.count()); };
        startup.tray_available = [tray] { return tray; };
        startup.confine_to_processor_0 = [this] { ++confined; };
        MainWindowHooks window;
        window.open_url = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        window.help_file = [this] { return write_help_file(folder.filePath(QStringLiteral("cache"))); };
        window.exit = [this](int code) { exit_code = code; };
        desktop = std::make_unique<Desktop>(run_dir(), window, startup);
    }

    std::filesystem::path run_dir() const { return folder.path().toStdString(); }
    MainWindow& window() { return desktop->window(); }
    SharedState& state() { return desktop->state(); }

    // When set before start(), the pool the credential source gives.
    ApiCredentialPool credentials;
    QTemporaryDir folder;
    FixedClock clock;
    std::vector<long long> paused;
    int confined = 0;
    std::vector<QUrl> opened;
    std::optional<int> exit_code;
    std::unique_ptr<Desktop> desktop;
};

}  // namespace quorvane::testing
