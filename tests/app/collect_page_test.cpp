// The collect page's list actions, popup menu, spreadsheet, output path
// and run checks as the window shows them.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "app/children.h"
#include "app/completion_window.h"
#include "app/list_file_dialogs.h"
#include "app/pages/configure_page.h"
#include "app/sandbox_desktop.h"
#include "itemlist/list_file.h"
#include "itemlist/list_sheet.h"
#include "text/file_bytes.h"
#include "ui/gbk_qstring.h"
#include "ui/item_list_model.h"
#include "ui/run_log_view.h"

using namespace quorvane;
using quorvane::testing::DesktopFixture;
using quorvane::testing::SandboxDesktop;

namespace {

// The filter both list file dialogs are expected to pass; it is compared with what DialogSeam
// recorded for the file dialog.
const QString list_filter = QStringLiteral("宝贝列表文件(*.txt)");

ItemRowCells row_cells(const std::string& title, const std::string& id) {
    return {title, "12.50", "http://item.example/item.htm?id=" + id, id};
}

// Replaces the list in the shared state, then flushes the page's model so the view and the count
// label show the new rows before the test reads them.
void fill(DesktopFixture& fixture, const std::vector<ItemRowCells>& rows) {
    fixture.state().item_list.replace_rows(rows);
    child<ui::ItemListModel>(fixture.window().collect_page(), "list_model")->flush();
}

// The list's titles, as the window's texts.
QStringList shown_titles(const ItemList& list) {
    // The list holds its texts as GBK bytes; each title is converted so it compares with the
    // QStrings of the data tables.
    QStringList names;
    for (const ItemRowCells& row : list.rows()) {
        names << ui::from_gbk(row[column_title]);
    }
    return names;
}

QStringList shown_texts() {
    QStringList texts;
    // take_shown() drains the recorded boxes, so each call sees only the boxes shown since the
    // previous one; each box becomes "title|text", the form the data tables use.
    for (const ui::ShownBox& box : ui::DialogSeam::take_shown()) {
        texts << box.title + QLatin1Char('|') + box.text;
    }
    return texts;
}

// Every box a case shows is answered at once.
void answer_boxes() {
    // Queues one Ok answer for each of up to four boxes, so no box a case raises blocks the test.
    for (int i = 0; i < 4; ++i) {
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
    }
}

// Depth-first search of the accessibility tree, visiting children in order; returns the first node
// whose name and role both match, or null when none does.
QAccessibleInterface* find_named(QAccessibleInterface* node, const QString& name,
                                 QAccessible::Role role) {
    if (node->text(QAccessible::Name) == name && node->role() == role) {
        return node;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* found = find_named(node->child(i), name, role)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

class CollectPageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt's test mode points the standard locations at test folders, so the cases do not touch the
    // user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // At the window's size all four columns are in view: the price and the
    // id fit their texts, the title takes the room that is left, and
    // widening the address takes room from the title.
    void layout_of_the_list() {
        DesktopFixture fixture;
        fixture.desktop->start();
        answer_boxes();
        fixture.window().select_nav_item(2);
        CollectPage& page = *fixture.window().collect_page();
        QTableView* view = child<QTableView>(&page, "list_view");
        QHeaderView* header = view->horizontalHeader();
        // Appended as a crawl appends them, after the view was laid out.
        fill(fixture, {row_cells(gbk("T恤"), "7")});
        QCoreApplication::processEvents();
        fixture.state().item_list.append_row({gbk("连衣裙 2024 新款"), "1288.00-1999.00",
                                              "http://item.example/item.htm?id=123456789012",
                                              "123456789012"});
        child<ui::ItemListModel>(&page, "list_model")->flush();
        const QAbstractItemView* cells = view;  // what the cells need, as the view sizes them
        // Polled, because the columns follow the new row only after the model's change reaches the
        // view.
        QTRY_VERIFY(header->sectionSize(column_price) >= cells->sizeHintForColumn(column_price));
        QTRY_VERIFY(header->sectionSize(column_item_id) >=
                    cells->sizeHintForColumn(column_item_id));
        // Every column must lie wholly inside the viewport: its left edge at or after 0 and its
        // right edge at or before the viewport's width.
        const int room = view->viewport()->width();
        for (int column = 0; column < 4; ++column) {
            const int left = header->sectionViewportPosition(column);
            QVERIFY2(left >= 0 && left + header->sectionSize(column) <= room,
                     qPrintable(QStringLiteral("column %1 at %2+%3 in %4")
                                    .arg(column)
                                    .arg(left)
                                    .arg(header->sectionSize(column))
                                    .arg(room)));
        }
        const int title = header->sectionSize(column_title);
        // The title column takes exactly what the other three leave, and must stay wider than a
        // third of the viewport.
        QCOMPARE(title, room - header->sectionSize(column_price) -
                            header->sectionSize(column_address) -
                            header->sectionSize(column_item_id));
        QVERIFY(title > room / 3);
        QCOMPARE(header->sectionResizeMode(column_address), QHeaderView::Interactive);
        // Widening the address by 40 pixels must narrow the title by the same 40, for example from
        // 500 to 460, while the total stays at the viewport's width.
        header->resizeSection(column_address, header->sectionSize(column_address) + 40);
        QTRY_COMPARE(header->sectionSize(column_title), title - 40);
        QCOMPARE(child<QTableView>(&page, "list_view")->selectionMode(),
                 QAbstractItemView::ExtendedSelection);
        QCOMPARE(child<QPushButton>(&page, "totals_button")->size(), QSize(16, 48));
        QVERIFY(child<QPushButton>(&page, "totals_button")->text().isEmpty());
        // One filled row plus one appended row gives a count of 2.
        QCOMPARE(child<QLabel>(&page, "count_label")->text(), QStringLiteral("2"));
        QVERIFY(child<QProgressBar>(&page, "progress_bar")->isHidden());
    }

    // Each row: the file's text, the rows before the import, the titles
    // after it, and the box.
    void import_list_data() {
        // The detail column is the result box's informative text; an empty QString where the box
        // has none.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("rows_before");
        QTest::addColumn<QStringList>("titles_after");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("detail");
        const QString done = QStringLiteral("温馨提示：|已经成功导入宝贝列表！");
        // Two lines of four fields split by "||" and ended by CRLF; the three rows there before
        // are replaced by "a" and "b".
        QTest::newRow("replaces the list")
            << QByteArray("a||1||2.00||http://x/1\r\nb||2||3.00||http://x/2\r\n") << 3
            << QStringList{"a", "b"} << done << QString();
        // A line of three fields and one of five are not rows, so the list keeps its one row "t0"
        // and a different box says nothing changed.
        QTest::newRow("lines of three and five fields are not rows")
            << QByteArray("a||1||2.00\r\nb||2||3||4||5\r\n") << 1 << QStringList{"t0"}
            << QStringLiteral("温馨提示：|文件中没有宝贝列表的行，列表没有改变。") << QString();
        // "note" and "b||2" are not rows; the detail counts those 2 lines, and the one good line
        // still replaces the empty list.
        QTest::newRow("the lines that are not rows are counted")
            << QByteArray("a||1||2.00||http://x/1\r\nnote\r\nb||2\r\n") << 0 << QStringList{"a"}
            << done << QStringLiteral("文件中有 2 行不是宝贝列表的行，没有导入。");
    }

    void import_list() {
        QFETCH(QByteArray, file);
        QFETCH(int, rows_before);
        DesktopFixture fixture;
        fixture.desktop->start();
        answer_boxes();
        std::vector<ItemRowCells> before;
        // Rows titled t0, t1, … with ids 0, 1, ….
        for (int i = 0; i < rows_before; ++i) {
            before.push_back(row_cells("t" + std::to_string(i), std::to_string(i)));
        }
        fill(fixture, before);
        const QString path = fixture.folder.filePath(QStringLiteral("list.txt"));
        QVERIFY(replace_file_bytes(path.toStdString(), file.toStdString()).written());
        // Drains the boxes of starting up, so the boxes read later are just the file dialog and
        // the result box.
        ui::DialogSeam::take_shown();
        ui::DialogSeam::set_next_file_name(path);
        QSignalSpy imported(fixture.window().collect_page(), &CollectPage::file_job_finished);
        QTest::mouseClick(fixture.window().collect_page()->findChild<QPushButton*>(
                              QStringLiteral("import_button")),
                          Qt::LeftButton);
        // The import reads the file on the pool and signals file_job_finished when done; wait()
        // runs the event loop until then or until its default timeout.
        QVERIFY(imported.wait());  // read on the pool
        const std::deque<ui::ShownBox> shown = ui::DialogSeam::take_shown();
        // Exactly two records: the open dialog, with its filter and suffix, then the result box.
        QCOMPARE(shown.size(), size_t(2));
        QCOMPARE(shown[0].filter, list_filter);
        QCOMPARE(shown[0].default_suffix, QStringLiteral("txt"));
        QTEST(shown[1].title + QLatin1Char('|') + shown[1].text, "box");
        QTEST(shown[1].informative_text, "detail");
        const QStringList after = shown_titles(fixture.state().item_list);
        QTEST(after, "titles_after");
        QCOMPARE(child<QLabel>(fixture.window().collect_page(), "count_label")->text(),
                 QString::number(after.size()));
    }

    // An id the file names twice is listed once (the list before is
    // replaced, so its ids are no repeats) and the operation record says
    // how many rows were left out; options.ini's allow_duplicates=真 lists
    // every row.
    void import_lists_each_item_once_data() {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QStringList>("titles_after");
        QTest::addColumn<int>("skip_lines");
        // "a again" repeats id 1, so without the option it is left out and one record line says
        // one repeat was skipped.
        QTest::newRow("each id once") << QByteArray() << QStringList{"a", "b"} << 1;
        QTest::newRow("allow_duplicates")
            << QByteArray::fromStdString(
                   "[COLLECT]\r\nallow_duplicates=" + ui::to_gbk(QStringLiteral("真")) + "\r\n")
            << QStringList{"a", "b", "a again"} << 0;
    }

    void import_lists_each_item_once() {
        QFETCH(QByteArray, options);
        QFETCH(int, skip_lines);
        DesktopFixture fixture;
        // The settings are written before start() so the window reads them as it starts.
        if (!options.isEmpty()) {
            std::filesystem::create_directories(options_folder(fixture.run_dir()));
            QVERIFY(replace_file_bytes(settings_file(fixture.run_dir()), options.toStdString())
                        .written());
        }
        fixture.desktop->start();
        answer_boxes();
        // The row before has id 2, the same as "b"; because the import replaces the list, "b" must
        // still be listed.
        fill(fixture, {row_cells("before", "2")});
        const QString path = fixture.folder.filePath(QStringLiteral("list.txt"));
        QVERIFY(replace_file_bytes(path.toStdString(),
                                   "a||1||2.00||http://x/1\r\nb||2||3.00||http://x/2\r\n"
                                   "a again||1||2.00||http://x/1\r\n")
                    .written());
        ui::DialogSeam::set_next_file_name(path);
        QSignalSpy imported(fixture.window().collect_page(), &CollectPage::file_job_finished);
        QTest::mouseClick(fixture.window().collect_page()->findChild<QPushButton*>(
                              QStringLiteral("import_button")),
                          Qt::LeftButton);
        QVERIFY(imported.wait());
        const QStringList after = shown_titles(fixture.state().item_list);
        QTEST(after, "titles_after");
        QCOMPARE(child<QLabel>(fixture.window().collect_page(), "count_label")->text(),
                 QString::number(after.size()));
        // Counts record lines ending with the skip message: one when each id is listed once, none
        // when duplicates are allowed.
        int said = 0;
        for (const std::string& line : fixture.state().run_log.lines()) {
            said += ui::from_gbk(line).endsWith(QStringLiteral("跳过重复宝贝 1 个\r\n")) ? 1 : 0;
        }
        QCOMPARE(said, skip_lines);
    }

    void export_list() {
        DesktopFixture fixture;
        fixture.desktop->start();
        answer_boxes();
        CollectPage& page = *fixture.window().collect_page();
        QPushButton* button = page.findChild<QPushButton*>(QStringLiteral("export_button"));
        ui::DialogSeam::take_shown();
        QTest::mouseClick(button, Qt::LeftButton);
        // With the list empty the export button shows no dialog at all.
        QVERIFY(ui::DialogSeam::take_shown().empty());  // no dialog for an empty list

        const std::vector<ItemRowCells> rows{row_cells("a", "1"), row_cells("b", "2")};
        fill(fixture, rows);
        const QString path = fixture.folder.filePath(QStringLiteral("out.txt"));
        ui::DialogSeam::set_next_file_name(path);
        QSignalSpy exported(&page, &CollectPage::file_job_finished);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(exported.wait());  // written on the pool
        std::deque<ui::ShownBox> shown = ui::DialogSeam::take_shown();
        QCOMPARE(shown.size(), size_t(2));
        QCOMPARE(shown[0].filter, list_filter);
        QCOMPARE(shown[1].text, QStringLiteral("宝贝列表已经成功导出！"));
        const std::string text = read_file_bytes(path.toStdString()).value_or("");
        // The file's field order is title, id, price, address, which differs from the order of the
        // list's cells; lines end with CRLF.
        QCOMPARE(text,
                 "a||1||12.50||http://item.example/item.htm?id=1\r\n"
                 "b||2||12.50||http://item.example/item.htm?id=2\r\n");

        // A file that cannot be written is reported, not praised.
        ui::DialogSeam::set_next_file_name(
            fixture.folder.filePath(QStringLiteral("no/such/out.txt")));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(exported.wait());
        shown = ui::DialogSeam::take_shown();
        QCOMPARE(shown.back().text, QStringLiteral("宝贝列表导出失败！"));
    }

    // "删除" removes exactly the selected rows, also among equal titles.
    void delete_and_clear_data() {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("ids_left");
        // "Shoe" and "shoe" differ only in case; selecting row 1 must remove id 2 and keep id 1,
        // so deletion goes by the selected rows, not by matching titles.
        QTest::newRow("the second of two equal titles") << QList<int>{1} << QStringList{"1", "3"};
        QTest::newRow("first and last") << QList<int>{0, 2} << QStringList{"2"};
        QTest::newRow("nothing selected") << QList<int>{} << QStringList{"1", "2", "3"};
    }

    void delete_and_clear() {
        QFETCH(QList<int>, selected);
        DesktopFixture fixture;
        fixture.desktop->start();
        answer_boxes();
        CollectPage& page = *fixture.window().collect_page();
        fill(fixture, {row_cells("Shoe", "1"), row_cells("shoe", "2"), row_cells("hat", "3")});
        QItemSelectionModel* selection = child<QTableView>(&page, "list_view")->selectionModel();
        // Each selected index is widened to its whole row, as a row selection in the view would
        // be.
        for (int row : selected) {
            selection->select(child<ui::ItemListModel>(&page, "list_model")->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("delete_button")),
                          Qt::LeftButton);
        QStringList ids;
        for (const ItemRowCells& row : fixture.state().item_list.rows()) {
            ids << ui::from_gbk(row[column_item_id]);
        }
        QTEST(ids, "ids_left");
        QCOMPARE(child<QLabel>(&page, "count_label")->text(), QString::number(ids.size()));
        QCOMPARE(child<ui::ItemListModel>(&page, "list_model")->rowCount(), int(ids.size()));
        // Clearing empties the list whatever is selected.
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("clear_button")),
                          Qt::LeftButton);
        QCOMPARE(fixture.state().item_list.row_count(), 0);
        QCOMPARE(child<QLabel>(&page, "count_label")->text(), QStringLiteral("0"));
    }

