// The collect page under real use, against the in-process sandbox with
// slow pages: shops added back to back, crawls cancelled, and exits in the
// middle of a crawl or a run.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <set>

#include "app/address_box.h"
#include "app/children.h"
#include "app/main_window.h"
#include "app/nav_items.h"
#include "app/queued_calls.h"
#include "app/sandbox_desktop.h"
#include "ui/dialog_seam.h"
#include "ui/gbk_qstring.h"
#include "ui/item_list_model.h"

using namespace quorvane;
using quorvane::testing::run_queued_calls;
using quorvane::testing::listed_ids;
using quorvane::testing::SandboxDesktop;

namespace {

constexpr int long_wait_ms = 60000;

// "店铺采集", then each shop's address pressed into the list without
// waiting for the crawls before.
void press_shops(SandboxDesktop& desktop, size_t shops) {
    // Opens the page the comment above names before typing. The loop never waits for a crawl to
    // end, so each click lands while the earlier shops' crawls are still running.
    desktop.fixture.window().select_nav_item(4);
    CollectPage& page = desktop.page();
    for (size_t shop = 0; shop < shops; ++shop) {
        // The one address box is reused for every shop. setText replaces the previous address, so
        // each click adds exactly one shop.
        child<AddressBox>(&page, "address_box")
            ->setText(QString::fromStdString(desktop.shop_address(shop)));
        QTest::mouseClick(child<QPushButton>(&page, "add_button"), Qt::LeftButton);
    }
}

// A page size of 1 makes every item its own page, so a shop of n items costs n responses, each
// delayed by latency_ms. For example, slow_shops(2, 60, 1, 300) gives 2 × 60 = 120 pages. That is
// the progress bar maximum that cancel_ends_every_crawl waits for.
sandbox::SandboxConfig slow_shops(int shops, int items_per_shop, int page_size, int latency_ms) {
    sandbox::SandboxConfig config;
    config.size = sandbox::CatalogueSize{shops, items_per_shop, page_size};
    config.faults.latency_ms = latency_ms;
    return config;
}

}  // namespace

