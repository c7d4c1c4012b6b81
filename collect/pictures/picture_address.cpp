/*
 * Turns picture references and answer urls into fetch addresses, rewrites a reference's
 * occurrences in a text, and tests addresses against own-host words.
 */
#include "collect/pictures/picture_address.h"

#include "text/gbk_search.h"

namespace quorvane {

std::string fetch_address(const PictureReference& reference) {
    const std::string scheme =
        reference.scheme == "//" ? std::string("https://") : ascii_lower(reference.scheme);
    // Every "amp;" is dropped, so "a.jpg?x=1&amp;y=2" is fetched as "a.jpg?x=1&y=2".
    return scheme + replace_all(reference.rest, "amp;", "");
}

std::string replace_reference(std::string_view text, const PictureReference& reference,
                              std::string_view replacement) {
    const std::string search = reference.scheme + reference.rest;
    if (reference.scheme != "//") {
        return replace_all(text, search, replacement, Case::ignore_ascii);
    }
    // ":" is never a GBK trail byte, so the byte before is a character.
    std::string out;
    size_t copied = 0;
    size_t at = find_text(text, search, 0, Case::ignore_ascii);
    while (at != not_found) {
        if (at > 0 && text[at - 1] == ':') {
            at = find_text(text, search, at + 1, Case::ignore_ascii);
            continue;
        }
        out.append(text.substr(copied, at - copied));
        out.append(replacement);
        // Searching on from the match's end keeps matches from overlapping.
        copied = at + search.size();
        at = find_text(text, search, copied, Case::ignore_ascii);
    }
    out.append(text.substr(copied));
    return out;
}

std::string answer_picture_address(std::string_view url) {
    if (url.substr(0, 2) == "//") {
        return "https:" + std::string(url);
    }
    return std::string(url);
}

bool in_own_space(std::string_view address, const std::vector<std::string>& own_hosts) {
    for (const std::string& word : own_hosts) {
        // An empty word list gives false.
        if (find_text(address, word) != not_found) {
            return true;
        }
    }
    return false;
}

}  // namespace quorvane
