#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "collect/pictures/picture_source.h"
#include "net/cancel_token.h"
#include "settings/own_hosts.h"
#include "text/run_log.h"
#include "text/time_text.h"

namespace quorvane {

// What the picture steps of one item are told: the applied settings, where
// the files go, and the item's place in the run for the record lines.
struct PictureJob {
    int picture_mode = 1;  // 0 none, 1 any host, 2 only addresses holding an own_hosts word
    std::vector<std::string> own_hosts = default_own_hosts();
    int failure_policy = 3;  // 1 keep, 2 delete, 3 retry then delete
    int package_layout = 5;
    bool layout_4x_selected = false;
    std::string picture_folder;  // GBK text: output folder + base name
    int thread_number = 1;
    int row_number = 1;
    int run_total = 1;
    RunLog* log = nullptr;
    const CancelToken* cancel = nullptr;
    const Clock* clock = &system_clock();
    std::chrono::milliseconds deadline{0};  // 0: the transports' own time-outs
    PictureSource* source = nullptr;        // null: each picture fetched when the steps ask
};

}  // namespace quorvane
