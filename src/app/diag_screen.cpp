/*
 * Supplies the diagnostics view with log lines and a summary of the player and the host. The
 * constructor takes the tail of the log, while the summary waits for open(), which asks the store
 * and the host channel through gather().
 */
#include "diag_screen.h"

#include "diag.h"
#include "host_services.h"
#include "store.h"

#include <QFontDatabase>

namespace {
// The English texts of the keys "diag", "decoder" and "last_exits".
const QString titleText = QStringLiteral("Diagnostics");
const QString decoderText = QStringLiteral("Player");
const QString lastExitsText = QStringLiteral("Last app exits");
} // namespace

DiagScreenState::DiagScreenState(QObject *parent) : QObject(parent), _lines(Diag::tail(shownLines)) {}

QString DiagScreenState::title() const
{
    return titleText;
}

QString DiagScreenState::monoFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QStringList DiagScreenState::gather()
{
    QStringList out{Diag::versionLine()};
    out << decoderText + QStringLiteral(": ") + Store::get().decoder();
    const QVariant mem = Host::get().channel(QStringLiteral("memInfo"));
    // An invalid answer, which is also what Host::channel() gives without a channel, leaves the
    // line out.
    if (mem.isValid())
        out << mem.toString();
    const QVariant exits = Host::get().channel(QStringLiteral("exitInfo"));
    if (exits.isValid()) {
        out << lastExitsText + QLatin1Char(':');
        for (const QString &e : exits.toStringList())
            out << QStringLiteral("  ") + e;
    }
    return out;
}

void DiagScreenState::open()
{
    _summary = gather();
    // Set before the signal, so that a handler of summaryChanged() finds both the summary and the
    // flag in place.
    _ready = true;
    emit summaryChanged();
}
