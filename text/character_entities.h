#pragma once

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

}  // namespace quorvane
