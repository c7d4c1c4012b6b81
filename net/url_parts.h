#pragma once

#include <string>
#include <string_view>

// Address splitting for http and https addresses. Only "http://" and
// "https://" (exact case) are schemes; anything else is read as if the host
// started at the first byte, so an address of another scheme, or one whose
// scheme is written in capitals, yields a host that cannot be reached.
namespace quorvane {

// After the first "http://" or "https://" (or from the start) up to the
// next "/"; without keep_port, from the first ":" on is cut off.
// Lower-cased.
std::string url_host(std::string_view address, bool keep_port = false);

// From the first "/" after the host (found without regard to case) to the
// end, query included; "/" when there is none.
std::string url_path(std::string_view address);

// The number after the host's first ":"; without one 443 when the scheme
// found is https, else 80; 0 (the service's default) when it is not a
// number.
int url_port(std::string_view address);

// Whether the scheme url_host finds is https.
bool url_is_secure(std::string_view address);

}  // namespace quorvane
