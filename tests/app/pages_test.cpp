// The start and help pages with their bundled documents.
#include <QFile>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

#include "app/children.h"
#include "app/desktop_fixture.h"
#include "app/pages/help_page.h"
#include "app/pages/start_page.h"

using namespace quorvane;
using quorvane::testing::DesktopFixture;

class PagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void start_page_after_start_up() {
        DesktopFixture fixture;
        fixture.desktop->start();
        StartPage* page = fixture.window().start_page();
        // The introduction is read-only and must list steps 1 to 3 along with both action phrases.
        QVERIFY(child<QPlainTextEdit>(page, "introduction")->isReadOnly());
        const QString intro = child<QPlainTextEdit>(page, "introduction")->toPlainText();
        for (const char* number : {"1. ", "2. ", "3. "}) {
            QVERIFY(intro.contains(QLatin1String(number)));
        }
        QVERIFY(intro.contains(QStringLiteral("添加到列表")));
        QVERIFY(intro.contains(QStringLiteral("生成数据包")));
        // The panel shows the whole bundled start document.
        QFile start(QStringLiteral(":/quorvane/html/start.html"));
        QVERIFY(start.open(QIODevice::ReadOnly));
        QTextDocument expected;
        // The expected text comes from running the bundled HTML through a QTextDocument, the same
        // HTML-to-text path the panel uses, so markup differences do not matter.
        expected.setHtml(QString::fromUtf8(start.readAll()));
        const QString panel = child<QTextBrowser>(page, "start_panel")->toPlainText();
        QCOMPARE(panel, expected.toPlainText());
        QVERIFY(panel.contains(QStringLiteral("options/credentials.txt")));
        const auto* banner = child<QToolButton>(page, "banner");
        // isVisibleTo checks visibility relative to the page, so it holds even when the window
        // itself is not shown.
        QVERIFY(banner->isVisibleTo(page));
        QVERIFY(!banner->icon().isNull());
        QCOMPARE(banner->iconSize(), QSize(90, 22));
    }

    void banner_opens_the_help_in_the_browser() {
        DesktopFixture fixture;
        fixture.desktop->start();
        QTest::mouseClick(child<QToolButton>(fixture.window().start_page(), "banner"),
                          Qt::LeftButton);
        // The click is recorded in fixture.opened, and exactly one URL must be there.
        QCOMPARE(fixture.opened.size(), size_t(1));
        const QUrl url = fixture.opened.front();
        QVERIFY(url.isLocalFile());
        QFile opened(url.toLocalFile());
        QFile bundled(QStringLiteral(":/quorvane/html/help.html"));
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QVERIFY(bundled.open(QIODevice::ReadOnly));
        // The URL must point to a local file whose bytes match the bundled help.html.
        QCOMPARE(opened.readAll(), bundled.readAll());
    }

    // The help answers what a seller asks: each section is there and can
    // be scrolled to by name.
    void help_sections_data() {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("modes") << "modes" << QStringList{"单个采集", "列表采集", "店铺采集"};
        QTest::newRow("settings") << "settings"
                                  << QStringList{"下载描述图片",
                                                 "只下载淘宝空间图片",
                                                 "描述图片下载失败处理方式",
                                                 "价格调整",
                                                 "保留小数位",
                                                 "库存统一为",
                                                 "替换",
                                                 "4.X",
                                                 "5.X"};
        QTest::newRow("package") << "package" << QStringList{"CSV", "图片文件夹", "导入"};
        QTest::newRow("limit") << "limit" << QStringList{"1000"};
        QTest::newRow("why items fail") << "why-items-fail" << QStringList{"凭据", "超时"};
    }

    void help_sections() {
        QFETCH(QString, anchor);
        QFETCH(QStringList, mentions);
        DesktopFixture fixture;
        fixture.desktop->start();
        QTextBrowser* view = child<QTextBrowser>(fixture.window().help_page(), "help_view");
        const QString html = view->toHtml();
        // Each section needs a named anchor in the view's HTML so it can be scrolled to by name.
        QVERIFY2(html.contains(QStringLiteral("name=\"") + anchor + QLatin1Char('"')),
                 qPrintable(anchor));
        const QString text = view->toPlainText();
        for (const QString& mention : mentions) {
            // Every expected phrase must appear in the help's plain text; a missing one is
            // printed.
            QVERIFY2(text.contains(mention), qPrintable(mention));
        }
    }
};

QTEST_MAIN(PagesTest)
#include "pages_test.moc"
