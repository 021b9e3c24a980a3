#pragma once

#include "core/profile.h"
#include "core/tasks.h"
#include "features/signin/signin_rules.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <QCoroTask>

#include <optional>
#include <utility>

class Navigator;
class Store;
namespace qz {
class Services;
}

// Signs in with the given account: on success the profile (name = username,
// the client's server, the operator code) is saved in `store` as the active
// one and nothing is given; a provider error gives its text ("err_" + kind)
// and saves nothing. Other failures (the store) are thrown. It runs to its
// end even when the screen that asked goes meanwhile: a sign-in that
// succeeded is kept.
QCoro::Task<std::optional<QString>> loginWith(Store &store, QString server, QString user, QString pass, QString op);

// Asks for username and password on two input pages. Nothing when the user
// gives up (or the pages are thrown away). An empty password goes back to the
// username page with the username filled in.
qz::Job<std::optional<std::pair<QString, QString>>> askUserPass(Navigator &nav, qz::StopToken stop);

// The first step of signing in (LoginScreen.qml): one text that is an
// operator code, a server address or a playlist link, and the saved profiles.
class LoginScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString entered READ entered NOTIFY enteredChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // name, server, user, op, key of every saved profile, in stored order.
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY profilesChanged)
public:
    // Made by QML: the current services.
    explicit LoginScreenState(QObject *parent = nullptr);
    explicit LoginScreenState(qz::Services &services, QObject *parent = nullptr);

    qz::TaskScope &tasks() { return _tasks; }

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
    void enteredChanged();
    void errorChanged();
    void busyChanged();
    void profilesChanged();
    // The view moves the focus: "field" (the server field) or "button" (Continue).
    void focusRequested(const QString &target);

private:
    qz::Job<> runEdit();
    qz::Job<> runContinue();
    qz::Job<> signInDirect(PlaylistLink link);
    qz::Job<> runProfile(Profile p);
    qz::Job<> runRemove(Profile p);
    std::optional<Profile> profileOf(const QString &key) const;
    void setBusy(bool b);
    void setError(const QString &e);
    void setEntered(const QString &e);

    qz::Services &_services;
    Store &_store;
    Navigator &_nav;
    QString _entered;
    QString _error;
    bool _busy = false;
    bool _editing = false;
    qz::TaskScope _tasks; // last: its work ends before the rest goes
};
