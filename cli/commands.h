#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/progress_line.h"
#include "itemlist/list_file_lock.h"
#include "itemlist/page_reading.h"

namespace quorvane::cli {

// Each command returns the process's exit status: 0 success, 1 nothing
// done, 2 bad arguments or a list file that cannot be read or that an
// open window keeps (with a one-line reason on standard error), and 3 for
// what was done in part: for add, some pages or addresses could not be
// read; for collect, the package was written but the finished items could
// not be removed from the list file.
// `lock_wait`: how a command waits while another holds the list file's lock;
// `fetch`: how it reads the marketplace's pages.
// `redraw_interval`: how often the progress line, kept on standard error
// when it is a terminal, takes its figures again.
int add_command(const std::vector<std::string>& arguments, const ListLockWait& lock_wait = {},
                const FetchSettings& fetch = {},
                std::chrono::milliseconds redraw_interval = progress_redraw_interval);
int collect_command(const std::vector<std::string>& arguments, const ListLockWait& lock_wait = {},
                    std::chrono::milliseconds redraw_interval = progress_redraw_interval);

}  // namespace quorvane::cli
