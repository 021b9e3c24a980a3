#pragma once

#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;

// The modal choice dialog: a card over a black 70 % backdrop with a title, an
// optional body text and one button per option. It completes with the chosen
// index, or with none when dismissed (Escape, a click on the backdrop, or a
// restart of the screens). The focus goes back where it was when it closes.
using QzAskDone = std::function<void(std::optional<int>)>;

// at: any item of the screen it covers. Returns false (and calls nothing)
// when no dialog can be shown there.
bool qzAskThen(QQuickItem *at, const QString &title, const QStringList &options, const QString &body, int firstFocus,
               QzAskDone done);

QCoro::Task<std::optional<int>> qzAsk(QQuickItem *at, const QString &title, const QStringList &options,
                                      const QString &body = {}, int firstFocus = 0);

// Any modal dialog view over the window of `at`, made from `view` with
// `props`: the view calls open() once shown and reports with its signal
// done(var result) (undefined or null: dismissed); a restart of the screens
// dismisses it. A view with a releaseMs property stays that long, hidden and
// disabled, after it closed. The focus goes back where it was. Returns false
// (and calls nothing) when no dialog can be shown there.
using QzDialogDone = std::function<void(std::optional<QVariant>)>;
bool qzDialogThen(QQuickItem *at, const QUrl &view, const QVariantMap &props, QzDialogDone done);

// qzAsk for QML: QzDialogs.ask(item, title, options, body, firstFocus,
// function(index) {…}) — index is -1 when dismissed.
class QzDialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static QzDialogs &get();
    static QzDialogs *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE bool ask(QQuickItem *at, const QString &title, const QStringList &options, const QString &body = {},
                         int firstFocus = 0, const QJSValue &done = {});
    // qzDialogThen for QML: done(result), result undefined when dismissed.
    Q_INVOKABLE bool open(QQuickItem *at, const QUrl &view, const QVariantMap &props, const QJSValue &done = {});

    // The dialogs open now, topmost last (for tests and the root key map).
    Q_INVOKABLE int openCount() const;

private:
    QzDialogs() = default;
};
