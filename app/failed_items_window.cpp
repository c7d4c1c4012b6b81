/*
 * Shows a run's failed rows in a read-only three-column table of title, id and reason, with
 * failures ahead of warnings. It offers copying the rows as tab-separated text, exporting the true
 * failures as a list file, and a link to the help section on why items fail. The rows are sorted
 * once in the constructor. The table, the clipboard text and the export all read that same sorted
 * rows_, so they list items in the same order.
 */
#include "app/failed_items_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/list_file_dialogs.h"
#include "itemlist/list_file.h"
#include "text/character_entities.h"
#include "ui/gbk_qstring.h"

namespace quorvane {

namespace {
const QString why_anchor = QStringLiteral("why-items-fail");

// stable_partition puts non-warning rows first and keeps the order within each group; e.g. warning
// A, failure B, warning C, failure D become B, D, A, C.
std::vector<FailedRow> failures_first(std::vector<FailedRow> rows) {
    std::stable_partition(rows.begin(), rows.end(),
                          [](const FailedRow& row) { return !row.warning; });
    return rows;
}

// The title as a person reads it; the list file keeps the listing's bytes.
QString title_text(const FailedRow& row) {
    return ui::from_gbk(shown_title(row.cells[column_title]));
}

QString reason_text(const FailedRow& row) {
    // Warnings get the 警告： prefix so they read apart from failures, both in the table and in the
    // copied text.
    return row.warning ? FailedItemsWindow::tr("警告：%1").arg(row.reason) : row.reason;
}
}  // namespace

FailedItemsWindow::FailedItemsWindow(std::vector<FailedRow> rows,
                                     std::filesystem::path export_folder,
                                     std::function<void(const QString&)> show_help, QWidget* parent)
    : QWidget(parent, Qt::Window),
      rows_(failures_first(std::move(rows))),
      export_folder_(std::move(export_folder)),
      table_(new QTableWidget(static_cast<int>(rows_.size()), 3, this)),
      copy_button_(new QPushButton(tr("复制"), this)),
      export_button_(new QPushButton(tr("导出列表"), this)),
      help_link_(new QLabel(this)) {
    // Object names say what each control is, whatever its caption.
    table_->setObjectName(QStringLiteral("table"));
    help_link_->setObjectName(QStringLiteral("help_link"));
    setWindowTitle(caption());
    setAccessibleName(caption());
    table_->setAccessibleName(caption());
    table_->setHorizontalHeaderLabels({tr("名称"), QStringLiteral("ID"), tr("失败原因")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(0, 260);
    table_->setColumnWidth(1, 110);
    for (size_t i = 0; i < rows_.size(); ++i) {
        const int row = static_cast<int>(i);
        table_->setItem(row, 0, new QTableWidgetItem(title_text(rows_[i])));
        table_->setItem(row, 1, new QTableWidgetItem(ui::from_gbk(rows_[i].cells[column_item_id])));
        table_->setItem(row, 2, new QTableWidgetItem(reason_text(rows_[i])));
    }
    copy_button_->setObjectName(QStringLiteral("copy_button"));
    copy_button_->setAccessibleName(copy_button_->text());
    export_button_->setObjectName(QStringLiteral("export_button"));
    export_button_->setAccessibleName(export_button_->text());
    connect(copy_button_, &QPushButton::clicked, this, &FailedItemsWindow::copy_rows);
    connect(export_button_, &QPushButton::clicked, this, &FailedItemsWindow::export_rows);

    const QString why = tr("为什么会失败？");
    // The anchor goes into the href as a fragment, and the caption is HTML-escaped because the
    // link makes the label render rich text.
    help_link_->setText(
        QStringLiteral("<a href=\"#%1\">%2</a>").arg(why_anchor, why.toHtmlEscaped()));
    help_link_->setAccessibleName(why);
    help_link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(help_link_, &QLabel::linkActivated, this,
            [show_help = std::move(show_help)](const QString&) { show_help(why_anchor); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help_link_);
    buttons->addStretch(1);
    buttons->addWidget(copy_button_);
    buttons->addWidget(export_button_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(table_, 1);
    column->addLayout(buttons);
    resize(600, 320);
}

void FailedItemsWindow::copy_rows() {
    QString text;
    for (const FailedRow& row : rows_) {
        // Each row becomes one line of title, id and reason separated by tabs, so it pastes into a
        // spreadsheet as three columns.
        text += title_text(row) + QLatin1Char('\t') + ui::from_gbk(row.cells[column_item_id]) +
                QLatin1Char('\t') + reason_text(row) + QLatin1Char('\n');
    }
    QGuiApplication::clipboard()->setText(text);
}

void FailedItemsWindow::export_rows() {
    // With no rows, no dialog is opened at all.
    if (rows_.empty()) {
        return;
    }
    const std::filesystem::path file = ask_export_file(this, export_folder_);
    if (file.empty()) {
        return;
    }
    std::vector<ItemRowCells> cells;
    for (const FailedRow& row : rows_) {
        // Warning rows are left out because those items were collected. If every row is a warning,
        // an empty cells vector is still passed to write_list_file.
        if (!row.warning) {
            cells.push_back(row.cells);
        }
    }
    report_export(this, write_list_file(cells, file), file);
}

}  // namespace quorvane
