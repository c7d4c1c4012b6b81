#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "text/run_log.h"
#include "ui/batched_inbox.h"

// The operation record "操作记录" on screen: the run log's lines, added in
// batches on the window's thread, the newest `max_lines` kept. A list view
// of uniform rows lays out only the lines in sight, so thousands of lines a
// second during a run cost the window little.
namespace quorvane::ui {

class RunLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int max_lines = 1000;

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void append(std::vector<QString>& lines);

private:
    std::deque<QString> lines_;
};

class RunLogView : public QListView {
    Q_OBJECT
public:
    explicit RunLogView(RunLog& log, QWidget* parent = nullptr);
    ~RunLogView() override;

    // Shows the lines that have arrived, now.
    void flush();
    // The lines shown, one a line.
    QString text() const;

protected:
    // Ctrl+C copies the selected lines.
    void keyPressEvent(QKeyEvent* event) override;
    // A view following the newest line still shows it at its new height.
    void resizeEvent(QResizeEvent* event) override;

private:
    void append_lines(std::vector<std::string>& lines);

    RunLog& log_;
    RunLogModel* model_;
    BatchedInbox<std::string> inbox_;
    int subscription_;
    // The view shows the newest line and keeps showing it as lines arrive,
    // until the seller scrolls away from the end. Kept from the scroll
    // position itself, not read at each batch: a lower view (the progress
    // bar appearing) leaves the position short of the new end.
    bool following_ = true;
};

}  // namespace quorvane::ui
