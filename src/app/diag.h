#pragma once

#include <QString>
#include <QStringList>

// The one log of the system. Every line goes through add(), which masks
// account passwords before the line is kept.
class Diag
{
public:
    static void add(const QString &text);
    static QStringList lines();
};
