/*
 * Builds the opening of a per-item log line, e.g. worker 2, row 7 of 40: " 线程：2" + middle + "7/40
 * 个宝贝".
 */
#include "collect/item/item_line.h"

#include "text/gbk_conversion.h"

namespace quorvane {

std::string item_line_start(int thread_number, const std::string& middle, int row_number,
                            int run_total) {
    return gbk(" 线程：") + std::to_string(thread_number) + middle + std::to_string(row_number) +
           "/" + std::to_string(run_total) + gbk(" 个宝贝");
}

}  // namespace quorvane
