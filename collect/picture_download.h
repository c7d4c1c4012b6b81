#pragma once

#include <chrono>
#include <string>

#include "collect/item_record.h"
#include "collect/picture_source.h"
#include "net/cancel_token.h"
#include "pattern/pattern_search.h"
#include "text/run_log.h"
#include "text/time_text.h"
#include "xml/xml_document.h"

// The picture steps of one item: the description passes that download the
// pictures a description refers to and rewrite the references to the local
// files, then the main and sale-property pictures that build picture_list.
namespace quorvane {

struct PictureJob {
    int picture_mode = 1;    // 0 none, 1 any host, 2 only addresses holding "taobao"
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
// pass 3 over desc (background=""...""), when picture_mode > 0.
void download_description_pictures(ItemRecord& item, PatternSearch& search, const PictureJob& job);

// Main and sale-property pictures into the picture folder as ".tbi" files;
// sets picture_list. Runs whatever picture_mode is. A stop ends the steps
// at once: no file is written for a picture whose fetch it broke off.
void download_item_pictures(ItemRecord& item, const XmlDocument& answer, const PictureJob& job);

}  // namespace quorvane
