#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "marketplace/marketplace_endpoints.h"

namespace quorvane::cli {

// Prints one operation-record line (GBK, ending in CR LF) as a UTF-8 line.
void print_log_line(const std::string& gbk_line);

// The value after the option at `i`, advancing `i` past it; false when the
// option is the last argument.
bool take_value(const std::vector<std::string>& arguments, size_t& i, std::string& value);

// The endpoints of the settings file, their ca_file trusted by the
// process's https transfers; a ca_file that cannot be read is named in a
// warning after `command_prefix`.
MarketplaceEndpoints load_trusted_endpoints(const std::filesystem::path& options_file,
                                            const std::string& command_prefix);

}  // namespace quorvane::cli