    void list_menu_entries() {
        DesktopFixture fixture;
        fixture.desktop->start();
        answer_boxes();
        QMenu* menu = child<QMenu>(fixture.window().collect_page(), "list_menu");
        QCOMPARE(menu->title(), QStringLiteral("列表菜单"));
        QStringList entries;
        for (QAction* action : menu->actions()) {
            // Separators are recorded as "-" so the whole menu compares as one string list.
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        QCOMPARE(entries, (QStringList{"导出宝贝列表", "用浏览器打开", "用表格程序打开", "-",
                                       "复制宝贝地址", "复制宝贝名称", "删除选中宝贝", "-"}));
        // The first entry, the export, is disabled here.
        QVERIFY(!menu->actions()[0]->isEnabled());
    }

    // Copy and browser entries read the current row; with none the
    // clipboard gets an empty text and nothing is opened.
    void current_row_entries_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("entry");  // its object name
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("opened");
        const QString address = QStringLiteral("http://item.example/item.htm?id=2");
        // Row 1 is the second row, so its address ends in id=2; copying opens nothing.
        QTest::newRow("address") << 1 << "copy_address" << address << "";
        QTest::newRow("title") << 1 << "copy_title"
                               << "男装"
                               << "";
        // With no current row the copy entries overwrite "kept" with an empty text.
        QTest::newRow("address, no current row") << -1 << "copy_address"
                                                 << ""
                                                 << "";
        QTest::newRow("title, no current row") << -1 << "copy_title"
                                               << ""
                                               << "";
        // The browser entry leaves the clipboard alone, so "kept" stays, and opens the current
        // row's address.
        QTest::newRow("browser") << 1 << "open_in_browser"
                                 << "kept" << address;
        QTest::newRow("browser, no current row") << -1 << "open_in_browser"
                                                 << "kept"
                                                 << "";
    }

