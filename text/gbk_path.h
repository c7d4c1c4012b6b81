#pragma once

#include <optional>
#include <string>
#include <string_view>

// File-system paths are UTF-8 bytes, the core's texts GBK: a path is only
// taken when it comes back from GBK exactly as it went, so two names never
// fold onto one and nothing is written under a name nobody chose.
namespace quorvane {

struct GbkPathRefusal {
    enum class Reason {
        not_utf8,          // a byte sequence that is not UTF-8
        not_in_code_page,  // a character GBK (code page 936) cannot hold
    };
    std::string path;  // the path's bytes as given
    Reason reason = Reason::not_utf8;
    std::string character;  // not_in_code_page: the first such character, UTF-8
};

// Nothing when the path survives the trip to GBK and back unchanged.
std::optional<GbkPathRefusal> gbk_path_refusal(std::string_view path);

// The path as UTF-8 for a message: each byte that is not part of a UTF-8
// character is written as "\xNN".
std::string shown_path(std::string_view path);

}  // namespace quorvane
