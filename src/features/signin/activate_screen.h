#pragma once

#include "core/clock.h"
#include "core/tasks.h"
#include "features/signin/signin_rules.h"

#include <QByteArray>
#include <QObject>
#include <QQmlEngine>

#include <optional>

class Navigator;
class Store;
namespace qz {
class Services;
}

// The second step of signing in (ActivateScreen.qml): a pairing code from the
// provider's server, polled every 3 s until the provider confirms it in its
// panel, and signing in with username and password beside it. The secret of
// the pairing never leaves this object except in the poll request.
class ActivateScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The key of this screen on the navigator, which closes it.
    Q_PROPERTY(int screenKey READ screenKey WRITE setScreenKey NOTIFY screenKeyChanged)
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(QString op READ op WRITE setOp NOTIFY opChanged)
    Q_PROPERTY(QString pairingServer READ pairingServer NOTIFY serverChanged)
    Q_PROPERTY(QString code READ code NOTIFY pairingChanged)
    Q_PROPERTY(QString codeText READ codeText NOTIFY pairingChanged)
    Q_PROPERTY(QString startError READ startError NOTIFY pairingChanged)
    Q_PROPERTY(QString countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(QString signInError READ signInError NOTIFY signInChanged)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY signInChanged)
    Q_PROPERTY(bool done READ done NOTIFY signInChanged)
    Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)
public:
    static constexpr qint64 pollMs = 3000;
    static constexpr qint64 tickMs = 1000;
    static constexpr qint64 startTimeoutMs = 15000;
    static constexpr qint64 pollTimeoutMs = 10000;
    static constexpr qint64 defaultExpires = 900;
    static constexpr qint64 maxAnswerBytes = 64 * 1024;

    // Made by QML: the current services.
    explicit ActivateScreenState(QObject *parent = nullptr);
    explicit ActivateScreenState(qz::Services &services, QObject *parent = nullptr);

    qz::TaskScope &tasks() { return _tasks; }

    int screenKey() const { return _screenKey; }
    void setScreenKey(int key);
    // The server as given, and normalised: where pairing and sign-in go.
    QString server() const { return _server; }
    void setServer(const QString &s);
    QString pairingServer() const { return _pairingServer; }
    QString op() const { return _op; }
    void setOp(const QString &op);

    QString code() const { return _code; }
    QString codeText() const { return pairing::grouped(_code); }
    QString startError() const { return _startError; }
    QString countdown() const;
    QString signInError() const { return _signInError; }
    bool signingIn() const { return _signingIn; }
    bool done() const { return _done; }
    bool polling() const { return _polling; }
    bool pollTimerActive() const { return _poll.isActive(); }

    // The screen is shown: start pairing and the countdown.
    Q_INVOKABLE void start();
    // The Retry button: pairing again.
    Q_INVOKABLE void retry();
    // The username-and-password button.
    Q_INVOKABLE void signInWithUserPass();
    // The Back button: stop and close this screen.
    Q_INVOKABLE void back();

signals:
    void screenKeyChanged();
    void serverChanged();
    void opChanged();
    void pairingChanged();
    void countdownChanged();
    void signInChanged();
    void pollingChanged();

private:
    qz::Job<> runStart();
    qz::Job<> runPoll();
    qz::Job<> signInPaired(QString user, QString pass);
    qz::Job<> runUserPass();
    void setPolling(bool p);
    void finished();
    bool live() const { return !_closed && !_done; }

    qz::Services &_services;
    Store &_store;
    Navigator &_nav;
    int _screenKey = 0;
    QString _server;
    QString _pairingServer;
    QString _op;
    QString _code;
    QString _secret;
    qint64 _expiresAt = 0;
    QString _startError;
    QString _signInError;
    bool _signingIn = false;
    bool _asking = false;
    bool _done = false;
    bool _polling = false;
    bool _started = false;
    bool _closed = false;
    quint64 _pairing = 0;   // counts start requests: a poll of an older code changes nothing
    QzTimer _poll;
    QzTimer _tick;
    qz::Latest _starts;   // a new start request aborts the one before
    qz::TaskScope _tasks; // last: its work ends before the rest goes
};
