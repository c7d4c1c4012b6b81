#include "ui/run_log_view.h"

#include <QScrollBar>

#include "ui/gbk_qstring.h"

namespace quorvane::ui {

RunLogView::RunLogView(RunLog& log, QWidget* parent)
    : QPlainTextEdit(parent),
      log_(log),
      inbox_(this, [this](std::vector<std::string>& lines) { append_lines(lines); }),
      subscription_(0) {
    setReadOnly(true);
    setMaximumBlockCount(max_lines);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setAccessibleName(QStringLiteral("操作记录"));
    std::vector<std::string> earlier = log_.lines();
    append_lines(earlier);
    subscription_ = log_.subscribe([this](const std::string& line) { inbox_.push(line); });
}

RunLogView::~RunLogView() { log_.unsubscribe(subscription_); }

void RunLogView::flush() { inbox_.flush(); }

void RunLogView::append_lines(std::vector<std::string>& lines) {
    // Lines the cap would drop at once are never laid out.
    const size_t skip = lines.size() > size_t(max_lines) ? lines.size() - size_t(max_lines) : 0;
    QString text;
    for (size_t i = skip; i < lines.size(); ++i) {
        QString line = from_gbk(lines[i]);
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (!text.isEmpty()) {
            text += QLatin1Char('\n');
        }
        text += line;
    }
    if (text.isEmpty() && skip == lines.size()) {
        return;
    }
    appendPlainText(text);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace quorvane::ui
