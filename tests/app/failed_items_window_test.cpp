// The failed-items window: failures first, then the warnings of collected
// items; copying takes both, exporting only the items to collect again.
// Titles read as a person reads them; the exported list keeps their bytes.
#include "app/failed_items_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/children.h"
#include "itemlist/list_file.h"
#include "text/file_bytes.h"
#include "ui/dialog_seam.h"

using namespace quorvane;

class FailedItemsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void warnings_follow_the_failures() {
        QTemporaryDir folder;
        const ItemRowCells warned{"warned", "", "", "1"};
        const ItemRowCells failed{"failed &amp; &#39;lost&#39;", "2.00", "http://x/item.htm?id=2",
                                  "2"};
        // As a run hands them over, and out of order, to show the window sorts.
        FailedItemsWindow window({{warned, QStringLiteral("图片缺失：http://h/a.jpg"), true},
                                  {failed, QStringLiteral("请求超时，没有收到回答"), false}},
                                 folder.path().toStdString(), [](const QString&) {});
        QTableWidget* table = child<QTableWidget>(&window, "table");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("failed & 'lost'"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("2"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("请求超时，没有收到回答"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("1"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("警告：图片缺失：http://h/a.jpg"));

        window.copy_rows();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("failed & 'lost'\t2\t请求超时，没有收到回答\n"
                                "warned\t1\t警告：图片缺失：http://h/a.jpg\n"));

        const QString list_path = folder.filePath(QStringLiteral("again.txt"));
        ui::DialogSeam::set_next_file_name(list_path);
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        window.export_rows();
        const ListFileContent exported =
            read_list_text(read_file_bytes(list_path.toStdString()).value_or(""));
        QCOMPARE(exported.rows, std::vector<ItemRowCells>{failed});
    }

    // A title of megabytes shows its first characters; the export keeps it.
    void huge_titles_are_cut_for_showing() {
        QTemporaryDir folder;
        const ItemRowCells failed{std::string(2 << 20, 'T'), "", "http://x/item.htm?id=3", "3"};
        FailedItemsWindow window({{failed, QStringLiteral("请求超时，没有收到回答"), false}},
                                 folder.path().toStdString(), [](const QString&) {});
        QTableWidget* table = child<QTableWidget>(&window, "table");
        QCOMPARE(table->item(0, 0)->text(), QString(200, 'T') + QStringLiteral("…"));

        const QString list_path = folder.filePath(QStringLiteral("again.txt"));
        ui::DialogSeam::set_next_file_name(list_path);
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        window.export_rows();
        const ListFileContent exported =
            read_list_text(read_file_bytes(list_path.toStdString()).value_or(""));
        QVERIFY(exported.rows == std::vector<ItemRowCells>{failed});
    }
};

QTEST_MAIN(FailedItemsWindowTest)
#include "failed_items_window_test.moc"
