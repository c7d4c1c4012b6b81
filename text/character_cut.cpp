/*
 * Returns the leading bytes of a GBK text that hold a given number of characters, stepping by
 * whole characters.
 */
#include "text/character_cut.h"

#include "text/gbk_search.h"

namespace quorvane {

std::string_view cut_to_characters(std::string_view gbk_text, size_t characters) {
    size_t end = 0;
    // Stops at the text's end or after `characters` steps, so zero characters gives an empty view.
    for (size_t counted = 0; counted < characters && end < gbk_text.size(); ++counted) {
        end += char_length(gbk_text, end);
    }
    return gbk_text.substr(0, end);
}

}  // namespace quorvane
