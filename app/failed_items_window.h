#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>

#include "itemlist/item_list.h"

class QLabel;
class QPushButton;
class QTableWidget;

// The items of a run that got no package row, each with its title, its id
// and why: opened from CompletionWindow's "点击查看为什么会失败！".
namespace quorvane {

struct FailedRow {
    ItemRowCells cells;  // as the list holds the item (title, price, address, id)
    QString reason;
    bool warning = false;  // collected, but without a picture; listed after the failures
};

class FailedItemsWindow : public QWidget {
    Q_OBJECT
public:
    FailedItemsWindow(std::vector<FailedRow> rows, std::filesystem::path export_folder,
                      std::function<void(const QString&)> show_help, QWidget* parent = nullptr);

    static QString caption() { return tr("失败的宝贝"); }

    // "复制": title, id and reason of every row, one row a line.
    void copy_rows();
    // "导出列表": the failed rows (not the warnings: those items were
    // collected) as a list file, to collect them again.
    void export_rows();

private:
    std::vector<FailedRow> rows_;
    std::filesystem::path export_folder_;
    QTableWidget* table_;
    QPushButton* copy_button_;
    QPushButton* export_button_;
    QLabel* help_link_;
};

}  // namespace quorvane
