#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "collect/setup/run_configuration.h"

namespace quorvane::cli {

// Prints one operation-record line (GBK, ending in CR LF) as a UTF-8 line.
void print_log_line(const std::string& gbk_line);

// The value after the option at `i`, advancing `i` past it; false when the
// option is the last argument.
bool take_value(const std::vector<std::string>& arguments, size_t& i, std::string& value);

// The run directory the window would use, or --run-dir when it was given.
std::filesystem::path run_dir_of(const std::optional<std::string>& given);

// Why a path cannot be taken, after `what` (the option that named it):
// the core keeps paths as GBK text, which holds only some characters.
// Nothing when GBK holds the path as it stands from the current folder.
std::optional<std::string> refused_path_line(const std::string& what,
                                             const std::filesystem::path& path);

// Each warning on standard error after `command_prefix`.
void print_warnings(const std::vector<ConfigurationWarning>& warnings,
                    const std::string& command_prefix);

}  // namespace quorvane::cli
