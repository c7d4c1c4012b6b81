#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/failed_items_window.h"
#include "collect/run/collection_run.h"

class QLabel;
class QPushButton;

// "复制完成！": the totals of a run; "点击查看为什么会失败！" shows only when
// some item failed and lists them with their reasons.
namespace quorvane {

class CompletionWindow : public QWidget {
    Q_OBJECT
public:
    CompletionWindow(const RunTotals& totals, std::vector<FailedRow> failed_rows,
                     std::filesystem::path export_folder,
                     std::function<void(const QString&)> show_help, QWidget* parent = nullptr);

    static QString caption() { return tr("复制完成！"); }

    FailedItemsWindow* show_failed_items();

private:
    std::vector<FailedRow> failed_rows_;
    std::filesystem::path export_folder_;
    std::function<void(const QString&)> show_help_;
    QLabel* total_;
    QLabel* succeeded_;
    QLabel* failed_;
    QPushButton* why_;
};

}  // namespace quorvane
