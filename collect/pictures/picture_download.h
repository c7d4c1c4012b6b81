#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "collect/item/item_record.h"
#include "collect/pictures/picture_source.h"
#include "net/cancel_token.h"
#include "pattern/pattern_search.h"
#include "settings/own_hosts.h"
#include "text/run_log.h"
#include "text/time_text.h"
#include "xml/xml_document.h"

// The picture steps of one item: the description passes that download the
// pictures a description refers to and rewrite the references to the local
// files, then the main and sale-property pictures that build picture_list.
namespace quorvane {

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

// The title with every "/", "\", ".", "%", " " and ":" removed that the
// conversion to UTF-8 reads as a character of its own, so the folder name
// never holds a path separator.
std::string title_folder(const std::string& title);

// Tells job.source which pictures the steps below will fetch: the
// description pictures of passes 1 and 2 (and of pass 3 when pass 1 cannot
// change desc), the main and the sale-property pictures.
void expect_item_pictures(const ItemRecord& item, const XmlDocument& answer, PatternSearch& search,
                          const PictureJob& job);

// Pass 1 over desc (<IMG ...>), pass 2 over wireless_desc (<img>...</img>),
// pass 3 over desc (background=""...""), when picture_mode > 0. A
// reference is rewritten only once its file is written; a picture that
// cannot be written ends the passes and gives its path and the system's
// error (the item fails).
std::optional<std::string> download_description_pictures(ItemRecord& item, PatternSearch& search,
                                                         const PictureJob& job);

struct ItemPictures {
    int main_listed = 0;                       // main pictures the answer lists
    int main_arrived = 0;                      // of them, written to the disk
    std::vector<std::string> missing;          // addresses that gave no bytes twice, in order
    std::optional<std::string> write_failure;  // path and error; the steps ended there
    bool stopped = false;                      // the run's stop ended the steps
};

// Main and sale-property pictures into the picture folder as ".tbi" files;
// sets picture_list. Runs whatever picture_mode is. A picture that gives
// no bytes is fetched once more; if it still fails it is left out (no
// file, no entry; the main pictures that arrived are numbered in order).
// A stop ends the steps at once: no file is written for a picture whose
// fetch it broke off.
ItemPictures download_item_pictures(ItemRecord& item, const XmlDocument& answer,
                                    const PictureJob& job);

}  // namespace quorvane
