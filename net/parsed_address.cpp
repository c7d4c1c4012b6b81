#include "net/parsed_address.h"

#include <cctype>

#include "text/gbk_search.h"

namespace quorvane {
namespace {

// The digits after a host's ":"; 0 when they are not a port number.
int port_number(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) {
        return 0;
    }
    int port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : 0;
}

}  // namespace

ParsedAddress parse_address(std::string_view address) {
    ParsedAddress parsed;
    parsed.web_scheme = address.starts_with("http://") || address.starts_with("https://");

    const size_t plain = find_text(address, "http://");
    const size_t secure = find_text(address, "https://");
    parsed.secure = secure != not_found && (plain == not_found || secure < plain);
    const size_t host_start = parsed.secure ? secure + 8 : plain == not_found ? 0 : plain + 7;

    const size_t host_end = find_text(address, "/", host_start);
    const std::string_view host_with_port = address.substr(
        host_start, host_end == not_found ? std::string_view::npos : host_end - host_start);
    const size_t colon = find_text(host_with_port, ":");
    parsed.host = ascii_lower(host_with_port.substr(0, colon));
    parsed.port = colon == not_found ? (parsed.secure ? 443 : 80)
                                     : port_number(host_with_port.substr(colon + 1));

    // Over http the host is looked for from the first byte, so a host that
    // also stands in the scheme finds it there; https addresses start after
    // the scheme.
    const size_t at =
        find_text(address, parsed.host, parsed.secure ? host_start : 0, Case::ignore_ascii);
    if (at != not_found) {
        const size_t slash = find_text(address, "/", at + parsed.host.size());
        if (slash != not_found) {
            parsed.path = std::string(address.substr(slash));
        }
    }
    return parsed;
}

bool opens_in_browser(std::string_view address) {
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string scheme(address.substr(0, colon));
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme == "http" || scheme == "https";
}

}  // namespace quorvane
