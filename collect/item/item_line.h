#pragma once

#include <string>

namespace quorvane {

// " 线程：N" + `middle` + "k/T 个宝贝": how a record line about the k-th of a
// run's T items, collected by worker N, begins (GBK).
std::string item_line_start(int thread_number, const std::string& middle, int row_number,
                            int run_total);

}  // namespace quorvane
