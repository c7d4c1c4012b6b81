/*
 * Parameterised cases check load_picture_connections, which reads picture_connections from the
 * COLLECT section of an IniDocument built from text. Values such as 1 and 8 are kept, with blanks
 * trimmed and the section name matched in any case. A missing key, another section, zero, a
 * negative number or text that is not a number gives default_picture_connections, and a number too
 * large is clamped to max_picture_connections.
 */
#include "settings/picture_connections.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quorvane {
namespace {

// Case name, options.ini text, and the expected connection count.
struct ConnectionsCase {
    const char* name;
    std::string text;  // options.ini
    int connections;
};

// Lets gtest name the case instead of dumping the struct.
void PrintTo(const ConnectionsCase& c, std::ostream* os) { *os << c.name; }

class PictureConnections : public ::testing::TestWithParam<ConnectionsCase> {};

TEST_P(PictureConnections, ReadFromTheCollectSection) {
    const ConnectionsCase& c = GetParam();
    EXPECT_EQ(load_picture_connections(IniDocument(c.text)), c.connections);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureConnections,
    ::testing::Values(
        ConnectionsCase{"empty_document", "", default_picture_connections},
        ConnectionsCase{"no_key", "[ENDPOINTS]\r\ngateway_host=x\r\n", default_picture_connections},
        ConnectionsCase{"one", "[COLLECT]\r\npicture_connections=1\r\n", 1},
        ConnectionsCase{"eight_with_blanks", "[collect]\r\npicture_connections = 8 \r\n", 8},
        ConnectionsCase{"other_section", "[ENDPOINTS]\r\npicture_connections=2\r\n",
                        default_picture_connections},
        ConnectionsCase{"zero", "[COLLECT]\r\npicture_connections=0\r\n",
                        default_picture_connections},
        ConnectionsCase{"negative", "[COLLECT]\r\npicture_connections=-3\r\n",
                        default_picture_connections},
        ConnectionsCase{"not_a_number", "[COLLECT]\r\npicture_connections=4x\r\n",
                        default_picture_connections},
        ConnectionsCase{"huge", "[COLLECT]\r\npicture_connections=100000\r\n",
                        max_picture_connections},
        ConnectionsCase{"beyond_any_integer",
                        "[COLLECT]\r\npicture_connections=99999999999999999999999\r\n",
                        max_picture_connections},
        ConnectionsCase{"below_any_integer",
                        "[COLLECT]\r\npicture_connections=-99999999999999999999999\r\n",
                        default_picture_connections},
        ConnectionsCase{"beyond_any_integer_then_text",
                        "[COLLECT]\r\npicture_connections=99999999999999999999999x\r\n",
                        default_picture_connections}));

}  // namespace
}  // namespace quorvane
