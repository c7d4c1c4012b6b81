#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QTest>

// Runs the window's thread until every call queued to `receiver` so far
// has run: a queued call of the test's own goes last and is waited for.
// What a test then finds not to have happened had its chance to.
namespace quorvane::testing {

inline bool run_queued_calls(QObject* receiver) {
    bool reached = false;
    QMetaObject::invokeMethod(
        receiver, [&reached] { reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&reached] { return reached; });
}

}  // namespace quorvane::testing
