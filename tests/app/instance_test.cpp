// One program per run directory.
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/single_instance.h"
#include "ui/dialog_seam.h"

using namespace quorvane;

namespace {

namespace fs = std::filesystem;

// The lock and socket in a private runtime folder, as on a usual desktop.
InstancePlace place_in(const QTemporaryDir& runtime, const fs::path& run_dir) {
    // The current uid goes in as well. place_choice shows the choice checks who owns the runtime
    // folder and the run directory.
    return choose_instance_place({runtime.path().toStdString(), run_dir, getuid()});
}

fs::path path_of(const QTemporaryDir& folder) { return folder.path().toStdString(); }

}  // namespace

class InstanceTest : public QObject {
    Q_OBJECT

private slots:
    // The second start on the same place reaches the first through its socket. The first then
    // emits show_requested.
    void second_start_brings_the_first_window_back() {
        QTemporaryDir places;
        QTemporaryDir run_dir;
        SingleInstance first(place_in(places, path_of(run_dir)));
        QCOMPARE(first.claim(), SingleInstance::Role::first);
        QSignalSpy shown(&first, &SingleInstance::show_requested);

        SingleInstance second(place_in(places, path_of(run_dir)));
        QCOMPARE(second.claim(), SingleInstance::Role::handed_over);
        // wait spins the event loop, which lets the first instance accept the second's connection.
        QVERIFY(shown.wait());
    }

    // Both places share one runtime folder. Different run directories must get different names
    // there, so both claim first.
    void other_run_directories_are_independent() {
        QTemporaryDir places;
        QTemporaryDir one;
        QTemporaryDir two;
        SingleInstance first(place_in(places, path_of(one)));
        SingleInstance second(place_in(places, path_of(two)));
        QCOMPARE(first.claim(), SingleInstance::Role::first);
        QCOMPARE(second.claim(), SingleInstance::Role::first);
    }

    // The same folder named two ways is one run directory.
    void the_same_folder_by_another_name() {
        QTemporaryDir places;
        QTemporaryDir run_dir;
        SingleInstance first(place_in(places, path_of(run_dir)));
        QCOMPARE(first.claim(), SingleInstance::Role::first);
        // "/." and a trailing empty part must lead to the same place as the plain path. Otherwise
        // two programs could run on one folder.
        SingleInstance second(place_in(places, path_of(run_dir) / "." / ""));
        QCOMPARE(second.claim(), SingleInstance::Role::handed_over);
    }

    // The first instance is destroyed at the end of the block. That must free its lock so the next
    // claim is first again.
    void a_program_that_ended_leaves_the_place_free() {
        QTemporaryDir places;
        QTemporaryDir run_dir;
        {
            SingleInstance first(place_in(places, path_of(run_dir)));
            QCOMPARE(first.claim(), SingleInstance::Role::first);
        }
        SingleInstance next(place_in(places, path_of(run_dir)));
        QCOMPARE(next.claim(), SingleInstance::Role::first);
    }

    // The lock and socket go only where no other user can write: a
    // runtime folder of this user's with mode 0700, else the run directory
    // when it is this user's and closed to others; else nowhere.
    void place_choice_data() {
        QTest::addColumn<QString>("runtime");  // "private", "" (none), or how it is wrong
        QTest::addColumn<QString>("run_dir");  // "own" or how it is wrong
        QTest::addColumn<QString>("chosen");   // "runtime", "run_dir" or "none"
        QTest::addColumn<QString>("note");     // a piece of the log line, or ""
        QTest::newRow("private runtime folder") << "private"
                                                << "own"
                                                << "runtime"
                                                << "";
        QTest::newRow("no runtime folder") << ""
                                           << "own"
                                           << "run_dir"
                                           << "";
        QTest::newRow("runtime folder open to the group") << "0750"
                                                          << "own"
                                                          << "run_dir"
                                                          << "XDG_RUNTIME_DIR";
        QTest::newRow("runtime folder open to all") << "1777"
                                                    << "own"
                                                    << "run_dir"
                                                    << "XDG_RUNTIME_DIR";
        QTest::newRow("runtime folder of another user") << "other user"
                                                        << "own"
                                                        << "run_dir"
                                                        << "XDG_RUNTIME_DIR";
        QTest::newRow("runtime folder missing") << "missing"
                                                << "own"
                                                << "run_dir"
                                                << "XDG_RUNTIME_DIR";
        QTest::newRow("relative runtime folder") << "relative"
                                                 << "own"
                                                 << "run_dir"
                                                 << "XDG_RUNTIME_DIR";
        QTest::newRow("run directory of another user") << ""
                                                       << "other user"
                                                       << "none"
                                                       << "skipped";
        QTest::newRow("run directory open to all") << ""
                                                   << "0777"
                                                   << "none"
                                                   << "skipped";
    }

