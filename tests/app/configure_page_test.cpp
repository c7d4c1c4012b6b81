// The configure page: the settings file loaded into the controls at
// start-up, live options on every edit, and "保存配置" with its messages.
#include "app/pages/configure_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <deque>
#include <filesystem>
#include <optional>

#include "app/children.h"
#include "app/desktop_fixture.h"
#include "settings/profile_file.h"
#include "support/file_size_limit.h"
#include "text/file_bytes.h"
#include "ui/gbk_qstring.h"

using namespace quorvane;
using quorvane::testing::DesktopFixture;

namespace {

// The single settings file the page loads at start-up and writes on save; the tests seed it before
// start and read it back after a save.
std::filesystem::path options_file(DesktopFixture& fixture) {
    return fixture.run_dir() / "options" / "options.ini";
}

// A desktop started over the given settings file (none when empty).
void start_with(DesktopFixture& fixture, const QString& ini) {
    // The options folder is made in every case; only the file itself depends on `ini`.
    std::filesystem::create_directories(options_file(fixture).parent_path());
    if (!ini.isEmpty()) {
        // Written as GBK bytes, the same encoding the tests later decode with `from_gbk`, so the
        // Chinese values in the rows round-trip.
        QVERIFY(replace_file_bytes(options_file(fixture), ui::to_gbk(ini)).written());
    }
    // Started only after the file is in place, so the start-up load sees it.
    fixture.desktop->start();
}

// Joins each recorded box's title and text with '|'. For example, title 提示 and text 已经保存！ give
// "提示|已经保存！", the form the expected lists use. Informative text is left out.
QStringList shown_texts() {
    QStringList texts;
    for (const ui::ShownBox& box : ui::DialogSeam::take_shown()) {
        texts << box.title + QLatin1Char('|') + box.text;
    }
    return texts;
}

}  // namespace

// Each test builds its own DesktopFixture, so no settings file or state is shared between tests.
class ConfigurePageTest : public QObject {
    Q_OBJECT

private slots:
    // Test mode makes QStandardPaths return test locations, so no run of this suite reads or
    // writes the user's real settings folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each row pairs a settings file with the controls and applied values the start-up load must
    // give. The row results show that picture_mode follows the two download boxes:
    // checked/unchecked gives 1, unchecked/checked gives 2, and an empty download key gives 0.
    void load_data() {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("taobao_only");
        QTest::addColumn<bool>("taobao_only_enabled");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("boxes");  // percent, decimals, stock
        QTest::addColumn<bool>("layout_4x");
        QTest::addColumn<int>("picture_mode");
        QTest::addColumn<int>("package_layout");
        // The failure choice shown when `fall` is absent or unknown, as the "no file" and fall=7
        // rows expect.
        const QString retry = QStringLiteral("重新下载 仍失败删除");
        // With no file, every control takes its default: download checked, the retry choice, empty
        // boxes, the 5.X layout, picture mode 1 and package layout 5.
        QTest::newRow("no file") << "" << true << false << true << retry << QStringList{"", "", ""}
                                 << false << 1 << 5;
        QTest::newRow("download key missing")
            << "[DL_PIC]\nfall=1\n"
            << true << false << true << "保持不变" << QStringList{"", "", ""} << false << 1 << 5;
        // An empty `download=` unchecks download and disables the Taobao-only box, unlike a
        // missing key, which keeps the default.
        QTest::newRow("download empty")
            << "[DL_PIC]\ndownload=\nfall=\n"
            << false << false << false << retry << QStringList{"", "", ""} << false << 0 << 5;
        QTest::newRow("space only, without download")
            << "[DL_PIC]\ndownload=假\ntaobao_only=真\nfall=2\n"
            << false << true << false << "删除图片" << QStringList{"", "", ""} << false << 2 << 5;
        // fall=7 falls back to the retry choice, while type=4 selects the 4.X button and package
        // layout 4.
        QTest::newRow("unknown fall keeps the choice")
            << "[DL_PIC]\nfall=7\n[SAVE]\ntype=4\n"
            << true << false << true << retry << QStringList{"", "", ""} << true << 1 << 4;
        // The price and stock keys go into the boxes verbatim, and "4.X" as a type reads as layout
        // 5.
        QTest::newRow("type 4.X is 5.X, boxes as stored")
            << "[PR_INFO]\nprice=120\nprice_num=2\nnum=7\n[SAVE]\ntype=4.X\n"
            << true << false << true << retry << QStringList{"120", "2", "7"} << false << 1 << 5;
    }

