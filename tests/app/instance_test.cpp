// One program per run directory, and where the run directory is.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/run_directory.h"
#include "app/single_instance.h"

using namespace quorvane;

class InstanceTest : public QObject {
    Q_OBJECT

private slots:
    void second_start_brings_the_first_window_back() {
        QTemporaryDir places;
        QTemporaryDir run_dir;
        SingleInstance first(run_dir.path().toStdString(), places.path());
        QCOMPARE(first.claim(), SingleInstance::Role::first);
        QSignalSpy shown(&first, &SingleInstance::show_requested);

        SingleInstance second(run_dir.path().toStdString(), places.path());
        QCOMPARE(second.claim(), SingleInstance::Role::handed_over);
        QVERIFY(shown.wait());
    }

    void other_run_directories_are_independent() {
        QTemporaryDir places;
        QTemporaryDir one;
        QTemporaryDir two;
        SingleInstance first(one.path().toStdString(), places.path());
        SingleInstance second(two.path().toStdString(), places.path());
        QCOMPARE(first.claim(), SingleInstance::Role::first);
        QCOMPARE(second.claim(), SingleInstance::Role::first);
    }

    // The same folder named two ways is one run directory.
    void the_same_folder_by_another_name() {
        QTemporaryDir places;
        QTemporaryDir run_dir;
        SingleInstance first(run_dir.path().toStdString(), places.path());
        QCOMPARE(first.claim(), SingleInstance::Role::first);
        SingleInstance second((run_dir.path() + QStringLiteral("/./")).toStdString(), places.path());
        QCOMPARE(second.claim(), SingleInstance::Role::handed_over);
    }

    void a_program_that_ended_leaves_the_place_free() {
        QTemporaryDir places;
        QTemporaryDir run_dir;
        {
            SingleInstance first(run_dir.path().toStdString(), places.path());
            QCOMPARE(first.claim(), SingleInstance::Role::first);
        }
        SingleInstance next(run_dir.path().toStdString(), places.path());
        QCOMPARE(next.claim(), SingleInstance::Role::first);
    }

    void run_directory_choice_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("expected");  // relative to the test folder; "~" the home
        QTest::newRow("--run-dir wins") << "given" << true << "/data" << "given";
        QTest::newRow("portable copy") << "" << true << "/data" << "program";
        QTest::newRow("XDG data home") << "" << false << "/data" << "/data/quorvane";
        QTest::newRow("no XDG data home") << "" << false << "" << "~/.local/share/quorvane";
        QTest::newRow("relative XDG data home is ignored") << "" << false << "rel" << "~/.local/share/quorvane";
    }

    void run_directory_choice() {
        QFETCH(QString, given);
        QFETCH(bool, portable);
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        const std::filesystem::path base = folder.path().toStdString();
        std::filesystem::create_directories(base / "program");
        if (portable) {
            std::filesystem::create_directories(base / "program" / "options");
        }
        RunDirPlaces places;
        if (!given.isEmpty()) {
            places.given = base / given.toStdString();
        }
        places.program_folder = base / "program";
        places.xdg_data_home = xdg.toStdString();
        places.home = (base / "home").string();
        std::filesystem::path want;
        if (expected.startsWith(QLatin1Char('~'))) {
            want = base / "home" / expected.mid(2).toStdString();
        } else if (expected.startsWith(QLatin1Char('/'))) {
            want = expected.toStdString();
        } else {
            want = base / expected.toStdString();
        }
        QCOMPARE(choose_run_dir(places), want);
    }

    void run_directory_is_created_with_private_options() {
        QTemporaryDir folder;
        const std::filesystem::path dir = std::filesystem::path(folder.path().toStdString()) / "a" / "quorvane";
        QVERIFY(prepare_run_dir(dir));
        const auto perms = std::filesystem::status(dir / "options").permissions();
        QCOMPARE(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
        QVERIFY(prepare_run_dir(dir));  // a second start finds it
    }
};

QTEST_MAIN(InstanceTest)
#include "instance_test.moc"
