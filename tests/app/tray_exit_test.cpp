// The tray icon, closing the window, and the exit confirmation.
#include <QCloseEvent>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/children.h"
#include "app/desktop_fixture.h"
#include "app/exit_confirm_window.h"
#include "app/header_strip.h"
#include "app/tray.h"
#include "ui/gbk_qstring.h"

using namespace quorvane;
using quorvane::testing::DesktopFixture;

// Registering these enum types lets QTest::addColumn and QFETCH carry them in data rows as
// QVariant values.
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)
Q_DECLARE_METATYPE(Qt::WindowState)

class TrayExitTest : public QObject {
    Q_OBJECT

private slots:
    // QStandardPaths test mode points the standard locations at test folders, so runs do not write
    // into the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // QTest calls cleanup after every test function, so dialog results and shown-dialog records
    // queued in one test cannot reach the next.
    void cleanup() { ui::DialogSeam::reset(); }

    // Only DoubleClick brings the window back: every other reason expects it still hidden. The
    // "normal" column is read only in rows where the window ends visible.
    void tray_events_data() {
        QTest::addColumn<Qt::WindowState>("before");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("normal");
        QTest::newRow("double click on a hidden window")
            << Qt::WindowNoState << true << QSystemTrayIcon::DoubleClick << true << true;
        QTest::newRow("double click on a minimised window")
            << Qt::WindowMinimized << false << QSystemTrayIcon::DoubleClick << true << true;
        QTest::newRow("double click on a maximised window")
            << Qt::WindowMaximized << false << QSystemTrayIcon::DoubleClick << true << true;
        QTest::newRow("single click does nothing")
            << Qt::WindowNoState << true << QSystemTrayIcon::Trigger << false << true;
        QTest::newRow("middle click does nothing")
            << Qt::WindowNoState << true << QSystemTrayIcon::MiddleClick << false << true;
        QTest::newRow("right click leaves the window to the menu")
            << Qt::WindowNoState << true << QSystemTrayIcon::Context << false << true;
        QTest::newRow("unknown events do nothing")
            << Qt::WindowNoState << true << QSystemTrayIcon::Unknown << false << true;
    }

