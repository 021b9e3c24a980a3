#pragma once

#include "core/profile.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

class Store;

// Resolves an operator code to a normalised server address, or nothing on
// any failure. Start-up installs the provider client's directory look-up.
using Resolver = std::function<QCoro::Task<std::optional<QString>>(QString code)>;
void setStartupResolver(Resolver r);
Resolver startupResolver();

// The screen that follows the splash.
struct Decision {
    enum Screen { Login, Home } screen = Login;
    std::optional<Profile> profile;
};

// The start-up decision: no profile → sign-in; a profile without operator
// code → home; with a code, re-resolve it for at most 8 s and move the profile
// when the server changed. Never fails.
QCoro::Task<Decision> decide(std::optional<Profile> profile, Resolver resolver, Store &store);

// Controller of the splash: shows for at least 1500 ms, counted from when the
// splash is first on screen, while the decision runs, then announces the next
// screen once (unless it was closed before).
class SplashState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString brandName READ brandName CONSTANT)
    Q_PROPERTY(QString brandLogo READ brandLogo CONSTANT)
public:
    static constexpr qint64 minimumMs = 1500;
    explicit SplashState(QObject *parent = nullptr);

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
    // screen: "login" or "home"; profile: name, server, user, op of the profile.
    void decided(const QString &screen, const QVariantMap &profile);

private:
    QCoro::Task<> run();
    void watch(QQuickWindow *window);
    bool _started = false;
    QMetaObject::Connection _frame;
};
