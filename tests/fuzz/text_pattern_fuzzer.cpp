// libFuzzer target: the GBK text helpers on any bytes, and PatternSearch
// with a fuzzed pattern (the first line) over the rest.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pattern/pattern_search.h"
#include "text/gbk_conversion.h"
#include "text/gbk_search.h"
#include "text/markers.h"
#include "text/number_text.h"

namespace {

// Walks the string by lead byte: below 0x80 is one byte, 110xxxxx starts two, 1110xxxx three and
// 11110xxx four. For example, 0xE4 >> 4 is 0xE, so n is 3, and the two bytes after it must each
// match 10xxxxxx.
bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        // A stray continuation byte or a lead byte with no valid length gives n of 0. A sequence
        // cut off by the end of the string also fails.
        if (n == 0 || i + n > s.size()) {
            return false;
        }
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t line_end = input.find('\n');
    if (line_end == std::string_view::npos) {
        line_end = input.size();
    }
    // Long fuzzed patterns only measure the engine's own limits.
    const std::string_view pattern = input.substr(0, std::min<size_t>(line_end, 64));
    // With no newline, line_end equals the size, and min keeps the offset at input.size(), so the
    // text is empty instead of out of range.
    const std::string_view text = input.substr(std::min(input.size(), line_end + 1));

    // gbk_to_utf8 must give valid UTF-8 for any bytes, not only for GBK.
    if (!valid_utf8(quorvane::gbk_to_utf8(text))) {
        __builtin_trap();
    }
    const std::string gbk = quorvane::utf8_to_gbk(text);
    // After one round trip the conversion must be stable: taking that UTF-8 to GBK and back
    // returns the same UTF-8.
    if (quorvane::gbk_to_utf8(quorvane::utf8_to_gbk(quorvane::gbk_to_utf8(gbk))) !=
        quorvane::gbk_to_utf8(gbk)) {
        __builtin_trap();
    }
    // Any position that find_text reports must be one where matches_at, under the same ASCII case
    // folding, agrees.
    const size_t at = quorvane::find_text(text, pattern, 0, quorvane::Case::ignore_ascii);
    if (at != quorvane::not_found &&
        !quorvane::matches_at(text, at, pattern, quorvane::Case::ignore_ascii)) {
        __builtin_trap();
    }
    // Replacing the pattern by itself must return the text unchanged.
    if (quorvane::replace_all(text, pattern, pattern) != text) {
        __builtin_trap();
    }
    const std::string_view trimmed = quorvane::trim(text);
    // Trimming an already trimmed view must change nothing.
    if (quorvane::trim(trimmed) != trimmed) {
        __builtin_trap();
    }
    (void)quorvane::find_last_text(text, pattern);
    (void)quorvane::find_between(text, pattern, "\"");
    (void)quorvane::text_after_last(text, "/");
    (void)quorvane::text_between(text, pattern, ">");
    (void)quorvane::number_text(quorvane::text_to_number(text));
    (void)quorvane::ascii_lower(text);

    for (const quorvane::DotMode dot :
         {quorvane::DotMode::any_but_line_feed, quorvane::DotMode::any}) {
        quorvane::PatternSearch search;
        // The pattern is compiled afresh for each dot mode, so the two modes are tested on the
        // same text independently.
        search.compile(pattern, quorvane::PatternOptions{true, true, true, dot});
        const int count = search.find_all(text);
        const int groups = search.submatch_count();
        size_t total = 0;
        // Matches are numbered from 1 to count, and submatch groups from 1 to submatch_count.
        for (int i = 1; i <= count; ++i) {
            const std::string match = search.match_text(i);
            if (match.size() > text.size()) {
                __builtin_trap();
            }
            for (int j = 1; j <= groups; ++j) {
                total += search.submatch_text(i, j).size();
            }
        }
        total += search.replace(text, "[$1]").size();
        // The summed sizes decide a branch, so the match and replace results are not dropped as
        // unused.
        if (total == static_cast<size_t>(-1)) {
            return 1;
        }
    }
    return 0;
}
