#pragma once

#include <string>
#include <vector>

#include "collect/item/item_record.h"
#include "collect/pictures/picture_address.h"
#include "collect/pictures/picture_job.h"
#include "collect/pictures/picture_source.h"
#include "pattern/pattern_search.h"
#include "xml/xml_document.h"

// An item's picture plan: every picture its steps fetch, each with its
// address as fetched, found once before the steps run. The overlapped
// prefetch starts from it and the steps walk it, so the two never differ
// on what is fetched.
namespace quorvane {

// A description pass: its pattern (group 1 the reference's scheme, see
// reference_scheme_pattern, group 2 the address after it) over one text.
struct DescriptionPass {
    PictureStep step;
    std::string pattern;
    std::string ItemRecord::*text;
    bool file_scheme;          // the local path is written as a "file://" reference
    bool logs_second_failure;  // a picture the retry did not bring is told in the record
};

// Pass 1 over desc (<IMG ...>), pass 2 over wireless_desc (<img>...</img>),
// pass 3 over desc (background=""...""), in that order.
const std::vector<DescriptionPass>& description_passes();

struct PlannedPicture {
    PictureReference reference;  // a description picture's reference, as found
    std::string address;         // as fetched
    bool skipped = false;        // outside the picture space (picture_mode 2): never fetched
    std::string properties;      // a sale-property picture's properties
};

struct PlannedStep {
    explicit PlannedStep(PictureStep of = PictureStep::pass_1) : step(of) {}

    PictureStep step;
    std::vector<PlannedPicture> pictures;  // in the order found
    bool cut_short = false;                // the pass's search stopped before the text's end
};

struct PicturePlan {
    // When picture_mode > 0: passes 1 and 2, and pass 3 when pass 1 fetches
    // nothing. Otherwise pass 3 reads desc as pass 1 leaves it, and is
    // planned only then.
    std::vector<PlannedStep> passes;
    PlannedStep main_pictures{PictureStep::main_pictures};
    PlannedStep property_pictures{PictureStep::property_pictures};

    // The planned description pass, or null.
    const PlannedStep* pass(PictureStep step) const;
};

PicturePlan plan_item_pictures(const ItemRecord& item, const XmlDocument& answer,
                               PatternSearch& search, const PictureJob& job);

// One description pass over the item's text as it stands.
PlannedStep plan_description_pass(const DescriptionPass& pass, const ItemRecord& item,
                                  PatternSearch& search, const PictureJob& job);

// Tells the source every planned step, in the steps' order.
void expect_plan(PictureSource& source, const PicturePlan& plan);

}  // namespace quorvane
