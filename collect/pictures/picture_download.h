#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collect/item/item_record.h"
#include "collect/pictures/picture_job.h"
#include "collect/pictures/picture_plan.h"
#include "pattern/pattern_search.h"

// The picture steps of one item, walking its picture plan: the description
// passes that download the pictures a description refers to and rewrite
// the references to the local files, then the main and sale-property
// pictures that build picture_list. Each picture's fetches follow
// PictureFetches.
namespace quorvane {

// The title with every "/", "\", ".", "%", " " and ":" removed that the
// conversion to UTF-8 reads as a character of its own, so the folder name
// never holds a path separator.
std::string title_folder(const std::string& title);

// The planned passes, when picture_mode > 0; a pass the plan leaves for
// later (pass 3 after a pass 1 that fetches) is planned with `search` once
// the passes before it ran, and told to job.source. A reference is
// rewritten only once its file is written; a picture that cannot be
// written ends the passes and gives its path and the system's error (the
// item fails).
std::optional<std::string> download_description_pictures(ItemRecord& item, const PicturePlan& plan,
                                                         PatternSearch& search,
                                                         const PictureJob& job);

struct ItemPictures {
    int main_listed = 0;                       // main pictures the answer lists
    int main_arrived = 0;                      // of them, written to the disk
    std::vector<std::string> missing;          // addresses that gave no bytes twice, in order
    std::optional<std::string> write_failure;  // path and error; the steps ended there
    bool stopped = false;                      // the run's stop ended the steps
};

// Main and sale-property pictures into the picture folder as ".tbi" files;
// sets picture_list. Runs whatever picture_mode is. A picture that still
// gives no bytes after its fetches is left out (no file, no entry; the
// main pictures that arrived are numbered in order). A stop ends the steps
// at once: no file is written for a picture whose fetch it broke off.
ItemPictures download_item_pictures(ItemRecord& item, const PicturePlan& plan,
                                    const PictureJob& job);

}  // namespace quorvane