    // Starts a desktop over the row's file, then checks the controls against the row and the
    // configuration's applied values against it.
    void load() {
        QFETCH(QString, ini);
        DesktopFixture fixture;
        start_with(fixture, ini);
        ConfigurePage& page = *fixture.window().configure_page();
        QTEST(child<QCheckBox>(&page, "download_box")->isChecked(), "download");
        QTEST(child<QCheckBox>(&page, "taobao_only_box")->isChecked(), "taobao_only");
        QTEST(child<QCheckBox>(&page, "taobao_only_box")->isEnabled(), "taobao_only_enabled");
        QTEST(child<QComboBox>(&page, "failure_choice")->currentText(), "choice");
        QTEST((QStringList{child<QLineEdit>(&page, "percent_box")->text(),
                           child<QLineEdit>(&page, "decimals_box")->text(),
                           child<QLineEdit>(&page, "stock_box")->text()}),
              "boxes");
        QTEST(child<QRadioButton>(&page, "layout_4x_button")->isChecked(), "layout_4x");
        // The two layout buttons must always be opposite, whichever one the file chose.
        QCOMPARE(child<QRadioButton>(&page, "layout_5x_button")->isChecked(),
                 !child<QRadioButton>(&page, "layout_4x_button")->isChecked());
        QTEST(fixture.state().configuration.applied.picture_mode, "picture_mode");
        QTEST(fixture.state().configuration.applied.package_layout, "package_layout");
        // At start the workers' live options begin with the same package layout as the loaded
        // configuration.
        QCOMPARE(fixture.state().live_options.snapshot().applied.package_layout,
                 fixture.state().configuration.applied.package_layout);
    }

    // Unchecking "下载描述图片" later leaves the other box enabled.
    void enabled_state_set_only_at_load() {
        DesktopFixture fixture;
        // download=真 starts the Taobao-only box enabled; unchecking download afterwards must not
        // disable it.
        start_with(fixture, QStringLiteral("[DL_PIC]\ndownload=真\n"));
        ConfigurePage& page = *fixture.window().configure_page();
        child<QCheckBox>(&page, "download_box")->setChecked(false);
        QVERIFY(child<QCheckBox>(&page, "taobao_only_box")->isEnabled());
    }

    // Edits reach the workers at once; the applied values wait for a save.
    void live_options_on_every_edit() {
        DesktopFixture fixture;
        start_with(fixture, QStringLiteral("[SAVE]\ntype=5\n"));
        ConfigurePage& page = *fixture.window().configure_page();
        child<QCheckBox>(&page, "price_adjust_box")->setChecked(true);
        child<QLineEdit>(&page, "percent_box")->setText(QStringLiteral("150"));
        child<QCheckBox>(&page, "stock_uniform_box")->setChecked(true);
        child<QLineEdit>(&page, "stock_box")->setText(QStringLiteral("9"));
        child<QRadioButton>(&page, "layout_4x_button")->setChecked(true);
        child<QCheckBox>(&page, "download_box")->setChecked(false);
        // The snapshot is read straight after the setters, with no event processing in between, so
        // each edit must reach the live options synchronously.
        const LiveOptions::Snapshot live = fixture.state().live_options.snapshot();
        QVERIFY(live.item.price_adjust);
        QCOMPARE(live.item.price_percent, std::string("150"));
        QVERIFY(live.item.stock_uniform);
        QCOMPARE(live.item.stock_value, std::string("9"));
        QVERIFY(live.item.layout_4x_selected);
        // The applied part still holds the file's type=5 and picture mode 1, even though download
        // was just unchecked; only a save changes these.
        QCOMPARE(live.applied.package_layout, 5);
        QCOMPARE(live.applied.picture_mode, 1);
    }