    void place_choice() {
        QFETCH(QString, runtime);
        QFETCH(QString, run_dir);
        QFETCH(QString, chosen);
        QFETCH(QString, note);
        QTemporaryDir runtime_folder;
        QTemporaryDir run_folder;
        // Returns false only when chown fails. A four-character value starting with a digit is
        // parsed as octal, so "0750" becomes mode 0750. Every other value, such as "private",
        // "own", "missing" or "relative", leaves the folder unchanged.
        const auto make_wrong = [](const QTemporaryDir& folder, const QString& how) {
            if (how == QStringLiteral("other user")) {
                // Only root can give a folder away.
                return ::chown(QFile::encodeName(folder.path()).constData(), getuid() + 1, -1) == 0;
            }
            if (how.size() == 4 && how.front().isDigit()) {  // a mode
                fs::permissions(folder.path().toStdString(), fs::perms(how.toInt(nullptr, 8)));
            }
            return true;
        };
        // Only the "other user" rows can fail here. Those rows are skipped rather than failed.
        if (!make_wrong(runtime_folder, runtime) || !make_wrong(run_folder, run_dir)) {
            QSKIP("giving a folder to another user needs root");
        }
        // An empty runtime value means no runtime folder at all. "missing" names a child that is
        // never created, and "relative" is a path that is not absolute.
        std::string runtime_text;
        if (runtime == QStringLiteral("missing")) {
            runtime_text = runtime_folder.filePath(QStringLiteral("gone")).toStdString();
        } else if (runtime == QStringLiteral("relative")) {
            runtime_text = "run/user";
        } else if (!runtime.isEmpty()) {
            runtime_text = runtime_folder.path().toStdString();
        }
        const fs::path run_path = path_of(run_folder);
        const InstancePlace place = choose_instance_place({runtime_text, run_path, getuid()});

        // contains("") is always true. For rows with no note, the next line requires the note to
        // be empty.
        QCOMPARE(QString::fromStdString(place.note).contains(note), true);
        QCOMPARE(place.note.empty(), note.isEmpty());
        if (chosen == QStringLiteral("none")) {
            QVERIFY(place.lock.empty());
            QVERIFY(place.socket.empty());
            return;
        }
        const fs::path folder =
            chosen == QStringLiteral("runtime") ? path_of(runtime_folder) : run_path;
        QCOMPARE(place.lock.parent_path(), folder);
        QCOMPARE(place.socket.parent_path(), folder);
        // A short hashed name, the same for the lock and the socket.
        const QString name = QString::fromStdString(place.socket.stem().string());
        // The name is "qv-" and 16 lowercase hex digits, which ties its length to the padding in
        // socket_path_length.
        QVERIFY(QRegularExpression(QStringLiteral("^qv-[0-9a-f]{16}$")).match(name).hasMatch());
        QCOMPARE(place.lock.stem(), place.socket.stem());
    }

    // A socket path one byte longer than a local socket takes skips single
    // instance, with a line in the log; the longest that fits still serves.
    void socket_path_length_data() {
        QTest::addColumn<int>("over");
        QTest::newRow("longest that fits") << 0;
        QTest::newRow("one byte too long") << 1;
    }

