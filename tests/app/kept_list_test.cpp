// The item list kept in the run directory: back after the window ends,
// emptied with "清空", never replaced when it cannot be read, and its
// titles shown as a person reads them while the file keeps the listing's
// bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "app/children.h"
#include "app/desktop_fixture.h"
#include "app/pages/collect_page.h"
#include "itemlist/list_file.h"
#include "itemlist/list_hold.h"
#include "support/gbk_literal.h"
#include "text/file_bytes.h"
#include "ui/item_list_model.h"

using namespace quorvane;
using quorvane::testing::DesktopFixture;
using quorvane::testing::operator""_gbk;

namespace {

ItemRowCells row_cells(const std::string& title, const std::string& id) {
    return {title, "12.50", "http://item.example/item.htm?id=" + id, id};
}

// Two titles are GBK bytes holding HTML entities (&amp;, &lt;, &gt;, &#39;) and one is plain
// ASCII, so the tests can tell the decoded text the view shows from the bytes the file keeps.
const std::vector<ItemRowCells> crawled{
    row_cells("连衣裙 &amp; 半身裙"_gbk, "101"),
    row_cells("T恤 &lt;夏&gt; &#39;新款&#39;"_gbk, "102"),
    row_cells("plain", "103"),
};

// Rows go straight into the shared list state; the page's model is flushed afterwards so row
// counts and shown titles already include them when the test reads them.
void add_rows(DesktopFixture& fixture, const std::vector<ItemRowCells>& rows) {
    for (const ItemRowCells& row : rows) {
        fixture.state().item_list.append_row(row);
    }
    child<ui::ItemListModel>(fixture.window().collect_page(), "list_model")->flush();
}

// Reads the title column through the view's own model, so these are the strings a person sees, not
// the stored bytes.
QStringList shown_titles(DesktopFixture& fixture) {
    const QTableView* view = child<QTableView>(fixture.window().collect_page(), "list_view");
    QStringList titles;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        titles << view->model()->index(row, column_title).data().toString();
    }
    return titles;
}

// A failed read gives the marker "<no file>", so a missing file never equals the empty string; a
// test expecting std::string() therefore needs the file to exist and be empty.
std::string kept_text(const DesktopFixture& fixture) {
    return read_file_bytes(item_list_file(fixture.run_dir())).value_or("<no file>");
}

}  // namespace

class KeptListTest : public QObject {
    Q_OBJECT

private slots:
    // In Qt's test mode the standard locations point at test folders, so no run touches the user's
    // real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void rows_come_back_after_the_window_ends() {
        DesktopFixture fixture;
        QCOMPARE(fixture.desktop->start(), Startup::Outcome::shown);
        add_rows(fixture, crawled);
        // Index 2 is the "plain" row with id 103, so only crawled[0] and crawled[1] are expected
        // back after the restart.
        fixture.state().item_list.delete_row(2);

