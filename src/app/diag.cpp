/*
 * Stamps log lines with the time of day and keeps them in one in-memory list for the whole
 * process.
 */
#include "diag.h"

#include <QTime>

namespace {
QStringList &buffer()
{
    static QStringList b;
    return b;
}
} // namespace

void Diag::add(const QString &text)
{
    auto &b = buffer();
    b.append(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + text);
    // The 401st line cuts the list to the newest 300, so the next cut comes 101 lines later.
    if (b.size() > 400)
        b = b.mid(b.size() - 300);
}

QStringList Diag::lines()
{
    return buffer();
}
