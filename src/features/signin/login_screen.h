#pragma once

#include "core/profile.h"
#include "features/signin/signin_rules.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantList>

#include <QCoroTask>

#include <optional>
#include <utility>

// Signs in with the given account: on success the profile (name = username,
// the client's server, the operator code) is saved as the active one and
// nothing is given; a provider error gives its text ("err_" + kind) and saves
// nothing. Other failures (the store) are thrown.
QCoro::Task<std::optional<QString>> loginWith(QString server, QString user, QString pass, QString op);

// Asks for username and password on two input pages opened over `from`.
// Nothing when the user gives up or `from` is gone. An empty password goes
// back to the username page with the username filled in.
QCoro::Task<std::optional<std::pair<QString, QString>>> askUserPass(QQuickItem *from);

// The first step of signing in (LoginScreen.qml): one text that is an
// operator code, a server address or a playlist link, and the saved profiles.
class LoginScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QString entered READ entered NOTIFY enteredChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // name, server, user, op, key of every saved profile, in stored order.
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY profilesChanged)
public:
    explicit LoginScreenState(QObject *parent = nullptr);

    QQuickItem *screen() const { return _screen; }
    void setScreen(QQuickItem *s);
    QString entered() const { return _entered; }
    QString error() const { return _error; }
    bool busy() const { return _busy; }
    QVariantList profiles() const;

    // Activating the server field: the input page, then a link signs in and
    // anything else runs Continue.
    Q_INVOKABLE void edit();
    // The Continue button: resolve, then the pairing screen.
    Q_INVOKABLE void proceed();
    // A saved profile's row / its close button.
    Q_INVOKABLE void useProfile(const QString &key);
    Q_INVOKABLE void removeProfile(const QString &key);

signals:
    void screenChanged();
    void enteredChanged();
    void errorChanged();
    void busyChanged();
    void profilesChanged();
    // The view moves the focus: "field" (the server field) or "button" (Continue).
    void focusRequested(const QString &target);

private:
    QCoro::Task<> runEdit();
    QCoro::Task<> runContinue();
    QCoro::Task<> signInDirect(PlaylistLink link);
    QCoro::Task<> runProfile(Profile p);
    QCoro::Task<> runRemove(Profile p);
    std::optional<Profile> profileOf(const QString &key) const;
    void setBusy(bool b);
    void setError(const QString &e);
    void setEntered(const QString &e);

    QPointer<QQuickItem> _screen;
    QString _entered;
    QString _error;
    bool _busy = false;
    bool _editing = false;
};
