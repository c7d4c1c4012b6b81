/*
 * Reads key and secret pairs, one per line, from a text file into a pool. It reports whether the
 * file is missing or unreadable, and whether its permission bits let the group or others read it.
 */
#include "marketplace/credential_source.h"

#include <fstream>
#include <string>

namespace quorvane {
namespace {

// Strips spaces, tabs and carriage returns, so lines from a CRLF file read in binary mode lose
// their "\r". A line that is all blanks becomes empty.
std::string_view trim_blanks(std::string_view s) {
    const size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) {
        return {};
    }
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

}  // namespace

CredentialLoad load_credentials(const std::filesystem::path& file) {
    CredentialLoad load;
    std::error_code error;
    // The error_code overload does not throw. A failed status lookup is handled by the exists test
    // just below.
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) {
        load.state = CredentialLoad::State::missing;
        return load;
    }
    if (!std::filesystem::is_regular_file(status)) {
        load.state = CredentialLoad::State::unreadable;
        return load;
    }
    using std::filesystem::perms;
    // Only the permission bits are checked. The file is still loaded when they allow others to
    // read it.
    load.readable_by_others =
        (status.permissions() & (perms::group_read | perms::others_read)) != perms::none;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        load.state = CredentialLoad::State::unreadable;
        return load;
    }
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = trim_blanks(line);
        // Blank lines and lines starting with "#" after trimming are skipped.
        if (text.empty() || text.front() == '#') {
            continue;
        }
        // The key runs up to the first space or tab, and the rest, trimmed, is the secret with its
        // inner blanks kept: "k1  a b" gives "k1" and "a b". Duplicate keys are all kept.
        const size_t gap = text.find_first_of(" \t");
        if (gap == std::string_view::npos) {
            continue;  // a key without a secret
        }
        const std::string_view secret = trim_blanks(text.substr(gap));
        if (!secret.empty()) {
            load.pool.push_back({std::string(text.substr(0, gap)), std::string(secret)});
        }
    }
    return load;
}

}  // namespace quorvane
