// Whole runs driven only through the window against the in-process
// sandbox: a shop crawled into the list, collected, stopped, paused and
// collected again.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <iterator>

#include "app/address_box.h"
#include "app/children.h"
#include "app/completion_window.h"
#include "app/nav_items.h"
#include "app/queued_calls.h"
#include "app/sandbox_desktop.h"
#include "collect/run/unfinished_run.h"
#include "itemlist/list_file.h"
#include "support/unfinished_run_in.h"
#include "text/file_bytes.h"
#include "ui/gbk_qstring.h"
#include "ui/item_list_model.h"
#include "ui/nav_bar.h"

using namespace quorvane;
using quorvane::testing::run_queued_calls;
using quorvane::testing::SandboxDesktop;

namespace {

constexpr int long_wait_ms = 60000;
constexpr int shop = 0;
constexpr int held_items = 4;

// The sandbox with the last items of the first shop held in flight (their
// main pictures are never answered until the hangs are released).
sandbox::SandboxConfig holding_config() {
    sandbox::SandboxConfig config = SandboxDesktop::small_config();
    const sandbox::Catalogue catalogue = sandbox::make_catalogue(config.size, config.seed);
    std::vector<std::string> ids;
    for (const sandbox::Item& item : catalogue.items) {
        if (item.shop == shop) {
            ids.push_back(item.num_iid);
        }
    }
    for (size_t i = ids.size() - held_items; i < ids.size(); ++i) {
        config.faults.hang_paths.push_back("/bao/uploaded/taobao/i1/" + ids[i]);
    }
    return config;
}

// Lines of the run log holding both texts.
int record_lines_with(SandboxDesktop& desktop, const QString& first, const QString& second) {
    const std::string one = ui::to_gbk(first);
    const std::string two = ui::to_gbk(second);
    int count = 0;
    for (const std::string& line : desktop.fixture.state().run_log.lines()) {
        count += line.find(one) != std::string::npos && line.find(two) != std::string::npos;
    }
    return count;
}

// Items whose pictures a run has fetched.
int items_with_pictures_done(SandboxDesktop& desktop) {
    return record_lines_with(desktop, QStringLiteral("  下载完毕 第："),
                             QStringLiteral("  个宝贝   销售属性图片数据！"));
}

// Items whose main pictures a run has begun to fetch.
int items_with_main_pictures_begun(SandboxDesktop& desktop) {
    return record_lines_with(desktop, QStringLiteral("  开始下载 第："),
                             QStringLiteral("  个宝贝   宝贝主图数据！"));
}

std::string file_text(const QString& path) {
    return read_file_bytes(path.toStdString()).value_or("");
}

// Lines of the package file: each ends in CR LF (values may hold LF).
size_t package_lines(const QString& package) {
    const std::string text = file_text(package);
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    return lines;
}

constexpr size_t package_header_lines = 3;

// The rows the run marked as finished.
int marked_rows(CollectPage& page) {
    return child<ui::ItemListModel>(&page, "list_model")->marked_count();
}

}  // namespace

class WholeRunTest : public QObject {
    Q_OBJECT

    // "店铺采集", the shop's address, "添加到列表", and the crawl's end.
    void crawl_shop(SandboxDesktop& desktop) {
        MainWindow& window = desktop.fixture.window();
        QTest::mouseClick(window.nav_bar()->item(4), Qt::LeftButton);
        CollectPage& page = desktop.page();
        QCOMPARE(child<QLabel>(&page, "address_caption")->text(), QStringLiteral("店铺地址："));
        child<AddressBox>(&page, "address_box")
            ->insert(QString::fromStdString(desktop.shop_address(shop)));
        QSignalSpy added(&page, &CollectPage::adding_finished);
        QTest::mouseClick(child<QPushButton>(&page, "add_button"), Qt::LeftButton);
        QVERIFY(added.wait(long_wait_ms));
        QCOMPARE(child<ui::ItemListModel>(&page, "list_model")->rowCount(),
                 desktop.shop_items(shop));
        QCOMPARE(child<QLabel>(&page, "count_label")->text(),
                 QString::number(desktop.shop_items(shop)));
        QVERIFY(child<QProgressBar>(&page, "progress_bar")->isHidden());
    }

