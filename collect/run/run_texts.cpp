/*
 * Turns run outcomes into the GBK texts the front ends show, converting fixed texts with gbk() and
 * adding figures as decimal digits.
 */
#include "collect/run/run_texts.h"

#include "collect/setup/run_configuration.h"
#include "text/gbk_conversion.h"

namespace quorvane {

std::string start_refusal_text(CollectionRun::Start refusal, const std::string& why) {
    switch (refusal) {
        case CollectionRun::Start::started:
            return {};
        case CollectionRun::Start::empty_list:
            return gbk("宝贝列表中没有宝贝！");
        case CollectionRun::Start::no_output_path:
            return gbk("请检查保存的文件名是否正确！");
        case CollectionRun::Start::no_credentials:
            // Missing credentials reuse the configuration's own error text.
            return configuration_error_text();
        case CollectionRun::Start::running:
            return gbk("正在生成数据包，请等这次采集结束！");
        case CollectionRun::Start::output_not_reserved:
            // Only this refusal uses `why`.
            return gbk("数据包文件无法创建：") + why;
    }
    // Reached only for a value outside the enum's named cases.
    return {};
}

std::vector<std::string> totals_lines(const RunTotals& totals) {
    return {gbk("下载总数： ") + std::to_string(totals.total),
            gbk("成功下载： ") + std::to_string(totals.succeeded),
            gbk("下载失败： ") + std::to_string(totals.failed)};
}

// finished_items is shown as given, with no check of its range.
std::string unfinished_run_question(int finished_items) {
    return gbk("上次采集未完成（已完成 ") + std::to_string(finished_items) +
           gbk(" 个宝贝），是否继续？");
}

std::string live_run_text(const LiveRun& live) {
    const std::string process =
        live.pid > 0 ? gbk("（进程 ") + std::to_string(live.pid) + gbk("）") : std::string();
    return gbk("另一个采集正在此运行目录中进行") + process + gbk("，请等它结束后再生成数据包！");
}

}  // namespace quorvane
