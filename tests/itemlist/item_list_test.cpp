#include "itemlist/item_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

ItemRowCells row_of(const std::string& title, const std::string& id) {
    return ItemRowCells{title, "", "http://item/item.htm?id=" + id, id};
}

// The selection as a view would join it.
std::vector<int> selected(ItemList& list) {
    const ItemListSnapshot snapshot = list.snapshot_and_subscribe([](const ItemListChange&) {});
    list.unsubscribe(snapshot.subscription);
    return snapshot.selected;
}

TEST(ItemList, CellsRowsAndBounds) {
    ItemList list;
    EXPECT_EQ(list.append_row(row_of("a", "1")), 0);
    EXPECT_EQ(list.append_row(row_of("b", "2")), 1);
    EXPECT_EQ(list.cell_text(0, column_title), "a");
    EXPECT_EQ(list.cell_text(1, column_item_id), "2");
    EXPECT_EQ(list.cell_text(5, 0), "");
    EXPECT_EQ(list.cell_text(0, 4), "");
    EXPECT_EQ(list.row_count(), 2);
    list.delete_row(0);
    EXPECT_EQ(list.cell_text(0, column_title), "b");
    list.clear_list();
    EXPECT_EQ(list.row_count(), 0);
}

// The user's delete during a run: the rows the run has finished stay
// marked, so the run still removes exactly those at its end.
TEST(ItemList, DeleteRowsRemovesThosePositionsAndKeepsTheOthersMarks) {
    ItemList list;
    for (int i = 1; i <= 6; ++i) {
        list.append_row(row_of("Dress", std::to_string(i)));
    }
    list.select_row(1);
    list.select_row(4);
    std::vector<int> removed;
    list.snapshot_and_subscribe([&](const ItemListChange& change) {
        ASSERT_EQ(change.kind, ItemListChange::Kind::removed);
        removed.push_back(change.row);
    });
    // In any order, a position twice, and positions beyond the list.
    list.delete_rows({3, 0, 9, 3, -1, 4});
    std::vector<std::string> ids;
    for (const ItemRowCells& row : list.rows()) {
        ids.push_back(row[column_item_id]);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"2", "3", "6"}));
    EXPECT_EQ(selected(list), (std::vector<int>{0}));  // "2" is still finished
    EXPECT_EQ(removed, (std::vector<int>{4, 3, 0}));   // bottom up
}

TEST(ItemList, ObserversHearEveryChange) {
    ItemList list;
    std::vector<ItemListChange::Kind> kinds;
    const int id = list.snapshot_and_subscribe(
                           [&](const ItemListChange& change) { kinds.push_back(change.kind); })
                       .subscription;
    list.append_row(row_of("a", "1"));
    list.select_row(0);
    list.delete_rows({0});
    list.replace_rows({row_of("b", "2")});
    list.clear_list();
    list.unsubscribe(id);
    list.append_row(row_of("c", "3"));
    using Kind = ItemListChange::Kind;
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::appended, Kind::selection, Kind::removed,
                                        Kind::replaced, Kind::cleared}));
}

// What a view does with the news: starts from a snapshot and applies each
// change in turn, rows and selection both.
class ListMirror {
public:
    ListMirror() = default;
    explicit ListMirror(const ItemListSnapshot& snapshot)
        : rows_(snapshot.rows), marked_(snapshot.rows.size(), 0) {
        for (int row : snapshot.selected) {
            marked_.at(static_cast<size_t>(row)) = 1;
        }
    }

