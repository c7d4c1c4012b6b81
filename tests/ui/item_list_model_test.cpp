// The list's mirror model: rebuilt exactly from the list's changes, in
// batches, while crawler threads append and a run removes rows; made while
// other threads write, it shows every row exactly once.
#include "ui/item_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <thread>

#include "collect/run/collection_run.h"
#include "itemlist/address_recognition.h"
#include "sandbox/sandbox.h"
#include "support/gbk_literal.h"
#include "text/character_entities.h"
#include "ui/gbk_qstring.h"

using namespace quorvane;
using namespace std::chrono_literals;
using quorvane::testing::operator""_gbk;

using ListSteps = std::function<void(ItemList&)>;
Q_DECLARE_METATYPE(ListSteps)

namespace {

ItemRowCells row_cells(int n) {
    const std::string s = std::to_string(n);
    return {"title " + s, s + ".00", "http://x/item.htm?id=" + s, s};
}

// The model shows exactly the list's rows, the titles as they read.
void compare_to_list(const ui::ItemListModel& model, ItemList& list) {
    const std::vector<ItemRowCells> rows = list.rows();
    QCOMPARE(model.rowCount(), int(rows.size()));
    const ItemListSnapshot snapshot = list.snapshot_and_subscribe([](const ItemListChange&) {});
    list.unsubscribe(snapshot.subscription);
    const std::vector<int>& selected = snapshot.selected;
    for (int row = 0; row < model.rowCount(); ++row) {
        QCOMPARE(model.marked(row),
                 std::find(selected.begin(), selected.end(), row) != selected.end());
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < 4; ++column) {
            const std::string& text = rows[size_t(row)][size_t(column)];
            QCOMPARE(model.cell(row, column),
                     ui::from_gbk(column == column_title ? decode_character_entities(text) : text));
        }
    }
}

}  // namespace

