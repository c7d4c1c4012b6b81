// The window and the command line in one run directory: a live run of one
// is never taken for a dead one by the other, and a run one began and the
// other resumes leaves each item in exactly one place, its own list or a
// package. The command line is the build with step points, held still
// (SIGSTOP) or killed at an exact step.
#include <unistd.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>

#include "app/children.h"
#include "app/completion_window.h"
#include "app/sandbox_desktop.h"
#include "cli/commands.h"
#include "collect/run/run_texts.h"
#include "itemlist/list_file.h"
#include "support/step_point_run.h"
#include "support/unfinished_run_in.h"
#include "text/file_bytes.h"
#include "ui/gbk_qstring.h"
#include "ui/item_list_model.h"

using namespace quorvane;
using quorvane::testing::SandboxDesktop;
namespace fs = std::filesystem;

namespace {

constexpr int long_wait_ms = 60000;

std::vector<ItemRowCells> catalogue_rows(const SandboxDesktop& desktop) {
    std::vector<ItemRowCells> rows;
    for (const sandbox::Item& item : desktop.server->catalogue().items) {
        rows.push_back(
            {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
    }
    return rows;
}

std::vector<ItemRowCells> list_rows(const fs::path& file) {
    return read_list_text(read_file_bytes(file).value_or("")).rows;
}

// The command line's collect of `list` into `package` in the desktop's run
// directory, run to a step point; its process id (stopped, or killed).
pid_t command_line_to_step(const fs::path& run_dir, const fs::path& list, const fs::path& package,
                           const std::string& step) {
    const testing::StepRun run =
        testing::run_to_step(QUORVANE_CLI_STEP_POINTS,
                             {"collect", "--run-dir", run_dir.string(), "--list", list.string(),
                              "--output", package.string()},
                             step);
    return run.reached ? run.pid : -1;
}

// What `work` writes to standard error.
std::string standard_error_of(const std::function<void()>& work) {
    char name[] = "/tmp/quorvane-stderr-XXXXXX";
    const int file = ::mkstemp(name);
    const int saved = ::dup(2);
    ::dup2(file, 2);
    work();
    std::cerr.flush();
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    const std::string text = read_file_bytes(name).value_or("");
    ::unlink(name);
    return text;
}

bool record_holds(SandboxDesktop& desktop, const std::string& gbk_text) {
    for (const std::string& line : desktop.fixture.state().run_log.lines()) {
        if (line.find(gbk_text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

class RunOwnershipTest : public QObject {
    Q_OBJECT

    static sandbox::SandboxConfig config() {
        sandbox::SandboxConfig config = SandboxDesktop::small_config();
        config.size = sandbox::CatalogueSize{1, 20, 4};
        return config;
    }

    static QPushButton* start_button(SandboxDesktop& desktop) {
        return child<QPushButton>(&desktop.page(), "start_button");
    }

private slots:
    // A command line's run holds the run directory: the window says so once
    // in the record at its start (no question about an unfinished run) and
    // refuses "生成数据包" with the run's process; once that run has ended,
    // the window's run starts.
    void a_live_command_line_run_holds_off_the_window() {
        SandboxDesktop desktop(config());
        QVERIFY(desktop.ready());
        const fs::path run_dir = desktop.fixture.run_dir();
        const std::vector<ItemRowCells> rows = catalogue_rows(desktop);
        QVERIFY(replace_file_bytes(run_dir / "list.txt", list_file_text(rows)).written());
        const pid_t live = command_line_to_step(run_dir, run_dir / "list.txt", run_dir / "cli.csv",
                                                "stop:record:5");
        QVERIFY(live > 0);

        desktop.fixture.restart();
        ui::DialogSeam::reset();
        ui::DialogSeam::start_recording();
        QCOMPARE(desktop.fixture.desktop->start(), Startup::Outcome::shown);
        // The run directory is read on the pool after start-up.
        QTRY_VERIFY(record_holds(desktop, live_run_text(LiveRun{live})));
        QVERIFY(ui::DialogSeam::take_shown().empty());

        desktop.fixture.state().item_list.replace_rows({rows[0]});
        child<ui::ItemListModel>(&desktop.page(), "list_model")->flush();
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        QTest::mouseClick(start_button(desktop), Qt::LeftButton);
        QTRY_VERIFY(!desktop.page().run_active());
        const std::deque<ui::ShownBox> shown = ui::DialogSeam::take_shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(
            shown[0].text,
            QStringLiteral("另一个采集正在此运行目录中进行（进程 %1），请等它结束后再生成数据包！")
                .arg(live));
        QVERIFY(start_button(desktop)->isEnabled());
        QCOMPARE(desktop.fixture.state().item_list.row_count(), 1);

        QCOMPARE(testing::continue_to_end(live), 0);
        QVERIFY(list_rows(run_dir / "list.txt").empty());
        QSignalSpy completed(&desktop.page(), &CollectPage::completion_opened);
        QTest::mouseClick(start_button(desktop), Qt::LeftButton);
        QVERIFY(completed.wait(long_wait_ms));
        QCOMPARE(desktop.fixture.state().item_list.row_count(), 0);
    }

    // A command line's run killed and ended by the window at its next
    // start: the command line's list file loses the collected rows, the
    // window's own list stays as it was; every item is in exactly one place.
    // A run with every item finished ends without a question; one whose
    // list file is gone leaves what it did not collect in the window's list.
    void the_window_ends_a_command_line_run_in_its_list_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("answer");  // 0: no question is asked
        QTest::addColumn<bool>("list_gone");
        QTest::newRow("mid-way, 是") << "kill:record:5" << int(QMessageBox::Yes) << false;
        QTest::newRow("mid-way, 否") << "kill:record:5" << int(QMessageBox::No) << false;
        QTest::newRow("after its package, before its list")
            << "kill:rename:cli.csv:1" << 0 << false;
        QTest::newRow("its list gone, 否") << "kill:record:5" << int(QMessageBox::No) << true;
    }

    void the_window_ends_a_command_line_run_in_its_list() {
        QFETCH(QString, step);
        QFETCH(int, answer);
        QFETCH(bool, list_gone);
        SandboxDesktop desktop(config());
        QVERIFY(desktop.ready());
        const fs::path run_dir = desktop.fixture.run_dir();
        const std::vector<ItemRowCells> rows = catalogue_rows(desktop);
        QVERIFY(replace_file_bytes(run_dir / "list.txt", list_file_text(rows)).written());
        QVERIFY(command_line_to_step(run_dir, run_dir / "list.txt", run_dir / "cli.csv",
                                     step.toStdString()) > 0);
        if (list_gone) {
            fs::remove(run_dir / "list.txt");
        }
        const ItemRowCells own{"own", "1.00", "http://x/item.htm?id=77", "77"};
        desktop.fixture.state().item_list.replace_rows({own});
        desktop.fixture.restart();
        ui::DialogSeam::reset();
        ui::DialogSeam::start_recording();
        if (answer != 0) {
            ui::DialogSeam::set_next_answer(static_cast<QMessageBox::StandardButton>(answer));
        }
        QSignalSpy completed(&desktop.page(), &CollectPage::completion_opened);
        QCOMPARE(desktop.fixture.desktop->start(), Startup::Outcome::shown);
        // The run directory is read on the pool after start-up.
        std::deque<ui::ShownBox> shown;
        if (answer != 0) {
            QTRY_VERIFY(testing::gather_shown(shown));
            QCOMPARE(shown.size(), size_t(1));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), long_wait_ms);
        if (answer == 0) {
            QVERIFY(ui::DialogSeam::take_shown().empty());
        }

        std::vector<ItemRowCells> listed = list_rows(run_dir / "list.txt");
        std::vector<ItemRowCells> own_list = desktop.fixture.state().item_list.rows();
        QCOMPARE(own_list.front(), own);
        listed.insert(listed.end(), own_list.begin() + 1, own_list.end());
        QVERIFY(list_gone || own_list.size() == 1);
        const std::string package = read_file_bytes(run_dir / "cli.csv").value_or("");
        for (const ItemRowCells& row : rows) {
            const std::string& id = row[column_item_id];
            const bool packed = package.find("," + id + ",") != std::string::npos;
            const auto times = std::count_if(listed.begin(), listed.end(), [&](const auto& r) {
                return r[column_item_id] == id;
            });
            QVERIFY2(times + (packed ? 1 : 0) == 1, id.c_str());
        }
        QVERIFY(!testing::unfinished_run_in(run_dir).run);
    }

    // The window's run holds the run directory: the command line's collect
    // is refused and touches nothing.
    void a_live_window_run_holds_off_the_command_line() {
        sandbox::SandboxConfig held = config();
        held.faults.hang_paths = {"/router/rest"};  // every item stays in flight
        SandboxDesktop desktop(held);
        QVERIFY(desktop.ready());
        const fs::path run_dir = desktop.fixture.run_dir();
        const std::vector<ItemRowCells> rows = catalogue_rows(desktop);
        QVERIFY(replace_file_bytes(run_dir / "list.txt", list_file_text(rows)).written());
        desktop.fixture.state().item_list.replace_rows(rows);
        child<ui::ItemListModel>(&desktop.page(), "list_model")->flush();
        QTest::mouseClick(start_button(desktop), Qt::LeftButton);
        QTRY_VERIFY(child<QPushButton>(&desktop.page(), "stop_button")->isEnabled());
        QTRY_VERIFY(fs::exists(unfinished_run_note(run_dir)));

        int status = 0;
        const std::string error = standard_error_of([&] {
            status = cli::collect_command(
                {"--run-dir", run_dir.string(), "--list", (run_dir / "list.txt").string()});
        });
        QCOMPARE(status, 2);
        QVERIFY2(error.find("another collect is running") != std::string::npos, error.c_str());
        QCOMPARE(list_rows(run_dir / "list.txt"), rows);

        ui::DialogSeam::set_next_answer(QMessageBox::No);
        QTest::mouseClick(child<QPushButton>(&desktop.page(), "stop_button"), Qt::LeftButton);
        QTRY_VERIFY(!desktop.page().run_active());
        QVERIFY(!fs::exists(unfinished_run_note(run_dir)));
    }
};

QTEST_MAIN(RunOwnershipTest)
#include "run_ownership_test.moc"
