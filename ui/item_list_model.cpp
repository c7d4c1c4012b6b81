/*
 * Builds the table from a snapshot taken as the model subscribes, then keeps rows_ and marked_ in
 * step with the list. The subscription callback only pushes each change into inbox_. On the
 * model's thread, apply turns each change into Qt's insert, remove or reset calls, or into a
 * dataChanged, and emits changed once per batch. Cells are converted from GBK once, when their row
 * arrives, so data only reads stored QStrings. marked_ holds one 0 or 1 flag per row and is
 * resized at every point where rows_ is.
 */
#include "ui/item_list_model.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

#include "text/character_entities.h"
#include "ui/gbk_qstring.h"
#include "ui/plain_text.h"

namespace quorvane::ui {
namespace {

using Kind = ItemListChange::Kind;

// A cell as a person reads it: the title with its character entities
// decoded and cut for showing, the others as they stand.
QString shown_cell(const ItemRowCells& cells, int column) {
    // column comes from shown's fixed calls for columns 0 to 3; only column_title has shown_title
    // applied before conversion.
    const std::string& text = cells[static_cast<size_t>(column)];
    return from_gbk(column == column_title ? shown_title(text) : text);
}

// Always four cells, matching columnCount.
std::array<QString, 4> shown(const ItemRowCells& cells) {
    return {shown_cell(cells, 0), shown_cell(cells, 1), shown_cell(cells, 2), shown_cell(cells, 3)};
}

}  // namespace

ItemListModel::ItemListModel(ItemList& list, QObject* parent)
    : QAbstractTableModel(parent),
      list_(list),
      inbox_(this, [this](std::vector<ItemListChange>& batch) { apply(batch); }),
      subscription_(0) {
    const ItemListSnapshot snapshot =
        list_.snapshot_and_subscribe([this](const ItemListChange& change) { inbox_.push(change); });
    subscription_ = snapshot.subscription;
    for (const ItemRowCells& cells : snapshot.rows) {
        rows_.push_back(shown(cells));
    }
    // Every row starts unmarked; each selected position from the snapshot then indexes into
    // marked_, which was sized to rows_ just above.
    marked_.assign(rows_.size(), 0);
    for (int row : snapshot.selected) {
        marked_[static_cast<size_t>(row)] = 1;
    }
}

// Unsubscribing stops further pushes; the inbox's timer is parented to this model.
ItemListModel::~ItemListModel() { list_.unsubscribe(subscription_); }

std::array<QString, 4> ItemListModel::headings() {
    // tr looks each heading up in the current translation; the ID heading is not translated.
    return {tr("名称"), tr("价格"), tr("宝贝地址"), QStringLiteral("ID")};
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    // IndexIsValid rejects indexes from another model or outside the row and column counts, so the
    // vector reads below stay in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const size_t row = static_cast<size_t>(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return rows_[row][static_cast<size_t>(index.column())];
        case Qt::ToolTipRole:
            return plain_tooltip(rows_[row][static_cast<size_t>(index.column())]);
        case Qt::BackgroundRole:
            // Marked rows take the palette's highlight colours, read on each call, so a palette
            // change shows at the next repaint.
            return marked_[row] ? QVariant(QGuiApplication::palette().color(QPalette::Highlight))
                                : QVariant();
        case Qt::ForegroundRole:
            return marked_[row]
                       ? QVariant(QGuiApplication::palette().color(QPalette::HighlightedText))
                       : QVariant();
        default:
            return {};
    }
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the four horizontal headings are custom; every other request goes to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) {
        return headings()[static_cast<size_t>(section)];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void ItemListModel::flush() { inbox_.flush(); }

QString ItemListModel::cell(int row, int column) const {
    // A position outside the table gives an empty QString.
    if (row < 0 || row >= rowCount() || column < 0 || column > 3) {
        return {};
    }
    return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

bool ItemListModel::marked(int row) const {
    return row >= 0 && row < rowCount() && marked_[static_cast<size_t>(row)];
}

int ItemListModel::marked_count() const {
    // Counts the flags equal to 1, the only value stored for a marked row.
    return static_cast<int>(std::count(marked_.begin(), marked_.end(), 1));
}

void ItemListModel::apply(std::vector<ItemListChange>& batch) {
    for (size_t i = 0; i < batch.size(); ++i) {
        ItemListChange& change = batch[i];
        switch (change.kind) {
            case Kind::appended: {
                // Appends come in runs (a crawled page): one insertion each.
                size_t end = i + 1;
                // end stops at the first change of another kind. For example, i=2 with appends at
                // 2, 3 and 4 gives end=5, and three rows are inserted starting at the old row
                // count.
                while (end < batch.size() && batch[end].kind == Kind::appended) {
                    ++end;
                }
                const int first = static_cast<int>(rows_.size());
                beginInsertRows({}, first, first + static_cast<int>(end - i) - 1);
                for (; i < end; ++i) {
                    rows_.push_back(shown(batch[i].cells));
                    marked_.push_back(0);
                }
                endInsertRows();
                // The inner loop leaves i at end; stepping back one lets the outer ++i land on
                // end, the next change not yet handled.
                --i;
                break;
            }
            case Kind::removed: {
                // A row outside the table is skipped without touching the model.
                if (change.row < 0 || change.row >= rowCount()) {
                    break;
                }
                // Finished rows leave from the bottom up: adjacent ones at once.
                int first = change.row;
                // Extends the range downward while the next change removes the row just above. For
                // example, removals of 7, 6 and 5 become one removal of rows 5 to 7, with i moved
                // past them. Removing row 7 does not shift rows 6 and 5, so their positions still
                // hold.
                while (i + 1 < batch.size() && batch[i + 1].kind == Kind::removed &&
                       batch[i + 1].row == first - 1) {
                    --first;
                    ++i;
                }
                beginRemoveRows({}, first, change.row);
                rows_.erase(rows_.begin() + first, rows_.begin() + change.row + 1);
                marked_.erase(marked_.begin() + first, marked_.begin() + change.row + 1);
                endRemoveRows();
                break;
            }
            case Kind::cleared:
                beginResetModel();
                rows_.clear();
                marked_.clear();
                endResetModel();
                break;
            case Kind::replaced:
                // A replace resets the model and clears every mark, since the replacement rows
                // carry no selection.
                beginResetModel();
                rows_.clear();
                for (const ItemRowCells& cells : change.rows) {
                    rows_.push_back(shown(cells));
                }
                marked_.assign(rows_.size(), 0);
                endResetModel();
                break;
            case Kind::selection:
                // A negative row clears all marks, and one dataChanged covers the whole table.
                if (change.row < 0) {
                    std::fill(marked_.begin(), marked_.end(), 0);
                    if (!rows_.empty()) {
                        emit dataChanged(index(0, 0), index(rowCount() - 1, 3));
                    }
                } else if (change.row < rowCount()) {
                    marked_[static_cast<size_t>(change.row)] = 1;
                    emit dataChanged(index(change.row, 0), index(change.row, 3));
                }
                break;
        }
    }
    // Emitted once per batch, even when every change in it was skipped.
    emit changed();
}

}  // namespace quorvane::ui