    // A change that cannot apply (a position beyond the mirror's rows: the
    // mirror missed or repeated a change) throws, failing the test.
    void apply(const ItemListChange& change) {
        using Kind = ItemListChange::Kind;
        const size_t limit = rows_.size() + (change.kind == Kind::appended ? 1 : 0);
        if (change.row >= 0 && static_cast<size_t>(change.row) >= limit) {
            throw std::out_of_range("change at row " + std::to_string(change.row));
        }
        switch (change.kind) {
            case Kind::appended:
                rows_.insert(rows_.begin() + change.row, change.cells);
                marked_.insert(marked_.begin() + change.row, 0);
                break;
            case Kind::removed:
                rows_.erase(rows_.begin() + change.row);
                marked_.erase(marked_.begin() + change.row);
                break;
            case Kind::cleared:
                rows_.clear();
                marked_.clear();
                break;
            case Kind::replaced:
                rows_ = change.rows;
                marked_.assign(rows_.size(), 0);
                break;
            case Kind::selection:
                if (change.row < 0) {
                    marked_.assign(rows_.size(), 0);
                } else {
                    marked_.at(static_cast<size_t>(change.row)) = 1;
                }
                break;
        }
    }
    const std::vector<ItemRowCells>& rows() const { return rows_; }
    std::vector<int> selected() const {
        std::vector<int> rows;
        for (size_t i = 0; i < marked_.size(); ++i) {
            if (marked_[i]) {
                rows.push_back(static_cast<int>(i));
            }
        }
        return rows;
    }

private:
    std::vector<ItemRowCells> rows_;
    std::vector<char> marked_;
};

TEST(ItemList, AMirrorFollowsEveryKindOfChange) {
    ItemList list;
    ListMirror mirror;
    list.snapshot_and_subscribe([&](const ItemListChange& change) { mirror.apply(change); });
    list.append_row(row_of("a", "1"));
    list.append_row(row_of("b", "2"));
    list.replace_rows({row_of("c", "3"), row_of("d", "4"), row_of("e", "5")});
    list.select_row(0);
    list.select_row(2);
    list.delete_rows({0, 2});
    list.append_row(row_of("f", "6"));
    list.select_row(1);
    list.delete_row(0);
    list.append_row(row_of("g", "7"));
    list.append_row(row_of("h", "8"));
    list.delete_rows({2, 1});
    EXPECT_EQ(mirror.rows(), list.rows());
    EXPECT_EQ(mirror.selected(), selected(list));
    list.clear_list();
    EXPECT_TRUE(mirror.rows().empty());
}

// Rows without an id repeat nothing; a kept duplicate is listed as given.
TEST(ItemList, AppendAndReplaceLeaveOutRepeatedIdsUnlessKept) {
    const std::vector<ItemRowCells> batch = {row_of("listed", "1"), row_of("new", "2"),
                                             row_of("new again", "2"), row_of("no id", ""),
                                             row_of("no id either", "")};
    ItemList list;
    ListMirror mirror;
    list.snapshot_and_subscribe([&](const ItemListChange& change) { mirror.apply(change); });
    list.append_row(row_of("first", "1"));
    EXPECT_EQ(list.append_rows(batch, Duplicates::skipped), 2);
    EXPECT_EQ(list.rows(),
              (std::vector<ItemRowCells>{row_of("first", "1"), row_of("new", "2"),
                                         row_of("no id", ""), row_of("no id either", "")}));
    EXPECT_EQ(list.append_rows(batch, Duplicates::kept), 0);
    EXPECT_EQ(list.row_count(), 9);
    EXPECT_EQ(mirror.rows(), list.rows());

    // Replacing starts afresh: only the repeats within the new rows go.
    EXPECT_EQ(list.replace_rows(batch, Duplicates::skipped), 1);
    EXPECT_EQ(list.rows(),
              (std::vector<ItemRowCells>{row_of("listed", "1"), row_of("new", "2"),
                                         row_of("no id", ""), row_of("no id either", "")}));
    EXPECT_EQ(mirror.rows(), list.rows());
    EXPECT_EQ(list.replace_rows(batch, Duplicates::kept), 0);
    EXPECT_EQ(list.rows(), batch);
}

