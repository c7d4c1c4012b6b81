#include "app/desktop.h"

#include <QIcon>

// The resources live in this static library; naming their initialiser keeps
// the linker from dropping them.
static void init_resources() { Q_INIT_RESOURCE(quorvane); }

namespace quorvane {

void load_desktop_resources() { init_resources(); }

namespace {

SharedState& with_run_dir(SharedState& state, const std::filesystem::path& run_dir) {
    state.run_dir = run_dir;
    return state;
}

}  // namespace

Desktop::Desktop(const std::filesystem::path& run_dir, MainWindowHooks window_hooks,
                 StartupHooks startup_hooks)
    : window_(with_run_dir(state_, run_dir), std::move(window_hooks)),
      tray_(window_),
      startup_(state_, window_, tray_, std::move(startup_hooks)) {
    window_.setWindowIcon(QIcon(QStringLiteral(":/quorvane/pictures/quorvane.svg")));
}

}  // namespace quorvane
