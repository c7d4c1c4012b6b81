#pragma once

#include <string>
#include <string_view>
#include <vector>

// How the picture steps read a picture's address. A description refers to
// a picture as "http://…", "https://…" or "//…"; the answer lists main and
// sale-property pictures the same ways. "//" in an open-platform answer
// means https. A reference is fetched with the scheme it was written with
// and rewritten exactly as written.
namespace quorvane {

// The scheme part a description pass matches before the address, as the
// pattern's first group.
inline constexpr std::string_view reference_scheme_pattern = "((?:https?:)?//)";

struct PictureReference {
    std::string scheme;  // as written: "http://" or "https://" in any letter case, or "//"
    std::string rest;    // the address after it, as written ("amp;" included)
};

// The address to fetch: the scheme in lower case ("//" as "https://"), the
// rest without any "amp;".
std::string fetch_address(const PictureReference& reference);

// `text` with every occurrence of the reference, letter case ignored,
// replaced left to right. A "//" reference is not the tail of a
// "http://…" or "https://…" one: those stay for their own matches.
std::string replace_reference(std::string_view text, const PictureReference& reference,
                              std::string_view replacement);

// A main or sale-property picture's url from the answer, as fetched:
// "//…" gets https, anything else stays as it is.
std::string answer_picture_address(std::string_view url);

// Whether a picture's address (without its scheme) lies in the
// marketplace's own picture space: it holds one of the words (exact case).
bool in_own_space(std::string_view address, const std::vector<std::string>& own_hosts);

}  // namespace quorvane
