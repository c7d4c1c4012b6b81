/*
 * Keeps an INI text as a list of lines, each holding its content and its original ending, so
 * text() reproduces every untouched line byte for byte. A lookup finds the first header whose name
 * matches, then the first matching key line before the next header. value() strips blanks and one
 * pair of enclosing quotes, then caps the result at max_profile_value_bytes. set_value either
 * rewrites one line in place or inserts new lines that end in CRLF.
 */
#include "settings/ini_document.h"

#include "text/gbk_search.h"

namespace quorvane {
namespace {

constexpr std::string_view new_line = "\r\n";

std::string_view trim_blanks(std::string_view s) {
    // Only spaces and tabs count as blanks; a line of nothing but blanks gives an empty view.
    const size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    const size_t end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
}

// The name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> section_name(std::string_view line) {
    const std::string_view s = trim_blanks(line);
    if (s.empty() || s.front() != '[') {
        return std::nullopt;
    }
    const size_t close = s.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    // The name ends at the first "]", and anything after it is ignored. For example, "[ a ]x"
    // names "a".
    return trim_blanks(s.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> key_line(std::string_view line) {
    const std::string_view s = trim_blanks(line);
    // Lines that start with ";" after trimming are comments and are never keys.
    if (s.empty() || s.front() == ';') {
        return std::nullopt;
    }
    // The split is at the first "=", so "a=b=c" has the key "a" and the value "b=c".
    const size_t equals = s.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyLine{trim_blanks(s.substr(0, equals)), trim_blanks(s.substr(equals + 1))};
}

std::string_view without_enclosing_quotes(std::string_view v) {
    // Both ends must carry the same quote character, so "'a\"" keeps its quotes. A single quote
    // character alone is also kept.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// Cut to the reading buffer without splitting a two-byte character.
std::string_view within_read_limit(std::string_view v) {
    // Steps through whole characters using char_length. A two-byte character that would cross the
    // limit is dropped entirely, so the result can be one byte short of the limit.
    if (v.size() <= max_profile_value_bytes) {
        return v;
    }
    size_t end = 0;
    while (end < v.size()) {
        const size_t next = end + char_length(v, end);
        if (next > max_profile_value_bytes) {
            break;
        }
        end = next;
    }
    return v.substr(0, end);
}

}  // namespace

IniDocument::IniDocument(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        // Lines are split at LF only; a CR directly before the LF goes into the ending, and a CR
        // anywhere else stays in the content. An empty text gives no lines, and a final line break
        // adds no empty line after it.
        const size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) {
            lines_.push_back({std::string(text.substr(pos)), ""});
            break;
        }
        const bool crlf = lf > pos && text[lf - 1] == '\r';
        const size_t content_end = crlf ? lf - 1 : lf;
        lines_.push_back({std::string(text.substr(pos, content_end - pos)), crlf ? "\r\n" : "\n"});
        pos = lf + 1;
    }
}

std::optional<IniDocument::Range> IniDocument::find_section(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const auto name = section_name(lines_[i].content);
        if (!name || !equals_ignore_case(*name, section)) {
            continue;
        }
        // The section runs up to the next header line. A later section with the same name is never
        // looked at.
        size_t end = i + 1;
        while (end < lines_.size() && !section_name(lines_[end].content)) {
            ++end;
        }
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> IniDocument::find_key(const Range& range, std::string_view key) const {
    // The scan starts after the header and stops before the next header, so no header line is
    // tested as a key.
    for (size_t i = range.header + 1; i < range.end; ++i) {
        const auto line = key_line(lines_[i].content);
        if (line && equals_ignore_case(line->key, key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::value(std::string_view section,
                                              std::string_view key) const {
    const auto range = find_section(section);
    if (!range) {
        return std::nullopt;
    }
    const auto index = find_key(*range, key);
    if (!index) {
        return std::nullopt;
    }
    // key_line cannot fail here, because find_key already matched this line.
    const std::string_view stored = key_line(lines_[*index].content)->value;
    return std::string(within_read_limit(without_enclosing_quotes(stored)));
}

std::string IniDocument::value_or(std::string_view section, std::string_view key,
                                  std::string_view default_value) const {
    auto stored = value(section, key);
    return stored ? std::move(*stored) : std::string(default_value);
}

void IniDocument::set_value(std::string_view section, std::string_view key,
                            std::string_view value) {
    // The key and the value are joined as given, with no quotes added.
    const std::string key_text = std::string(key) + "=" + std::string(value);
    const auto range = find_section(section);
    if (!range) {
        // Giving the old last line an ending first keeps the new header from joining onto it.
        terminate_last_line();
        lines_.push_back({"[" + std::string(section) + "]", std::string(new_line)});
        lines_.push_back({key_text, std::string(new_line)});
        return;
    }
    if (const auto index = find_key(*range, key)) {
        // Keep the key as the file spells it; only the value changes.
        Line& line = lines_[*index];
        // Blanks that stood around the "=" are dropped when the line is rebuilt.
        line.content = std::string(key_line(line.content)->key) + "=" + std::string(value);
        return;
    }
    // After the section's last non-blank line, so blank separators stay
    // between this section and the next.
    size_t insert_at = range->header + 1;
    // For example, with the header at 0 and then "a=1", "" and "" before the next header at 3,
    // insert_at becomes 2, right after "a=1".
    for (size_t i = range->header + 1; i < range->end; ++i) {
        if (!trim_blanks(lines_[i].content).empty()) {
            insert_at = i + 1;
        }
    }
    // Only the very last line of the text can lack an ending, so only an insertion after it needs
    // this step.
    if (insert_at == lines_.size()) {
        terminate_last_line();
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at),
                  Line{key_text, std::string(new_line)});
}

void IniDocument::terminate_last_line() {
    if (!lines_.empty() && lines_.back().ending.empty()) {
        lines_.back().ending = new_line;
    }
}

std::string IniDocument::text() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.content;
        out += line.ending;
    }
    return out;
}

}  // namespace quorvane
