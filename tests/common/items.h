#pragma once

#include <QHash>
#include <QQuickItem>
#include <QString>
#include <QVariant>

#include "platform/platform.h"

namespace qztest {

// The first item at or below `root` with this objectName, depth first; null
// when there is none.
QQuickItem *findItem(QQuickItem *root, const QString &objectName);
// The objectName of `item`, or for an unnamed one its type and the nearest
// named item above it ("QQuickText in qzLogin"); "" for none.
QString describeFocus(QQuickItem *item);
// The item a Repeater made for index i.
QQuickItem *repeaterItem(QObject *repeater, int i);

// The host's side of the app channel ("logDir", "memInfo", "exitInfo"),
// answering what a test sets; an invalid answer for anything else.
class TestChannel : public QzAppChannel
{
public:
    QHash<QString, QVariant> answers;
    QVariant invoke(const QString &method, const QVariant &) override { return answers.value(method); }
};

} // namespace qztest
