/*
 * Builds the one-line status texts for the collect and add commands. The collect text converts its
 * GBK parts to UTF-8 and adds a rate only once items have finished and time has passed.
 */
#include "cli/progress_figures.h"

#include "text/gbk_conversion.h"
#include "text/progress_text.h"

namespace quorvane::cli {

std::string collect_progress_figures(const RunProgress& progress, int64_t elapsed_ms,
                                     const std::string& package_path) {
    std::string text = gbk_to_utf8(progress_text(progress.finished, progress.total, elapsed_ms));
    text += "  " + std::to_string(progress.failed) + " failed";
    if (progress.finished > 0 && elapsed_ms > 0) {
        // Tenths of an item a second, rounded.
        const int64_t tenths = (progress.finished * int64_t{10000} + elapsed_ms / 2) / elapsed_ms;
        text += "  " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " items/s";
    }
    if (!package_path.empty()) {
        // Only the name after the last '/' is shown; a path without one is shown whole.
        const size_t slash = package_path.find_last_of('/');
        text +=
            "  package " +
            gbk_to_utf8(slash == std::string::npos ? package_path : package_path.substr(slash + 1));
    }
    return text;
}

std::string add_progress_figures(const CrawlProgress& progress, int rows) {
    std::string text = "pages " + std::to_string(progress.pages_read) + "/" +
                       std::to_string(progress.total_pages) + "  " + std::to_string(rows) + " rows";
    if (progress.pages_unread > 0) {
        text += "  " + std::to_string(progress.pages_unread) + " unread";
    }
    return text;
}

}  // namespace quorvane::cli
