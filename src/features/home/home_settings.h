#pragma once

#include "core/tasks.h"

#include <QObject>
#include <QQmlEngine>

class HomeNav;
class Navigator;
class QZApp;
class Store;
namespace qz {
class Services;
}

// Controller of the stand-in settings section, used while the application
// has no settings tab of its own: it still reaches the diagnostics screen
// and signs out, so nobody is stuck in an account. While it is shown it is
// the target of the rail's arrow right.
class HomeSettingsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    // Made by QML: the current services.
    explicit HomeSettingsState(QObject *parent = nullptr);
    explicit HomeSettingsState(qz::Services &services, QObject *parent = nullptr);
    ~HomeSettingsState() override;

    qz::TaskScope &tasks() { return _tasks; }

    Q_INVOKABLE void openDiagnostics();
    // Forgets the active profile and starts again from the splash, which
    // then leads to the sign-in screen.
    Q_INVOKABLE void signOut();

signals:
    // The rail hands the focus over: the view focuses its first row.
    void focusRequested();

private:
    qz::Job<> runSignOut();

    Store &_store;
    Navigator &_nav;
    HomeNav &_homeNav;
    QZApp &_app;
    qz::TaskScope _tasks; // last: its work ends before the rest goes
};