    void save() {
        DesktopFixture fixture;
        start_with(fixture, QString());
        ConfigurePage& page = *fixture.window().configure_page();
        // With download left at its checked default, checking Taobao-only is saved as picture mode
        // 2, as checked below.
        child<QCheckBox>(&page, "taobao_only_box")->setChecked(true);
        // Combo index 1 is stored as failure_policy 2.
        child<QComboBox>(&page, "failure_choice")->setCurrentIndex(1);
        child<QLineEdit>(&page, "percent_box")->setText(QStringLiteral("80"));
        // Fills all three replace pairs: pair 0 gets 从1/到1, pair 1 gets 从2/到2, and pair 2 gets
        // 从3/到3.
        for (int pair = 0; pair < 3; ++pair) {
            child<QLineEdit>(&page, QStringLiteral("replace_from_box_%1").arg(pair))
                ->setText(QStringLiteral("从%1").arg(pair + 1));
            child<QLineEdit>(&page, QStringLiteral("replace_to_box_%1").arg(pair))
                ->setText(QStringLiteral("到%1").arg(pair + 1));
        }
        child<QRadioButton>(&page, "layout_4x_button")->setChecked(true);
        // Discards any boxes recorded during start-up, so only the save's message is compared.
        ui::DialogSeam::take_shown();
        // Answers the save's message box in advance, so the click does not wait on a dialog.
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        QTest::mouseClick(child<QPushButton>(&page, "save_button"), Qt::LeftButton);
        QCOMPARE(shown_texts(), QStringList{"提示|已经保存！"});
        const AppliedSettings applied = fixture.state().configuration.applied;
        QCOMPARE(applied.picture_mode, 2);
        QCOMPARE(applied.failure_policy, 2);
        QCOMPARE(applied.package_layout, 4);
        // A save pushes the new layout to the workers as well as to the configuration.
        QCOMPARE(fixture.state().live_options.snapshot().applied.package_layout, 4);

        // What the next start loads: the pairs come back through to3 and to2
        // unswapped.
        SettingsPage reloaded;
        AppliedSettings reapplied;
        // Reads the written file through the same loader the start-up uses, so these checks
        // describe the next start.
        load_settings(read_profile(options_file(fixture)), reloaded, reapplied);
        QCOMPARE(ui::from_gbk(reloaded.replace_to[1]), QStringLiteral("到2"));
        QCOMPARE(ui::from_gbk(reloaded.replace_to[2]), QStringLiteral("到3"));
        QCOMPARE(ui::from_gbk(reloaded.price_percent), QStringLiteral("80"));
        QCOMPARE(reapplied.package_layout, 4);
        QVERIFY(reloaded.taobao_only);
    }

    // A layout saved while a collection runs applies from the next run, and
    // the message says so; any other save, or one between runs, says nothing more.
    void save_during_a_run_data() {
        QTest::addColumn<bool>("collecting");
        QTest::addColumn<bool>("change_layout");
        QTest::addColumn<bool>("told");
        QTest::newRow("layout during a run") << true << true << true;
        QTest::newRow("other settings during a run") << true << false << false;
        QTest::newRow("layout between runs") << false << true << false;
    }

