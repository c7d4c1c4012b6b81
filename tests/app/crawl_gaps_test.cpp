// A crawl's gaps on the collect page: the pages it could not read counted
// while it runs, told in one quiet line when it ends, and read again alone
// by "重新读取".
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include "app/address_box.h"
#include "app/children.h"
#include "app/main_window.h"
#include "app/queued_calls.h"
#include "app/sandbox_desktop.h"
#include "ui/dialog_seam.h"
#include "ui/item_list_model.h"

using namespace quorvane;
using quorvane::testing::run_queued_calls;
using quorvane::testing::listed_ids;
using quorvane::testing::SandboxDesktop;

namespace {

constexpr int long_wait_ms = 60000;

// The ids the shop's listing pages show, but for those on `skipped`.
std::multiset<std::string> page_ids(SandboxDesktop& desktop, size_t shop, int skipped) {
    const sandbox::Catalogue& catalogue = desktop.server->catalogue();
    const auto page_size = static_cast<size_t>(catalogue.size.page_size);
    std::multiset<std::string> ids;
    const std::vector<size_t>& items = catalogue.shops[shop].items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (static_cast<int>(i / page_size) + 1 != skipped) {
            ids.insert(catalogue.items[items[i]].num_iid);
        }
    }
    return ids;
}

// The listing page numbers the sandbox was asked for, one a request, from
// line `from` of its request log on.
std::vector<int> pages_asked(const QString& log_file, int from) {
    QFile file(log_file);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    static const QRegularExpression page_number(QStringLiteral("pageNum=(\\d+)\""));
    std::vector<int> pages;
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = page_number.match(QString::fromUtf8(lines[i]));
        if (match.hasMatch()) {
            pages.push_back(match.captured(1).toInt());
        } else if (lines[i].contains("\"target\":\"/search.htm")) {
            pages.push_back(0);  // the shop's first search page
        }
    }
    return pages;
}

int log_lines(const QString& log_file) {
    QFile file(log_file);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

// The page's crawls ask a failed page again without pausing.
void no_pauses(SandboxDesktop& desktop) {
    desktop.fixture.state().fetch.pause = [](std::chrono::milliseconds, const CancelToken&) {};
}

void press_shop(SandboxDesktop& desktop, size_t shop) {
    desktop.fixture.window().select_nav_item(4);  // 店铺采集
    CollectPage& page = desktop.page();
    child<AddressBox>(&page, "address_box")
        ->setText(QString::fromStdString(desktop.shop_address(shop)));
    QTest::mouseClick(child<QPushButton>(&page, "add_button"), Qt::LeftButton);
}

// The lines shown once the layout has shown the rows it took in.
QStringList gap_lines(CollectPage& page) {
    QStringList lines;
    if (!run_queued_calls(&page)) {
        return {QStringLiteral("the window's thread did not run")};
    }
    for (const QLabel* line : page.findChildren<QLabel*>(QStringLiteral("crawl_gap_line"))) {
        if (line->isVisibleTo(&page)) {
            lines << line->text();
        }
    }
    return lines;
}

}  // namespace

class CrawlGapsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { ui::DialogSeam::reset(); }

    // A three-page shop whose second page asks for a slider check: the line
    // tells it, the list holds the other pages' items; the same address
    // again and "重新读取" list nothing twice, and the button asks for the
    // unread page alone. A run disables the button.
    void unread_page_told_and_read_again() {
        QTemporaryDir logs;
        const QString log_file = logs.filePath(QStringLiteral("requests.jsonl"));
        sandbox::SandboxConfig config;
        config.size = sandbox::CatalogueSize{1, 9, 4};
        config.faults.pages.verification_pages = {2};
        config.faults.hang_paths = {"/router/rest"};  // a run's items stay in flight
        config.log_file = log_file.toStdString();
        SandboxDesktop desktop(config);
        QVERIFY(desktop.ready());
        no_pauses(desktop);
        CollectPage& page = desktop.page();
        QSignalSpy added(&page, &CollectPage::adding_finished);
        const QString told = QStringLiteral("店铺 %1：3 页中 1 页未能读取")
                                 .arg(QString::fromStdString(desktop.server->shop_host(0)));

        press_shop(desktop, 0);
        QVERIFY(added.wait(long_wait_ms));
        QCOMPARE(gap_lines(page), QStringList{told});
        const std::multiset<std::string> read = page_ids(desktop, 0, 2);
        QCOMPARE(read.size(), size_t(5));
        QCOMPARE(listed_ids(desktop), read);
        auto* again = child<QPushButton>(&page, "read_again_button");
        QVERIFY(again->isVisibleTo(&page));
        QVERIFY(again->isEnabled());
        QCOMPARE(again->accessibleName(), QStringLiteral("重新读取"));
        QCOMPARE(again->focusPolicy(), Qt::StrongFocus);

        // The same address again: the line is replaced, no row doubled.
        press_shop(desktop, 0);
        QVERIFY(added.wait(long_wait_ms));
        QCOMPARE(gap_lines(page), QStringList{told});
        QCOMPARE(listed_ids(desktop), read);

        const int before = log_lines(log_file);
        again = child<QPushButton>(&page, "read_again_button");
        QTest::mouseClick(again, Qt::LeftButton);
        QVERIFY(added.wait(long_wait_ms));
        QCOMPARE(pages_asked(log_file, before), std::vector<int>(page_attempts, 2));
        QCOMPARE(gap_lines(page), QStringList{told});
        QCOMPARE(listed_ids(desktop), read);
        child<ui::ItemListModel>(&page, "list_model")->flush();

        QTest::mouseClick(child<QPushButton>(&page, "start_button"), Qt::LeftButton);
        QTRY_VERIFY(child<QPushButton>(&page, "stop_button")->isEnabled());
        QVERIFY(!child<QPushButton>(&page, "read_again_button")->isEnabled());
        ui::DialogSeam::set_next_answer(QMessageBox::No);
        QTest::mouseClick(child<QPushButton>(&page, "stop_button"), Qt::LeftButton);
        QTRY_VERIFY(child<QPushButton>(&page, "add_button")->isEnabled());
        QVERIFY(child<QPushButton>(&page, "read_again_button")->isEnabled());
    }

    // Pages that answer "unavailable" half the time: with this seed one
    // page fails its three attempts, and reads when asked again. The line
    // goes away, and the list holds every item of the shop once.
    void read_again_reading_whole_takes_the_line_away() {
        sandbox::SandboxConfig config;
        config.seed = 3;
        config.size = sandbox::CatalogueSize{1, 9, 4};
        config.faults.pages.unavailable = 0.5;
        SandboxDesktop desktop(config);
        QVERIFY(desktop.ready());
        no_pauses(desktop);
        CollectPage& page = desktop.page();
        QSignalSpy added(&page, &CollectPage::adding_finished);
        press_shop(desktop, 0);
        QVERIFY(added.wait(long_wait_ms));
        QCOMPARE(gap_lines(page),
                 QStringList{QStringLiteral("店铺 %1：3 页中 1 页未能读取")
                                 .arg(QString::fromStdString(desktop.server->shop_host(0)))});
        QVERIFY(listed_ids(desktop).size() < 9);

        QTest::mouseClick(child<QPushButton>(&page, "read_again_button"), Qt::LeftButton);
        QVERIFY(added.wait(long_wait_ms));
        QCOMPARE(gap_lines(page), QStringList{});
        QVERIFY(child<QWidget>(&page, "crawl_gaps")->isHidden());
        QCOMPARE(listed_ids(desktop), page_ids(desktop, 0, 0));
    }

    // While the crawl runs, the progress row counts the unread page.
    void progress_counts_unread_pages() {
        sandbox::SandboxConfig config;
        config.size = sandbox::CatalogueSize{1, 60, 1};
        config.faults.latency_ms = 100;
        config.faults.pages.verification_pages = {2};
        SandboxDesktop desktop(config);
        QVERIFY(desktop.ready());
        no_pauses(desktop);
        CollectPage& page = desktop.page();
        QSignalSpy added(&page, &CollectPage::adding_finished);
        press_shop(desktop, 0);
        static const QRegularExpression unread(
            QStringLiteral("^1 个店铺：第 \\d+/60 页，1 页未能读取$"));
        QTRY_VERIFY_WITH_TIMEOUT(
            unread.match(child<QProgressBar>(&page, "progress_bar")->text()).hasMatch(),
            long_wait_ms);
        QVERIFY(added.wait(long_wait_ms));
        QVERIFY(child<QProgressBar>(&page, "progress_bar")->isHidden());
    }
};

QTEST_MAIN(CrawlGapsTest)
#include "crawl_gaps_test.moc"
