#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/file_bytes.h"

// Profile functions over an INI file on disk (see IniDocument for the
// reading rules). Reads never fail: a missing file reads as empty.
namespace quorvane {

// nullopt when the file, the section or the key is missing.
std::optional<std::string> read_profile_value(const std::filesystem::path& file,
                                              std::string_view section, std::string_view key);

// The value, or `default_value` when the key is missing (not when empty).
std::string read_profile_text(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view default_value = {});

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
