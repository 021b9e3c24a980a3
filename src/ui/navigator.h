#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <QVariant>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace qz {
class Services;
}

// Where screens open and close: the decisions are taken here, in C++, and the
// frame's one StackView (AppFrame.qml) carries them out by following the
// signals. So a flow of screens runs in a unit test without a window: the
// test watches pushed() and closes screens with the results a user would give.
//
// Screens are named by ids ("signin.activate"); each feature registers the QML
// view of each of its screens once, at start-up. An opened screen has a key,
// which its view hands to its controller (property screenKey) so that the
// controller can close it.
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
public:
    using Result = std::optional<QVariant>;

    // One per services object (services.get<Navigator>()); QML reaches it
    // through create(), never by constructing one.
    explicit Navigator(qz::Services &services, QObject *parent = nullptr);
    ~Navigator() override;
    static Navigator *create(QQmlEngine *, QJSEngine *);
    // The navigator of the current services.
    static Navigator &get();

    // The address of a view in a folder's QML module: ("Qz/Signin", "InputPage").
    static QUrl viewUrl(const QString &modulePath, const QString &file);
    void registerScreen(const QString &id, const QUrl &view);
    QUrl viewOf(const QString &id) const { return _views.value(id); }

    // Opens screen `id` on top with `props` (its view's initial properties).
    // Completes once: with the value the screen is closed with, or with
    // nothing when it goes otherwise (Back, a screen below it closed, a
    // restart). Completions come from the event loop, never from inside the
    // call that closed the screen.
    QCoro::Task<Result> open(QString id, QVariantMap props = {});
    // Closes the screen `key`, and every screen above it (those complete with
    // nothing), with a result. An unknown key does nothing.
    void close(int key, Result result = std::nullopt);
    Q_INVOKABLE void closeWith(int key, const QVariant &result) { close(key, result); }
    Q_INVOKABLE void back(int key) { close(key); }
    // Every screen goes and `id` becomes the only one (the splash's decision).
    void replaceAll(const QString &id, QVariantMap props = {});
    // Throws every screen away and starts again from the splash (a new
    // generation of the frame).
    Q_INVOKABLE void restart();

    // The choice dialog over the current screen (QzAsk): the chosen option's
    // index, or nothing when it is dismissed or the screens are thrown away.
    QCoro::Task<std::optional<int>> ask(QString title, QStringList options, QString body = {}, int firstFocus = 0);
    // For the frame: the choice dialog `key` was answered (-1: dismissed).
    Q_INVOKABLE void answer(int key, int index);

    // Dialogs of the features (the PIN dialog) are named by ids as screens
    // are; a dialog's view reports its answer through its done(result) signal.
    void registerDialog(const QString &id, const QUrl &view) { registerScreen(id, view); }
    // Opens dialog `id` over the current screen with `props`. Completes with
    // the value it is answered with, or with nothing when it is dismissed or
    // the screens are thrown away.
    QCoro::Task<Result> dialog(QString id, QVariantMap props = {});
    // For the frame: the dialog `key` was answered with `result` (undefined
    // or null: dismissed).
    Q_INVOKABLE void answerDialog(int key, const QVariant &result);
    // The dialogs waiting for an answer, oldest first.
    QList<int> dialogs() const;

    int generation() const { return _generation; }
    // The open screens, bottom first.
    QList<int> keys() const;
    int depth() const { return int(_screens.size()); }
    int top() const { return _screens.isEmpty() ? 0 : _screens.last().key; }
    QString idOf(int key) const;
    QVariantMap propsOf(int key) const;
    Q_INVOKABLE bool isOpen(int key) const { return indexOf(key) >= 0; }

signals:
    // For the frame: push the view with these initial properties (screenKey included).
    void pushed(int key, const QString &id, const QUrl &view, const QVariantMap &props);
    // For the frame: pop the screen `key` and everything above it.
    void popped(int key);
    // For the frame: every screen goes, this one is the only one.
    void replaced(int key, const QString &id, const QUrl &view, const QVariantMap &props);
    // For the frame: show the choice dialog (title, options, body, firstFocus)
    // and report the choice with answer(key, index).
    void asked(int key, const QVariantMap &props);
    // For the frame: show the dialog view with these initial properties and
    // report its answer with answerDialog(key, result).
    void dialogOpened(int key, const QUrl &view, const QVariantMap &props);
    void generationChanged();
    void depthChanged();

private:
    struct Screen {
        int key = 0;
        QString id;
        QVariantMap props;
        std::function<void(Result)> done;
    };
    int indexOf(int key) const;
    // Hands the results over from the event loop.
    void finish(QList<Screen> gone, int key, Result result);

    struct Dialog {
        int key = 0;
        std::function<void(Result)> done;
    };
    // Hands the answer of dialog `key` over from the event loop.
    void finishDialog(int key, Result result);

    QHash<QString, QUrl> _views;
    QList<Screen> _screens;
    QList<Dialog> _dialogs;
    int _next = 1;
    int _generation = 1;
};
