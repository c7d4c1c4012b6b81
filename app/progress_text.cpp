/*
 * Formats "done/total" and, while a run is between its first and last item, adds the time left
 * estimated from the average time per item so far.
 */
#include "app/progress_text.h"

namespace quorvane {

QString progress_text(int done, int total, int64_t elapsed_ms) {
    QString text = QStringLiteral("%1/%2").arg(done).arg(total);
    // No estimate before the first item, at or past the end, or with negative elapsed time; this
    // also keeps done off zero in the division.
    if (done <= 0 || done >= total || elapsed_ms < 0) {
        return text;
    }
    // E.g. 4 of 10 done in 6000 ms: 6000 × 6 / 4 = 9000 ms left.
    const int64_t left_ms = elapsed_ms * (total - done) / done;
    // Rounds up to whole seconds: 9000 ms gives 9, 9001 ms gives 10.
    const int64_t seconds = (left_ms + 999) / 1000;
    text += QStringLiteral("  剩余约 ");
    if (seconds >= 60) {
        // E.g. 125 seconds gives "2分05秒", the seconds padded to two digits.
        text += QStringLiteral("%1分%2秒").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    } else {
        text += QStringLiteral("%1秒").arg(seconds);
    }
    return text;
}

}  // namespace quorvane
