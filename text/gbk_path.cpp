#include "text/gbk_path.h"

#include <cstdint>
#include <cstdio>

#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

// Bytes of the well-formed UTF-8 character at `pos`, or 0: a stray or cut
// off sequence, an overlong form, a surrogate or a value past U+10FFFF.
size_t utf8_character_length(std::string_view text, size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        return 1;
    }
    const size_t n = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || n > text.size() - pos) {
        return 0;
    }
    uint32_t cp = lead & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        cp = cp << 6 | (next & 0x3F);
    }
    static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

}  // namespace

// The code page's bytes for a character are read back as that character
// whatever stands beside them (a lead byte tells how many follow), so a
// path survives the trip when each of its characters has bytes there.
std::optional<GbkPathRefusal> gbk_path_refusal(std::string_view path) {
    for (size_t pos = 0; pos < path.size();) {
        const size_t n = utf8_character_length(path, pos);
        if (n == 0) {
            return GbkPathRefusal{std::string(path), GbkPathRefusal::Reason::not_utf8, {}};
        }
        const std::string_view character = path.substr(pos, n);
        if (utf8_to_gbk_strict(character).unrepresentable) {
            return GbkPathRefusal{std::string(path), GbkPathRefusal::Reason::not_in_code_page,
                                  std::string(character)};
        }
        pos += n;
    }
    return std::nullopt;
}

std::string shown_path(std::string_view path) {
    std::string shown;
    for (size_t pos = 0; pos < path.size();) {
        const size_t n = utf8_character_length(path, pos);
        if (n > 0) {
            shown.append(path.substr(pos, n));
            pos += n;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(path[pos]));
        shown += escaped;
        ++pos;
    }
    return shown;
}

}  // namespace quorvane
