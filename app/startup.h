#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/shared_state.h"
#include "collect/setup/run_configuration.h"
#include "text/time_text.h"

// The start-up sequence: behind the splash, the skin, the credential pool,
// the default output path, the navigation bar, the settings and the tray;
// then the main window is shown.
namespace quorvane {

class MainWindow;
class Tray;

struct StartupHooks {
    // The run directory's credentials and settings: called once, may
    // block; any failure is no credential pair.
    std::function<RunConfigurationLoad()> configuration;
    const Clock* clock = nullptr;
    std::function<void(std::chrono::milliseconds)> pause;
    std::function<bool()> tray_available;
    std::function<void()> confine_to_processor_0;
    // The moment the list keeper lets pass before it writes.
    std::function<std::unique_ptr<KeeperPause>()> list_pause;
    // How long the keeper's flush and its last write (which the window's
    // close waits for) wait for the list file's lock.
    ListLockWait list_patience;
};

// The run directory's files, a real pause, the platform's tray, and
// processor affinity.
StartupHooks system_startup_hooks(const std::filesystem::path& run_dir);

class Startup : public QObject {
    Q_OBJECT
public:
    Startup(SharedState& state, MainWindow& window, Tray& tray, StartupHooks hooks);

    // run_dir_refused: a run directory whose path GBK cannot hold.
    enum class Outcome { shown, no_credentials, run_dir_refused };
    Outcome run();

signals:
    // Every change of the splash's status label or progress bar.
    void splash_changed(const QString& status, int progress);

private:
    // Why this window does not keep its list, for a box.
    struct ListNotKept {
        QString text;
        QString detail;
    };
    // The list kept in the run directory, and its keeper from now on; why
    // not when the file cannot be held (another window keeps it) or is
    // there but cannot be read.
    std::optional<ListNotKept> restore_item_list();

    SharedState& state_;
    MainWindow& window_;
    Tray& tray_;
    StartupHooks hooks_;
};

}  // namespace quorvane
