#include "features/diagnostics/diag_screen.h"

#include "core/diag.h"
#include "platform/host_services.h"
#include "core/i18n.h"
#include "core/store.h"

#include <QFontDatabase>

DiagScreenState::DiagScreenState(QObject *parent) : QObject(parent), _lines(Diag::tail(shownLines)) {}

QString DiagScreenState::monoFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QStringList DiagScreenState::gather()
{
    QStringList out{Diag::versionLine()};
    out << qz::t(QStringLiteral("decoder")) + QStringLiteral(": ") + Store::get().decoder();
    const QVariant mem = Host::get().channel(QStringLiteral("memInfo"));
    if (mem.isValid())
        out << mem.toString();
    const QVariant exits = Host::get().channel(QStringLiteral("exitInfo"));
    if (exits.isValid()) {
        out << qz::t(QStringLiteral("last_exits")) + QLatin1Char(':');
        for (const QString &e : exits.toStringList())
            out << QStringLiteral("  ") + e;
    }
    return out;
}

void DiagScreenState::open()
{
    _summary = gather();
    _ready = true;
    emit summaryChanged();
}
