/*
 * Pairs the device with the provider's server and signs in, either by a confirmed code or by a
 * typed account. start() leads to runStart(), which fetches a code and starts the poll timer;
 * runPoll() asks about that code until the answer is "ok" and hands the account to signInPaired().
 * runUserPass() runs beside this, and both ways end in finished(), which restarts the navigator.
 * The coroutines share _closed and _done and test them after waiting, because the user may have
 * gone back or the other way may have won. setServer() must come before start(), since the
 * requests are built from _pairingServer.
 */
#include "features/signin/activate_screen.h"

#include "core/config.h"
#include "core/diag.h"
#include "core/i18n.h"
#include "core/qzhttp.h"
#include "core/services.h"
#include "core/store.h"
#include "features/signin/login_screen.h"
#include "provider/xtream_client.h"
#include "ui/navigator.h"

#include <QUrl>

namespace {
// Escapes a value for a form body or a query: "a&b" becomes "a%26b" and stays one value instead of
// starting a new field.
QByteArray formValue(const QString &v)
{
    return QUrl::toPercentEncoding(v);
}
} // namespace

ActivateScreenState::ActivateScreenState(QObject *parent) : ActivateScreenState(qz::Services::current(), parent) {}

ActivateScreenState::ActivateScreenState(qz::Services &services, QObject *parent)
    : QObject(parent), _services(services), _store(services.store()), _nav(services.get<Navigator>())
{
    // An expiry of now makes countdown() read "0:00" until a code arrives.
    _expiresAt = Clock::get().nowMs();
    connect(&_poll, &QzTimer::timeout, this, [this] { runPoll(); });
    connect(&_tick, &QzTimer::timeout, this, &ActivateScreenState::countdownChanged);
}

void ActivateScreenState::setScreenKey(int key)
{
    if (_screenKey == key)
        return;
    _screenKey = key;
    emit screenKeyChanged();
}

void ActivateScreenState::setServer(const QString &s)
{
    if (_server == s)
        return;
    _server = s;
    // pairingServer shares serverChanged with server, so the normalised form must be set before
    // the signal goes out.
    _pairingServer = XtreamClient::normalizeServer(s);
    emit serverChanged();
}

void ActivateScreenState::setOp(const QString &op)
{
    if (_op == op)
        return;
    _op = op;
    emit opChanged();
}

QString ActivateScreenState::countdown() const
{
    return pairing::countdown(_expiresAt - Clock::get().nowMs());
}

void ActivateScreenState::setPolling(bool p)
{
    if (_polling == p)
        return;
    _polling = p;
    emit pollingChanged();
}

void ActivateScreenState::start()
{
    // Only the first call counts, and none after back().
    if (_started || _closed)
        return;
    _started = true;
    _expiresAt = Clock::get().nowMs();
    _tick.start(tickMs);
    Diag::add(QStringLiteral("act open ") + _pairingServer);
    runStart();
}

void ActivateScreenState::retry()
{
    if (live())
        runStart();
}

void ActivateScreenState::signInWithUserPass()
{
    // _asking covers the time the input pages are open and _signingIn the login after them, so a
    // second press cannot start a parallel sign-in.
    if (_signingIn || _asking || _closed)
        return;
    runUserPass();
}

void ActivateScreenState::back()
{
    if (_closed)
        return;
    // Set before anything is cancelled, so that a coroutine that resumes from here on sees the
    // screen as closed.
    _closed = true;
    _poll.stop();
    _tick.stop();
    // Requests under way end here, not when the view goes.
    _tasks.cancelAll();
    Diag::add(QStringLiteral("act back"));
    _nav.close(_screenKey);
}

void ActivateScreenState::finished()
{
    // From here live() is false: a poll still under way drops its answer and retry() does nothing.
    _done = true;
    _poll.stop();
    emit signInChanged();
    _nav.restart();
}

qz::Job<> ActivateScreenState::runStart()
{
    // The new number marks polls already sent as belonging to an older code. The old code and
    // error are cleared and announced before the request, so the view does not show them while
    // waiting.
    ++_pairing;
    _poll.stop();
    _code.clear();
    _secret.clear();
    _startError.clear();
    emit pairingChanged();

    QzHttp::Request req;
    req.url = QUrl(_pairingServer + QStringLiteral("/app/activate/start"));
    req.method = "POST";
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"User-Agent", QzHttp::userAgent}};
    req.body = "dev=" + formValue(_store.deviceId()) + "&model=" + formValue(Diag::model())
               + "&ver=" + formValue(_services.config().version);
    req.timeoutMs = startTimeoutMs;
    req.maxBytes = maxAnswerBytes;
    req.stop = _starts.next(tasks().token());
    const QzHttp::Result r = co_await QzHttp::send(std::move(req));
    // back() or a finished sign-in may have come during the request; its code is then not wanted.
    if (!live())
        co_return;

    if (r.status == 429) {
        Diag::add(QStringLiteral("act start 429"));
        _startError = qz::t(QStringLiteral("act_rate"));
        emit pairingChanged();
        co_return;
    }
    // Apart from 429 the HTTP status decides nothing here: the body must hold a readable code. A
    // time-out, an oversized answer and an unreadable body all end in the same error text.
    const std::optional<pairing::Start> s =
        r.timedOut || r.tooLarge ? std::nullopt : pairing::readStart(r.body);
    if (!s) {
        Diag::add(QStringLiteral("act start failed ") + (r.timedOut ? QStringLiteral("time-out")
                                                                    : QString::number(r.status)));
        _startError = qz::t(QStringLiteral("act_nosrv"));
        emit pairingChanged();
        co_return;
    }
    _code = s->code;
    _secret = s->secret;
    // The server gives seconds and the clock counts milliseconds: 900 s puts the expiry 900000 ms
    // from now.
    _expiresAt = Clock::get().nowMs() + s->expires * 1000;
    Diag::add(QStringLiteral("act code valid %1 s").arg(s->expires));
    _poll.start(pollMs);
    emit pairingChanged();
    emit countdownChanged();
}

