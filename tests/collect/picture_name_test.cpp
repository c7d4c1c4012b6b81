/*
 * Checks how PictureName::of sorts a file name into a main picture, a partial write or any other
 * file, and how main_picture_keys collects the keys a package row names.
 */
#include "collect/pictures/picture_name.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

const std::string key = "0123456789abcdef0123456789abcdef";

// What the sweep of a package's folder takes a name for: only our own
// main pictures and the temporaries of a write, never a seller's file.
TEST(PictureNameOf, TellsMainAndPartialFromOtherFiles) {
    struct Case {
        std::string name;
        PictureName::Kind kind;
    };
    // A main name needs the thirty-two-character lowercase key form before ".tbi"; uppercase, an
    // extra character or another extension make it other, and a partial needs a non-empty name
    // before ".part" and two numbers joined by a dash.
    const Case cases[] = {
        {key + ".tbi", PictureName::Kind::main},
        {PictureName::main(key), PictureName::Kind::main},
        {PictureName::partial(key + ".tbi", 12, 3), PictureName::Kind::partial},
        {PictureName::partial("0123456789abcdef.jpg", 7, 1), PictureName::Kind::partial},
        {"0123456789ABCDEF0123456789ABCDEF.tbi", PictureName::Kind::other},
        {key + "0.tbi", PictureName::Kind::other},
        {key + ".jpg", PictureName::Kind::other},
        {"IMG.tbi", PictureName::Kind::other},
        {"a.part", PictureName::Kind::other},
        {"a.part1-x", PictureName::Kind::other},
        {".part1-1", PictureName::Kind::other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureName::of(c.name).kind, c.kind) << c.name;
    }
    EXPECT_EQ(PictureName::of(key + ".tbi").key, key);
}

TEST(MainPictureKeys, AreTheKeysARowNamesBeforeAColon) {
    const std::string other = "fedcba9876543210fedcba9876543210";
    // The trailing x with thirty-one key characters before a colon is not taken, so only the two
    // whole keys come back.
    const std::string row = "\"" + key + ":1:0:|;" + other + ":1:1:|;\",x" + key.substr(1) + ":";
    EXPECT_EQ(main_picture_keys(row), (std::set<std::string>{key, other}));
}

}  // namespace
}  // namespace quorvane