    void socket_path_length() {
        QFETCH(int, over);
        QTemporaryDir base;
        const std::string socket_name = "/qv-0123456789abcdef.sock";
        // The run directory is padded so the full socket path has exactly socket_length bytes:
        // base, "/", the padding, then socket_name. Only the length of socket_name counts. For
        // example, if longest_socket_path() were 100 and the base 20 characters, then base_length
        // is 21, the padding is 100 − 25 − 21 = 54, and 21 + 54 + 25 = 100.
        const size_t socket_length = longest_socket_path() + static_cast<size_t>(over);
        const size_t base_length = base.path().toStdString().size() + 1;
        // Skips when the base alone leaves no room for a padded folder.
        if (base_length + socket_name.size() >= socket_length) {
            QSKIP("the temporary folder's path is too long for this test");
        }
        const fs::path run_dir =
            path_of(base) / std::string(socket_length - socket_name.size() - base_length, 'd');
        fs::create_directories(run_dir);
        // No runtime folder, so the socket goes in the run directory and the padding decides its
        // length.
        const InstancePlace place = choose_instance_place({"", run_dir, getuid()});
        if (over == 0) {
            QCOMPARE(place.socket.native().size(), longest_socket_path());
            SingleInstance first(place);
            QCOMPARE(first.claim(), SingleInstance::Role::first);
            SingleInstance second(place);
            QCOMPARE(second.claim(), SingleInstance::Role::handed_over);
            return;
        }
        QVERIFY(place.socket.empty());
        // The warning is declared expected before the claim that logs it. Otherwise the test would
        // report it.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("single instance skipped: the socket path .* is "
                                              "longer than %1 bytes")
                                   .arg(longest_socket_path())));
        SingleInstance instance(place);
        QCOMPARE(instance.claim(), SingleInstance::Role::skipped);
        // A skipped claim settles to nullopt, and start-up goes on.
        QCOMPARE(settle_claim(SingleInstance::Role::skipped, run_dir), std::nullopt);
    }

    // A lock that cannot be made is no reason to refuse the start.
    void lock_that_cannot_be_made_skips() {
        QTemporaryDir folder;
        const fs::path missing = path_of(folder) / "missing";
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("cannot make the lock")));
        // The folder named for the lock does not exist, so the lock cannot be made. The place is
        // built by hand, bypassing choose_instance_place.
        SingleInstance instance({missing / "qv.lock", missing / "qv.sock", {}});
        QCOMPARE(instance.claim(), SingleInstance::Role::skipped);
    }

    // A running program that holds the lock but does not answer: the
    // second start says so in a box and ends instead of starting beside it.
    void running_program_out_of_reach() {
        QTemporaryDir places;
        QTemporaryDir run_dir;
        const InstancePlace place = place_in(places, path_of(run_dir));
        SingleInstance first(place);
        QCOMPARE(first.claim(), SingleInstance::Role::first);
        // The socket file is removed while the first still holds the lock. The second then finds
        // the lock taken but nothing to connect to.
        QVERIFY(QFile::remove(QFile::decodeName(place.socket.c_str())));

        SingleInstance second(place);
        const SingleInstance::Role role = second.claim();
        QCOMPARE(role, SingleInstance::Role::unreachable);
        ui::DialogSeam::reset();
        ui::DialogSeam::start_recording();
        // The answer is queued before settle_claim, so the box it shows returns at once.
        ui::DialogSeam::set_next_answer(QMessageBox::Ok);
        // Settling an unreachable claim shows one box and returns 1, so the program ends.
        QCOMPARE(settle_claim(role, path_of(run_dir)), std::optional<int>(1));
        const auto shown = ui::DialogSeam::take_shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown.front().title, QStringLiteral("提示"));
        QCOMPARE(shown.front().text, QStringLiteral("Quorvane 已在运行，但无法切换到它的窗口"));
        QVERIFY(shown.front().informative_text.contains(run_dir.path()));
    }

    // Only that case speaks; a hand-over ends quietly, the others go on.
    void settling_the_other_claims() {
        ui::DialogSeam::reset();
        ui::DialogSeam::start_recording();
        // This path is never created. None of these three roles shows a box, so no check on the
        // folder should be needed.
        const fs::path run_dir = "/srv/quorvane";
        QCOMPARE(settle_claim(SingleInstance::Role::first, run_dir), std::nullopt);
        QCOMPARE(settle_claim(SingleInstance::Role::skipped, run_dir), std::nullopt);
        QCOMPARE(settle_claim(SingleInstance::Role::handed_over, run_dir), std::optional<int>(0));
        QVERIFY(ui::DialogSeam::take_shown().empty());
    }
};

QTEST_MAIN(InstanceTest)
#include "instance_test.moc"
