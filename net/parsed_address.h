#pragma once

#include <string>
#include <string_view>

// Address splitting for http and https addresses, done once per transfer.
// Only "http://" and "https://" (exact case) are schemes; anything else is
// read as if the host started at the first byte, so an address of another
// scheme, or one whose scheme is written in capitals, yields a host that
// cannot be reached.
namespace quorvane {

struct ParsedAddress {
    // Starts with "http://" or "https://" (exact case): the only addresses
    // fetched.
    bool web_scheme = false;
    // The first of "http://" and "https://" in the address is https.
    bool secure = false;
    // After that scheme (or from the start) up to the next "/", without
    // anything from its first ":" on; lower-cased.
    std::string host;
    // The number after the host's first ":"; without one 443 when secure,
    // else 80; 0 (the service's default) when it is not a number.
    int port = 80;
    // From the first "/" after the host (found without regard to case) to
    // the end, query included; "/" when there is none.
    std::string path = "/";
};

ParsedAddress parse_address(std::string_view address);

// Whether the address is a web page a browser may be given: its scheme
// (before the first ":", in any case) is http or https. A list may hold
// addresses of other schemes (file:, a program's own), which the desktop
// would hand to whatever program claims them.
bool opens_in_browser(std::string_view address);

}  // namespace quorvane
