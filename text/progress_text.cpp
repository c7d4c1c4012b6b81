#include "text/progress_text.h"

#include "text/gbk_conversion.h"

namespace quorvane {

std::string progress_text(int done, int total, int64_t elapsed_ms) {
    std::string text = std::to_string(done) + "/" + std::to_string(total);
    if (done <= 0 || done >= total || elapsed_ms < 0) {
        return text;
    }
    // Rounded up: "0秒" would read as done while an item is still going.
    const int64_t left_ms = elapsed_ms * (total - done) / done;
    const int64_t seconds = (left_ms + 999) / 1000;
    text += gbk("  剩余约 ");
    if (seconds >= 60) {
        const int64_t rest = seconds % 60;
        text += std::to_string(seconds / 60) + gbk("分") + (rest < 10 ? "0" : "") +
                std::to_string(rest) + gbk("秒");
    } else {
        text += std::to_string(seconds) + gbk("秒");
    }
    return text;
}

}  // namespace quorvane
