/*
 * Parses [COLLECT] picture_connections as a whole number and clamps it to the range
 * 1..max_picture_connections, using the default for anything else.
 */
#include "settings/picture_connections.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "text/gbk_search.h"

namespace quorvane {

int load_picture_connections(const IniDocument& options) {
    const std::string text = options.value_or("COLLECT", "picture_connections");
    const std::string_view value = trim(text);
    long long connections = 0;
    const auto [end, error] =
        std::from_chars(value.data(), value.data() + value.size(), connections);
    // Text after the digits, or a leading "+", leaves end short and gives the default.
    if (end != value.data() + value.size()) {
        return default_picture_connections;
    }
    // Digits too many for a number are still a value above the maximum.
    if (error == std::errc::result_out_of_range && value.front() != '-') {
        return max_picture_connections;
    }
    if (error != std::errc() || connections < 1) {
        return default_picture_connections;
    }
    return static_cast<int>(std::min<long long>(connections, max_picture_connections));
}

}  // namespace quorvane
