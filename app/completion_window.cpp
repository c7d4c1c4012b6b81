/*
 * Builds the run-totals window: the first three lines of totals_lines, decoded from GBK, fill the
 * total, succeeded and failed labels. The failed rows, export folder and help callback are kept
 * only to hand to a FailedItemsWindow when the why button is clicked. The window deletes itself on
 * close, and its fixed size is at least 212 by 158.
 */
#include "app/completion_window.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "collect/run/run_texts.h"
#include "ui/gbk_qstring.h"

namespace quorvane {

CompletionWindow::CompletionWindow(const RunTotals& totals, std::vector<FailedRow> failed_rows,
                                   std::filesystem::path export_folder,
                                   std::function<void(const QString&)> show_help, QWidget* parent)
    : QWidget(parent, Qt::Window),
      failed_rows_(std::move(failed_rows)),
      export_folder_(std::move(export_folder)),
      show_help_(std::move(show_help)),
      total_(new QLabel(this)),
      succeeded_(new QLabel(this)),
      failed_(new QLabel(this)),
      why_(new QPushButton(tr("点击查看为什么会失败！"), this)) {
    // Object names say what each control is, whatever its caption.
    total_->setObjectName(QStringLiteral("total_label"));
    succeeded_->setObjectName(QStringLiteral("succeeded_label"));
    failed_->setObjectName(QStringLiteral("failed_label"));
    // Indexes 0 to 2 are read without a check, so totals_lines must give at least three lines.
    const std::vector<std::string> lines = totals_lines(totals);
    total_->setText(ui::from_gbk(lines[0]));
    succeeded_->setText(ui::from_gbk(lines[1]));
    failed_->setText(ui::from_gbk(lines[2]));
    setWindowTitle(caption());
    setAccessibleName(caption());
    setAttribute(Qt::WA_DeleteOnClose);
    auto* heading = new QLabel(tr("复制已经完成："), this);
    why_->setObjectName(QStringLiteral("why_button"));
    why_->setAccessibleName(why_->text());
    // A package that could not be written leaves even collected items out.
    why_->setVisible(totals.failed != 0 || !failed_rows_.empty());
    connect(why_, &QPushButton::clicked, this, &CompletionWindow::show_failed_items);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(4);
    column->addWidget(heading);
    for (QLabel* label : {total_, succeeded_, failed_}) {
        label->setIndent(12);
        column->addWidget(label);
    }
    column->addStretch(1);
    column->addWidget(why_);
    // 212 x 158 holds the Chinese texts; a longer translation widens it.
    setFixedSize(sizeHint().expandedTo(QSize(212, 158)));
}

// Each click makes a new child window that deletes itself on close, so several can be open at
// once; the pointer is returned to the caller.
FailedItemsWindow* CompletionWindow::show_failed_items() {
    auto* window = new FailedItemsWindow(failed_rows_, export_folder_, show_help_, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

}  // namespace quorvane