    void tray_events() {
        QFETCH(Qt::WindowState, before);
        QFETCH(bool, hidden);
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        DesktopFixture fixture;
        fixture.desktop->start();
        MainWindow& window = fixture.window();
        window.setWindowState(before);
        if (hidden) {
            window.close();
        }
        // The reason is handed straight to the tray's handler, so no real mouse event or system
        // tray is needed.
        fixture.desktop->tray().handle(reason);
        QTEST(window.isVisible(), "visible");
        // A restored window has neither bit set: a window maximised before the double click must
        // come back with WindowMaximized cleared.
        if (window.isVisible()) {
            QTEST(!(window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)), "normal");
        }
        // No tray event, the Context row included, may open a dialog: the menu alone deals with
        // right clicks.
        QVERIFY(ui::DialogSeam::take_shown().empty());
    }

    void right_click_menu_asks_to_exit() {
        DesktopFixture fixture;
        fixture.desktop->start();
        Tray& tray = fixture.desktop->tray();
        // Being the icon's own context menu is what makes a right click open it, while the tray
        // handler ignores Context.
        QCOMPARE(tray.icon()->contextMenu(), tray.menu());
        QCOMPARE(tray.menu()->title(), QStringLiteral("系统菜单"));
        QCOMPARE(tray.menu()->actions().size(), 1);
        QAction* quit = tray.menu()->actions().front();
        QCOMPARE(quit->text(), QStringLiteral("退出程序"));
        // The queued Accepted answers the confirmation that the quit action opens, so no real
        // modal loop runs.
        ui::DialogSeam::set_next_result(QDialog::Accepted);
        quit->trigger();
        // QTRY_COMPARE keeps the event loop turning until the exit code arrives, in case the exit
        // is reached through queued events.
        QTRY_COMPARE(fixture.exit_code, std::optional<int>(0));
        QCOMPARE(ui::DialogSeam::take_shown().front().title, QStringLiteral("退出程序？"));
    }

    // The limit counts GBK bytes: ASCII takes one and each Chinese character two. In "all
    // Chinese", 70 characters need 140 bytes; 63 need 126 and fit, while a 64th would need 128.
    void tip_is_cut_at_127_bytes_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tip");
        const QString ascii127(127, QLatin1Char('a'));
        QTest::newRow("short") << "Quorvane V3.25" << "Quorvane V3.25";
        QTest::newRow("exactly 127 bytes") << ascii127 << ascii127;
        QTest::newRow("128 bytes") << ascii127 + "b" << ascii127;
        // 126 ASCII bytes and a two-byte character would need 128: it goes whole.
        QTest::newRow("a character across the limit")
            << QString(126, QLatin1Char('a')) + "采集" << QString(126, QLatin1Char('a'));
        // 125 bytes plus "采" gives exactly 127, so that character stays and only "集" goes.
        QTest::newRow("a character ending on the limit")
            << QString(125, QLatin1Char('a')) + "采集" << QString(125, QLatin1Char('a')) + "采";
        QTest::newRow("all Chinese") << QString(70, QChar(0x91C7)) << QString(63, QChar(0x91C7));
    }

    void tip_is_cut_at_127_bytes() {
        QFETCH(QString, caption);
        const QString tip = tray_tip(caption);
        QTEST(tip, "tip");
        // Apart from each row's expected tip, every result must encode to at most 127 GBK bytes.
        QVERIFY(ui::to_gbk(tip).size() <= 127);
    }

    void close_hides_to_the_tray() {
        DesktopFixture fixture(1, true);
        fixture.desktop->start();
        fixture.window().close();
        // Closing hides the window instead of ending the program: no dialog is shown and no exit
        // code is set.
        QVERIFY(!fixture.window().isVisible());
        QVERIFY(ui::DialogSeam::take_shown().empty());
        QVERIFY(!fixture.exit_code);
    }

    // Without a tray a hidden window could never come back: closing asks.
    void close_without_a_tray_asks_to_exit_data() {
        // Both rows expect the window to stay visible, so only the exit code tells the answers
        // apart: an empty optional means no exit was asked for.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<std::optional<int>>("exit_code");
        QTest::newRow("confirmed") << int(QDialog::Accepted) << true << std::optional<int>(0);
        QTest::newRow("cancelled") << int(QDialog::Rejected) << true << std::optional<int>();
    }

    void close_without_a_tray_asks_to_exit() {
        QFETCH(int, answer);
        DesktopFixture fixture(1, false);
        fixture.desktop->start();
        // The answer is queued before close() because the close itself opens the question.
        ui::DialogSeam::set_next_result(answer);
        fixture.window().close();
        QCOMPARE(ui::DialogSeam::take_shown().front().title, QStringLiteral("退出程序？"));
        QTEST(fixture.window().isVisible(), "visible");
        QTEST(fixture.exit_code, "exit_code");
    }

    void cancel_changes_nothing() {
        DesktopFixture fixture;
        fixture.desktop->start();
        MainWindow& window = fixture.window();
        window.select_nav_item(4);
        // The action clicks the dialog's own cancel button, so the dialog's button wiring is
        // tested rather than a preset result.
        ui::DialogSeam::set_next_action([](QDialog& dialog) {
            QTest::mouseClick(child<QPushButton>(&dialog, "cancel_button"), Qt::LeftButton);
        });
        window.request_exit();
        QVERIFY(!fixture.exit_code);
        QVERIFY(window.isVisible());
        // Page 1, the shop strip and shop mode are what selecting nav item 4 set up; they must
        // survive the cancelled exit unchanged.
        QCOMPARE(window.pages()->currentIndex(), 1);
        QCOMPARE(window.header_strip()->picture(), QStringLiteral(":/quorvane/pictures/strip-shop.svg"));
        QCOMPARE(fixture.state().input_mode.load(), InputMode::shop);
    }

    void exit_confirm_window() {
        ExitConfirmWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("退出程序？"));
        // The size is checked exactly, so any layout change that resizes the dialog fails here.
        QCOMPARE(window.size(), QSize(273, 163));
        QCOMPARE(child<QPushButton>(&window, "confirm_button")->text(), QStringLiteral("确 定"));
        QCOMPARE(child<QPushButton>(&window, "cancel_button")->text(), QStringLiteral("取 消"));
        QVERIFY(window.isModal());
    }

    // The real modal loop, ended by the window's own buttons, and the real
    // event loop of the program, whose exit code is the result.
    void confirm_ends_the_program_with_0_and_cancel_changes_nothing_data() {
        // Code 7 can only come from the fallback exit in the timer below, so it proves that
        // cancelling never reached the program's exit.
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("code");
        QTest::newRow("确 定") << true << 0;
        QTest::newRow("取 消") << false << 7;
    }

    void confirm_ends_the_program_with_0_and_cancel_changes_nothing() {
        QFETCH(bool, confirm);
        ui::DialogSeam::set_next_action([confirm](QDialog& dialog) {
            auto& exit = dynamic_cast<ExitConfirmWindow&>(dialog);
            QTest::mouseClick(confirm ? child<QPushButton>(&exit, "confirm_button")
                                      : child<QPushButton>(&exit, "cancel_button"),
                              Qt::LeftButton);
        });
        // The program's own exit: the loop below ends with the code given.
        MainWindowHooks hooks = system_window_hooks();
        bool ended = false;
        // The wrapper records that the exit hook ran and then passes the code on to the system
        // exit, so exec() returns it.
        hooks.exit = [&ended, system = hooks.exit](int code) {
            ended = true;
            system(code);
        };
        SharedState state;
        MainWindow real(state, hooks);
        real.show();
        // A zero-delay timer runs request_exit only once exec() is looping, so the dialog's modal
        // loop nests inside the program's event loop. If the exit hook never ran, exit(7) ends the
        // loop instead.
        QTimer::singleShot(0, &real, [&real, &ended] {
            real.request_exit();
            if (!ended) {
                QCoreApplication::exit(7);
            }
        });
        QTEST(QCoreApplication::exec(), "code");
        // Either answer leaves the window visible: confirming ends the loop without closing the
        // window.
        QVERIFY(real.isVisible());
    }
};

// QTEST_MAIN creates the application object that the widgets and the tray need before any test
// runs.
QTEST_MAIN(TrayExitTest)
#include "tray_exit_test.moc"