    CompletionWindow* wait_for_completion(QSignalSpy& spy) {
        if (spy.isEmpty() && !spy.wait(long_wait_ms)) {
            return nullptr;
        }
        return qvariant_cast<CompletionWindow*>(spy.takeFirst().at(0));
    }

    static void check_totals(CompletionWindow* window, int total, int succeeded, int failed) {
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("复制完成！"));
        QCOMPARE(window->size(), QSize(212, 158));
        QCOMPARE(child<QLabel>(window, "total_label")->text(),
                 QStringLiteral("下载总数： %1").arg(total));
        QCOMPARE(child<QLabel>(window, "succeeded_label")->text(),
                 QStringLiteral("成功下载： %1").arg(succeeded));
        QCOMPARE(child<QLabel>(window, "failed_label")->text(),
                 QStringLiteral("下载失败： %1").arg(failed));
        QCOMPARE(child<QPushButton>(window, "why_button")->isVisibleTo(window), failed != 0);
    }

    // A stop ends on the pool; its end reaches the window as a queued call.
    static void wait_until_stopped(CollectPage& page) {
        QTRY_VERIFY_WITH_TIMEOUT(
            page.findChild<QPushButton*>(QStringLiteral("start_button"))->isEnabled(),
            long_wait_ms);
    }

    static void check_idle(CollectPage& page) {
        for (const char* name : {"start_button", "add_button", "import_button", "delete_button",
                                 "clear_button", "change_path_button", "export_button"}) {
            QVERIFY2(page.findChild<QPushButton*>(QLatin1String(name))->isEnabled(), name);
        }
        QVERIFY(child<QTableView>(&page, "list_view")->isEnabled());
        QVERIFY(!child<QPushButton>(&page, "pause_button")->isEnabled());
        QVERIFY(!page.findChild<QPushButton*>(QStringLiteral("stop_button"))->isEnabled());
        QVERIFY(child<QProgressBar>(&page, "progress_bar")->isHidden());
    }

    // A start takes the run directory and begins the run on the pool.
    static void wait_until_started(CollectPage& page) {
        QTRY_VERIFY_WITH_TIMEOUT(
            page.findChild<QPushButton*>(QStringLiteral("stop_button"))->isEnabled(), long_wait_ms);
    }

    static void check_running(CollectPage& page) {
        wait_until_started(page);
        for (const char* name : {"start_button", "add_button", "import_button", "delete_button",
                                 "clear_button", "change_path_button"}) {
            QVERIFY2(!page.findChild<QPushButton*>(QLatin1String(name))->isEnabled(), name);
        }
        QVERIFY(!child<QTableView>(&page, "list_view")->isEnabled());
        QVERIFY(page.findChild<QPushButton*>(QStringLiteral("export_button"))->isEnabled());
        QVERIFY(page.findChild<QPushButton*>(QStringLiteral("stop_button"))->isEnabled());
        QVERIFY(child<QProgressBar>(&page, "progress_bar")->isVisibleTo(&page));
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void crawl_and_collect_a_shop() {
        // Some items are held until the window has been seen running.
        SandboxDesktop desktop(holding_config());
        QVERIFY(desktop.ready());
        crawl_shop(desktop);
        CollectPage& page = desktop.page();
        const int items = desktop.shop_items(shop);
        QSignalSpy completed(&page, &CollectPage::completion_opened);
        const QString package = child<QLineEdit>(&page, "output_path_box")->text();
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("start_button")),
                          Qt::LeftButton);
        check_running(page);
        desktop.server->release_hangs();
        CompletionWindow* window = wait_for_completion(completed);
        check_totals(window, items, items, 0);
        check_idle(page);
        QCOMPARE(package_lines(package), package_header_lines + size_t(items));
        QCOMPARE(child<ui::ItemListModel>(&page, "list_model")->rowCount(),
                 0);  // the finished rows left the list
        QCOMPARE(child<QLabel>(&page, "count_label")->text(), QStringLiteral("0"));
    }

    // Every run that writes a package moves the path on, so no run replaces
    // an earlier package: a default name gets a fresh one, a chosen name its
    // next number, and a name taken meanwhile is passed over. A file chosen
    // again with "更改" (the dialog asked before replacing it) is replaced
    // once.
    void runs_never_replace_earlier_packages() {
        SandboxDesktop desktop;
        QVERIFY(desktop.ready());
        CollectPage& page = desktop.page();
        const int items = desktop.shop_items(shop);
        QSignalSpy completed(&page, &CollectPage::completion_opened);
        // The packages of the folder with their bytes.
        auto packages = [&] {
            QMap<QString, QByteArray> found;
            const QDir dir(desktop.fixture.folder.path());
            for (const QString& name : dir.entryList({"*.csv"}, QDir::Files)) {
                QFile file(dir.filePath(name));
                found[dir.filePath(name)] = file.open(QIODevice::ReadOnly) ? file.readAll() : "";
            }
            return found;
        };
        // Collects the shop; gives the path of the one package it wrote.
        auto collect = [&] {
            crawl_shop(desktop);
            const QMap<QString, QByteArray> before = packages();
            QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("start_button")),
                              Qt::LeftButton);
            check_totals(wait_for_completion(completed), items, items, 0);
            QStringList written;
            const QMap<QString, QByteArray> after = packages();
            for (auto package = after.begin(); package != after.end(); ++package) {
                if (before.value(package.key()) != package.value()) {
                    written << package.key();
                }
            }
            return written.size() == 1 ? written.front() : written.join(" ");
        };
        auto folder = [&](const char* name) {
            return desktop.fixture.folder.filePath(QString::fromUtf8(name));
        };

        const QString first = collect();
        const std::string first_text = file_text(first);
        QCOMPARE(package_lines(first), package_header_lines + size_t(items));
        const QString second = child<QLineEdit>(&page, "output_path_box")->text();
        QVERIFY(second != first);
        QVERIFY(!QFile::exists(second));
        QCOMPARE(collect(), second);
        QCOMPARE(file_text(first), first_text);
        QCOMPARE(package_lines(second), package_header_lines + size_t(items));

        ui::DialogSeam::set_next_file_name(folder("shop.csv"));
        QTest::mouseClick(child<QPushButton>(&page, "change_path_button"), Qt::LeftButton);
        QCOMPARE(collect(), folder("shop.csv"));
        QCOMPARE(child<QLineEdit>(&page, "output_path_box")->text(), folder("shop-2.csv"));
        QVERIFY(QFile(folder("shop-2.csv")).open(QIODevice::WriteOnly));  // taken meanwhile
        QCOMPARE(collect(), folder("shop-3.csv"));
        QCOMPARE(QFileInfo(folder("shop-2.csv")).size(), 0);
        QVERIFY(QFileInfo(folder("shop-3")).isDir());
        QCOMPARE(child<QLineEdit>(&page, "output_path_box")->text(), folder("shop-4.csv"));

        const std::string chosen_text = file_text(folder("shop.csv"));
        ui::DialogSeam::set_next_file_name(folder("shop.csv"));
        QTest::mouseClick(child<QPushButton>(&page, "change_path_button"), Qt::LeftButton);
        QCOMPARE(collect(), folder("shop.csv"));
        QVERIFY(file_text(folder("shop.csv")) != chosen_text);  // replaced, as chosen
        QCOMPARE(package_lines(folder("shop.csv")), package_header_lines + size_t(items));
        QCOMPARE(child<QLineEdit>(&page, "output_path_box")->text(), folder("shop-4.csv"));
    }

    // A list longer than one package holds: the window asks first, then one
    // run writes consecutive packages, passing over a name taken earlier.
    void a_long_list_becomes_packages() {
        sandbox::SandboxConfig config;
        config.size = sandbox::CatalogueSize{1, 2500, 20, 100, 1};  // one main picture an item
        SandboxDesktop desktop(config);
        QVERIFY(desktop.ready());
        CollectPage& page = desktop.page();
        std::vector<ItemRowCells> rows;
        for (const sandbox::Item& item : desktop.server->catalogue().items) {
            rows.push_back(
                {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
        }
        desktop.fixture.state().item_list.replace_rows(rows);
        child<ui::ItemListModel>(&page, "list_model")->flush();
        auto folder = [&](const char* name) {
            return desktop.fixture.folder.filePath(QString::fromUtf8(name));
        };
        ui::DialogSeam::set_next_file_name(folder("shop.csv"));
        QTest::mouseClick(child<QPushButton>(&page, "change_path_button"), Qt::LeftButton);
        QVERIFY(QFile(folder("shop-2.csv")).open(QIODevice::WriteOnly));  // an earlier package

        ui::DialogSeam::take_shown();
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        QSignalSpy completed(&page, &CollectPage::completion_opened);
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("start_button")),
                          Qt::LeftButton);
        const std::deque<ui::ShownBox> shown = ui::DialogSeam::take_shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown.front().text, QStringLiteral("将分成 3 个数据包，每个最多 1000 个宝贝"));
        QVERIFY(shown.front().buttons == (QMessageBox::Ok | QMessageBox::Cancel));
        check_running(page);
        check_totals(wait_for_completion(completed), 2500, 2500, 0);
        QCOMPARE(package_lines(folder("shop-1.csv")), package_header_lines + 1000);
        QCOMPARE(package_lines(folder("shop-3.csv")), package_header_lines + 1000);
        QCOMPARE(package_lines(folder("shop-4.csv")), package_header_lines + 500);
        QVERIFY(QFileInfo(folder("shop-4")).isDir());
        QCOMPARE(QFileInfo(folder("shop-2.csv")).size(), 0);
        QVERIFY(!QFile::exists(folder("shop.csv")));
        QCOMPARE(child<ui::ItemListModel>(&page, "list_model")->rowCount(), 0);
    }

    // While a crawl lasts the bar shows the pages taken of the shop's pages.
    void crawl_progress() {
        sandbox::SandboxConfig config = SandboxDesktop::small_config();
        config.faults.latency_ms = 300;  // slow pages keep the crawl in sight
        SandboxDesktop desktop(config);
        QVERIFY(desktop.ready());
        CollectPage& page = desktop.page();
        desktop.fixture.window().select_nav_item(4);
        child<AddressBox>(&page, "address_box")
            ->insert(QString::fromStdString(desktop.shop_address(shop)));
        QSignalSpy added(&page, &CollectPage::adding_finished);
        QTest::mouseClick(child<QPushButton>(&page, "add_button"), Qt::LeftButton);
        const int pages =
            (desktop.shop_items(shop) + config.size.page_size - 1) / config.size.page_size;
        QTRY_VERIFY_WITH_TIMEOUT(child<QProgressBar>(&page, "progress_bar")->isVisible(),
                                 long_wait_ms);
        QVERIFY(child<QPushButton>(&page, "cancel_crawls_button")->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(child<QProgressBar>(&page, "progress_bar")->maximum(), pages,
                                  long_wait_ms);
        QVERIFY2(child<QProgressBar>(&page, "progress_bar")
                     ->text()
                     .startsWith(QStringLiteral("1 个店铺：第 ")),
                 qPrintable(child<QProgressBar>(&page, "progress_bar")->text()));
        QVERIFY(child<QProgressBar>(&page, "progress_bar")
                    ->text()
                    .endsWith(QStringLiteral("/%1 页").arg(pages)));
        QVERIFY(added.wait(long_wait_ms));
        QVERIFY(child<QProgressBar>(&page, "progress_bar")->isHidden());
        QVERIFY(child<QPushButton>(&page, "cancel_crawls_button")->isHidden());
        QCOMPARE(child<ui::ItemListModel>(&page, "list_model")->rowCount(),
                 desktop.shop_items(shop));
    }

    // Cancel goes on, No ends without a package and keeps the list, and a
    // run started after it collects again; Yes writes what is finished.
    void stop_cancel_no_then_yes() {
        SandboxDesktop desktop(holding_config());
        QVERIFY(desktop.ready());
        crawl_shop(desktop);
        CollectPage& page = desktop.page();
        const int items = desktop.shop_items(shop);
        const int finishing = items - held_items;
        QSignalSpy completed(&page, &CollectPage::completion_opened);
        QPushButton* start = page.findChild<QPushButton*>(QStringLiteral("start_button"));
        QPushButton* stop = page.findChild<QPushButton*>(QStringLiteral("stop_button"));
        const QString package = child<QLineEdit>(&page, "output_path_box")->text();

        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(marked_rows(page), finishing, long_wait_ms);
        // The bar counts the items finished of the run's total.
        QTRY_COMPARE(child<QProgressBar>(&page, "progress_bar")->value(), finishing);
        QCOMPARE(child<QProgressBar>(&page, "progress_bar")->maximum(), items);
        QVERIFY(child<QProgressBar>(&page, "progress_bar")
                    ->text()
                    .startsWith(QStringLiteral("%1/%2  剩余约 ").arg(finishing).arg(items)));

        ui::DialogSeam::take_shown();
        ui::DialogSeam::set_next_answer(QMessageBox::Cancel);
        QTest::mouseClick(stop, Qt::LeftButton);
        const std::deque<ui::ShownBox> shown = ui::DialogSeam::take_shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].title, QStringLiteral("是否将已完成的宝贝生成数据包！"));
        QCOMPARE(shown[0].text, QStringLiteral("点< 是 >---中止并将已完成的宝贝生成数据包！\n\n"
                                               "点< 否 >---直接中止！\n\n"
                                               "点<取消>---不中止返回继续处理！"));
        QCOMPARE(shown[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QVERIFY(page.run_active());
        check_running(page);

        ui::DialogSeam::set_next_answer(QMessageBox::No);
        QTest::mouseClick(stop, Qt::LeftButton);
        wait_until_stopped(page);
        QVERIFY(!page.run_active());
        check_idle(page);
        QCOMPARE(child<ui::ItemListModel>(&page, "list_model")->rowCount(),
                 items);  // finished rows stay, still marked
        QCOMPARE(marked_rows(page), finishing);
        QCOMPARE(package_lines(package), size_t(0));
        QCOMPARE(child<QLineEdit>(&page, "output_path_box")->text(),
                 package);  // nothing written: the name stays
        // The workers were joined before the stop ended: whatever they
        // handed over is queued before the stop's end.
        QVERIFY(run_queued_calls(&page));
        QCOMPARE(completed.size(), 0);

        // A second run after the stop: the held items hold again. The
        // pictures the stopped run left keep their folder's name: the
        // package moves on to a name of its own.
        QVERIFY(!QFileInfo::exists(package));
        QTest::mouseClick(start, Qt::LeftButton);
        check_running(page);
        const QString second_package = child<QLineEdit>(&page, "output_path_box")->text();
        QVERIFY(second_package != package);
        QCOMPARE(child<QPushButton>(&page, "pause_button")->text(), QStringLiteral("暂停"));
        QTRY_COMPARE_WITH_TIMEOUT(marked_rows(page), finishing, long_wait_ms);
        ui::DialogSeam::set_next_answer(QMessageBox::Yes);
        QTest::mouseClick(stop, Qt::LeftButton);
        // The workers are joined and the package written off the window's
        // thread: until then the window says so, with its controls disabled.
        QCOMPARE(child<QProgressBar>(&page, "progress_bar")->text(), QStringLiteral("正在中止…"));
        for (QPushButton* button : {start, stop, child<QPushButton>(&page, "pause_button"),
                                    child<QPushButton>(&page, "add_button")}) {
            QVERIFY(!button->isEnabled());
        }
        QCOMPARE(completed.size(), 0);
        CompletionWindow* window = wait_for_completion(completed);
        check_totals(window, items, finishing, held_items);
        check_idle(page);
        QCOMPARE(package_lines(second_package), package_header_lines + size_t(finishing));
        QCOMPARE(child<ui::ItemListModel>(&page, "list_model")->rowCount(), held_items);

        // The failed items, each with why.
        FailedItemsWindow* failed = window->show_failed_items();
        QCOMPARE(child<QTableWidget>(failed, "table")->rowCount(), held_items);
        for (int row = 0; row < held_items; ++row) {
            QCOMPARE(child<QTableWidget>(failed, "table")->item(row, 2)->text(),
                     ui::from_gbk(failure_text({ItemFailure::Reason::not_collected, {}, {}})));
            QVERIFY(!child<QTableWidget>(failed, "table")->item(row, 1)->text().isEmpty());
        }
        QTest::mouseClick(child<QPushButton>(failed, "copy_button"), Qt::LeftButton);
        const QStringList copied =
            QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(copied.size(), held_items);
        QCOMPARE(copied[0],
                 child<QTableWidget>(failed, "table")->item(0, 0)->text() + QLatin1Char('\t') +
                     child<QTableWidget>(failed, "table")->item(0, 1)->text() + QLatin1Char('\t') +
                     child<QTableWidget>(failed, "table")->item(0, 2)->text());
        // Exported, the failed rows read back whole, ready for another run.
        const QString list_path = desktop.fixture.folder.filePath(QStringLiteral("failed.txt"));
        ui::DialogSeam::set_next_file_name(list_path);
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        QTest::mouseClick(child<QPushButton>(failed, "export_button"), Qt::LeftButton);
        const ListFileContent exported =
            read_list_text(read_file_bytes(list_path.toStdString()).value_or(""));
        QCOMPARE(exported.rows, desktop.fixture.state().item_list.rows());
        emit child<QLabel>(failed, "help_link")->linkActivated(QStringLiteral("#why-items-fail"));
        QCOMPARE(desktop.fixture.window().pages()->currentIndex(), int(page_help));

        // Released, the rest is collected by one more run.
        desktop.server->release_hangs();
        QTest::mouseClick(start, Qt::LeftButton);
        check_totals(wait_for_completion(completed), held_items, held_items, 0);
        QCOMPARE(child<ui::ItemListModel>(&page, "list_model")->rowCount(), 0);
    }

    // The run finishes while the question is open: the answer "是" then
    // writes nothing more and opens no second window.
    void completion_while_the_question_is_open() {
        SandboxDesktop desktop(holding_config());
        QVERIFY(desktop.ready());
        crawl_shop(desktop);
        CollectPage& page = desktop.page();
        QSignalSpy completed(&page, &CollectPage::completion_opened);
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("start_button")),
                          Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(marked_rows(page), desktop.shop_items(shop) - held_items,
                                  long_wait_ms);
        // Only noted while the question is open; checked once it is answered.
        bool answered = false;
        bool active_when_asked = false;
        qsizetype completions_before_the_answer = 0;
        ui::DialogSeam::set_next_action([&](QDialog& dialog) {
            active_when_asked = page.run_active();  // the workers go on meanwhile
            desktop.server->release_hangs();
            if (QTest::qWaitFor([&] { return !completed.isEmpty(); }, long_wait_ms)) {
                completions_before_the_answer = completed.size();
            }
            static_cast<QMessageBox&>(dialog).button(QMessageBox::Yes)->click();
            answered = true;
        });
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("stop_button")),
                          Qt::LeftButton);
        QVERIFY(answered);
        QVERIFY(active_when_asked);
        QCOMPARE(completions_before_the_answer, 1);
        QVERIFY(run_queued_calls(&page));
        QCOMPARE(completed.size(), 1);
        check_totals(wait_for_completion(completed), desktop.shop_items(shop),
                     desktop.shop_items(shop), 0);
        check_idle(page);
    }

    // "暂停" holds the run and reads "继续"; after a stop from the pause the
    // next run's button reads "暂停" again. A paused run does not end even
    // when its last transfers come back, and "继续" lets it finish.
    void pause_and_continue() {
        SandboxDesktop desktop(holding_config());
        QVERIFY(desktop.ready());
        crawl_shop(desktop);
        CollectPage& page = desktop.page();
        const int items = desktop.shop_items(shop);
        QPushButton* start = page.findChild<QPushButton*>(QStringLiteral("start_button"));
        QPushButton* pause = child<QPushButton>(&page, "pause_button");
        QTest::mouseClick(start, Qt::LeftButton);
        wait_until_started(page);
        QTest::mouseClick(pause, Qt::LeftButton);
        QCOMPARE(pause->text(), QStringLiteral("继续"));
        check_running(page);
        ui::DialogSeam::set_next_answer(QMessageBox::No);
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("stop_button")),
                          Qt::LeftButton);
        wait_until_stopped(page);
        check_idle(page);
        QCOMPARE(pause->text(), QStringLiteral("继续"));  // kept until the next start

        QSignalSpy completed(&page, &CollectPage::completion_opened);
        const int pictures_done_before = items_with_pictures_done(desktop);
        const int pictures_begun_before = items_with_main_pictures_begun(desktop);
        QTest::mouseClick(start, Qt::LeftButton);
        wait_until_started(page);
        QCOMPARE(pause->text(), QStringLiteral("暂停"));
        QTRY_COMPARE_WITH_TIMEOUT(marked_rows(page), items - held_items, long_wait_ms);
        // The pause comes once every held item waits in its pictures: an
        // item paused before them would not fetch them until "继续".
        QTRY_COMPARE_WITH_TIMEOUT(items_with_main_pictures_begun(desktop),
                                  pictures_begun_before + items, long_wait_ms);
        QTest::mouseClick(pause, Qt::LeftButton);
        QCOMPARE(pause->text(), QStringLiteral("继续"));
        desktop.server->release_hangs();
        // Every item of the run has its pictures: the held ones too.
        QTRY_COMPARE_WITH_TIMEOUT(items_with_pictures_done(desktop), pictures_done_before + items,
                                  long_wait_ms);
        // Their workers hold before finishing them.
        QVERIFY(run_queued_calls(&page));
        child<ui::ItemListModel>(&page, "list_model")->flush();
        QCOMPARE(marked_rows(page), items - held_items);
        QVERIFY(page.run_active());
        QCOMPARE(completed.size(), 0);
        QTest::mouseClick(pause, Qt::LeftButton);
        QCOMPARE(pause->text(), QStringLiteral("暂停"));
        check_totals(wait_for_completion(completed), items, items, 0);
        check_idle(page);
    }

    // A run that did not end (a kill) is offered at the next start: "是"
    // collects the rest into the package beside the finished items, "否"
    // writes the finished ones and leaves the rest in the list.
    void an_unfinished_run_is_offered_at_start_data() {
        QTest::addColumn<bool>("go_on");
        QTest::newRow("go on") << true;
        QTest::newRow("decline") << false;
    }

    void an_unfinished_run_is_offered_at_start() {
        QFETCH(bool, go_on);
        SandboxDesktop desktop;
        QVERIFY(desktop.ready());
        RunJournalContents start;
        start.output = split_output_path(
            ui::to_gbk(desktop.fixture.folder.filePath(QStringLiteral("resumed.csv"))));
        start.packages = {start.output};
        start.options = desktop.fixture.state().live_options.snapshot();
        for (const sandbox::Item& item : desktop.server->catalogue().items) {
            start.rows.push_back(
                {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
        }
        const int items = static_cast<int>(start.rows.size());
        {
            RunJournal journal;
            QVERIFY(!journal.create(journal_path(start.output), start));
            QVERIFY(!note_unfinished_run(desktop.fixture.run_dir(), journal_path(start.output)));
            for (int position : {0, 1}) {
                JournalItem finished;
                finished.position = position;
                finished.succeeded = true;
                finished.package_row = "finished " + std::to_string(position) + "\r\n";
                QVERIFY(!journal.append_item(finished));
            }
        }
        // A row listed after the run began stays in the list, after the run's.
        const ItemRowCells later{"later", "1.00", "http://x/item.htm?id=77", "77"};
        desktop.fixture.state().item_list.replace_rows({later});
        desktop.fixture.desktop.reset();

        desktop.fixture.restart();
        ui::DialogSeam::reset();
        ui::DialogSeam::start_recording();
        ui::DialogSeam::set_next_answer(go_on ? QMessageBox::Yes : QMessageBox::No);
        CollectPage& page = desktop.page();
        QSignalSpy completed(&page, &CollectPage::completion_opened);
        QCOMPARE(desktop.fixture.desktop->start(), Startup::Outcome::shown);
        // The run directory is read on the pool after start-up.
        std::deque<ui::ShownBox> shown;
        QTRY_VERIFY(testing::gather_shown(shown));
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].text, QStringLiteral("上次采集未完成（已完成 2 个宝贝），是否继续？"));
        CompletionWindow* window = wait_for_completion(completed);
        const int collected = go_on ? items : 2;
        check_totals(window, items, collected, items - collected);
        const QString package = ui::from_gbk(start.output.path);
        QCOMPARE(package_lines(package), package_header_lines + size_t(collected));
        const std::string text = file_text(package);
        QVERIFY(text.find("finished 0\r\nfinished 1\r\n") != std::string::npos);
        QCOMPARE(desktop.fixture.state().item_list.row_count(), items - collected + 1);
        QCOMPARE(desktop.fixture.state().item_list.rows().back(), later);
        QVERIFY(!std::filesystem::exists(journal_path(start.output)));
        QVERIFY(!testing::unfinished_run_in(desktop.fixture.run_dir()).run);
    }
};

QTEST_MAIN(WholeRunTest)
#include "whole_run_test.moc"
