/*
 * Builds an item's picture plan before any download. Each description pass's regex matches become
 * planned references with fetch addresses and own-space skips, and the answer's item_imgs and
 * prop_imgs lists become planned main and sale-property pictures. Pass 3 is planned up front only
 * when every pass-1 picture is skipped; otherwise the downloader plans it later, after pass 1 has
 * rewritten desc. expect_plan hands every planned step to a picture source in order.
 */
#include "collect/pictures/picture_plan.h"

#include <algorithm>

namespace quorvane {
namespace {

PlannedStep plan_answer_pictures(PictureStep step, const XmlDocument& answer,
                                 const std::string& list) {
    const std::string path = "item_get_response/item/" + list;
    PlannedStep planned(step);
    int found = 0;
    const int count = answer.child_count(path, found);
    // Entries are addressed 1-based as "<list>/@i".
    for (int i = 1; i <= count; ++i) {
        const std::string entry = path + "/@" + std::to_string(i);
        PlannedPicture picture;
        picture.address = answer_picture_address(answer.get_text(entry + "/url"));
        if (step == PictureStep::property_pictures) {
            picture.properties = answer.get_text(entry + "/properties");
        }
        planned.pictures.push_back(std::move(picture));
    }
    return planned;
}

}  // namespace

const std::vector<DescriptionPass>& description_passes() {
    // The table is built once, on the first call. The scheme pattern makes each regex's group 1
    // the scheme and group 2 the rest.
    const std::string scheme(reference_scheme_pattern);
    static const std::vector<DescriptionPass> table = {
        {PictureStep::pass_1, "<IMG .*?\"" + scheme + "(.*?)\".*?>", &ItemRecord::desc, true,
         false},
        {PictureStep::pass_2, "\\<img\\>" + scheme + "(.*?)\\<\\/img\\>",
         &ItemRecord::wireless_desc, false, false},
        {PictureStep::pass_3, "background=\"\"" + scheme + "(.*?)\"\"", &ItemRecord::desc, true,
         true},
    };
    return table;
}

const PlannedStep* PicturePlan::pass(PictureStep step) const {
    const auto it = std::find_if(passes.begin(), passes.end(), [step](const PlannedStep& planned) {
        return planned.step == step;
    });
    return it == passes.end() ? nullptr : &*it;
}

PlannedStep plan_description_pass(const DescriptionPass& pass, const ItemRecord& item,
                                  PatternSearch& search, const PictureJob& job) {
    PlannedStep planned(pass.step);
    search.compile(pass.pattern);
    const int m = search.find_all(item.*(pass.text));
    planned.cut_short = search.cut_short();
    planned.pictures.reserve(static_cast<size_t>(m));
    for (int i = 1; i <= m; ++i) {
        PlannedPicture picture;
        // Both groups are kept as written, so the exact text can be found and rewritten later.
        picture.reference = {search.submatch_text(i, 1), search.submatch_text(i, 2)};
        // Under mode 2 the own-host test looks only at the rest, without the scheme.
        picture.skipped =
            job.picture_mode == 2 && !in_own_space(picture.reference.rest, job.own_hosts);
        picture.address = fetch_address(picture.reference);
        planned.pictures.push_back(std::move(picture));
    }
    return planned;
}

PicturePlan plan_item_pictures(const ItemRecord& item, const XmlDocument& answer,
                               PatternSearch& search, const PictureJob& job) {
    PicturePlan plan;
    if (job.picture_mode > 0) {
        const std::vector<DescriptionPass>& passes = description_passes();
        plan.passes.push_back(plan_description_pass(passes[0], item, search, job));
        plan.passes.push_back(plan_description_pass(passes[1], item, search, job));
        const std::vector<PlannedPicture>& first = plan.passes.front().pictures;
        // all_of over an empty pass 1 is true, so a description with no pass-1 pictures also gets
        // pass 3 planned here.
        if (std::all_of(first.begin(), first.end(),
                        [](const PlannedPicture& picture) { return picture.skipped; })) {
            plan.passes.push_back(plan_description_pass(passes[2], item, search, job));
        }
    }
    // Answer pictures are planned whatever picture_mode is.
    plan.main_pictures = plan_answer_pictures(PictureStep::main_pictures, answer, "item_imgs");
    plan.property_pictures =
        plan_answer_pictures(PictureStep::property_pictures, answer, "prop_imgs");
    return plan;
}

void expect_plan(PictureSource& source, const PicturePlan& plan) {
    for (const PlannedStep& pass : plan.passes) {
        source.expect(pass);
    }
    source.expect(plan.main_pictures);
    source.expect(plan.property_pictures);
}

}  // namespace quorvane
