#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "settings/ini_document.h"
#include "text/file_bytes.h"

// Profile functions over an INI file on disk (see IniDocument for the
// reading rules).
namespace quorvane {

// The whole file in one read, for every key a load wants. Reads never
// fail: a missing or unreadable file reads as an empty document.
IniDocument read_profile(const std::filesystem::path& file);

struct ProfileValue {
    std::string section;
    std::string key;
    std::string value;
};

// Writes the keys in order, creating the folder, the file, the sections and
// the keys as needed, in one replacement of the whole file: either every
// key is written or the old file stays as it was. Other sections and keys
// are kept. A file that is there but cannot be read is never replaced, so
// nothing it held is lost.
FileReplacement write_profile_values(const std::filesystem::path& file,
                                     const std::vector<ProfileValue>& values);

}  // namespace quorvane
