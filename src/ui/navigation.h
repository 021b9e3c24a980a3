#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;

// Opening and closing full screens on the one screen stack of the frame
// (AppFrame.qml). A screen opened here completes once: with the result it is
// closed with, or with nothing when it goes away otherwise (closed without a
// result, or thrown away by a restart). Completions are delivered from the
// event loop, never from inside the closing screen's own call stack.
namespace qz {

using ScreenDone = std::function<void(std::optional<QVariant>)>;

// Opens the QML screen qml/<name>.qml of the Qz module on top of the stack
// that holds `at`, with initial properties. Returns the new screen, or null
// (and calls nothing) when there is no frame above `at`.
QQuickItem *pushScreen(QQuickItem *at, const QString &name, const QVariantMap &props, ScreenDone done);
QCoro::Task<std::optional<QVariant>> openScreen(QQuickItem *at, QString name, QVariantMap props);

// Closes a screen (and whatever lies above it) with a result.
void closeScreen(QQuickItem *screen, std::optional<QVariant> result = std::nullopt);

} // namespace qz
