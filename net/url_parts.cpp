#include "net/url_parts.h"

#include "text/gbk_search.h"

namespace quorvane {
namespace {

struct Scheme {
    size_t host_start = 0;
    bool secure = false;
};

// The first of "http://" and "https://" in the address.
Scheme scheme_of(std::string_view address) {
    const size_t plain = find_text(address, "http://");
    const size_t secure = find_text(address, "https://");
    if (secure != not_found && (plain == not_found || secure < plain)) {
        return {secure + 8, true};
    }
    // Without either marker the host starts at byte 0 and the address counts as not secure.
    return {plain == not_found ? 0 : plain + 7, false};
}

std::string_view host_with_port(std::string_view address) {
    const size_t start = scheme_of(address).host_start;
    const size_t slash = find_text(address, "/", start);
    return address.substr(start, slash == not_found ? std::string_view::npos : slash - start);
}

}  // namespace

std::string url_host(std::string_view address, bool keep_port) {
    std::string_view host = host_with_port(address);
    if (!keep_port) {
        host = host.substr(0, find_text(host, ":"));
    }
    return ascii_lower(host);
}

std::string url_path(std::string_view address) {
    const std::string host = url_host(address);
    // Over http the host is looked for from the first byte, as it always
    // was; https addresses have no such past and start after the scheme.
    const Scheme scheme = scheme_of(address);
    const size_t at =
        find_text(address, host, scheme.secure ? scheme.host_start : 0, Case::ignore_ascii);
    if (at == not_found) {
        return "/";
    }
    const size_t slash = find_text(address, "/", at + host.size());
    return slash == not_found ? "/" : std::string(address.substr(slash));
}

int url_port(std::string_view address) {
    const std::string_view host = host_with_port(address);
    const size_t colon = find_text(host, ":");
    if (colon == not_found) {
        return url_is_secure(address) ? 443 : 80;
    }
    const std::string_view digits = host.substr(colon + 1);
    // More than five digits cannot be 65535 or less, and this bound also keeps the accumulated int
    // small.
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
    // For example, "99999" passes the digit checks but gives 0.
    return port <= 65535 ? port : 0;
}

bool url_is_secure(std::string_view address) { return scheme_of(address).secure; }

}  // namespace quorvane
