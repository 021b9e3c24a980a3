#pragma once

#include "core/profile.h"
#include "core/tasks.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

class Navigator;
class Store;
namespace qz {
class Services;
}

// Resolves an operator code to a normalised server address, or nothing on
// any failure; the look-up ends when its stop token stops.
using Resolver = std::function<QCoro::Task<std::optional<QString>>(QString code, qz::StopToken stop)>;

// What the start-up decision resolves operator codes with: start-up installs
// the provider client's directory look-up in its services.
struct StartupResolver {
    Resolver resolve;
};

// The screen that follows the splash.
struct Decision {
    enum Screen { Login, Home } screen = Login;
    std::optional<Profile> profile;
};

// The start-up decision: no profile → sign-in; a profile without operator
// code → home; with a code, re-resolve it for at most 8 s (the look-up is
// stopped then) and move the profile when the server changed. Never fails;
// ends with qz::Cancelled when `owner` stops first.
QCoro::Task<Decision> decide(std::optional<Profile> profile, Resolver resolver, Store &store,
                             qz::StopToken owner = {});

// Controller of the splash: shows for at least 1500 ms, counted from when the
// splash is first on screen, while the decision runs, then replaces itself by
// the decided screen (unless it went before).
class SplashState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString brandName READ brandName CONSTANT)
    Q_PROPERTY(QString brandLogo READ brandLogo CONSTANT)
public:
    static constexpr qint64 minimumMs = 1500;
    static constexpr qint64 decisionMs = 8000;

    // Made by QML: the current services.
    explicit SplashState(QObject *parent = nullptr);
    explicit SplashState(qz::Services &services, QObject *parent = nullptr);

    qz::TaskScope &tasks() { return _tasks; }

    QString brandName() const;
    QString brandLogo() const;

    // Starts the wait and the decision now.
    Q_INVOKABLE void start();
    // Starts them when the item is first drawn in a visible window (the host
    // shows its window only once the root is ready), at once in a window on
    // screen already, and tells shown().
    Q_INVOKABLE void startWhenShown(QQuickItem *item);

signals:
    // The splash is on screen: its fade-in starts.
    void shown();

private:
    qz::Job<> run();
    qz::Job<> minimumWait();
    void watch(QQuickWindow *window);

    qz::Services &_services;
    bool _started = false;
    QMetaObject::Connection _frame;
    qz::TaskScope _tasks; // last: its work ends before the rest goes
};
