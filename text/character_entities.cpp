#include "text/character_entities.h"

#include <limits>
#include <optional>

#include "text/gbk_conversion.h"
#include "text/gbk_search.h"

namespace quorvane {
namespace {

struct NamedEntity {
    std::string_view name;  // between "&" and ";"
    char character;
};

constexpr NamedEntity named_entities[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
};

constexpr char32_t last_code_point = 0x10FFFF;

std::string utf8_of(char32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

int digit_value(char c, int base) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (base == 16 && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (base == 16 && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The code point of "#123" or "#x7B" (the entity's body), when it is one.
std::optional<char32_t> numeric_code(std::string_view body) {
    if (body.size() < 2 || body[0] != '#') {
        return std::nullopt;
    }
    int base = 10;
    std::string_view digits = body.substr(1);
    if (digits[0] == 'x' || digits[0] == 'X') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    char32_t code = 0;
    for (const char c : digits) {
        const int value = digit_value(c, base);
        if (value < 0) {
            return std::nullopt;
        }
        code = code * static_cast<char32_t>(base) + static_cast<char32_t>(value);
        if (code > last_code_point) {
            return std::nullopt;
        }
    }
    return code;
}

// The GBK text of the entity whose body (between "&" and ";") is given;
// nullopt when it stays as it stands.
std::optional<std::string> entity_text(std::string_view body) {
    for (const NamedEntity& entity : named_entities) {
        if (body == entity.name) {
            return std::string(1, entity.character);
        }
    }
    const std::optional<char32_t> code = numeric_code(body);
    if (!code || *code < 0x20 || *code == 0x7F || (*code >= 0x80 && *code < 0xA0) ||
        (*code >= 0xD800 && *code <= 0xDFFF)) {
        return std::nullopt;
    }
    StrictGbkText gbk_text = utf8_to_gbk_strict(utf8_of(*code));
    if (gbk_text.unrepresentable) {
        return std::nullopt;
    }
    return std::move(gbk_text.text);
}

// Longer than any entity this decodes ("#x10FFFF", "#1114111").
constexpr size_t longest_body = 8;

// Decodes the text's first `characters` characters (an entity gives one)
// into `out`; whether the text goes on past them.
bool decode_characters(std::string_view gbk_text, size_t characters, std::string& out) {
    size_t plain_from = 0;  // start of the characters not yet copied
    size_t pos = 0;
    for (size_t counted = 0; pos < gbk_text.size(); ++counted) {
        if (counted == characters) {
            out.append(gbk_text.substr(plain_from, pos - plain_from));
            return true;
        }
        // Only a ";" within the longest body can close an entity, so each
        // "&" looks at a bounded stretch whatever follows it.
        if (gbk_text[pos] == '&') {
            const std::string_view window = gbk_text.substr(pos + 1, longest_body + 1);
            const size_t semicolon = window.find(';');
            std::optional<std::string> decoded;
            if (semicolon != std::string_view::npos) {
                decoded = entity_text(window.substr(0, semicolon));
            }
            if (decoded) {
                out.append(gbk_text.substr(plain_from, pos - plain_from));
                out += *decoded;
                pos += semicolon + 2;
                plain_from = pos;
                continue;
            }
        }
        // Stepping by characters keeps a trail byte "&" from starting one.
        pos += char_length(gbk_text, pos);
    }
    out.append(gbk_text.substr(plain_from));
    return false;
}

}  // namespace

std::string decode_character_entities(std::string_view gbk_text) {
    std::string out;
    decode_characters(gbk_text, std::numeric_limits<size_t>::max(), out);
    return out;
}

std::string shown_title(std::string_view gbk_title) {
    static const std::string ellipsis = gbk("…");
    std::string out;
    if (decode_characters(gbk_title, shown_title_characters, out)) {
        out += ellipsis;
    }
    return out;
}

}  // namespace quorvane
