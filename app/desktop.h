#pragma once

#include <filesystem>

#include "app/main_window.h"
#include "app/shared_state.h"
#include "app/startup.h"
#include "app/tray.h"

// The desktop program's objects for one run directory: the shared state,
// the main window, its tray icon and the start-up that joins them.
namespace quorvane {

class Desktop {
public:
    Desktop(const std::filesystem::path& run_dir, MainWindowHooks window_hooks,
            StartupHooks startup_hooks);

    Startup::Outcome start() { return startup_.run(); }

    SharedState& state() { return state_; }
    MainWindow& window() { return window_; }
    Tray& tray() { return tray_; }
    Startup& startup() { return startup_; }

private:
    SharedState state_;
    MainWindow window_;
    Tray tray_;
    Startup startup_;
};

// The bundled pictures and pages; needed once before any window.
void load_desktop_resources();

}  // namespace quorvane
