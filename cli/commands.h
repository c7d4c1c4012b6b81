#pragma once

#include <string>
#include <vector>

#include "itemlist/list_file_lock.h"

namespace quorvane::cli {

// Each command returns the process's exit status: 0 success, 1 nothing
// done, 2 bad arguments or a list file that cannot be read or that an
// open window keeps (with a one-line reason on standard error), and for
// collect 3: the package was written but the finished items could not be
// removed from the list file.
// `lock_wait`: how add waits while another holds the list file's lock.
int add_command(const std::vector<std::string>& arguments, const ListLockWait& lock_wait = {});
int collect_command(const std::vector<std::string>& arguments);

}  // namespace quorvane::cli
