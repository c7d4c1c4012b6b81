#pragma once

#include <QPlainTextEdit>
#include <QString>

#include "text/run_log.h"
#include "ui/batched_inbox.h"

// The operation record "操作记录" on screen: the run log's lines, added in
// batches on the window's thread, the newest `max_lines` kept.
namespace quorvane::ui {

class RunLogView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int max_lines = 2000;

    explicit RunLogView(RunLog& log, QWidget* parent = nullptr);
    ~RunLogView() override;

    // Shows the lines that have arrived, now.
    void flush();

private:
    void append_lines(std::vector<std::string>& lines);

    RunLog& log_;
    BatchedInbox<std::string> inbox_;
    int subscription_;
};

}  // namespace quorvane::ui
