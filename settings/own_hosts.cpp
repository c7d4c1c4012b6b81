/*
 * Turns the [DL_PIC] own_hosts text into a list of trimmed words split at commas, and falls back
 * to the default words whenever no word is left.
 */
#include "settings/own_hosts.h"

#include "text/gbk_search.h"

namespace quorvane {
namespace {

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    size_t from = 0;
    // The loop condition is <=, so the text after a trailing comma is still visited once, and an
    // empty text too. Setting from to size + 1 ends the loop.
    while (from <= text.size()) {
        const size_t comma = find_text(text, ",", from);
        const size_t end = comma == not_found ? text.size() : comma;
        const std::string_view word = trim(text.substr(from, end - from));
        if (!word.empty()) {
            words.emplace_back(word);
        }
        from = end + 1;
    }
    return words;
}

}  // namespace

std::vector<std::string> default_own_hosts() { return split_words(default_own_hosts_text); }

std::vector<std::string> own_hosts_words(std::string_view text) {
    std::vector<std::string> words = split_words(text);
    return words.empty() ? default_own_hosts() : words;
}

std::vector<std::string> load_own_hosts(const IniDocument& options) {
    // A key that is present but empty, or holds only commas, also gives the defaults through
    // own_hosts_words.
    return own_hosts_words(options.value_or("DL_PIC", "own_hosts", default_own_hosts_text));
}

}  // namespace quorvane
