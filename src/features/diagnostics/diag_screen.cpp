/*
 * Supplies the diagnostics screen with text: log lines captured at construction and a device
 * summary gathered by open(). Closing goes through the navigator with the key set by the view, so
 * screenKey must be set before back().
 */
#include "features/diagnostics/diag_screen.h"

#include "core/diag.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "platform/host_services.h"
#include "ui/navigator.h"

#include <QFontDatabase>

DiagScreenState::DiagScreenState(QObject *parent) : DiagScreenState(qz::Services::current(), parent) {}

DiagScreenState::DiagScreenState(qz::Services &services, QObject *parent)
    : QObject(parent), _nav(services.get<Navigator>()), _lines(Diag::tail(shownLines))
{
}

void DiagScreenState::setScreenKey(int key)
{
    if (_screenKey == key)
        return;
    _screenKey = key;
    emit screenKeyChanged();
}

void DiagScreenState::back()
{
    _nav.back(_screenKey);
}

QString DiagScreenState::monoFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QStringList DiagScreenState::gather()
{
    QStringList out{Diag::versionLine()};
    out << qz::t(QStringLiteral("decoder")) + QStringLiteral(": ") + Store::get().decoder();
    const QVariant mem = Host::get().channel(QStringLiteral("memInfo"));
    // An invalid answer means the host has no such fact, so its line is left out.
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
    // Set before the signal, because summary and summaryReady share it and bindings read both at
    // once.
    _ready = true;
    emit summaryChanged();
}
