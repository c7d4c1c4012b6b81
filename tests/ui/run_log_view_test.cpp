// The operation record on screen: the newest thousand lines, in order,
// however they arrive; each line as one row without its line end; the
// newest line kept in sight unless the seller scrolled away; the selected
// lines copied in order.
#include "ui/run_log_view.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <string>
#include <thread>

#include "support/fixed_clock.h"
#include "ui/gbk_qstring.h"

using namespace quorvane;

namespace {

const LocalTime noon{2023, 11, 15, 12, 0, 0, 0};
const testing::FixedClock clock_at_noon(noon);

// A line of the record as the view shows it.
QString shown_line(const QString& body) { return ui::from_gbk(runlog_time_text(noon)) + body; }

void add_lines(RunLog& log, int from, int to) {
    for (int i = from; i < to; ++i) {
        log.add("line " + std::to_string(i) + "\r\n");
    }
}

// The view shows exactly lines `from` up to `to`, oldest first.
void expect_lines(const ui::RunLogView& view, int from, int to) {
    const QStringList shown = view.text().split(QLatin1Char('\n'));
    QCOMPARE(shown.size(), to - from);
    for (int i = from; i < to; ++i) {
        QCOMPARE(shown[i - from], shown_line(QStringLiteral("line %1").arg(i)));
    }
}

// Whether the whole of the record's row is in sight.
bool in_sight(const ui::RunLogView& view, int row) {
    return view.viewport()->rect().contains(view.visualRect(view.model()->index(row, 0)));
}

enum class Scroll { none, to_the_top, to_the_top_and_back };

}  // namespace

Q_DECLARE_METATYPE(Scroll)

class RunLogViewTest : public QObject {
    Q_OBJECT

private slots:
    // Each row: the lines in the record when the view is made, then the
    // batches that arrive after it; the view keeps the newest thousand.
    void keeps_the_newest_thousand_lines_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<QList<int>>("batches");
        QTest::newRow("all within the cap") << 300 << QList<int>{400, 300};
        QTest::newRow("exactly the cap") << 0 << QList<int>{1000};
        QTest::newRow("one over the cap") << 0 << QList<int>{1001};
        QTest::newRow("more than the cap when made") << 1500 << QList<int>{};
        QTest::newRow("the oldest leave as batches arrive") << 600 << QList<int>{600, 300};
        QTest::newRow("one batch larger than the cap") << 10 << QList<int>{2500};
    }

    void keeps_the_newest_thousand_lines() {
        QFETCH(int, before);
        QFETCH(QList<int>, batches);
        RunLog log(clock_at_noon);
        add_lines(log, 0, before);
        ui::RunLogView view(log);
        QAbstractItemModelTester tester(view.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        int added = before;
        for (int batch : batches) {
            add_lines(log, added, added + batch);
            added += batch;
            view.flush();
        }
        expect_lines(view, std::max(0, added - 1000), added);
    }

    // The model keeps the cap by itself, a batch larger than it included.
    void model_keeps_the_newest_thousand_lines() {
        ui::RunLogModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        int added = 0;
        for (int batch : {600, 1500, 700}) {
            std::vector<QString> lines;
            for (int i = added; i < added + batch; ++i) {
                lines.push_back(QString::number(i));
            }
            model.append(lines);
            added += batch;
        }
        QCOMPARE(model.rowCount(), 1000);
        for (int row = 0; row < 1000; ++row) {
            QCOMPARE(model.index(row).data().toString(), QString::number(added - 1000 + row));
        }
    }

    // The lines reach the view by themselves, without a flush.
    void lines_arrive_without_a_flush() {
        RunLog log(clock_at_noon);
        ui::RunLogView view(log);
        add_lines(log, 0, 3);
        QTRY_COMPARE(view.model()->rowCount(), 3);
        expect_lines(view, 0, 3);
    }

    // Made while a worker writes: every line once, in order.
    void made_while_lines_arrive_concurrency() {
        constexpr int lines = 900;  // all of them within the view's cap
        RunLog log(clock_at_noon);
        std::atomic<int> added = 0;
        std::thread worker([&] {
            for (int i = 0; i < lines; ++i) {
                log.add("line " + std::to_string(i) + "\r\n");
                ++added;
            }
        });
        while (added < lines / 3) {
            std::this_thread::yield();
        }
        ui::RunLogView view(log);
        worker.join();
        view.flush();
        expect_lines(view, 0, lines);
    }

    // A line's end is not shown; a line end inside a line becomes a space.
    void line_ends() {
        RunLog log(clock_at_noon);
        log.add("first\r\nsecond\r\n");
        log.add("third\n");
        ui::RunLogView view(log);
        const QStringList shown = view.text().split(QLatin1Char('\n'));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0], shown_line(QStringLiteral("first second")));
        QCOMPARE(shown[1], shown_line(QStringLiteral("third")));
    }

    // Each row: where the seller scrolls once the view shows 40 lines at
    // the end, then its new height (as when the progress bar shows or
    // hides), then 40 more lines arrive. Left at the end, the view keeps the
    // newest line in sight; scrolled up, it stays where it was put.
    void follows_the_newest_line_data() {
        QTest::addColumn<Scroll>("scroll");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("follows");
        QTest::newRow("left at the end") << Scroll::none << 200 << true;
        QTest::newRow("left at the end, the view lower") << Scroll::none << 170 << true;
        QTest::newRow("left at the end, the view taller") << Scroll::none << 260 << true;
        QTest::newRow("scrolled up") << Scroll::to_the_top << 200 << false;
        QTest::newRow("scrolled up, the view lower") << Scroll::to_the_top << 170 << false;
        QTest::newRow("scrolled up and back to the end")
            << Scroll::to_the_top_and_back << 170 << true;
    }

    void follows_the_newest_line() {
        QFETCH(Scroll, scroll);
        QFETCH(int, height);
        QFETCH(bool, follows);
        RunLog log(clock_at_noon);
        ui::RunLogView view(log);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        add_lines(log, 0, 40);
        view.flush();
        QVERIFY(in_sight(view, 39));
        QScrollBar& bar = *view.verticalScrollBar();
        if (scroll != Scroll::none) {
            bar.setValue(bar.minimum());
        }
        if (scroll == Scroll::to_the_top_and_back) {
            bar.setValue(bar.maximum());
        }
        view.resize(400, height);
        QCOMPARE(in_sight(view, 39), follows);
        add_lines(log, 40, 80);
        view.flush();
        QCOMPARE(in_sight(view, 79), follows);
        QCOMPARE(in_sight(view, 0), !follows);
    }

    // Ctrl+C copies the selected lines in the record's order, whatever
    // order they were selected in.
    void copy_takes_the_selected_lines_in_order() {
        RunLog log(clock_at_noon);
        add_lines(log, 0, 5);
        ui::RunLogView view(log);
        for (int row : {3, 1}) {
            view.selectionModel()->select(view.model()->index(row, 0), QItemSelectionModel::Select);
        }
        QTest::keySequence(&view, QKeySequence::Copy);
        const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(copied, QStringList({shown_line(QStringLiteral("line 1")),
                                      shown_line(QStringLiteral("line 3"))}));
    }
};

QTEST_MAIN(RunLogViewTest)
#include "run_log_view_test.moc"
