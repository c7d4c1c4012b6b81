#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// A window's control found by its object name, as a person finds it by
// what it is rather than by its caption; a missing one stops the test with
// its name.
template <typename T>
T* child(const QObject* parent, const QString& name) {
    T* found = parent->findChild<T*>(name);
    if (found == nullptr) {
        qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    }
    return found;
}
