/*
 * Table-driven checks of url_host, url_path, url_port and url_is_secure. Each UrlCase row states
 * the expected host, the host with its port text, the path and the numeric port for one address.
 * The scheme is recognised only in lower case, so upper-case schemes fall through to plain
 * host:port parsing.
 */
#include "net/url_parts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace quorvane {
namespace {

struct UrlCase {
    const char* name;
    const char* address;
    const char* host;
    const char* host_with_port;
    const char* path;
    int port;
};

// Lets gtest print a parameter by its case name instead of dumping raw bytes.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

class UrlParts : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlParts, Split) {
    const auto& c = GetParam();
    EXPECT_EQ(url_host(c.address), c.host);
    EXPECT_EQ(url_host(c.address, true), c.host_with_port);
    EXPECT_EQ(url_path(c.address), c.path);
    EXPECT_EQ(url_port(c.address), c.port);
    EXPECT_EQ(url_is_secure(c.address), std::string_view(c.address).starts_with("https://"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlParts,
    ::testing::Values(
        UrlCase{"plain", "http://shop.example.com/search.htm?a=1", "shop.example.com",
                "shop.example.com", "/search.htm?a=1", 80},
        UrlCase{"no_path", "http://shop.example.com", "shop.example.com", "shop.example.com", "/",
                80},
        UrlCase{"port", "http://127.0.0.1:8080/x/Y.htm", "127.0.0.1", "127.0.0.1:8080", "/x/Y.htm",
                8080},
        UrlCase{"upper_host_lowered_path_kept", "http://Shop.Example.COM/Item.HTM?ID=1",
                "shop.example.com", "shop.example.com", "/Item.HTM?ID=1", 80},
        UrlCase{"port_not_a_number", "http://host:abc/x", "host", "host:abc", "/x", 0},
        UrlCase{"upper_case_scheme", "HTTP://host/x", "http", "http:", "//host/x", 0},
        UrlCase{"https", "https://Host/x", "host", "host", "/x", 443},
        UrlCase{"https_port", "https://127.0.0.1:8443", "127.0.0.1", "127.0.0.1:8443", "/", 8443},
        UrlCase{"https_host_inside_scheme", "https://s/p", "s", "s", "/p", 443},
        UrlCase{"upper_case_secure_scheme", "HTTPS://host/x", "https", "https:", "//host/x", 0},
        UrlCase{"other_scheme", "ftp://host/x", "ftp", "ftp:", "//host/x", 0},
        UrlCase{"no_scheme", "host:81/p", "host", "host:81", "/p", 81}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane
