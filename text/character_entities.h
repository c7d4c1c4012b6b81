#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Listing pages and item answers give titles with HTML character entities
// ("&amp;", "&#39;"). The list keeps those bytes as the listing gave them;
// a window shows the title as a person reads it.
namespace quorvane {

// The GBK text with "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and the
// numeric entities ("&#39;", "&#x4E2D;") turned into their characters, left
// to right, once: "&amp;lt;" reads "&lt;". A numeric entity stays as it
// stands when GBK cannot hold its character, when it names a control
// character (which would vanish or break the line), or when it has no ";".
std::string decode_character_entities(std::string_view gbk_text);

// A title as a window shows it: the first shown_title_characters characters
// of its decoded text, and "…" after them when it goes on. Reads only the
// bytes those characters take, so a title of megabytes (a kept list file
// may hold one) costs what a short one does.
constexpr size_t shown_title_characters = 200;
std::string shown_title(std::string_view gbk_title);

}  // namespace quorvane
