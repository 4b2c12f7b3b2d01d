#pragma once

// Windows keep their widgets private; tests find them by object name, as a user
// finds them by their place on screen.

#include <QObject>
#include <QString>
#include <QtGlobal>

// The descendant of `parent` of type T named `name`. A missing one stops the run
// with its name instead of crashing later on a null pointer.
template<class T> T *child(const QObject *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (!found)
        qFatal("no %s named \"%s\" under %s", T::staticMetaObject.className(), qPrintable(name),
               qPrintable(parent->objectName()));
    return found;
}