// Each slot builds its own SandboxDesktop, so no window, server or list carries from one test to
// the next. The dialog seam's state outlives a test, which is why init resets it.
class CrawlsAndExitTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. It drops answers or results queued but
    // never used, so they cannot answer a box in a later test.
    void init() { ui::DialogSeam::reset(); }

    // Four shops of 9 items each give 36 rows. Both the id multiset and the row count are checked,
    // so a shop listed twice or dropped by an overlapping crawl fails the test.
    void shops_added_back_to_back_list_each_row_once() {
        SandboxDesktop desktop(slow_shops(4, 9, 1, 300));
        QVERIFY(desktop.ready());
        CollectPage& page = desktop.page();
        // The spy exists before the first press, so no adding_finished can be missed.
        QSignalSpy added(&page, &CollectPage::adding_finished);
        press_shops(desktop, 4);
        // The progress text counting 4 shops shows that all four presses joined one progress
        // display rather than each replacing the last.
        QTRY_VERIFY_WITH_TIMEOUT(child<QProgressBar>(&page, "progress_bar")
                                     ->text()
                                     .startsWith(QStringLiteral("4 个店铺：第 ")),
                                 long_wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 4, long_wait_ms);
        // A multiset rather than a set, so an id listed twice still makes the comparison fail.
        std::multiset<std::string> expected;
        for (const sandbox::Item& item : desktop.server->catalogue().items) {
            expected.insert(item.num_iid);
        }
        QVERIFY(listed_ids(desktop) == expected);
        QCOMPARE(child<ui::ItemListModel>(&page, "list_model")->rowCount(), 36);
        // The bar must hide only after the last of the four crawls has finished.
        QVERIFY(child<QProgressBar>(&page, "progress_bar")->isHidden());
    }

    // The cancel button and Escape in the list each end every running
    // crawl at once; the rows already listed stay.
    void cancel_ends_every_crawl_data() {
        QTest::addColumn<bool>("by_escape");
        QTest::newRow("取消读取") << false;
        QTest::newRow("Escape in the list") << true;
    }

    // Two shops of 60 items at page size 1 give 120 pages of 300 ms. That leaves plenty of time to
    // cancel while both crawls are running.
    void cancel_ends_every_crawl() {
        QFETCH(bool, by_escape);
        SandboxDesktop desktop(slow_shops(2, 60, 1, 300));
        QVERIFY(desktop.ready());
        CollectPage& page = desktop.page();
        QSignalSpy added(&page, &CollectPage::adding_finished);
        press_shops(desktop, 2);
        // Waiting for the maximum of 120 proves both shops are counted before the cancel, so the
        // cancel must end two crawls, not one.
        QTRY_VERIFY_WITH_TIMEOUT(child<QProgressBar>(&page, "progress_bar")
                                         ->text()
                                         .startsWith(QStringLiteral("2 个店铺：第 ")) &&
                                     child<QProgressBar>(&page, "progress_bar")->maximum() == 120,
                                 long_wait_ms);
        // At least one row must be listed first, so the later check kept > 0 holds.
        QTRY_VERIFY_WITH_TIMEOUT(child<ui::ItemListModel>(&page, "list_model")->rowCount() > 0,
                                 long_wait_ms);
        QCOMPARE(child<QPushButton>(&page, "cancel_crawls_button")->accessibleName(),
                 QStringLiteral("取消读取"));
        QVERIFY(child<QPushButton>(&page, "cancel_crawls_button")->isVisible());
        // The clock starts just before the cancel. Letting both crawls run to the end could take
        // up to 120 × 300 ms = 36 s, so the 2000 ms bound below shows they really stopped.
        QElapsedTimer clock;
        clock.start();
        if (by_escape) {
            // The key goes to the focused widget, so the list view is focused first. Otherwise
            // Escape would reach whatever held the focus.
            child<QTableView>(&page, "list_view")->setFocus();
            QTest::keyClick(child<QTableView>(&page, "list_view"), Qt::Key_Escape);
        } else {
            QTest::mouseClick(child<QPushButton>(&page, "cancel_crawls_button"), Qt::LeftButton);
        }
        // A cancelled crawl still emits adding_finished, one for each of the two shops.
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 2, long_wait_ms);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(child<QProgressBar>(&page, "progress_bar")->isHidden());
        QVERIFY(child<QPushButton>(&page, "cancel_crawls_button")->isHidden());
        // kept < 120 shows the crawls stopped before listing every item, while the rows already
        // added stayed.
        const int kept = child<ui::ItemListModel>(&page, "list_model")->rowCount();
        QVERIFY(kept > 0 && kept < 120);
        // The crawls end once their last thread has: the list holds every
        // row they added, and the page shows them all.
        QCOMPARE(desktop.fixture.state().item_list.row_count(), kept);

        // The next press crawls again.
        child<AddressBox>(&page, "address_box")
            ->setText(QString::fromStdString(desktop.shop_address(1)));
        // A press after a cancel must start a new crawl, so the row count grows past kept.
        QTest::mouseClick(child<QPushButton>(&page, "add_button"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(child<ui::ItemListModel>(&page, "list_model")->rowCount() > kept,
                                 long_wait_ms);
        // Ends the crawl started above before the desktop is destroyed at the end of the scope.
        page.cancel_crawls();
    }

    // "退出系统" → "确 定" in the middle of a 100-page crawl: the window and
    // every thread of it end at once.
    void exit_in_the_middle_of_a_crawl() {
        // One shop of 100 items at 500 ms a page takes on the order of 50 s if its pages come one
        // after another. The exit happens well before that.
        SandboxDesktop desktop(slow_shops(1, 100, 1, 500));
        QVERIFY(desktop.ready());
        CollectPage& page = desktop.page();
        press_shops(desktop, 1);
        // value > 0 proves at least one page has arrived, so the exit lands in the middle of the
        // crawl.
        QTRY_VERIFY_WITH_TIMEOUT(child<QProgressBar>(&page, "progress_bar")->maximum() == 100 &&
                                     child<QProgressBar>(&page, "progress_bar")->value() > 0,
                                 long_wait_ms);
        // Queues the result for the next dialog exec, which is the exit confirmation opened by the
        // exit item.
        ui::DialogSeam::set_next_result(QDialog::Accepted);
        desktop.fixture.window().select_nav_item(nav_exit_item);
        // The fixture's exit hook records the code instead of quitting. The code is therefore set
        // by the time select_nav_item returns.
        QCOMPARE(desktop.fixture.exit_code, std::optional<int>(0));
        QElapsedTimer clock;
        clock.start();
        // Destroying the desktop must end the crawl's threads. Under 2 s, against tens of seconds
        // of pages left, shows they stop at once.
        desktop.fixture.desktop.reset();
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    // Over TLS, as the marketplace is today: an item address pasted with
    // https is recognised, a shop typed with https is crawled, and the list
    // is collected.
    void https_addresses_over_tls() {
        sandbox::SandboxConfig config = SandboxDesktop::small_config();
        // Only TLS changes from the small catalogue. The addresses below use https accordingly.
        config.tls = true;
        SandboxDesktop desktop(config);
        QVERIFY(desktop.ready());
        CollectPage& page = desktop.page();
        QSignalSpy added(&page, &CollectPage::adding_finished);
        const sandbox::Item& item = desktop.server->catalogue().items[1];
        desktop.fixture.window().select_nav_item(2);  // 单个采集
        child<AddressBox>(&page, "address_box")
            ->setText(QString::fromStdString("https://" + desktop.server->main_host() +
                                             "/item.htm?id=" + item.num_iid));
        QTest::mouseClick(child<QPushButton>(&page, "add_button"), Qt::LeftButton);
        // One adding_finished for the single item pasted.
        QVERIFY(added.wait(long_wait_ms));
        QCOMPARE(listed_ids(desktop), std::multiset<std::string>{item.num_iid});

        // Clears the list, so the row count below holds only the shop's items.
        page.clear_list();
        press_shops(desktop, 1);
        // Two in all: the single item before, then the shop.
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 2, long_wait_ms);
        QCOMPARE(child<ui::ItemListModel>(&page, "list_model")->rowCount(), desktop.shop_items(0));

        QSignalSpy completed(&page, &CollectPage::completion_opened);
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("start_button")),
                          Qt::LeftButton);
        // The run ends by opening the completion window. It leaves no rows, since every collected
        // item leaves the list.
        QVERIFY(completed.wait(long_wait_ms));
        QCOMPARE(child<ui::ItemListModel>(&page, "list_model")->rowCount(),
                 0);  // every item collected
    }

    // Exit while a run is active asks the stop question first.
    void exit_during_a_run_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("exits");
        QTest::addColumn<bool>("package_written");
        QTest::newRow("是: the finished items, then exit") << int(QMessageBox::Yes) << true << true;
        QTest::newRow("否: exit without writing") << int(QMessageBox::No) << true << false;
        QTest::newRow("取消: no exit") << int(QMessageBox::Cancel) << false << false;
    }

    void exit_during_a_run() {
        QFETCH(int, answer);
        sandbox::SandboxConfig config = SandboxDesktop::small_config();
        // Built from the config's size and seed before the desktop starts, so the hang path and
        // the rows below can name item ids.
        const sandbox::Catalogue catalogue = sandbox::make_catalogue(config.size, config.seed);
        // The first item's main picture is held in flight: the run lasts.
        config.faults.hang_paths.push_back("/bao/uploaded/taobao/i1/" + catalogue.items[0].num_iid);
        SandboxDesktop desktop(config);
        QVERIFY(desktop.ready());
        std::vector<ItemRowCells> rows;
        for (size_t i = 0; i < 3; ++i) {
            const sandbox::Item& item = catalogue.items[i];
            rows.push_back(
                {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
        }
        // The rows go straight into the shared list. flush then makes the page's model show them
        // before the start.
        desktop.fixture.state().item_list.replace_rows(rows);
        CollectPage& page = desktop.page();
        child<ui::ItemListModel>(&page, "list_model")->flush();
        // The package path is read before the start. The size check at the end looks at this file.
        const QString package = child<QLineEdit>(&page, "output_path_box")->text();
        QSignalSpy completed(&page, &CollectPage::completion_opened);
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("start_button")),
                          Qt::LeftButton);
        // Two rows marked while the held picture keeps the run going. The exit then meets a run
        // that has items to write.
        QTRY_COMPARE_WITH_TIMEOUT(child<ui::ItemListModel>(&page, "list_model")->marked_count(), 2,
                                  long_wait_ms);

        // Discards the boxes shown so far, so the next take_shown holds only what the exit shows.
        ui::DialogSeam::take_shown();
        // The answer travels through the data table as an int and is cast back to the button here.
        ui::DialogSeam::set_next_answer(static_cast<QMessageBox::StandardButton>(answer));
        desktop.fixture.window().select_nav_item(nav_exit_item);
        const std::deque<ui::ShownBox> shown = ui::DialogSeam::take_shown();
        // Exactly one box: the stop question, and nothing after it even when the answer exits.
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].title, QStringLiteral("是否将已完成的宝贝生成数据包！"));
        QFETCH(bool, exits);
        if (exits) {
            QTRY_COMPARE_WITH_TIMEOUT(desktop.fixture.exit_code, std::optional<int>(0),
                                      long_wait_ms);
        } else {
            // With Cancel, queued calls are run so an exit queued after the answer would show up
            // in exit_code.
            QVERIFY(run_queued_calls(&page));
            QVERIFY(!desktop.fixture.exit_code);
            QVERIFY(page.run_active());
        }
        QFETCH(bool, package_written);
        // A run holds its package's name with an empty file until it writes.
        QCOMPARE(QFileInfo(package).size() > 0, package_written);
        // None of the three answers may open the completion window.
        QCOMPARE(completed.size(), 0);  // an exit opens no completion window
        // Ends the desktop while the picture request is still held, ending the run with it.
        desktop.fixture.desktop.reset();
    }
};

QTEST_MAIN(CrawlsAndExitTest)
#include "crawls_and_exit_test.moc"