class ItemListModelTest : public QObject {
    Q_OBJECT

private slots:
    void headings() {
        ItemList list;
        ui::ItemListModel model(list);
        QCOMPARE(model.columnCount(), 4);
        const QStringList names{"名称", "价格", "宝贝地址", "ID"};
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), names[column]);
        }
    }

    // The title reads as a person reads it; the other cells, and the list
    // itself, keep the listing's bytes.
    void titles_show_their_characters() {
        ItemList list;
        ui::ItemListModel model(list);
        list.append_row(
            {"A&amp;B &lt;夏&gt; &#39;新&#39;"_gbk, "&amp;", "http://x/?a=1&amp;id=1", "1"});
        list.append_row({"C&quot;D&quot;", "", "", "2"});
        model.flush();
        QCOMPARE(model.data(model.index(0, column_title)).toString(),
                 QStringLiteral("A&B <夏> '新'"));
        QCOMPARE(model.data(model.index(0, column_price)).toString(), QStringLiteral("&amp;"));
        QCOMPARE(model.data(model.index(0, column_address)).toString(),
                 QStringLiteral("http://x/?a=1&amp;id=1"));
        QCOMPARE(model.data(model.index(1, column_title)).toString(), QStringLiteral("C\"D\""));
        QCOMPARE(list.cell_text(0, column_title), "A&amp;B &lt;夏&gt; &#39;新&#39;"_gbk);
    }

    // A title of megabytes (a kept list file may hold one) shows its first
    // characters and "…"; the list keeps every byte of it.
    void huge_titles_are_cut_for_showing() {
        const std::string huge = "连衣裙&amp;"_gbk + std::string(2 << 20, '&');
        const QString shown = QStringLiteral("连衣裙&") + QString(196, '&') + QStringLiteral("…");
        const std::vector<ItemRowCells> given = {
            {huge, "1.00", "http://x/item.htm?id=1", "1"},
            {huge, "2.00", "http://x/item.htm?id=2", "2"},
            {"A&amp;B", "3.00", "http://x/item.htm?id=3", "3"},
            {huge, "", "", "4"},
        };
        ItemList list;
        list.append_row(given[0]);  // taken when the model is made
        ui::ItemListModel model(list);
        list.append_row(given[1]);
        list.append_row(given[2]);
        list.append_row(given[3]);
        model.flush();
        for (const int row : {0, 1, 3}) {
            QCOMPARE(model.data(model.index(row, column_title)).toString(), shown);
        }
        QCOMPARE(model.data(model.index(2, column_title)).toString(), QStringLiteral("A&B"));
        QCOMPARE(model.cell(1, column_price), QStringLiteral("2.00"));
        QVERIFY(list.rows() == given);

        list.replace_rows({given[1]});
        model.flush();
        QCOMPARE(model.cell(0, column_title), shown);
        QVERIFY(list.rows() == std::vector<ItemRowCells>{given[1]});
    }

    // Each sequence of changes, applied as one batch, mirrors the list.
    void batches_mirror_the_list_data() {
        QTest::addColumn<ListSteps>("steps");
        QTest::newRow("appends") << ListSteps([](ItemList& list) {
            for (int i = 0; i < 5; ++i) {
                list.append_row(row_cells(i));
            }
        });
        QTest::newRow("finished rows leave from the bottom up") << ListSteps([](ItemList& list) {
            for (int i = 0; i < 9; ++i) {
                list.append_row(row_cells(i));
            }
            for (int row : {1, 2, 3, 5, 8}) {
                list.select_row(row);
            }
            list.delete_rows({1, 2, 3, 5, 8});
            list.select_row(0);  // still marked after the others left
        });
        QTest::newRow("delete, append, clear, append") << ListSteps([](ItemList& list) {
            list.append_row(row_cells(1));
            list.append_row(row_cells(2));
            list.delete_row(0);
            list.append_row(row_cells(3));
            list.clear_list();
            list.append_row(row_cells(4));
        });
        QTest::newRow("replaced, then a delete") << ListSteps([](ItemList& list) {
            list.append_row(row_cells(9));
            list.replace_rows({row_cells(1), row_cells(2), row_cells(3)});
            list.delete_row(1);
        });
        QTest::newRow("GBK titles") << ListSteps([](ItemList& list) {
            list.append_row({ui::to_gbk(QStringLiteral("男装 夏季")), "", "", "1"});
        });
    }

    void batches_mirror_the_list() {
        QFETCH(ListSteps, steps);
        ItemList list;
        list.append_row(row_cells(100));  // taken when the model is made
        ui::ItemListModel model(list);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&model, &ui::ItemListModel::changed);
        steps(list);
        QCOMPARE(model.rowCount(), 1);  // nothing until the batch arrives
        QVERIFY(changed.wait(5000));
        compare_to_list(model, list);
    }

    // Made while a crawler thread appends and marks rows: the model starts
    // from the rows there are and follows the rest, none lost, none twice.
    void made_while_rows_arrive() {
        ItemList list;
        std::thread crawler([&list] {
            for (int i = 0; i < 4000; ++i) {
                list.append_row(row_cells(i));
                if (i % 9 == 0) {
                    list.select_row(i / 2);
                }
            }
        });
        while (list.row_count() < 1000) {
            std::this_thread::yield();
        }
        ui::ItemListModel model(list);
        crawler.join();
        model.flush();
        compare_to_list(model, list);
    }

    // Crawler threads append a shop while a run collects the rows that are
    // there and removes the finished ones; the tester checks every signal.
    void crawl_and_run_together() {
        sandbox::SandboxConfig config;
        config.size = sandbox::CatalogueSize{2, 24, 4};
        sandbox::Sandbox server(config);
        QVERIFY(server.start());
        ItemList list;
        RunLog log;
        ui::ItemListModel model(list);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const MarketplaceEndpoints endpoints = server.endpoints();
        ShopCrawler crawler(list, log, endpoints, FetchSettings{10s});
        auto crawl = [&](size_t shop) {
            ListContext context{list, log, crawler, endpoints, FetchSettings{10s}};
            add_to_list(context, InputMode::shop, "http://" + server.shop_host(shop) + "/");
        };
        crawl(0);
        crawler.wait();
        QTRY_COMPARE(model.rowCount(), 24);

        LiveOptions options;
        options.set_applied({1, 3, 5});
        QTemporaryDir folder;
        bool completed = false;
        RunEvents events;
        events.completed = [&](const RunTotals&) {
            QMetaObject::invokeMethod(
                &model, [&] { completed = true; }, Qt::QueuedConnection);
        };
        CollectionRun run({list, log, options, server.config().credentials, endpoints,
                           split_output_path(ui::to_gbk(folder.filePath(QStringLiteral("p.csv")))),
                           events, &system_clock(), 10s});
        QCOMPARE(run.start(), CollectionRun::Start::started);
        std::thread second_shop([&] { crawl(1); });  // appends while the run removes
        QTRY_VERIFY_WITH_TIMEOUT(completed, 60000);
        second_shop.join();
        crawler.wait();
        model.flush();
        compare_to_list(model, list);
        QCOMPARE(list.row_count(), 24);  // the first shop collected, the second listed
    }
};

QTEST_MAIN(ItemListModelTest)
#include "item_list_model_test.moc"
