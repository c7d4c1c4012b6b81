#pragma once

#include <string>
#include <vector>

#include "collect/collection_run.h"

// What both front ends show of a run: why a start was refused and the
// totals at its end (GBK).
namespace quorvane {

// "" for Start::started.
std::string start_refusal_text(CollectionRun::Start refusal);

// "下载总数： 37", "成功下载： 35", "下载失败： 2": one line a figure.
std::vector<std::string> totals_lines(const RunTotals& totals);

}  // namespace quorvane
