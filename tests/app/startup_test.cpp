// The start-up sequence behind the splash.
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "app/children.h"
#include "app/desktop_fixture.h"
#include "app/pages/collect_page.h"
#include "app/tray.h"
#include "text/gbk_path.h"
#include "ui/gbk_qstring.h"

using namespace quorvane;
using quorvane::testing::DesktopFixture;

namespace {

using Step = std::pair<QString, int>;

// The splash_changed connection is made before start, so each status and progress pair emitted
// during start-up is recorded in order. An outcome other than the one expected adds a marker step
// with progress -1, so the caller's comparison of steps fails and shows the marker.
std::vector<Step> splash_steps(DesktopFixture& fixture, Startup::Outcome expected) {
    std::vector<Step> steps;
    QObject::connect(
        &fixture.desktop->startup(), &Startup::splash_changed,
        [&steps](const QString& status, int progress) { steps.emplace_back(status, progress); });
    const Startup::Outcome outcome = fixture.desktop->start();
    if (outcome != expected) {
        steps.emplace_back(QStringLiteral("unexpected outcome"), -1);
    }
    return steps;
}

// These are the splash texts and the notice text, in the window's own language, compared exactly
// by the tests below.
const QString connecting = QStringLiteral("正在连接服务器--");
const QString credentials = QStringLiteral("正在加载预定信息--");
const QString failed = QStringLiteral("预定信息 加载失败，请重新启动--");
const QString notice = QStringLiteral("工具开始页右侧有新信息！请注意查看！");

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void labels_and_progress_in_order() {
        // The fixture is built with one credential pair.
        DesktopFixture fixture(1);
        const std::vector<Step> steps = splash_steps(fixture, Startup::Outcome::shown);
        // Progress moves through 0, 50, 65, 85 and 100. The label changes from connecting to
        // credentials while progress stays at 50.
        const std::vector<Step> expected{
            {connecting, 0},   {connecting, 50},  {credentials, 50},
            {credentials, 65}, {credentials, 85}, {credentials, 100},
        };
        QCOMPARE(steps, expected);
        // The fixture records a single pause of 300 during a successful start.
        QCOMPARE(fixture.paused, std::vector<long long>{300});
        QVERIFY(fixture.window().isVisible());
        QCOMPARE(fixture.window().windowTitle(), QStringLiteral("Quorvane V3.25"));
        QCOMPARE(fixture.window().pages()->currentIndex(), 0);
        QCOMPARE(fixture.window().height(), 625);
        const auto* trim = fixture.window().findChild<QTimer*>(QStringLiteral("memory_trim_timer"));
        QVERIFY(trim);
        QVERIFY(trim->isActive());
        QCOMPARE(trim->interval(), 3000);
        // A shown window starts with the memory trim timer running every 3000 and with the
        // confinement applied once.
        QCOMPARE(fixture.confined, 1);
        QCOMPARE(fixture.state().configuration.credentials.size(), size_t(1));
        QVERIFY(ui::DialogSeam::take_shown().empty());
    }

