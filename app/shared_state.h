#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "collect/setup/live_options.h"
#include "collect/setup/run_configuration.h"
#include "itemlist/input_mode.h"
#include "itemlist/item_list.h"
#include "itemlist/list_hold.h"
#include "itemlist/list_keeper.h"
#include "itemlist/page_reading.h"
#include "marketplace/api_credential.h"
#include "marketplace/marketplace_endpoints.h"
#include "settings/collect_settings.h"
#include "settings/picture_connections.h"
#include "text/run_log.h"
#include "ui/skin.h"

// The process-wide state of the desktop program: created at entry, before
// any window, and released when the program ends.
namespace quorvane {

struct SharedState {
    std::filesystem::path run_dir;
    // The run directory's credentials, settings, endpoints, picture
    // connections and duplicate rule, read once during start-up. The
    // configuration page changes its page and applied settings (on the
    // window's thread); the rest stays as read.
    RunConfiguration configuration;
    // Written by the navigation on the window's thread; the crawler's
    // threads read it.
    InputModeState input_mode{InputMode::none};
    // The output path box's text, with its folder and base name.
    OutputPath output;
    // What the workers read for every item: the page's live controls on
    // every edit, the applied settings at load and on save.
    LiveOptions live_options;
    // How the page's recognition and crawls fetch: the transport's
    // deadline and the pause between two attempts at a page.
    FetchSettings fetch;
    // The collect page's list and operation record; crawler and worker
    // threads change them, the window observes them.
    ItemList item_list;
    RunLog run_log;
    // A collection is starting or running (the collect page's to change).
    bool collecting = false;
    // This window's hold on the list file of the run directory, for as
    // long as it keeps it (released after the keeper's last write).
    std::optional<ListHold> list_hold;
    // Keeps the list in the run directory from start-up on; none when the
    // list kept there could not be held or read (it is left as it is).
    std::unique_ptr<ListKeeper> list_keeper;
    // Change only when a hidden skin slider is released.
    ui::SkinOffsets skin;
};

}  // namespace quorvane
