#pragma once

#include <string>
#include <vector>

#include "collect/run/collection_run.h"

// What both front ends show of a run: why a start was refused and the
// totals at its end (GBK).
namespace quorvane {

// "" for Start::started. `why`: the run's start_error(), for a package
// that could not be reserved.
std::string start_refusal_text(CollectionRun::Start refusal, const std::string& why = {});

// "下载总数： 37", "成功下载： 35", "下载失败： 2": one line a figure.
std::vector<std::string> totals_lines(const RunTotals& totals);

// The question at a start that finds a run that did not end:
// "上次采集未完成（已完成 N 个宝贝），是否继续？".
std::string unfinished_run_question(int finished_items);

// Another program's run holds the run directory:
// "另一个采集正在此运行目录中进行（进程 N），请等它结束后再生成数据包！".
std::string live_run_text(const LiveRun& live);

}  // namespace quorvane
