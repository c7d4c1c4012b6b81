#pragma once

#include <ostream>

#include "text/file_error.h"
#include "text/gbk_conversion.h"

// A FileError as a failing test prints it: the text the seller would read,
// in UTF-8 for the terminal.
namespace quorvane {

inline std::ostream& operator<<(std::ostream& out, const FileError& failure) {
    return out << gbk_to_utf8(file_error_text(failure));
}

inline void PrintTo(const FileError& failure, std::ostream* out) { *out << failure; }

}  // namespace quorvane
