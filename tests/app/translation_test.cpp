// The window's language: English only for a user whose first language is
// English, Chinese otherwise; Qt's standard buttons follow it.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <functional>
#include <utility>
#include <vector>

#include "app/address_box.h"
#include "app/children.h"
#include "app/desktop_fixture.h"
#include "app/header_strip.h"
#include "app/nav_items.h"
#include "app/pages/collect_page.h"
#include "app/pages/configure_page.h"
#include "app/pages/help_page.h"
#include "app/pages/start_page.h"
#include "app/translations.h"
#include "settings/collect_settings.h"
#include "text/file_bytes.h"
#include "ui/item_list_model.h"
#include "ui/nav_bar.h"

using namespace quorvane;
using quorvane::testing::DesktopFixture;

namespace {

// A caption as shown, without its mnemonic: "是(&Y)" reads "是(Y)".
QString shown(const QAbstractButton* button) {
    // A missing standard button gives an empty string rather than a null dereference. The
    // ampersand is removed from the returned copy, not from the button.
    return button ? button->text().remove(QLatin1Char('&')) : QString();
}

// What a seller sees on the pages after choosing the shop mode, one text a
// row, and what it says in each language.
struct Caption {
    // The field where names the caption in failure output. The field text reads it from a started
    // fixture, and the other two fields are the expected captions.
    const char* where;
    std::function<QString(DesktopFixture&)> text;
    QString chinese;
    QString english;
};

std::vector<Caption> captions() {
    auto collect = [](DesktopFixture& f) { return f.window().collect_page(); };
    auto configure = [](DesktopFixture& f) { return f.window().configure_page(); };
    // This finds a push button by object name and reads its caption. A wrong name would
    // dereference null.
    auto pushed = [](QWidget* page, const char* name) {
        return page->findChild<QPushButton*>(QLatin1String(name))->text();
    };
    // The list is rebuilt on each call, so its lambdas always read from the fixture passed in.
    return {
        {"first navigation item",
         [](DesktopFixture& f) { return f.window().nav_bar()->item(1)->accessibleName(); },
         QStringLiteral("开始页面"), QStringLiteral("Start")},
        {"exit navigation item",
         [](DesktopFixture& f) { return f.window().nav_bar()->item(7)->accessibleName(); },
         QStringLiteral("退出系统"), QStringLiteral("Exit")},
        {"collect page's name",
         [](DesktopFixture& f) { return f.window().pages()->tabText(page_collect); },
         QStringLiteral("采集"), QStringLiteral("Collect")},
        {"address caption",
         [collect](DesktopFixture& f) {
             return child<QLabel>(collect(f), "address_caption")->text();
         },
         QStringLiteral("店铺地址："), QStringLiteral("Shop address:")},
        {"address hint",
         [collect](DesktopFixture& f) {
             return child<AddressBox>(collect(f), "address_box")->placeholderText();
         },
         QStringLiteral("请输入店铺地址"), QStringLiteral("Enter a shop address")},
        {"header text", [](DesktopFixture& f) { return f.window().header_strip()->text().left(6); },
         QStringLiteral("【店铺模式】"), QStringLiteral("[Shop ")},
        {"start button",
         [collect, pushed](DesktopFixture& f) { return pushed(collect(f), "start_button"); },
         QStringLiteral("生成数据包"), QStringLiteral("Make package")},
        {"list menu entry",
         [collect](DesktopFixture& f) {
             return child<QMenu>(collect(f), "list_menu")
                 ->findChild<QAction*>("copy_title")
                 ->text();
         },
         QStringLiteral("复制宝贝名称"), QStringLiteral("Copy item title")},
        {"list heading",
         [collect](DesktopFixture& f) {
             return child<ui::ItemListModel>(collect(f), "list_model")
                 ->headerData(0, Qt::Horizontal)
                 .toString();
         },
         QStringLiteral("名称"), QStringLiteral("Title")},
        {"save button",
         [configure](DesktopFixture& f) {
             return child<QPushButton>(configure(f), "save_button")->text();
         },
         QStringLiteral("保存配置"), QStringLiteral("Save settings")},
        {"failure choice",
         [configure](DesktopFixture& f) {
             // Item 2 is the third choice, which holds failure policy 3, since item index is
             // policy minus 1.
             return child<QComboBox>(configure(f), "failure_choice")->itemText(2);
         },
         QStringLiteral("重新下载 仍失败删除"), QStringLiteral("Retry, then delete")},
        {"help document",
         [](DesktopFixture& f) {
             return child<QTextBrowser>(f.window().help_page(), "help_view")->documentTitle();
         },
         QStringLiteral("Quorvane 使用帮助"), QStringLiteral("Quorvane help")},
        {"quick start",
         [](DesktopFixture& f) {
             return child<QTextBrowser>(f.window().start_page(), "start_panel")->documentTitle();
         },
         QStringLiteral("快速入门"), QStringLiteral("Quick start")},
        {"settings box",
         [configure](DesktopFixture& f) {
             return child<QCheckBox>(configure(f), "download_box")->text();
         },
         QStringLiteral("下载描述图片"), QStringLiteral("Download description pictures")},
    };
}

}  // namespace

class TranslationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void english_only_first_data() {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<bool>("english");
        // Only the first language decides. Forms with a region, a script or an underscore still
        // count as English.
        QTest::newRow("English") << QStringList{"en"} << true;
        QTest::newRow("American English") << QStringList{"en-US", "en-Latn-US", "en"} << true;
        QTest::newRow("British English, underscore") << QStringList{"en_GB"} << true;
        QTest::newRow("C locale") << QStringList{"C"} << false;
        QTest::newRow("Chinese") << QStringList{"zh-CN", "zh-Hans-CN", "zh"} << false;
        // English ranked second does not count.
        QTest::newRow("German, English second") << QStringList{"de-DE", "en-US"} << false;
        QTest::newRow("Chinese, English second") << QStringList{"zh-CN", "en"} << false;
        QTest::newRow("Esperanto") << QStringList{"eo"} << false;
        // A code that merely begins with "en", such as enm, is not English.
        QTest::newRow("a language starting with en") << QStringList{"enm"} << false;
        // An empty list gives Chinese.
        QTest::newRow("none") << QStringList{} << false;
    }

    void english_only_first() {
        QFETCH(QStringList, languages);
        // QTEST compares the result with this row's english column.
        QTEST(english_first(languages), "english");
    }

    // The choice for the locale this test runs in: ctest runs it in the C
    // locale and with LANGUAGE=en, naming the expected language.
    void choice_for_the_system_locale() {
        // The expected language comes from the environment, and the test is skipped when the
        // variable is absent.
        const QString expected = qEnvironmentVariable("QUORVANE_EXPECTED_LANGUAGE");
        if (expected.isEmpty()) {
            QSKIP("run by ctest with a locale set");
        }
        QCOMPARE(english_first(QLocale::system().uiLanguages()), expected == QLatin1String("en"));
    }

    void pages_in_each_language_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << false;
        QTest::newRow("English") << true;
    }

    void pages_in_each_language() {
        QFETCH(bool, english);
        // The Translations object lives until the end of the test, covering both start and the
        // reading of each caption.
        const Translations translations(english);
        DesktopFixture fixture;
        QCOMPARE(fixture.desktop->start(), Startup::Outcome::shown);
        // Navigation item 4 is selected before reading the captions, as the Caption list expects,
        // for example the header strip's mode text.
        fixture.window().select_nav_item(4);
        for (const Caption& caption : captions()) {
            QCOMPARE(caption.text(fixture), english ? caption.english : caption.chinese);
        }
    }

    // Without a translator the window is in its own language, Chinese.
    void pages_without_translations() {
        DesktopFixture fixture;
        QCOMPARE(fixture.desktop->start(), Startup::Outcome::shown);
        fixture.window().select_nav_item(4);
        for (const Caption& caption : captions()) {
            QCOMPARE(caption.text(fixture), caption.chinese);
        }
    }

    // The failure choice is its number, whatever the item says: in English
    // each item shows, saves and loads the policy it stands for.
    void failure_choice_in_english_data() {
        QTest::addColumn<int>("policy");
        QTest::newRow("keep") << 1;
        QTest::newRow("delete") << 2;
        QTest::newRow("retry then delete") << 3;
    }

    void failure_choice_in_english() {
        QFETCH(int, policy);
        const Translations translations(true);
        DesktopFixture fixture;
        std::filesystem::create_directories(fixture.run_dir() / "options");
        // The failure policy is written with CRLF line ends before start, so the page loads it
        // from the file.
        QVERIFY(replace_file_bytes(fixture.run_dir() / "options" / "options.ini",
                                   "[DL_PIC]\r\nfall=" + std::to_string(policy) + "\r\n")
                    .written());
        QCOMPARE(fixture.desktop->start(), Startup::Outcome::shown);
        QComboBox* choice = child<QComboBox>(fixture.window().configure_page(), "failure_choice");
        // The combo box index is the policy minus 1, whatever language the item texts are in.
        QCOMPARE(choice->currentIndex(), policy - 1);
        // Policy modulo 3 always selects a different item: policies 1, 2 and 3 give 1, 2 and 0
        // against the current 0, 1 and 2.
        choice->setCurrentIndex(policy % 3);  // another item, then back
        choice->setCurrentIndex(policy - 1);
        // Ok is set as the answer for a box that saving may show, so the save does not wait.
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        fixture.window().configure_page()->save_settings();
        QCOMPARE(fixture.state().configuration.applied.failure_policy, policy);
        // The saved number and the page's item text both follow the policy number, checked here
        // with the English translator in place.
        QCOMPARE(fixture.state().configuration.page.failure_choice, failure_choice_text(policy));
    }

    // The help's sections are linked to by name (the failed-items window's
    // "why" link): every translation of the help has each of them.
    void help_sections_in_each_language() {
        // This collects every id attribute value in document order. An unreadable resource gives
        // an empty list, which the checks below then reject.
        auto anchors = [](const QString& resource) {
            QFile file(resource);
            QStringList found;
            if (file.open(QIODevice::ReadOnly)) {
                const QString html = QString::fromUtf8(file.readAll());
                for (const auto& match :
                     QRegularExpression(QStringLiteral("id=\"([^\"]+)\"")).globalMatch(html)) {
                    found << match.captured(1);
                }
            }
            return found;
        };
        // The Chinese help is read before any translator exists. The English one is read through
        // the same resource name once the translator is in place.
        const QStringList chinese = anchors(document_resource(QStringLiteral("help.html")));
        QVERIFY(chinese.contains(QStringLiteral("why-items-fail")));
        const Translations translations(true);
        // QStringList comparison is ordered, so both documents must hold the same sections in the
        // same order.
        QCOMPARE(anchors(document_resource(QStringLiteral("help.html"))), chinese);
    }

    // The stop question names its answers 是, 否 and 取消: Qt's own
    // translation gives the buttons those captions.
    void standard_buttons_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("captions");  // yes, no, cancel
        QTest::newRow("Chinese") << false << QStringList{"是", "否", "取消"};
        QTest::newRow("English") << true << QStringList{"Yes", "No", "Cancel"};
    }

    void standard_buttons() {
        QFETCH(bool, english);
        QFETCH(QStringList, captions);
        const Translations translations(english);
        QStringList seen;
        // The seam is reset so that nothing left from a previous row changes this box.
        ui::DialogSeam::reset();
        ui::DialogSeam::set_next_action([&seen](QDialog& dialog) {
            // The cast relies on DialogSeam::message showing a QMessageBox.
            auto& box = static_cast<QMessageBox&>(dialog);
            for (auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
                seen << shown(box.button(button));
            }
            // Clicking Cancel closes the box, which makes message return Cancel as checked below.
            box.button(QMessageBox::Cancel)->click();
        });
        const QMessageBox::StandardButton answer = ui::DialogSeam::message(
            nullptr, QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(answer, QMessageBox::Cancel);
        QCOMPARE(seen.size(), captions.size());
        for (int i = 0; i < captions.size(); ++i) {
            // The check uses startsWith because a caption may carry a mnemonic after the word.
            // "是(&Y)" is shown as "是(Y)", which starts with "是".
            QVERIFY2(seen[i].startsWith(captions[i]), qPrintable(seen[i]));
        }
    }
};

QTEST_MAIN(TranslationTest)
#include "translation_test.moc"