        fixture.restart();
        QCOMPARE(fixture.desktop->start(), Startup::Outcome::shown);
        CollectPage& page = *fixture.window().collect_page();
        QCOMPARE(fixture.state().item_list.rows(),
                 (std::vector<ItemRowCells>{crawled[0], crawled[1]}));
        QCOMPARE(child<ui::ItemListModel>(&page, "list_model")->rowCount(), 2);
        QCOMPARE(child<QLabel>(&page, "count_label")->text(), QStringLiteral("2"));
        // The second start must come up quietly: no message box is recorded.
        QVERIFY(ui::DialogSeam::take_shown().empty());
    }

    void titles_read_well_while_the_file_keeps_the_bytes() {
        DesktopFixture fixture;
        fixture.desktop->start();
        add_rows(fixture, crawled);
        // Shown titles have their entities decoded: "&amp;" becomes "&", "&lt;" and "&gt;" become
        // angle brackets, and "&#39;" becomes an apostrophe.
        QCOMPARE(shown_titles(fixture),
                 (QStringList{QStringLiteral("连衣裙 & 半身裙"), QStringLiteral("T恤 <夏> '新款'"),
                              QStringLiteral("plain")}));
        // The keeper is flushed first so the file holds the current rows before it is read.
        fixture.state().list_keeper->flush();
        QCOMPARE(kept_text(fixture), list_file_text(crawled));
        // The entity text "&amp;" is still present in the GBK bytes, so only the view decodes it.
        QVERIFY(kept_text(fixture).find("连衣裙 &amp; 半身裙"_gbk) != std::string::npos);
    }

    void clearing_the_list_empties_the_file() {
        DesktopFixture fixture;
        fixture.desktop->start();
        add_rows(fixture, crawled);
        fixture.state().list_keeper->flush();
        // Before the clear, the file must really hold the rows, so the later empty result proves
        // the clear emptied a written file.
        QCOMPARE(kept_text(fixture), list_file_text(crawled));
        fixture.window()
            .collect_page()
            ->findChild<QPushButton*>(QStringLiteral("clear_button"))
            ->click();
        fixture.state().list_keeper->flush();
        // The result is the empty string and not "<no file>", so the file is emptied rather than
        // removed.
        QCOMPARE(kept_text(fixture), std::string());

        fixture.restart();
        fixture.desktop->start();
        // The emptied file brings back no rows on the next start.
        QCOMPARE(fixture.state().item_list.row_count(), 0);
    }

    // A pipe where the list should be cannot be read: it stays, the seller
    // is told why, and this run's list is not written over it.
    void an_unreadable_list_is_left_as_it_is() {
        DesktopFixture fixture;
        const std::filesystem::path file = item_list_file(fixture.run_dir());
        // A named pipe with mode 0600 is created at the list file's path before the desktop
        // starts; mkfifo returning 0 confirms it is there.
        QCOMPARE(::mkfifo(file.c_str(), 0600), 0);
        // The answer is queued before start, so the warning box the start shows is answered at
        // once.
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        QCOMPARE(fixture.desktop->start(), Startup::Outcome::shown);
        const std::deque<ui::ShownBox> boxes = ui::DialogSeam::take_shown();
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].text, QStringLiteral("无法读取上次保存的宝贝列表，文件保持原样；"
                                               "本次的宝贝列表不会自动保存。"));
        // The detail text must name the pipe's path; on failure the whole text is printed.
        QVERIFY2(boxes[0].informative_text.contains(QString::fromStdString(file.string())),
                 qPrintable(boxes[0].informative_text));
        add_rows(fixture, crawled);
        fixture.desktop.reset();
        // The path is still a FIFO after rows were added and the desktop ended, so nothing was
        // written over it.
        QVERIFY(std::filesystem::is_fifo(file));
    }

    // A write that fails is told once in the operation record, with why.
    void a_failed_write_is_told_in_the_record() {
        DesktopFixture fixture;
        fixture.desktop->start();
        // A directory sits where the list file goes, so every write to that path fails.
        std::filesystem::create_directory(item_list_file(fixture.run_dir()));
        add_rows(fixture, {crawled[0]});
        fixture.state().list_keeper->flush();
        add_rows(fixture, {crawled[1]});
        // Two flushes give two failing writes, yet the record must mention the failure only once.
        fixture.state().list_keeper->flush();
        int told = 0;
        for (const std::string& line : fixture.state().run_log.lines()) {
            if (line.find("宝贝列表无法保存"_gbk) != std::string::npos) {
                ++told;
                // Each such record line must also carry the file's path.
                QVERIFY(line.find(item_list_file(fixture.run_dir()).string()) != std::string::npos);
            }
        }
        QCOMPARE(told, 1);
    }

    // While the window runs no command may change its list file; once it
    // ends, one may.
    void the_window_holds_its_list_while_it_runs() {
        DesktopFixture fixture;
        const std::filesystem::path file = item_list_file(fixture.run_dir());
        fixture.desktop->start();
        // The window runs in this test process, so the refusal names this process's own id as the
        // holder.
        const ListHold::Claim refused = ListHold::use(file);
        QCOMPARE(refused.state, ListHold::Claim::State::held);
        QCOMPARE(refused.holder, ::getpid());
        fixture.desktop.reset();
        // Once the desktop is gone the hold is released and a new claim succeeds.
        QCOMPARE(ListHold::use(file).state, ListHold::Claim::State::claimed);
    }

    // Another window keeps the list already: this one says so once and
    // never writes the file.
    void a_list_another_window_keeps_is_left_to_it() {
        DesktopFixture fixture;
        const std::filesystem::path file = item_list_file(fixture.run_dir());
        // A one-row file is written before anything else claims it, and this is the content that
        // must survive.
        QVERIFY(replace_file_bytes(file, list_file_text({crawled[0]})).written());
        // This claim stands in as the other window and lives until the test ends.
        ListHold::Claim other = ListHold::keep(file);
        QVERIFY(other.hold);
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        QCOMPARE(fixture.desktop->start(), Startup::Outcome::shown);
        const std::deque<ui::ShownBox> boxes = ui::DialogSeam::take_shown();
        QCOMPARE(boxes.size(), size_t(1));
        // The pid in the message is this process's, because the other hold was taken here.
        QCOMPARE(boxes[0].text, QStringLiteral("宝贝列表文件正被另一个程序（进程 %1）使用，"
                                               "本次的宝贝列表不会自动保存。")
                                    .arg(::getpid()));
        // No keeper is created, so nothing in this run can write the file.
        QVERIFY(!fixture.state().list_keeper);
        add_rows(fixture, {crawled[1]});
        fixture.desktop.reset();
        QCOMPARE(kept_text(fixture), list_file_text({crawled[0]}));
        // The file is still held by `other` after this desktop ends.
        QCOMPARE(ListHold::use(file).state, ListHold::Claim::State::held);
    }

    // A command holds the list file's lock as the window closes: the close
    // waits no longer than the keeper's patience, the file keeps its last
    // write, and the loss is told where it stays.
    void closing_does_not_wait_for_a_held_lock() {
        DesktopFixture fixture;
        int pauses = 0;
        // The hooks are set before restart so the rebuilt desktop gets them; each pause the keeper
        // takes is counted.
        fixture.startup_hooks.list_patience.pause = [&pauses] { ++pauses; };
        fixture.startup_hooks.list_patience.give_up_after = std::chrono::milliseconds(0);
        fixture.restart();
        fixture.desktop->start();
        add_rows(fixture, {crawled[0]});
        // The first write goes through without a lock in the way, and flush reports no error.
        QCOMPARE(fixture.state().list_keeper->flush(), std::nullopt);
        // The lock is taken here as an outside command would take it, and it stays held until the
        // test ends.
        ListFileLock::Taken command = ListFileLock::take(item_list_file(fixture.run_dir()));
        QVERIFY(command.lock);
        add_rows(fixture, {crawled[1]});
        // Warnings are captured only while the desktop is torn down, and the previous handler is
        // put back right after.
        warnings().clear();
        const QtMessageHandler before = qInstallMessageHandler(keep_warning);
        fixture.desktop.reset();
        qInstallMessageHandler(before);
        QCOMPARE(kept_text(fixture), list_file_text({crawled[0]}));
        // With a patience of 0 ms the keeper gives up without pausing even once.
        QCOMPARE(pauses, 0);
        const QStringList lost = warnings().filter(QStringLiteral("最后的改动未能保存"));
        QCOMPARE(lost.size(), qsizetype(1));
        // The single warning names the lock file's path, not the list file's.
        QVERIFY2(lost[0].contains(QString::fromStdString(
                     ListFileLock::lock_path(item_list_file(fixture.run_dir())).string())),
                 qPrintable(lost[0]));
    }

private:
    // Function-local static storage lets the plain-function handler reach the list; it lasts
    // across tests, so callers clear it first.
    static QStringList& warnings() {
        static QStringList said;
        return said;
    }
    // Only warnings are kept; every other message type is dropped, not passed on to the previous
    // handler.
    static void keep_warning(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg) {
            warnings() << message;
        }
    }
};

QTEST_MAIN(KeptListTest)
#include "kept_list_test.moc"
