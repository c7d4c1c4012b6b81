#include "net/parsed_address.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quorvane {
namespace {

struct AddressCase {
    const char* name;
    const char* address;
    bool web_scheme;
    bool secure;
    const char* host;
    int port;
    const char* path;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class ParseAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ParseAddress, Splits) {
    const AddressCase& c = GetParam();
    const ParsedAddress parsed = parse_address(c.address);
    EXPECT_EQ(parsed.web_scheme, c.web_scheme);
    EXPECT_EQ(parsed.secure, c.secure);
    EXPECT_EQ(parsed.host, c.host);
    EXPECT_EQ(parsed.port, c.port);
    EXPECT_EQ(parsed.path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseAddress,
    ::testing::Values(
        AddressCase{"plain", "http://shop.example.com/search.htm?a=1", true, false,
                    "shop.example.com", 80, "/search.htm?a=1"},
        AddressCase{"no_path", "http://shop.example.com", true, false, "shop.example.com", 80, "/"},
        AddressCase{"port", "http://127.0.0.1:8080/x/Y.htm", true, false, "127.0.0.1", 8080,
                    "/x/Y.htm"},
        AddressCase{"upper_host_lowered_path_kept", "http://Shop.Example.COM/Item.HTM?ID=1", true,
                    false, "shop.example.com", 80, "/Item.HTM?ID=1"},
        AddressCase{"port_not_a_number", "http://host:abc/x", true, false, "host", 0, "/x"},
        AddressCase{"port_too_large", "http://host:65536/x", true, false, "host", 0, "/x"},
        AddressCase{"empty_port", "http://host:/x", true, false, "host", 0, "/x"},
        AddressCase{"upper_case_scheme", "HTTP://host/x", false, false, "http", 0, "//host/x"},
        AddressCase{"https", "https://Host/x", true, true, "host", 443, "/x"},
        AddressCase{"https_port", "https://127.0.0.1:8443", true, true, "127.0.0.1", 8443, "/"},
        AddressCase{"https_host_inside_scheme", "https://s/p", true, true, "s", 443, "/p"},
        // Over http the host is looked for from the first byte: "t" stands
        // in "http" first, so the path starts at the scheme's slashes.
        AddressCase{"http_host_inside_scheme", "http://t/p", true, false, "t", 80, "//t/p"},
        AddressCase{"upper_case_secure_scheme", "HTTPS://host/x", false, false, "https", 0,
                    "//host/x"},
        AddressCase{"other_scheme", "ftp://host/x", false, false, "ftp", 0, "//host/x"},
        AddressCase{"no_scheme", "host:81/p", false, false, "host", 81, "/p"},
        // A scheme further in counts; the earlier of the two wins.
        AddressCase{"secure_scheme_inside", "go?https://h/p", false, true, "h", 443, "/p"},
        AddressCase{"https_before_http", "a/https://k/b?http://h/a", false, true, "k", 443,
                    "/b?http://h/a"},
        AddressCase{"http_before_https", "a/http://z/a?https://k/b", false, false, "z", 80,
                    "/a?https://k/b"},
        // Neither user information nor brackets are special: the host ends
        // at the first ":", and what follows it is no port.
        AddressCase{"userinfo", "http://user:pw@host/x", true, false, "user", 0, "/x"},
        AddressCase{"ipv6_brackets", "http://[::1]:8080/x", true, false, "[", 0, "/x"},
        // A query straight after the host belongs to the host.
        AddressCase{"query_without_path", "http://host?a=1", true, false, "host?a=1", 80, "/"},
        AddressCase{"query_without_path_port", "http://host:81?a=1", true, false, "host", 0, "/"}),
    [](const auto& info) { return info.param.name; });

// Only web pages go to a browser, whatever case their scheme is written in.
TEST(OpensInBrowser, OnlyHttpAndHttps) {
    const std::pair<const char*, bool> cases[] = {
        {"http://item.example/x", true},   {"https://item.example/x", true},
        {"HTTPS://item.example/x", true},  {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},    {"item.example/x", false},
        {"httpx://item.example/x", false}, {"", false},
    };
    for (const auto& [address, opens] : cases) {
        EXPECT_EQ(opens_in_browser(address), opens) << address;
    }
}

}  // namespace
}  // namespace quorvane
