/*
 * Measures and trims UTF-8 text by terminal columns. character_at decodes one character at a time
 * into its byte length and width, treating a malformed byte as one single-column character.
 * display_columns sums those widths. cut_to_columns copies whole characters until the next would
 * overflow, dropping control characters. terminal_columns asks the terminal, then COLUMNS, then
 * falls back to 80.
 */
#include "cli/terminal_text.h"

#include <sys/ioctl.h>

#include <cstdint>
#include <cstdlib>

namespace quorvane::cli {
namespace {

// One decoded character's byte length and display width; the defaults describe a lone invalid
// byte.
struct Character {
    size_t bytes = 1;
    int columns = 1;
};

// East Asian Wide and Fullwidth code points, as terminals draw them.
bool wide(uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// C0 and C1 controls, combining diacritical marks, zero-width spaces, joiners and direction marks,
// variation selectors and the byte-order mark take no column.
bool zero_width(uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x0300 && c <= 0x036F) ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

constexpr uint32_t replacement = 0xFFFD;

// The character at the start of `text`; a byte that does not begin a whole
// UTF-8 sequence stands alone.
Character character_at(std::string_view text, uint32_t& code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 1;
    // Lead bytes C0, C1 and F5 to FF cannot start a sequence and fall to the replacement case, as
    // do stray continuation bytes 80 to BF.
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead < 0x80) {
        code = lead;
        return {1, zero_width(lead) ? 0 : 1};
    } else {
        code = replacement;
        return {1, 1};
    }
    // A sequence cut short at the end consumes only its lead byte, so each remaining byte is
    // decoded on its own.
    if (text.size() < length) {
        code = replacement;
        return {1, 1};
    }
    for (size_t i = 1; i < length; ++i) {
        // A byte that is not a continuation ends the attempt after the lead byte alone, and is
        // then read as the start of the next character: E4 41 gives a replacement, then "A".
        if ((byte(i) & 0xC0u) != 0x80u) {
            code = replacement;
            return {1, 1};
        }
        // For E4 B8 AD the code goes 0x4, then (0x4 << 6) | 0x38 = 0x138, then (0x138 << 6) | 0x2D
        // = 0x4E2D, which wide() gives two columns.
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    if (zero_width(code)) {
        return {length, 0};
    }
    return {length, wide(code) ? 2 : 1};
}

}  // namespace

int display_columns(std::string_view utf8) {
    int columns = 0;
    while (!utf8.empty()) {
        uint32_t code = 0;
        const Character c = character_at(utf8, code);
        columns += c.columns;
        utf8.remove_prefix(c.bytes);
    }
    return columns;
}

std::string cut_to_columns(std::string_view utf8, int columns) {
    std::string cut;
    int used = 0;
    while (!utf8.empty()) {
        uint32_t code = 0;
        const Character c = character_at(utf8, code);
        // Cutting stops at the first character that does not fit, even if later ones would: with 3
        // columns, "ab中c" keeps "ab", since 中 needs 2 more.
        if (used + c.columns > columns) {
            break;
        }
        // A control character would move the cursor off the line.
        if (code >= 0x20 && (code < 0x7F || code >= 0xA0)) {
            cut.append(utf8.substr(0, c.bytes));
            used += c.columns;
        }
        utf8.remove_prefix(c.bytes);
    }
    return cut;
}

int terminal_columns(int fd) {
    winsize size{};
    // A reported width of zero is not used.
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    if (const char* columns = std::getenv("COLUMNS")) {
        // atoi gives 0 for text that is not a number, which is rejected like a negative width.
        const int given = std::atoi(columns);
        if (given > 0) {
            return given;
        }
    }
    return 80;
}

}  // namespace quorvane::cli
