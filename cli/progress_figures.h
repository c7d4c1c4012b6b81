#pragma once

#include <cstdint>
#include <string>

#include "collect/run/collection_run.h"
#include "itemlist/shop_crawler.h"

// The figures a command's progress line shows (UTF-8).
namespace quorvane::cli {

// The count and time left as the window's progress bar words them, then the
// failures, the items a second and the package being written (GBK path):
// "12/37  剩余约 55秒  2 failed  0.5 items/s  package shop.csv".
std::string collect_progress_figures(const RunProgress& progress, int64_t elapsed_ms,
                                     const std::string& package_path);

// "pages 12/40  480 rows  1 unread": the listing pages read of all the
// crawls' pages, the rows the list holds and the pages not read so far.
std::string add_progress_figures(const CrawlProgress& progress, int rows);

}  // namespace quorvane::cli
