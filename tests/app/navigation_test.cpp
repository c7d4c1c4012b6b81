// The navigation bar's items and the address box's input modes.
#include <QAccessible>
#include <QLabel>
#include <QPaintEvent>
#include <QSlider>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include "app/address_box.h"
#include "app/children.h"
#include "app/desktop_fixture.h"
#include "app/header_strip.h"
#include "app/nav_items.h"
#include "app/pages/collect_page.h"
#include "ui/nav_bar.h"

using namespace quorvane;
using quorvane::testing::DesktopFixture;

namespace {

// Item numbers start at 1 while nav_items() starts at 0; an item with no header text gives the
// empty string.
QString header_text(int item) { return nav_items()[static_cast<size_t>(item - 1)].header_text.value_or(QString()); }
// Dereferences header_picture without a check, so it must be called only for items that carry a
// picture.
QString header_picture(int item) { return *nav_items()[static_cast<size_t>(item - 1)].header_picture; }

// Steps: "nav:N" chooses item N, "click:N" clicks it on the bar, "type:T"
// types into the address box, "press" clicks into the box, "leave" takes
// the focus away from it.
void perform(DesktopFixture& fixture, const QString& step) {
    MainWindow& window = fixture.window();
    AddressBox* box = child<AddressBox>(window.collect_page(), "address_box");
    const QString argument = step.section(QLatin1Char(':'), 1);
    if (step.startsWith(QLatin1String("nav:"))) {
        // Chooses the item through the window directly, bypassing the bar widget; "click:" below
        // goes through the bar.
        window.select_nav_item(argument.toInt());
    } else if (step.startsWith(QLatin1String("click:"))) {
        QTest::mouseClick(window.nav_bar()->item(argument.toInt()), Qt::LeftButton);
    } else if (step.startsWith(QLatin1String("type:"))) {
        box->insert(argument);  // as an input method would; key clicks carry Latin-1 only
    } else if (step == QLatin1String("press")) {
        QTest::mouseClick(box, Qt::LeftButton);
    } else if (step == QLatin1String("leave")) {
        // A FocusOut event is sent straight to the box, so the box reacts as if it lost focus
        // without focus really moving.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &out);
    } else {
        // QFAIL returns from this function, so an unknown step stops the row.
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

// A depth-first search returning the first node that has the given name and the Button role; a
// non-button with the same name is passed over.
QAccessibleInterface* find_by_name(QAccessibleInterface* node, const QString& name) {
    if (node->text(QAccessible::Name) == name && node->role() == QAccessible::Button) {
        return node;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* found = find_by_name(node->child(i), name)) {
            return found;
        }
    }
    return nullptr;
}

// Notes when a widget is painted whole.
class PaintWatch : public QObject {
public:
    // The watch installs itself as the widget's event filter when it is built.
    explicit PaintWatch(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    bool whole_widget_painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            // The part of the widget outside this paint's region; if it is empty, the widget was
            // painted whole.
            const QRegion missed =
                QRegion(widget_->rect()).subtracted(static_cast<QPaintEvent*>(event)->region());
            // The flag stays set once seen, until the test clears it.
            whole_widget_painted = whole_widget_painted || missed.isEmpty();
        }
        // Returning false lets every paint reach the widget.
        return false;
    }

private:
    QWidget* widget_;
};

}  // namespace

class NavigationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void items_and_address_box_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");  // the box's text, or its hint while empty
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("picture");

        const QString typed = QStringLiteral("http://shop.example/list?cat=7");
        // Before any mode is chosen, the start page shows the general caption, the item hint, mode
        // none, no header text and the default picture.
        QTest::newRow("fresh start")
            << QStringList{} << 0 << "商品地址：" << "请输入宝贝地址" << "" << int(InputMode::none)
            << "" << default_header_picture();
        QTest::newRow("single on a fresh start")
            << QStringList{"nav:2"} << 1 << "宝贝地址：" << "请输入宝贝地址" << ""
            << int(InputMode::single) << header_text(2) << header_picture(2);
        // Choosing category again keeps the typed address, so both the shown text and the address
        // are `typed`.
        QTest::newRow("category twice keeps the address")
            << QStringList{"nav:3", "type:" + typed, "nav:3"} << 1 << "列表地址：" << typed << typed
            << int(InputMode::category) << header_text(3) << header_picture(3);
        // Switching from category to shop clears the address and shows the shop hint.
        QTest::newRow("shop after category replaces it")
            << QStringList{"nav:3", "type:" + typed, "nav:3", "nav:4"} << 1 << "店铺地址："
            << "请输入店铺地址" << "" << int(InputMode::shop) << header_text(4) << header_picture(4);
        // After the press the shown column is empty, so the hint itself is gone, not just covered.
        QTest::newRow("pressing the box hides the hint")
            << QStringList{"nav:2", "press"} << 1 << "宝贝地址：" << "" << "" << int(InputMode::single)
            << header_text(2) << header_picture(2);
        QTest::newRow("leaving it empty in single mode shows the hint again")
            << QStringList{"nav:2", "press", "leave"} << 1 << "宝贝地址：" << "请输入宝贝地址" << ""
            << int(InputMode::single) << header_text(2) << header_picture(2);
        // Typed words equal to a hint are an address, and a press does not clear them.
        QTest::newRow("a hint's words typed in are an address, kept by a press")
            << QStringList{"nav:2", "type:请输入店铺地址", "press"} << 1 << "宝贝地址："
            << "请输入店铺地址" << "请输入店铺地址"
            << int(InputMode::single) << header_text(2) << header_picture(2);
        QTest::newRow("leaving the empty box before any mode leaves it empty")
            << QStringList{"press", "leave"} << 0 << "商品地址：" << "" << "" << int(InputMode::none)
            << "" << default_header_picture();
        QTest::newRow("an address survives press and leave")
            << QStringList{"nav:4", "type:" + typed, "press", "leave"} << 1 << "店铺地址：" << typed
            << typed << int(InputMode::shop) << header_text(4) << header_picture(4);
        // Item 5 turns to page 2 but keeps shop's caption and mode, while the header follows item
        // 5.
        QTest::newRow("configure keeps caption and mode")
            << QStringList{"nav:4", "nav:5"} << 2 << "店铺地址：" << "请输入店铺地址" << ""
            << int(InputMode::shop) << header_text(5) << header_picture(5);
        // Help is page 3; with no mode chosen the caption and mode are the defaults, and the
        // header text is empty.
        QTest::newRow("help empties the header text")
            << QStringList{"nav:5", "nav:6"} << 3 << "商品地址：" << "请输入宝贝地址" << ""
            << int(InputMode::none) << "" << header_picture(6);
        // Item 1 returns to page 0, keeping mode single but showing no header text and the default
        // picture.
        QTest::newRow("start page keeps the mode")
            << QStringList{"nav:2", "nav:1"} << 0 << "宝贝地址：" << "请输入宝贝地址" << ""
            << int(InputMode::single) << "" << default_header_picture();
        // Item 7's dialog is rejected, so page, caption, mode and header stay as item 3 left them.
        QTest::newRow("exit asks and changes nothing")
            << QStringList{"nav:3", "nav:7"} << 1 << "列表地址：" << "请输入列表地址" << ""
            << int(InputMode::category) << header_text(3) << header_picture(3);
        // Numbers 0 and 8 lie outside items 1 to 7 and change nothing.
        QTest::newRow("numbers outside the bar do nothing")
            << QStringList{"nav:3", "nav:0", "nav:8"} << 1 << "列表地址：" << "请输入列表地址" << ""
            << int(InputMode::category) << header_text(3) << header_picture(3);
        QTest::newRow("clicks on the bar choose items")
            << QStringList{"click:4", "click:6"} << 3 << "店铺地址：" << "请输入店铺地址" << ""
            << int(InputMode::shop) << "" << header_picture(6);
    }

    void items_and_address_box() {
        QFETCH(QStringList, steps);
        DesktopFixture fixture;
        QCOMPARE(fixture.desktop->start(), Startup::Outcome::shown);
        // Boxes from the start are drained first, and a rejected result is queued so the exit row
        // cancels.
        ui::DialogSeam::take_shown();
        ui::DialogSeam::set_next_result(QDialog::Rejected);  // for the exit item
        for (const QString& step : steps) {
            perform(fixture, step);
        }
        MainWindow& window = fixture.window();
        CollectPage* page = window.collect_page();
        QTEST(window.pages()->currentIndex(), "page");
        QTEST(child<QLabel>(page, "address_caption")->text(), "caption");
        const AddressBox* box = child<AddressBox>(page, "address_box");
        // The same check as the "shown" column: the hint while the box is empty, otherwise its
        // text.
        QTEST(box->text().isEmpty() ? box->placeholderText() : box->text(), "shown");
        QTEST(child<AddressBox>(page, "address_box")->text(), "address");
        QTEST(int(fixture.state().input_mode.load()), "mode");
        QTEST(window.header_strip()->text(), "header");
        QTEST(window.header_strip()->picture(), "picture");
        // No exit code was set, so none of the rows ended the program.
        QVERIFY(!fixture.exit_code);
    }

    void exit_item_asks_for_confirmation() {
        DesktopFixture fixture;
        fixture.desktop->start();
        ui::DialogSeam::take_shown();
        ui::DialogSeam::set_next_result(QDialog::Rejected);
        // The rejected result cancels the exit, and the one recorded dialog is the confirmation.
        fixture.window().select_nav_item(nav_exit_item);
        const auto shown = ui::DialogSeam::take_shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown.front().title, QStringLiteral("退出程序？"));
    }

    void bar_has_seven_items_with_captions_and_a_divider() {
        DesktopFixture fixture;
        fixture.desktop->start();
        ui::NavBar* bar = fixture.window().nav_bar();
        QCOMPARE(bar->count(), nav_item_count);
        for (int n = 1; n <= nav_item_count; ++n) {
            QCOMPARE(bar->item(n)->accessibleName(), nav_items()[size_t(n - 1)].caption);
            // Each item must be at least 65 by 58 pixels and reachable with Tab.
            QVERIFY(bar->item(n)->width() >= 65);
            QVERIFY(bar->item(n)->height() >= 58);
            QVERIFY(bar->item(n)->focusPolicy() & Qt::TabFocus);
        }
    }

    // What a screen reader or a UI-automation tool does: find the item by
    // its name and press it.
    void accessibility_finds_and_presses_items_by_caption() {
        DesktopFixture fixture;
        fixture.desktop->start();
        // The search starts at the window's accessibility root and walks down its tree.
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&fixture.window());
        QVERIFY(root);
        QAccessibleInterface* item = find_by_name(root, QStringLiteral("单个采集"));
        QVERIFY(item);
        QVERIFY(item->actionInterface());
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // A pressed button clicks once its short press animation ends.
        QTRY_COMPARE(fixture.state().input_mode.load(), InputMode::single);
    }

    // Every control the keyboard reaches carries a name for screen readers.
    void every_focusable_control_is_named() {
        DesktopFixture fixture;
        fixture.desktop->start();
        for (QWidget* widget : fixture.window().findChildren<QWidget*>()) {
            // Widgets that never take focus, or that pass it to a proxy, are skipped; the proxy is
            // checked on its own.
            if (widget->focusPolicy() == Qt::NoFocus || widget->focusProxy()) {
                continue;
            }
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                     widget->metaObject()->className());
        }
    }

    void keyboard_chooses_an_item() {
        DesktopFixture fixture;
        fixture.desktop->start();
        ui::NavItem* item = fixture.window().nav_bar()->item(4);
        // Space on a focused item chooses it like a click: mode shop on the collect page.
        QTest::keyClick(item, Qt::Key_Space);
        QCOMPARE(fixture.state().input_mode.load(), InputMode::shop);
        QCOMPARE(fixture.window().pages()->currentIndex(), int(page_collect));
    }

    // Losing or gaining the activation redraws the whole bar, so the
    // items' hover looks do not linger; the page and the header stay.
    void activation_and_focus_loss_repaint_the_bar_only() {
        DesktopFixture fixture;
        fixture.desktop->start();
        MainWindow& window = fixture.window();
        window.select_nav_item(3);
        // The window must be on screen, otherwise no paint events arrive.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ui::NavBar* bar = window.nav_bar();
        PaintWatch bar_paints(bar);
        PaintWatch item_paints(bar->item(1));
        // Whatever was waiting to be drawn is drawn first.
        bar->update();
        QTRY_VERIFY(bar_paints.whole_widget_painted);
        // Both flags are reset so only paints caused by the activation change count.
        bar_paints.whole_widget_painted = false;
        item_paints.whole_widget_painted = false;
        // The event is sent directly, giving a change in activation without real focus moving
        // between windows.
        QEvent change(QEvent::ActivationChange);
        QCoreApplication::sendEvent(&window, &change);
        QTRY_VERIFY(bar_paints.whole_widget_painted);
        QTRY_VERIFY(item_paints.whole_widget_painted);
        // The repaint must not change the page or the header chosen before it.
        QCOMPARE(window.pages()->currentIndex(), int(page_collect));
        QCOMPARE(window.header_strip()->text(), header_text(3));
    }

    void skin_sliders_data() {
        QTest::addColumn<int>("slider");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("saturation");
        QTest::addColumn<int>("brightness");
        // Expected offsets for each slider at a given position; for example, hue at 0 gives -181
        // and hue at 361 gives 180, saturation at 0 gives -101, and brightness at 201 gives 100,
        // with the other offsets staying at 0.
        QTest::newRow("saturation at 0") << int(ui::SkinSlider::saturation) << 0 << 0 << -101 << 0;
        QTest::newRow("hue at 0") << int(ui::SkinSlider::hue) << 0 << -181 << 0 << 0;
        QTest::newRow("hue at its end") << int(ui::SkinSlider::hue) << 361 << 180 << 0 << 0;
        QTest::newRow("brightness at its end") << int(ui::SkinSlider::brightness) << 201 << 0 << 0 << 100;
    }

    void skin_sliders() {
        QFETCH(int, slider);
        QFETCH(int, position);
        DesktopFixture fixture;
        fixture.desktop->start();
        QCOMPARE(fixture.state().skin.hue, 0);  // the start adjustment leaves the offsets at 0
        QSlider* control = fixture.window().skin_slider(static_cast<ui::SkinSlider>(slider));
        // The slider is set while hidden, so its value changes without a user drag.
        QVERIFY(!control->isVisible());
        control->setValue(position);
        // The release signal is emitted by hand, as the end of a drag would send it; the offsets
        // are read after it.
        emit control->sliderReleased();
        const ui::SkinOffsets skin = fixture.state().skin;
        QTEST(skin.hue, "hue");
        QTEST(skin.saturation, "saturation");
        QTEST(skin.brightness, "brightness");
        // The application palette must equal the base palette shifted by the stored offsets, so
        // the change is applied and not only stored.
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 ui::shift_palette(ui::base_skin_palette(), skin).color(QPalette::Window));
    }

    void skin_shift_keeps_grey_grey_and_turns_hue() {
        const QColor grey(128, 128, 128);
        // A full-grey colour has no hue, so a 180 turn leaves it unchanged.
        QCOMPARE(ui::shift_colour(grey, {180, 0, 0}), grey);
        // Turning pure red by 120 gives pure green.
        QCOMPARE(ui::shift_colour(QColor(255, 0, 0), {120, 0, 0}), QColor(0, 255, 0));
        // Saturation -100 on red gives white, and the brightness lines push grey to white at +100
        // and to black at -101.
        QCOMPARE(ui::shift_colour(QColor(255, 0, 0), {0, -100, 0}), QColor(255, 255, 255));
        QCOMPARE(ui::shift_colour(grey, {0, 0, 100}), QColor(255, 255, 255));
        QCOMPARE(ui::shift_colour(grey, {0, 0, -101}), QColor(0, 0, 0));
    }
};

QTEST_MAIN(NavigationTest)
#include "navigation_test.moc"