// Crawls of overlapping shops append their pages at once, each page a
// batch in its own order: every id is listed once, the counts left out add
// up, and a view applying the news ends with the list.
TEST(ItemListConcurrency, BatchesOfOverlappingIdsListEachIdOnce) {
    constexpr int threads_count = 4;
    constexpr int ids = 240;
    constexpr int batch_size = 8;
    ItemList list;
    ListMirror mirror;
    list.snapshot_and_subscribe([&](const ItemListChange& change) { mirror.apply(change); });
    std::atomic<int> skipped{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threads_count; ++t) {
        threads.emplace_back([&, t] {
            for (int first = 0; first < ids; first += batch_size) {
                std::vector<ItemRowCells> batch;
                for (int i = 0; i < batch_size; ++i) {
                    // Each thread walks the ids from another starting point.
                    const int id = (first + i + t * ids / threads_count) % ids;
                    batch.push_back(row_of("thread " + std::to_string(t), std::to_string(id)));
                }
                skipped += list.append_rows(batch, Duplicates::skipped);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::multiset<std::string> listed;
    for (const ItemRowCells& row : list.rows()) {
        listed.insert(row[column_item_id]);
    }
    std::multiset<std::string> expected;
    for (int id = 0; id < ids; ++id) {
        expected.insert(std::to_string(id));
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(skipped.load(), (threads_count - 1) * ids);
    EXPECT_EQ(mirror.rows(), list.rows());
}

// Crawler threads append while a run marks rows and removes them and the
// user deletes others: a view applying the news in turn must end up with
// the list itself.
TEST(ItemListConcurrency, ObserversSeeAppendsAndDeletionsInOrder) {
    ItemList list;
    ListMirror mirror;
    list.snapshot_and_subscribe([&](const ItemListChange& change) { mirror.apply(change); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&list, t] {
            for (int i = 0; i < 300; ++i) {
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                list.append_row(row_of("title " + id, id));
            }
        });
    }
    threads.emplace_back([&list] {
        for (int i = 0; i < 200; ++i) {
            const int count = list.row_count();
            if (count > 2) {
                list.select_row(count / 2);
                list.select_row(count - 1);
                list.delete_rows({count / 2, count - 1});
                list.delete_row(0);
            }
        }
    });
    // The user deletes rows while the run marks others it finished.
    threads.emplace_back([&list] {
        for (int i = 0; i < 200; ++i) {
            const int count = list.row_count();
            list.select_row(count / 4);
            list.delete_rows({count / 3, count - 2});
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mirror.rows(), list.rows());
    EXPECT_EQ(mirror.selected(), selected(list));
}

// Views join while threads keep changing the list: each view's snapshot
// plus the changes it is told afterwards must give the final list exactly,
// no change lost between the two and none applied twice.
TEST(ItemListConcurrency, SnapshotAndTheChangesAfterItGiveTheListExactly) {
    constexpr int writers_steps = 1500;
    constexpr int views = 24;
    constexpr int steps_between_views = 150;  // the last view joins well before the end
    ItemList list;
    std::atomic<int> steps = 0;
    // Appends, marks and deletions, from three threads.
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < writers_steps; ++i) {
                const std::string id = std::to_string(w) + "-" + std::to_string(i);
                list.append_row(row_of("title " + id, id));
                const int count = list.row_count();
                if (i % 3 == 0) {
                    list.delete_row(count - 2);  // near the end: cheap to mirror
                }
                if (i % 11 == 5) {
                    list.select_row(count / 3);
                }
                if (i % 97 == 50) {
                    list.clear_selection();
                }
                ++steps;
            }
        });
    }

    struct View {
        ItemListSnapshot snapshot;
        std::mutex mutex;
        std::vector<ItemListChange> told;  // filled on the writers' threads
    };
    std::vector<std::unique_ptr<View>> joined;
    auto wait_for_steps = [&](int count) {
        while (steps < count) {
            std::this_thread::yield();
        }
    };
    for (int v = 0; v < views; ++v) {
        wait_for_steps(v * steps_between_views);
        auto view = std::make_unique<View>();
        View* at = view.get();
        view->snapshot = list.snapshot_and_subscribe([at](const ItemListChange& change) {
            std::lock_guard lock(at->mutex);
            at->told.push_back(change);
        });
        joined.push_back(std::move(view));
    }
    for (std::thread& writer : writers) {
        writer.join();
    }

    for (size_t v = 0; v < joined.size(); ++v) {
        SCOPED_TRACE("view " + std::to_string(v));
        ListMirror mirror(joined[v]->snapshot);
        for (const ItemListChange& change : joined[v]->told) {
            mirror.apply(change);
        }
        EXPECT_EQ(mirror.rows(), list.rows());
        EXPECT_EQ(mirror.selected(), selected(list));
    }
}

}  // namespace
}  // namespace quorvane