    void no_credentials_ends_without_the_window() {
        // With no credential pairs, start-up stops at 65 with the failure text.
        DesktopFixture fixture(0);
        // The answer is set before start so that the failure box closes at once instead of waiting
        // for input.
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        const std::vector<Step> steps = splash_steps(fixture, Startup::Outcome::no_credentials);
        QCOMPARE(steps.back(), Step(failed, 65));
        const auto shown = ui::DialogSeam::take_shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown.front().title, QStringLiteral("提示"));
        QCOMPARE(shown.front().text, failed);
        // Where the file goes and what a line holds, so the seller can act.
        QVERIFY(shown.front().informative_text.contains(
            QString::fromStdString((fixture.run_dir() / "options" / "credentials.txt").string())));
        QVERIFY(shown.front().informative_text.contains(QStringLiteral("app_key")));
        // Nothing past the failure happens: there is no window, no pause, no confinement and no
        // tray icon.
        QVERIFY(!fixture.window().isVisible());
        QVERIFY(fixture.paused.empty());
        QCOMPARE(fixture.confined, 0);
        QVERIFY(!fixture.desktop->tray().icon());
    }

    // A run directory GBK cannot hold would name its packages and records
    // wrongly: start-up says so and ends, the folder never made or read.
    void run_dir_refused_data() {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QString>("told");
        // An emoji has no GBK code, and the message quotes the offending character.
        QTest::newRow("a character GBK lacks")
            << QByteArray("店铺😀")
            << QStringLiteral("路径中含有无法保存的字符“😀”，请换一个名称：\n");
        // These bytes are not a valid character, so the message names no character.
        QTest::newRow("bytes that are no character")
            << QByteArray("\xB5\xEA\xC6\xCC")
            << QStringLiteral("路径中含有无法识别的字节，请换一个名称：\n");
    }

    void run_dir_refused() {
        QFETCH(QByteArray, folder);
        QFETCH(QString, told);
        DesktopFixture fixture(1);
        // The refused folder sits inside the fixture's run directory. Its absence, and the absence
        // of the fixture's options folder, show that start-up created nothing.
        const std::filesystem::path run_dir = fixture.run_dir() / folder.toStdString();
        // A second Desktop is built on the refused path, reusing the fixture's hooks.
        Desktop desktop(run_dir, fixture.window_hooks, fixture.startup_hooks);
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        QCOMPARE(desktop.start(), Startup::Outcome::run_dir_refused);
        const auto shown = ui::DialogSeam::take_shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown.front().title, QStringLiteral("提示"));
        // The text is the row's message followed by the folder as shown_path renders it.
        QCOMPARE(shown.front().text, told + QString::fromStdString(shown_path(run_dir.string())));
        // The informative text points to the --run-dir option.
        QVERIFY(shown.front().informative_text.contains(QStringLiteral("--run-dir")));
        QVERIFY(!desktop.window().isVisible());
        QVERIFY(!std::filesystem::exists(run_dir));
        QVERIFY(!std::filesystem::exists(options_folder(fixture.run_dir())));
    }

    void notice_for_exactly_three_pairs_data() {
        QTest::addColumn<int>("pairs");
        QTest::addColumn<bool>("notice");
        // Only exactly three pairs bring the notice. Fewer or more pairs, such as 2, 4 or 9, start
        // silently.
        QTest::newRow("one") << 1 << false;
        QTest::newRow("two") << 2 << false;
        QTest::newRow("three") << 3 << true;
        QTest::newRow("four") << 4 << false;
        QTest::newRow("nine") << 9 << false;
    }

    void notice_for_exactly_three_pairs() {
        QFETCH(int, pairs);
        QFETCH(bool, notice);
        DesktopFixture fixture(pairs);
        bool visible_at_notice = false;
        // The action runs while the box is up. It records whether the window was already visible,
        // and accepting the box lets start continue.
        ui::DialogSeam::set_next_action([&](QDialog& box) {
            visible_at_notice = fixture.window().isVisible();
            box.accept();
        });
        QCOMPARE(fixture.desktop->start(), Startup::Outcome::shown);
        const auto shown = ui::DialogSeam::take_shown();
        QCOMPARE(shown.size(), size_t(notice ? 1 : 0));
        if (notice) {
            QCOMPARE(shown.front().title, QStringLiteral("提示"));
            QCOMPARE(shown.front().text, ::notice);
            QVERIFY(visible_at_notice);
        }
        // In rows with no notice, the action set above was never used, so the seam is reset before
        // the next row.
        ui::DialogSeam::reset();
    }

    void default_output_path() {
        // 2023-11-15 06:13:20 read as UTC+8 is 1700000000 seconds.
        DesktopFixture fixture(1, true, {2023, 11, 15, 6, 13, 20, 0});
        fixture.desktop->start();
        const std::string dir = utf8_to_gbk(fixture.run_dir().string());
        const OutputPath& output = fixture.state().output;
        // The path is the run directory converted to GBK, then "/csv", the seconds and ".csv". The
        // folder keeps its trailing slash.
        QCOMPARE(output.path, dir + "/csv1700000000.csv");
        QCOMPARE(output.folder, dir + "/");
        QCOMPARE(output.base_name, std::string("csv1700000000"));
        // The output box shows the same path converted back from GBK.
        QCOMPARE(child<QLineEdit>(fixture.window().collect_page(), "output_path_box")->text(),
                 ui::from_gbk(output.path));
    }

    // A package of an earlier start in the same second keeps its name.
    void default_output_path_taken() {
        DesktopFixture fixture(1, true, {2023, 11, 15, 6, 13, 20, 0});
        // A file already holding that name makes the start pick the "-2" name instead of
        // overwriting it.
        std::ofstream(fixture.run_dir() / "csv1700000000.csv") << "earlier";
        fixture.desktop->start();
        QCOMPARE(fixture.state().output.base_name, std::string("csv1700000000-2"));
    }

    void settings_load_after_the_bar() {
        DesktopFixture fixture(1);
        std::filesystem::create_directories(fixture.run_dir() / "options");
        // The options file is written before start; type=4 and fall=1 are given, but no picture
        // key is written.
        std::ofstream(fixture.run_dir() / "options" / "options.ini")
            << "[SAVE]\ntype=4\n[DL_PIC]\nfall=1\n";
        fixture.desktop->start();
        // SAVE type 4 sets both the package layout and the page's 4x layout flag. DL_PIC fall 1
        // sets the failure policy. The picture mode is expected to be 1 even though the file does
        // not name it.
        QCOMPARE(fixture.state().configuration.applied.package_layout, 4);
        QCOMPARE(fixture.state().configuration.applied.failure_policy, 1);
        QCOMPARE(fixture.state().configuration.applied.picture_mode, 1);
        QVERIFY(fixture.state().configuration.page.layout_4x);
    }

    // one_processor=假 leaves the confinement out; 真, like no key, keeps it.
    void one_processor_setting_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("confined");
        QTest::newRow("false") << QStringLiteral("假") << 0;
        QTest::newRow("true") << QStringLiteral("真") << 1;
    }

    void one_processor_setting() {
        QFETCH(QString, value);
        QFETCH(int, confined);
        DesktopFixture fixture(1);
        std::filesystem::create_directories(fixture.run_dir() / "options");
        std::ofstream(fixture.run_dir() / "options" / "options.ini")
            << "[COLLECT]\none_processor=" << ui::to_gbk(value) << "\n";
        QCOMPARE(fixture.desktop->start(), Startup::Outcome::shown);
        QCOMPARE(fixture.confined, confined);
    }

    void tray_tip_is_the_caption() {
        DesktopFixture fixture(1);
        fixture.desktop->start();
        QVERIFY(fixture.desktop->tray().icon());
        // The tray tooltip is expected to be the same caption as the window title.
        QCOMPARE(fixture.desktop->tray().icon()->toolTip(), QStringLiteral("Quorvane V3.25"));
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
