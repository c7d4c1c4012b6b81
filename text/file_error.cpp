/*
 * Captures errno as a FileError for a path, and renders one as GBK text: the path, then the
 * system's reason in full-width brackets.
 */
#include "text/file_error.h"

#include <cerrno>

#include "text/gbk_conversion.h"

namespace quorvane {

FileError last_file_error(const std::filesystem::path& path) {
    // Reads errno now, so call it straight after the failing call, before anything else can
    // overwrite errno.
    return {path, std::error_code(errno, std::generic_category())};
}

std::string file_error_text(const FileError& failure) {
    return utf8_to_gbk(failure.path.string()) + gbk("（") + utf8_to_gbk(failure.error.message()) +
           gbk("）");
}

}  // namespace quorvane
