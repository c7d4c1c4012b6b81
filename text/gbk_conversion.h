#pragma once

#include <optional>
#include <string>
#include <string_view>

// Core texts are GBK (code page 936) bytes; these convert at the edges
// (widgets, file-system paths, UTF-8 documents). Neither direction fails:
// a character the target cannot hold, or an invalid byte sequence,
// becomes "?" and the rest of the text is kept.
namespace quorvane {

std::string gbk_to_utf8(std::string_view gbk_text);
std::string utf8_to_gbk(std::string_view utf8_text);
// The same into `out` (replaced), reusing its capacity on repeated calls.
void utf8_to_gbk(std::string_view utf8_text, std::string& out);

// A conversion for texts that must reach GBK exactly (a value the user
// saves): either the whole GBK text, or the first character the code page
// cannot hold, as its code point, and no text. A malformed UTF-8 sequence
// counts as U+FFFD.
struct StrictGbkText {
    std::string text;
    std::optional<char32_t> unrepresentable;
};
StrictGbkText utf8_to_gbk_strict(std::string_view utf8_text);

// Whether the bytes at `pos` are read as one two-byte character: a lead
// byte (81-FE) followed by a byte that can be a trail byte (40-FE but 7F).
// Any other byte is read alone, so an ASCII byte after a stray lead byte
// stays what it is.
bool is_gbk_pair(std::string_view gbk_text, size_t pos);

// A GBK text from a UTF-8 literal of the source code, e.g. gbk("年").
inline std::string gbk(std::string_view utf8_literal) { return utf8_to_gbk(utf8_literal); }

}  // namespace quorvane
