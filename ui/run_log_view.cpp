/*
 * Shows the run log as a list that keeps up with a running job. The constructor takes the log's
 * current lines and subscribes for new ones; each new line is pushed into a batched inbox, which
 * hands whole batches to append_lines, and flush delivers any waiting lines at once. append_lines
 * decodes each line from GBK, trims its line ends and passes the batch to RunLogModel, which keeps
 * at most max_lines rows by dropping the oldest. The following_ flag, kept up to date from the
 * scroll bar, decides whether each batch and each resize scrolls to the bottom.
 */
#include "ui/run_log_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

#include "ui/gbk_qstring.h"

namespace quorvane::ui {

// A flat list: only the invisible root has children, one row per kept line.
int RunLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant RunLogModel::data(const QModelIndex& index, int role) const {
    // Invalid indexes and any role other than display get an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole) {
        return {};
    }
    return lines_[static_cast<size_t>(index.row())];
}

// Moves the kept lines out of the caller's vector, leaving those entries moved-from. Old rows are
// removed in their own signal before the new ones are inserted, so the model never holds more than
// max_lines. With 900 lines held and a batch of 300: keep 300, skip 0, overflow 200, so rows
// 0..199 go and rows 700..999 are added.
void RunLogModel::append(std::vector<QString>& lines) {
    // Lines the cap would drop at once are never shown.
    const size_t keep = std::min(lines.size(), size_t(max_lines));
    // With a batch of 1500: keep 1000, skip 500, and overflow is every line held, so the model
    // ends with the batch's last 1000 lines.
    const size_t skip = lines.size() - keep;
    const size_t overflow =
        lines_.size() + keep > size_t(max_lines) ? lines_.size() + keep - size_t(max_lines) : 0;
    if (overflow > 0) {
        beginRemoveRows({}, 0, static_cast<int>(overflow) - 1);
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<long>(overflow));
        endRemoveRows();
    }
    // An empty batch must not call beginInsertRows, whose last row would fall below its first.
    if (keep == 0) {
        return;
    }
    const int first = static_cast<int>(lines_.size());
    beginInsertRows({}, first, first + static_cast<int>(keep) - 1);
    for (size_t i = skip; i < lines.size(); ++i) {
        lines_.push_back(std::move(lines[i]));
    }
    endInsertRows();
}

RunLogView::RunLogView(RunLog& log, QWidget* parent)
    : QListView(parent),
      log_(log),
      model_(new RunLogModel(this)),
      inbox_(this, [this](std::vector<std::string>& lines) { append_lines(lines); }),
      subscription_(0) {
    setModel(model_);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setAccessibleName(tr("操作记录"));
    // following_ is true only while the scroll bar sits at its maximum; any move away from the end
    // clears it.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { following_ = value == verticalScrollBar()->maximum(); });
    // inbox_ is built before this call because the callback pushes into it, and lines can arrive
    // as soon as the subscription exists.
    RunLogSnapshot snapshot =
        log_.snapshot_and_subscribe([this](const std::string& line) { inbox_.push(line); });
    subscription_ = snapshot.subscription;
    append_lines(snapshot.lines);
}

// Ends the subscription made in the constructor, whose callback captures this view.
RunLogView::~RunLogView() { log_.unsubscribe(subscription_); }

void RunLogView::flush() { inbox_.flush(); }

QString RunLogView::text() const {
    QStringList lines;
    for (int row = 0; row < model_->rowCount(); ++row) {
        lines << model_->index(row).data().toString();
    }
    return lines.join(QLatin1Char('\n'));
}

void RunLogView::keyPressEvent(QKeyEvent* event) {
    if (event != QKeySequence::Copy) {
        QListView::keyPressEvent(event);
        return;
    }
    // selectedRows lists rows in selection order; sorting puts the copied lines in the order
    // shown.
    QModelIndexList selected = selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end());
    QStringList lines;
    for (const QModelIndex& index : selected) {
        lines << index.data().toString();
    }
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// Only the last max_lines of a batch are decoded, since the model would drop the rest: with 1200
// lines, the first 200 are skipped.
void RunLogView::append_lines(std::vector<std::string>& lines) {
    const size_t skip = lines.size() > size_t(RunLogModel::max_lines)
                            ? lines.size() - size_t(RunLogModel::max_lines)
                            : 0;
    std::vector<QString> shown;
    shown.reserve(lines.size() - skip);
    for (size_t i = skip; i < lines.size(); ++i) {
        QString line = from_gbk(lines[i]);
        // Trailing line ends are stripped and an inner "\r\n" becomes a space, so each log line
        // stays one row.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        shown.push_back(std::move(line));
    }
    model_->append(shown);
    // Uses the state from before this batch, since inserting raises the maximum and leaves the
    // scroll value short of it.
    if (following_) {
        scrollToBottom();
    }
}

void RunLogView::resizeEvent(QResizeEvent* event) {
    // Read before the base resize, which can change the scroll range and clear following_ through
    // the valueChanged handler.
    const bool following = following_;
    QListView::resizeEvent(event);
    if (following) {
        scrollToBottom();
    }
}

}  // namespace quorvane::ui
