#pragma once

#include <QAbstractTableModel>
#include <array>
#include <vector>

#include "itemlist/item_list.h"
#include "ui/batched_inbox.h"

// The item list as a Qt table model: a mirror of the core ItemList kept on
// the window's thread. The list's observer only copies each change into an
// inbox; the changes are applied in order, a batch at a time, so crawler
// and worker threads never wait on the window and a burst of rows costs
// one refresh. The list's selection (the rows a run finished) is shown as
// a highlight of the model's own, not as the view's selection, which would
// cost a selection range per row.
namespace quorvane::ui {

class ItemListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Starts from the list's rows as they are now and follows every change
    // after them, whichever threads are changing the list meanwhile.
    explicit ItemListModel(ItemList& list, QObject* parent = nullptr);
    ~ItemListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Applies the changes that have arrived, now. Call it before mapping a
    // view's rows to the list's positions.
    void flush();
    // The cell as shown (the title with its character entities decoded, cut
    // after its first shown_title_characters characters).
    QString cell(int row, int column) const;
    // Rows a run marked as finished; they are drawn highlighted.
    bool marked(int row) const;
    int marked_count() const;

    static std::array<QString, 4> headings();

signals:
    // A batch of changes was applied.
    void changed();

private:
    using Cells = std::array<QString, 4>;
    void apply(std::vector<ItemListChange>& batch);

    ItemList& list_;
    std::vector<Cells> rows_;
    std::vector<char> marked_;  // one flag per row: the list's selection
    BatchedInbox<ItemListChange> inbox_;
    int subscription_;
};

}  // namespace quorvane::ui