qz::Job<> ActivateScreenState::runPoll()
{
    // A poll may take up to 10 s while the timer fires every 3 s, so ticks that come during a
    // request are dropped here.
    if (_polling || !live() || _code.isEmpty())
        co_return;
    // Remembered to tell after the wait whether a newer start has replaced this code.
    const quint64 pairing = _pairing;
    setPolling(true);

    QUrl url(_pairingServer + QStringLiteral("/app/activate/poll"));
    url.setQuery(QStringLiteral("code=") + QString::fromLatin1(formValue(_code)) + QStringLiteral("&secret=")
                     + QString::fromLatin1(formValue(_secret)),
                 QUrl::StrictMode);
    QzHttp::Request req;
    req.url = url;
    req.timeoutMs = pollTimeoutMs;
    req.maxBytes = maxAnswerBytes;
    req.stop = tasks().token();
    const QzHttp::Result r = co_await QzHttp::send(std::move(req));
    const std::optional<pairing::Poll> poll =
        r.timedOut || r.tooLarge ? std::nullopt : pairing::readPoll(r.body);
    // A failed poll is passed over without a message; the timer keeps running and the next tick
    // tries again.
    if (!poll || !live()) {
        setPolling(false);
        co_return;
    }
    if (poll->status == QLatin1String("expired")) {
        setPolling(false);
        // An expiry counts only for the current code. Without this test, a late answer about an
        // old code would throw away the new one.
        if (pairing == _pairing) {
            Diag::add(QStringLiteral("act code expired"));
            runStart();
        }
        co_return;
    }
    // Any other status, a missing one included, means not confirmed yet.
    if (poll->status != QLatin1String("ok")) {
        setPolling(false);
        co_return;
    }
    // Confirmed in the panel: nothing more is polled.
    Diag::add(QStringLiteral("act confirmed"));
    // Set before the login is awaited, so that retry() cannot replace the pairing while its
    // account is being used.
    _done = true;
    _poll.stop();
    emit signInChanged();
    co_await signInPaired(poll->user, poll->pass);
    setPolling(false);
}

qz::Job<> ActivateScreenState::signInPaired(QString user, QString pass)
{
    try {
        XtreamClient client(_pairingServer, user, pass);
        co_await client.login();
        // After back() the account is not saved, even though the login succeeded.
        if (_closed)
            co_return;
        Profile p;
        p.name = user;
        p.server = client.server();
        p.user = user;
        p.pass = pass;
        p.op = _op;
        co_await _store.saveProfile(p);
        Diag::add(QStringLiteral("act login ok ") + p.server);
        // back() may also come during the save; the profile then stays, but the navigator is left
        // alone.
        if (!_closed)
            finished();
    } catch (const XtreamError &e) {
        Diag::add(QStringLiteral("act login fail ") + e.text());
        if (_closed)
            co_return;
        // The code is used up: show why and offer a new one.
        _done = false;
        _signInError = qz::t(QStringLiteral("err_") + e.kind());
        emit signInChanged();
        runStart();
    } catch (const std::exception &) {
        if (_closed)
            co_return;
        _done = false;
        emit signInChanged();
        runStart();
    }
}

qz::Job<> ActivateScreenState::runUserPass()
{
    _asking = true;
    const auto account = co_await askUserPass(_nav, tasks().token());
    _asking = false;
    // Giving up on the input pages leaves the pairing as it is; its polling went on underneath
    // them.
    if (!account || _closed)
        co_return;
    _signingIn = true;
    _signInError.clear();
    emit signInChanged();
    std::optional<QString> failed;
    try {
        // loginWith() saves the profile itself and gives a text only when the provider refused, so
        // an empty result means signed in.
        failed = co_await loginWith(_store, _pairingServer, account->first, account->second, _op);
    } catch (const std::exception &) {
        _signingIn = false;
        emit signInChanged();
        co_return;
    }
    if (_closed)
        co_return;
    _signingIn = false;
    if (!failed) {
        finished();
        co_return;
    }
    _signInError = *failed;
    emit signInChanged();
}
