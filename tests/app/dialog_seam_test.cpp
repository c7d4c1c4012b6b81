// The dialog seam keeps the boxes' texts only for a test that asks.
#include <QDialog>
#include <QTest>

#include "ui/dialog_seam.h"

using quorvane::ui::DialogSeam;

// cleanup runs after every test function, so recording and queued answers never reach the next
// one.
class DialogSeamTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { DialogSeam::reset(); }

    // Each kind of box, answered in advance, with or without recording.
    void records_only_while_asked_data() {
        QTest::addColumn<bool>("recording");
        QTest::newRow("not asked") << false;
        QTest::newRow("asked") << true;
    }

    // Three kinds of box are answered in advance, so none waits for a person. A single take_shown
    // at the end sees everything recorded.
    void records_only_while_asked() {
        QFETCH(bool, recording);
        // Starts each data row with no recording, whatever the row before did.
        DialogSeam::reset();
        if (recording) {
            DialogSeam::start_recording();
        }
        DialogSeam::set_next_answer(QMessageBox::Ok);
        DialogSeam::message(nullptr, QMessageBox::Information, QStringLiteral("title"),
                            QStringLiteral("text"), QMessageBox::Ok, QStringLiteral("more"));
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("dialog"));
        DialogSeam::set_next_result(QDialog::Rejected);
        DialogSeam::exec(dialog);
        DialogSeam::set_next_file_name(QStringLiteral("/tmp/list.txt"));
        DialogSeam::save_file_name(nullptr, QStringLiteral("save"), QString(),
                                   QStringLiteral("(*.txt)"), QStringLiteral("txt"));
        const std::deque<quorvane::ui::ShownBox> shown = DialogSeam::take_shown();
        if (!recording) {
            QVERIFY(shown.empty());
            return;
        }
        // The boxes come back in the order they were shown: message, dialog, save.
        QCOMPARE(shown.size(), size_t(3));
        QCOMPARE(shown[0].title, QStringLiteral("title"));
        QCOMPARE(shown[0].text, QStringLiteral("text"));
        QCOMPARE(shown[0].informative_text, QStringLiteral("more"));
        QCOMPARE(shown[1].title, QStringLiteral("dialog"));
        QCOMPARE(shown[2].title, QStringLiteral("save"));
        QCOMPARE(shown[2].filter, QStringLiteral("(*.txt)"));
    }

    // Recording is started and then reset. A message after the reset must not be kept, showing
    // that reset also ends recording.
    void reset_ends_recording() {
        DialogSeam::start_recording();
        DialogSeam::reset();
        DialogSeam::set_next_answer(QMessageBox::Ok);
        DialogSeam::message(nullptr, QMessageBox::Information, QStringLiteral("title"),
                            QStringLiteral("text"));
        QVERIFY(DialogSeam::take_shown().empty());
    }
};

QTEST_MAIN(DialogSeamTest)
#include "dialog_seam_test.moc"
