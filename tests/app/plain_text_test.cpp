// Outside texts (titles, addresses) are shown as written: a title that looks
// like markup is neither rendered nor followed as a link.
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTextDocument>

#include "app/children.h"
#include "app/desktop_fixture.h"
#include "app/pages/collect_page.h"
#include "ui/gbk_qstring.h"
#include "ui/item_list_model.h"

using namespace quorvane;
using quorvane::testing::DesktopFixture;

namespace {

const QString marked_up_title = QStringLiteral(
    "<b>x</b><img src=\"file:///etc/hostname\"> & <a href=\"http://evil.example/\">男装</a>");
const QString marked_up_address = QStringLiteral("quorvane:<b>y</b>?a=1&b=<i>2</i>");

// What a tooltip shows: the widgets read a text that might be rich as rich.
QString tooltip_as_shown(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

}  // namespace

class PlainTextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void list_tooltips_show_cells_as_written() {
        DesktopFixture fixture;
        fixture.desktop->start();
        CollectPage& page = *fixture.window().collect_page();
        fixture.state().item_list.replace_rows(
            {{ui::to_gbk(marked_up_title), "1.00", ui::to_gbk(marked_up_address), ""}});
        child<ui::ItemListModel>(&page, "list_model")->flush();
        const QAbstractItemModel* model = child<QTableView>(&page, "list_view")->model();
        for (int column = 0; column < 3; ++column) {
            const QModelIndex cell = model->index(0, column);
            QCOMPARE(tooltip_as_shown(model->data(cell, Qt::ToolTipRole).toString()),
                     model->data(cell, Qt::DisplayRole).toString());
        }
        QCOMPARE(model->data(model->index(0, 0), Qt::DisplayRole).toString(), marked_up_title);
        QVERIFY(model->data(model->index(0, 3), Qt::ToolTipRole).toString().isEmpty());
    }

    // A box naming an outside text (here the browser entry refusing an
    // address) shows its texts as written and offers no link.
    void boxes_show_their_texts_as_written() {
        DesktopFixture fixture;
        fixture.desktop->start();
        CollectPage& page = *fixture.window().collect_page();
        fixture.state().item_list.replace_rows(
            {{ui::to_gbk(marked_up_title), "1.00", ui::to_gbk(marked_up_address), "1"}});
        child<ui::ItemListModel>(&page, "list_model")->flush();
        child<QTableView>(&page, "list_view")
            ->setCurrentIndex(child<ui::ItemListModel>(&page, "list_model")->index(0, 0));
        ui::DialogSeam::take_shown();
        std::vector<std::pair<Qt::TextFormat, QString>> labels;  // the box's texts
        ui::DialogSeam::set_next_action([&labels](QDialog& box) {
            for (const QLabel* label : box.findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) {
                    labels.emplace_back(label->textFormat(), label->text());
                }
            }
            box.done(QMessageBox::Ok);
        });
        child<QMenu>(&page, "list_menu")
            ->findChild<QAction*>(QStringLiteral("open_in_browser"))
            ->trigger();
        QCOMPARE(ui::DialogSeam::take_shown().size(), size_t(1));
        QCOMPARE(labels.size(), size_t(2));  // the text and the address
        bool address_shown = false;
        for (const auto& [format, text] : labels) {
            QCOMPARE(format, Qt::PlainText);
            address_shown = address_shown || text == marked_up_address;
        }
        QVERIFY(address_shown);
        QVERIFY(fixture.opened.empty());
    }
};

QTEST_MAIN(PlainTextTest)
#include "plain_text_test.moc"