    void current_row_entries() {
        QFETCH(int, current);
        QFETCH(QString, entry);
        QFETCH(QString, opened);
        DesktopFixture fixture;
        fixture.desktop->start();
        answer_boxes();
        CollectPage& page = *fixture.window().collect_page();
        fill(fixture, {row_cells("a", "1"), row_cells(ui::to_gbk(QStringLiteral("男装")), "2")});
        // A negative value leaves no current index set in the view.
        if (current >= 0) {
            child<QTableView>(&page, "list_view")
                ->setCurrentIndex(child<ui::ItemListModel>(&page, "list_model")->index(current, 0));
        }
        // The clipboard is primed with "kept" so the check can tell whether the entry wrote to it.
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        // The fixture records each address handed to the desktop; cleared so only this entry's
        // opening counts.
        fixture.opened.clear();
        child<QMenu>(&page, "list_menu")->findChild<QAction*>(entry)->trigger();
        QTEST(QGuiApplication::clipboard()->text(), "clipboard");
        // An empty record compares as an empty QString, matching the "" rows.
        QCOMPARE(fixture.opened.empty() ? QString() : fixture.opened.front().toString(), opened);
    }

    // "用浏览器打开" hands only web pages to the desktop; any other address
    // (an imported list may hold anything) is refused with a box naming it.
    void browser_entry_opens_web_pages_only_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        // Only http and https are opened, with the scheme matched regardless of case; a
        // scheme-relative address and plain words are refused like the other schemes.
        QTest::newRow("http") << "http://item.example/item.htm?id=2" << true;
        QTest::newRow("https") << "https://item.example/item.htm?id=2" << true;
        QTest::newRow("scheme in capitals") << "HTTPS://item.example/item.htm?id=2" << true;
        QTest::newRow("file") << "file:///home/seller/.ssh/id_rsa" << false;
        QTest::newRow("custom scheme") << "quorvane-helper:run?x=1" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("ftp") << "ftp://item.example/a" << false;
        QTest::newRow("no scheme") << "//item.example/item.htm?id=2" << false;
        QTest::newRow("plain words") << "item 2" << false;
    }

    void browser_entry_opens_web_pages_only() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        DesktopFixture fixture;
        fixture.desktop->start();
        CollectPage& page = *fixture.window().collect_page();
        // The row is built here so its address cell holds exactly the test's address, as GBK
        // bytes.
        fill(fixture, {{"t", "1.00", ui::to_gbk(address), "2"}});
        child<QTableView>(&page, "list_view")
            ->setCurrentIndex(child<ui::ItemListModel>(&page, "list_model")->index(0, 0));
        fixture.opened.clear();
        ui::DialogSeam::take_shown();
        // Answers the refusal box in the cases that show one.
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        child<QMenu>(&page, "list_menu")
            ->findChild<QAction*>(QStringLiteral("open_in_browser"))
            ->trigger();
        const auto shown = ui::DialogSeam::take_shown();
        if (opens) {
            QCOMPARE(fixture.opened.size(), size_t(1));
            QCOMPARE(fixture.opened.front(), QUrl(address));
            QVERIFY(shown.empty());
        } else {
            QVERIFY(fixture.opened.empty());
            QCOMPARE(shown.size(), size_t(1));
            QCOMPARE(shown.front().title, QStringLiteral("提示"));
            // The refusal box's informative text is the refused address as it stands.
            QCOMPARE(shown.front().informative_text, address);
        }
        // In the opening cases the queued Ok is never used; resetting keeps it from answering a
        // box in a later case.
        ui::DialogSeam::reset();
    }

    // The sheet is written off the window's thread and handed to the
    // desktop; a sheet that cannot be written is reported.
    void spreadsheet_data() {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("written and opened") << false;
        QTest::newRow("cannot be written") << true;
    }

    void spreadsheet() {
        QFETCH(bool, blocked);
        DesktopFixture fixture;
        fixture.desktop->start();
        answer_boxes();
        CollectPage& page = *fixture.window().collect_page();
        std::vector<ItemRowCells> rows;
        // A thousand rows are written to the sheet; the wait below allows up to 30 seconds for the
        // sheet job.
        for (int i = 0; i < 1000; ++i) {
            rows.push_back(row_cells("t" + std::to_string(i), std::to_string(i)));
        }
        fill(fixture, rows);
        const std::filesystem::path sheet = list_sheet_path(fixture.run_dir());
        if (blocked) {
            // A folder at the sheet's path makes writing the file fail.
            std::filesystem::create_directories(sheet);  // a folder where the file goes
        }
        fixture.opened.clear();
        ui::DialogSeam::take_shown();
        QSignalSpy finished(&page, &CollectPage::sheet_finished);
        child<QMenu>(&page, "list_menu")
            ->findChild<QAction*>(QStringLiteral("open_in_spreadsheet"))
            ->trigger();
        QVERIFY(finished.wait(30000));
        // sheet_finished carries whether the sheet was written as its first argument.
        QCOMPARE(finished.first().at(0).toBool(), !blocked);
        if (blocked) {
            QVERIFY(fixture.opened.empty());
            QCOMPARE(ui::DialogSeam::take_shown().size(), size_t(1));
        } else {
            QCOMPARE(fixture.opened.size(), size_t(1));
            QCOMPARE(fixture.opened.front(),
                     QUrl::fromLocalFile(QString::fromStdString(sheet.string())));
            // The sheet must exist on disk and hold some bytes before it counts as written.
            QVERIFY(std::filesystem::file_size(sheet) > 0);
            QVERIFY(ui::DialogSeam::take_shown().empty());
        }
    }

    // "更改": ".csv" is added to a path without any "."; a name without a
    // base name empties the box.
    void change_output_path_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("base_name");
        QTest::addColumn<QStringList>("boxes");
        // "/out/shop" has no ".", so ".csv" is added: the box shows "/out/shop.csv", with folder
        // "/out/" and base name "shop".
        QTest::newRow("suffix added") << "/out/shop"
                                      << "/out/shop.csv"
                                      << "/out/"
                                      << "shop" << QStringList{};
        // "a.b.csv" already has a dot, so the path is kept as chosen, and the base name ends at
        // the first dot, giving "a".
        QTest::newRow("first dot ends the base name") << "/out/a.b.csv"
                                                      << "/out/a.b.csv"
                                                      << "/out/"
                                                      << "a" << QStringList{};
        // The dot in "x.y" counts, so no suffix is added, yet no base name is found: the box is
        // emptied and the warning shown, while the folder "/x.y/" is still taken.
        QTest::newRow("a dot in the folder only")
            << "/x.y/shop"
            << ""
            << "/x.y/"
            << "" << QStringList{"提示|请检查文件名是否正确！"};
    }

    void change_output_path() {
        QFETCH(QString, chosen);
        DesktopFixture fixture;
        fixture.desktop->start();
        answer_boxes();
        CollectPage& page = *fixture.window().collect_page();
        ui::DialogSeam::take_shown();
        ui::DialogSeam::set_next_file_name(chosen);
        QTest::mouseClick(child<QPushButton>(&page, "change_path_button"), Qt::LeftButton);
        std::deque<ui::ShownBox> shown = ui::DialogSeam::take_shown();
        // The save dialog is always the first record here; the rest are boxes.
        QCOMPARE(shown.front().filter, QStringLiteral("逗号分隔符文件(*.csv)"));
        QCOMPARE(shown.front().default_suffix, QStringLiteral("csv"));
        shown.pop_front();
        QStringList boxes;
        for (const ui::ShownBox& box : shown) {
            boxes << box.title + QLatin1Char('|') + box.text;
        }
        QTEST(boxes, "boxes");
        QTEST(child<QLineEdit>(&page, "output_path_box")->text(), "box");
        QTEST(ui::from_gbk(fixture.state().output.folder), "folder");
        QTEST(ui::from_gbk(fixture.state().output.base_name), "base_name");
    }

    // A path GBK cannot hold is told and not taken: the box and the
    // package keep the path they had. (Bytes that are no character reach
    // the window as U+FFFD.)
    void change_output_path_refused_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("character");
        // The message names the first character GBK cannot hold, here the emoji, and quotes the
        // whole chosen path.
        QTest::newRow("emoji") << "/out/店铺😀/p.csv"
                               << "😀";
        // "한국" gives "한", the first character that cannot be held; the quoted path has no ".csv",
        // so the refusal comes before any suffix is added.
        QTest::newRow("hangul, no suffix yet") << "/out/한국/p"
                                               << "한";
        // U+FFFD, which stands for bytes that were no character, is refused like any other
        // character GBK cannot hold.
        QTest::newRow("bytes that are no character") << "/out/\uFFFD\uFFFD/p.csv"
                                                     << "\uFFFD";
    }

    void change_output_path_refused() {
        QFETCH(QString, chosen);
        QFETCH(QString, character);
        DesktopFixture fixture;
        fixture.desktop->start();
        answer_boxes();
        CollectPage& page = *fixture.window().collect_page();
        const QString before = child<QLineEdit>(&page, "output_path_box")->text();
        // A copy of the package's output path taken before the click, to prove none of its parts
        // changes.
        const OutputPath output_before = fixture.state().output;
        ui::DialogSeam::take_shown();
        ui::DialogSeam::set_next_file_name(chosen);
        QTest::mouseClick(child<QPushButton>(&page, "change_path_button"), Qt::LeftButton);
        std::deque<ui::ShownBox> shown = ui::DialogSeam::take_shown();
        shown.pop_front();  // the save dialog
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown.front().title + QLatin1Char('|') + shown.front().text,
                 QStringLiteral("提示|路径中含有无法保存的字符“%1”，请换一个名称：\n%2")
                     .arg(character, chosen));
        QCOMPARE(child<QLineEdit>(&page, "output_path_box")->text(), before);
        QCOMPARE(fixture.state().output.path, output_before.path);
        QCOMPARE(fixture.state().output.folder, output_before.folder);
        QCOMPARE(fixture.state().output.base_name, output_before.base_name);
    }

    // A list file whose path GBK cannot hold is told and neither read nor
    // written.
    void list_file_path_refused_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("import") << "import_button";
        QTest::newRow("export") << "export_button";
    }

    void list_file_path_refused() {
        QFETCH(QString, button);
        DesktopFixture fixture;
        fixture.desktop->start();
        answer_boxes();
        fill(fixture, {row_cells("kept", "1")});
        // The emoji folder is made on disk so the chosen path names a real place.
        const QString folder = fixture.folder.filePath(QStringLiteral("店铺😀"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/list.txt");
        if (button == QLatin1String("import_button")) {
            // Only the import case gets a file holding a valid row, which would change the list if
            // it were read.
            QVERIFY(replace_file_bytes(local_path(path), "a||2||2.00||http://x/2\r\n").written());
        }
        // value_or("none") lets a missing file compare equal before and after, so the export case
        // also shows that no file was created.
        const std::string file_before = read_file_bytes(local_path(path)).value_or("none");
        ui::DialogSeam::take_shown();
        ui::DialogSeam::set_next_file_name(path);
        CollectPage& page = *fixture.window().collect_page();
        QSignalSpy finished(&page, &CollectPage::file_job_finished);
        // Refused at once, no file job started.
        QTest::mouseClick(page.findChild<QPushButton*>(button), Qt::LeftButton);
        std::deque<ui::ShownBox> shown = ui::DialogSeam::take_shown();
        // Two records: the file dialog and the refusal, with no result box after them.
        QCOMPARE(shown.size(), size_t(2));
        QCOMPARE(shown[0].filter, list_filter);
        QCOMPARE(shown[1].text,
                 QStringLiteral("路径中含有无法保存的字符“😀”，请换一个名称：\n") + path);
        QCOMPARE(shown_titles(fixture.state().item_list), QStringList{"kept"});
        QCOMPARE(read_file_bytes(local_path(path)).value_or("none"), file_before);
        // No file_job_finished, since the refusal comes before any job is given to the pool.
        QCOMPARE(finished.count(), 0);
    }

    // The checks of "生成数据包" in order; none of them starts a run. A
    // list longer than one package holds asks first; "Cancel" starts nothing.
    void refused_runs_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("path");
        QTest::addColumn<QStringList>("boxes");
        // The split count is the row count over 1,000 rounded up: 1,001 gives 2, 3,000 gives 3 and
        // 3,001 gives 4.
        const QString path_box = QStringLiteral("提示|请检查保存的文件名是否正确！");
        const QString split_box = QStringLiteral("提示|将分成 %1 个数据包，每个最多 1000 个宝贝");
        // An empty list shows no box even without a path, so the list is checked before the path.
        QTest::newRow("empty list") << 0 << true << QStringList{};
        QTest::newRow("empty list, no path") << 0 << false << QStringList{};
        QTest::newRow("no path") << 1 << false << QStringList{path_box};
        QTest::newRow("1,001 rows") << 1001 << true << QStringList{split_box.arg(2)};
        QTest::newRow("3,000 rows") << 3000 << true << QStringList{split_box.arg(3)};
        QTest::newRow("3,001 rows") << 3001 << true << QStringList{split_box.arg(4)};
        // With no path the path box comes first and the split question is never asked.
        QTest::newRow("no path before the question") << 1001 << false << QStringList{path_box};
    }

    void refused_runs() {
        QFETCH(int, rows);
        QFETCH(bool, path);
        DesktopFixture fixture;
        fixture.desktop->start();
        // Cancel answers every box, including the split question, so the run is not started.
        for (int i = 0; i < 4; ++i) {
            ui::DialogSeam::set_next_answer(QMessageBox::Cancel);
        }
        CollectPage& page = *fixture.window().collect_page();
        std::vector<ItemRowCells> cells;
        for (int i = 0; i < rows; ++i) {
            cells.push_back(row_cells("t", std::to_string(i)));
        }
        fill(fixture, cells);
        if (!path) {
            // An empty output path, which the path check must refuse.
            page.set_output_path({});
        }
        ui::DialogSeam::take_shown();
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("start_button")),
                          Qt::LeftButton);
        QTEST(shown_texts(), "boxes");
        // A refused run leaves no run active, the list's rows as they were and the start button
        // enabled.
        QVERIFY(!page.run_active());
        QCOMPARE(fixture.state().item_list.row_count(), rows);
        QVERIFY(page.findChild<QPushButton*>(QStringLiteral("start_button"))->isEnabled());
    }

    // Runs that start: rows without an id leave first and the record says
    // how many remain; 1,000 rows are allowed.
    void started_runs_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("without_id");
        QTest::newRow("1,000 rows") << 1000 << QList<int>{};
        QTest::newRow("rows 2 and 3 without an id") << 5 << QList<int>{1, 2};
    }

    void started_runs() {
        QFETCH(int, rows);
        QFETCH(QList<int>, without_id);
        // Requests to "/router/rest" hang, so the run stays active long enough to be checked and
        // stopped.
        sandbox::SandboxConfig config = SandboxDesktop::small_config();
        config.faults.hang_paths = {"/router/rest"};  // every item stays in flight
        SandboxDesktop desktop(config);
        QVERIFY(desktop.ready());
        std::vector<ItemRowCells> cells;
        for (int i = 0; i < rows; ++i) {
            // Rows listed in without_id get an empty id; the others get ids 1, 2, … by position.
            cells.push_back(row_cells("t", without_id.contains(i) ? "" : std::to_string(i + 1)));
        }
        desktop.fixture.state().item_list.replace_rows(cells);
        CollectPage& page = desktop.page();
        child<ui::ItemListModel>(&page, "list_model")->flush();
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("start_button")),
                          Qt::LeftButton);
        // The run counts as active right after the click, before the pool begins it.
        QVERIFY(page.run_active());
        // The run begins on the pool, once it holds the run directory.
        QTRY_VERIFY(child<QPushButton>(&page, "stop_button")->isEnabled());
        // For the second case 5 rows less 2 without an id leave 3, the count the label and the
        // record must show.
        const int remaining = rows - int(without_id.size());
        QCOMPARE(child<QLabel>(&page, "count_label")->text(), QString::number(remaining));
        // Flushed so the view's text holds the latest record lines.
        child<ui::RunLogView>(&page, "log_view")->flush();
        QVERIFY(
            child<ui::RunLogView>(&page, "log_view")
                ->text()
                .contains(
                    QStringLiteral("  去除空ID宝贝【实际宝贝数量为%1  个宝贝】").arg(remaining)));
        // Clears answers left from earlier boxes so the stop click gets exactly the No queued
        // next.
        ui::DialogSeam::reset();
        ui::DialogSeam::set_next_answer(QMessageBox::No);
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("stop_button")),
                          Qt::LeftButton);
        QTRY_VERIFY(!page.run_active());  // stopped on the pool
        // After stopping, the rows without an id stay removed from the list.
        QCOMPARE(child<ui::ItemListModel>(&page, "list_model")->rowCount(), remaining);
    }

    // The unlabelled button shows the current totals; before any run, 0s.
    void totals_button() {
        DesktopFixture fixture;
        fixture.desktop->start();
        answer_boxes();
        CollectPage& page = *fixture.window().collect_page();
        QSignalSpy opened(&page, &CollectPage::completion_opened);
        QTest::mouseClick(child<QPushButton>(&page, "totals_button"), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        // The signal's first argument carries the opened CompletionWindow.
        auto* window = qvariant_cast<CompletionWindow*>(opened.first().at(0));
        QVERIFY(window->isVisible());
        // Before any run the why button is hidden inside the totals window.
        QVERIFY(!child<QPushButton>(window, "why_button")->isVisibleTo(window));
        // Nothing holds the main window while the totals are shown.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // Buttons are found by their captions, and the list and the record by
    // their labels, through the accessibility interface.
    void accessible_names() {
        DesktopFixture fixture;
        fixture.desktop->start();
        answer_boxes();
        fixture.window().select_nav_item(2);
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&fixture.window());
        // Each caption must be reachable as a Button through the accessibility tree from the main
        // window.
        for (const char* caption : {"添加到列表", "更改", "删除", "清空", "导入列表", "导出列表",
                                    "生成数据包", "暂停", "停止"}) {
            QVERIFY2(find_named(root, QString::fromUtf8(caption), QAccessible::Button), caption);
        }
        QVERIFY(find_named(root, QStringLiteral("宝贝列表"), QAccessible::Table));
        QVERIFY(find_named(root, QStringLiteral("操作记录"), QAccessible::List));
        QVERIFY(find_named(root, QStringLiteral("保存路径："), QAccessible::EditableText));
        QVERIFY(find_named(root, QStringLiteral("宝贝地址："), QAccessible::EditableText));
        fixture.window().select_nav_item(5);
        for (const char* caption :
             {"下载描述图片", "只下载淘宝空间图片", "价格调整", "库存统一为"}) {
            QVERIFY2(find_named(root, QString::fromUtf8(caption), QAccessible::CheckBox), caption);
        }
        for (const char* caption : {"生成淘宝助理4.X数据", "生成淘宝助理5.X数据"}) {
            QVERIFY2(find_named(root, QString::fromUtf8(caption), QAccessible::RadioButton),
                     caption);
        }
        QVERIFY(find_named(root, QStringLiteral("保存配置"), QAccessible::Button));
        QAccessibleInterface* choice = QAccessible::queryAccessibleInterface(
            child<QComboBox>(fixture.window().configure_page(), "failure_choice"));
        // A choice box reads out its value; its label is its labelled-by relation.
        bool labelled = false;
        // The choice box's Label relations are searched for the label naming it.
        for (const auto& [label, relation] : choice->relations(QAccessible::Label)) {
            labelled = labelled || label->text(QAccessible::Name) ==
                                       QStringLiteral("描述图片下载失败处理方式：");
        }
        QVERIFY(labelled);
        // Edit boxes are named by their labels as they stand, so "替换三： -->" keeps its arrow.
        for (const char* caption :
             {"宝贝价格：", "保留小数位", "宝贝库存：", "替换一：", "替换三： -->"}) {
            QVERIFY2(find_named(root, QString::fromUtf8(caption), QAccessible::EditableText),
                     caption);
        }
    }
};

QTEST_MAIN(CollectPageTest)
#include "collect_page_test.moc"
