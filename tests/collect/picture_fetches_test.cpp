/*
 * Checks the order of fetches PictureFetches makes for one picture. first() names the first
 * transport, and each next() takes the bytes the last fetch gave and returns the next fetch, with
 * its retry flag, or nothing when no further fetch follows. Each case's step and failure policy
 * decide whether a request object comes first and whether one retry follows.
 */
#include "collect/pictures/picture_fetches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

const std::string jpeg = "\xFF\xD8\xFF\xE0 jpeg bytes";
// Built with an explicit length of four so the embedded zero byte stays in the string instead of
// ending it.
const std::string tiff = std::string("MM\0*", 4) + " tiff bytes";
const std::string page = "<!DOCTYPE html>";

struct FetchesCase {
    const char* name;
    PictureStep step;
    int failure_policy;
    std::vector<std::string> answers;  // the bytes each fetch gives, in order
    std::string fetches;               // "object" / "web" each, "| " before a retry
};

void PrintTo(const FetchesCase& c, std::ostream* os) { *os << c.name; }

class PictureFetchesRule : public ::testing::TestWithParam<FetchesCase> {};

// The fetches the steps and the prefetch both make for one picture.
TEST_P(PictureFetchesRule, FetchesInOrder) {
    const FetchesCase& c = GetParam();
    auto word = [](PictureTransport transport) {
        return transport == PictureTransport::request_object ? "object" : "web";
    };
    PictureFetches fetches(c.step, c.failure_policy);
    std::string made = word(fetches.first());
    // Answers are fed until next() returns nothing, so answers beyond that go unused, as the third
    // empty answer in kept_without_retry shows.
    for (const std::string& bytes : c.answers) {
        const std::optional<PictureFetch> next = fetches.next(bytes);
        if (!next) {
            break;
        }
        // A retry is written with a bar before it, so "object web | object" means the retry's
        // object request got the picture.
        made += std::string(next->retry ? " | " : " ") + word(next->transport);
    }
    EXPECT_EQ(made, c.fetches);
}

// With every answer empty, among the object-first cases only failure policy 3 gets a retry, while
// the main and property picture steps start by web and retry once even at policies 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureFetchesRule,
    ::testing::Values(
        FetchesCase{"description_picture_at_once", PictureStep::pass_1, 3, {jpeg}, "object"},
        FetchesCase{"unknown_type_by_web", PictureStep::pass_2, 1, {page, jpeg}, "object web"},
        FetchesCase{"tiff_by_web", PictureStep::pass_3, 2, {tiff, jpeg}, "object web"},
        FetchesCase{"empty_then_web", PictureStep::pass_1, 3, {"", jpeg}, "object web"},
        FetchesCase{"kept_without_retry", PictureStep::pass_1, 1, {"", "", ""}, "object web"},
        FetchesCase{"deleted_without_retry", PictureStep::pass_3, 2, {"", "", ""}, "object web"},
        FetchesCase{"retried_once",
                    PictureStep::pass_1,
                    3,
                    {"", "", "", "", ""},
                    "object web | object web"},
        FetchesCase{"retry_arrives", PictureStep::pass_2, 3, {"", "", jpeg}, "object web | object"},
        // A web request's answer of no known type is no failure.
        FetchesCase{"web_gives_a_page", PictureStep::pass_1, 3, {page, page}, "object web"},
        FetchesCase{"main_picture_at_once", PictureStep::main_pictures, 1, {jpeg}, "web"},
        FetchesCase{
            "main_picture_once_more", PictureStep::main_pictures, 1, {"", "", ""}, "web | web"},
        FetchesCase{"property_picture_once_more",
                    PictureStep::property_pictures,
                    2,
                    {"", jpeg},
                    "web | web"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane
