#pragma once

#include <cstdint>
#include <string>

// The progress bar's text: the count, and once something is done the time
// left at the rate so far, e.g. "12/37  剩余约 1分05秒" (GBK).
namespace quorvane {

std::string progress_text(int done, int total, int64_t elapsed_ms);

}  // namespace quorvane