    void save_during_a_run() {
        QFETCH(bool, collecting);
        QFETCH(bool, change_layout);
        DesktopFixture fixture;
        start_with(fixture, QString());
        ConfigurePage& page = *fixture.window().configure_page();
        // Sets the collecting flag directly on the state, standing for a run in progress without
        // starting one.
        fixture.state().collecting = collecting;
        // Changing the failure choice makes the "other settings" row still save a real change.
        child<QComboBox>(&page, "failure_choice")->setCurrentIndex(1);
        // With no file the 5.X button is already the default, so checking it leaves the layout
        // unchanged.
        child<QRadioButton>(&page, change_layout ? "layout_4x_button" : "layout_5x_button")
            ->setChecked(true);
        ui::DialogSeam::take_shown();
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        QTest::mouseClick(child<QPushButton>(&page, "save_button"), Qt::LeftButton);
        const std::deque<ui::ShownBox> shown = ui::DialogSeam::take_shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].text, QStringLiteral("已经保存！"));
        // The note about the next collection is looked for only in the informative text; the main
        // text is the same in every row.
        QTEST(shown[0].informative_text.contains(QStringLiteral("从下一次采集开始")), "told");
    }

    // A refused or failed save writes nothing: the file stays byte for byte
    // as it was, the applied values stay, and the message says why.
    void refused_saves_data() {
        QTest::addColumn<bool>("empty_choice");
        QTest::addColumn<int>("file_size_limit");  // 0: none
        QTest::addColumn<QString>("replace_to");   // pair 2's replacement box
        QTest::addColumn<QStringList>("boxes");
        // Each row refuses the save in its own way: no failure choice selected, a file size limit
        // of 64 bytes that cuts the write short, or a character GBK cannot encode in the second
        // pair's replacement box.
        QTest::newRow("no failure policy")
            << true << 0 << QString() << QStringList{"提示|请设置图片下载失败处理方式"};
        QTest::newRow("the write fails part-way")
            << false << 64 << QString() << QStringList{"提示|配置没有保存成功！"};
        // Box index 1 is the second pair, which is why the message names 替换二 and gives the
        // character's code point.
        QTest::newRow("a character GBK cannot hold")
            << false << 0 << QStringLiteral("电话😀")
            << QStringList{"提示|替换二的替换内容中的“😀”（U+1F600）无法保存，请删除后再保存"};
    }

    void refused_saves() {
        QFETCH(bool, empty_choice);
        QFETCH(int, file_size_limit);
        QFETCH(QString, replace_to);
        DesktopFixture fixture;
        // A non-empty file with several sections, so "unchanged" is checked against real bytes
        // rather than an absent file.
        start_with(fixture, QStringLiteral("[DL_PIC]\ndownload=真\nfall=1\n[PR_INFO]\nprice=100\n"
                                           "[ENDPOINTS]\ngateway_host=127.0.0.1:9\n"));
        // The bytes are taken before any edit; a refused save must leave exactly these.
        const std::optional<std::string> before = read_file_bytes(options_file(fixture));
        ConfigurePage& page = *fixture.window().configure_page();
        // Index -1 leaves the combo box with no selection, the state the first row's message asks
        // the user to fix.
        if (empty_choice) {
            child<QComboBox>(&page, "failure_choice")->setCurrentIndex(-1);
        }
        // Each of these edits would change an applied value if the save went through: picture mode
        // from unchecking download, and package layout from the 4.X button.
        child<QCheckBox>(&page, "download_box")->setChecked(false);
        child<QCheckBox>(&page, "price_adjust_box")->setChecked(true);
        child<QLineEdit>(&page, "percent_box")->setText(QStringLiteral("90"));
        child<QRadioButton>(&page, "layout_4x_button")->setChecked(true);
        child<QLineEdit>(&page, QStringLiteral("replace_to_box_%1").arg(1))->setText(replace_to);
        ui::DialogSeam::take_shown();
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        {
            // The limit is scoped to this block, so it covers only the save click and is released
            // before the file is read back.
            std::optional<quorvane::testing::FileSizeLimit> limit;
            if (file_size_limit != 0) {
                limit.emplace(file_size_limit);
            }
            QTest::mouseClick(child<QPushButton>(&page, "save_button"), Qt::LeftButton);
        }
        QTEST(shown_texts(), "boxes");
        QCOMPARE(read_file_bytes(options_file(fixture)), before);
        // These match the seeded file: download=真 gives picture mode 1, fall=1 gives failure
        // policy 1, and no [SAVE] section gives layout 5.
        QCOMPARE(fixture.state().configuration.applied.picture_mode, 1);
        QCOMPARE(fixture.state().configuration.applied.failure_policy, 1);
        QCOMPARE(fixture.state().configuration.applied.package_layout, 5);
        QCOMPARE(fixture.state().live_options.snapshot().applied.package_layout, 5);
    }

    // The refusal's reason reaches the user with the file's name.
    void failed_write_names_the_file_and_the_reason() {
        DesktopFixture fixture;
        start_with(fixture, QString());
        // A folder in the file's place.
        std::filesystem::create_directories(options_file(fixture) / "inner");
        ConfigurePage& page = *fixture.window().configure_page();
        ui::DialogSeam::take_shown();
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        QTest::mouseClick(child<QPushButton>(&page, "save_button"), Qt::LeftButton);
        const std::deque<ui::ShownBox> shown = ui::DialogSeam::take_shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].text, QStringLiteral("配置没有保存成功！"));
        QVERIFY(shown[0].informative_text.contains(QStringLiteral("options.ini")));
        // The expected reason comes from std::error_code's own message, so it matches the
        // platform's wording.
        QVERIFY(shown[0].informative_text.contains(
            QString::fromStdString(std::make_error_code(std::errc::is_a_directory).message())));
    }

    // A pasted line break would start a line of its own in the file; the
    // save removes it and the box shows what was saved.
    void line_breaks_are_removed_before_saving() {
        DesktopFixture fixture;
        start_with(fixture, QString());
        ConfigurePage& page = *fixture.window().configure_page();
        // A CRLF pair inside the text must be removed as a whole, leaving "QQ号".
        child<QLineEdit>(&page, QStringLiteral("replace_from_box_%1").arg(0))
            ->setText(QStringLiteral("QQ\r\n号"));
        child<QLineEdit>(&page, QStringLiteral("replace_to_box_%1").arg(0))
            ->setText(QStringLiteral("x\n[SAVE]\ntype=4"));
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        QTest::mouseClick(child<QPushButton>(&page, "save_button"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(&page, QStringLiteral("replace_from_box_%1").arg(0))->text(),
                 QStringLiteral("QQ号"));
        QCOMPARE(child<QLineEdit>(&page, QStringLiteral("replace_to_box_%1").arg(0))->text(),
                 QStringLiteral("x[SAVE]type=4"));
        SettingsPage reloaded;
        AppliedSettings reapplied;
        load_settings(read_profile(options_file(fixture)), reloaded, reapplied);
        QCOMPARE(ui::from_gbk(reloaded.replace_from[0]), QStringLiteral("QQ号"));
        QCOMPARE(reapplied.package_layout, 5);
        // The workers receive the same stripped text that was saved.
        QCOMPARE(fixture.state().live_options.snapshot().item.replace_to[0],
                 std::string("x[SAVE]type=4"));
    }

    // While a box holds a character GBK cannot hold, the workers keep the
    // last options without one: a "?" would replace every "?" of an address.
    void unsavable_edits_do_not_reach_the_workers() {
        DesktopFixture fixture;
        start_with(fixture, QString());
        ConfigurePage& page = *fixture.window().configure_page();
        // First a value GBK can hold, which reaches the live options.
        child<QLineEdit>(&page, QStringLiteral("replace_from_box_%1").arg(0))
            ->setText(QStringLiteral("QQ"));
        // Adding an emoji makes the text unsavable, so the live options keep the earlier "QQ".
        child<QLineEdit>(&page, QStringLiteral("replace_from_box_%1").arg(0))
            ->setText(QStringLiteral("QQ😀"));
        QCOMPARE(fixture.state().live_options.snapshot().item.replace_from[0], std::string("QQ"));
        // Once the text is savable again, the edit goes through. The stored value is GBK bytes,
        // hence the `from_gbk` in the comparison.
        child<QLineEdit>(&page, QStringLiteral("replace_from_box_%1").arg(0))
            ->setText(QStringLiteral("微信"));
        QCOMPARE(ui::from_gbk(fixture.state().live_options.snapshot().item.replace_from[0]),
                 QStringLiteral("微信"));
    }
};

// QTEST_MAIN creates the application and runs each private slot. The moc include is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(ConfigurePageTest)
#include "configure_page_test.moc"
