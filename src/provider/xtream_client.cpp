/*
 * Takes a client from typed text to a signed-in account on the provider's panel. An address or
 * operator code is first resolved to a server, apiUrl builds the request address from it, request
 * fetches the body and turns a failed exchange into a masked XtreamError, and a reader takes the
 * decoded JSON apart. login builds on that chain, and ensurePin runs the same sign-in in the
 * background when the panel's PIN has not been fetched yet.
 */
#include "provider/xtream_client.h"

#include "core/config.h"
#include "core/profile.h"
#include "core/diag.h"
#include "core/qzhttp.h"
#include "core/services.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>

namespace {
// Where the PIN of clients without a sink of their own goes, per services.
struct DefaultPinSink {
    XtreamClient::PinSink sink;
};
} // namespace

void XtreamClient::setDefaultPinSink(PinSink sink)
{
    qz::Services::current().get<DefaultPinSink>().sink = std::move(sink);
}

// A pinSink that is set wins; otherwise the default of the current services is copied now, so a
// later setDefaultPinSink does not reach this client.
XtreamClient::XtreamClient(const QString &server, QString user, QString pass, QObject *parent, PinSink pinSink)
    : QObject(parent)
    , _server(normalizeServer(server))
    , _user(std::move(user))
    , _pass(std::move(pass))
    , _pinSink(pinSink ? std::move(pinSink) : qz::Services::current().get<DefaultPinSink>().sink)
    , _liveStartMs(QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toMSecsSinceEpoch())
{
}

XtreamClient::~XtreamClient() = default;

QString XtreamClient::normalizeServer(const QString &text)
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::normalizeServer(text);
}

bool XtreamClient::isOpCode(const QString &text)
{
    const QString s = text.trimmed();
    if (s.size() != 6)
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // Only ASCII counts, where QChar::isLetterOrDigit would also pass letters of other
        // scripts: "ab12CD" is a code, "ab.123" is not.
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')))
            return false;
    }
    return true;
}

QCoro::Task<QString> XtreamClient::resolveServer(QString text, qz::StopToken stop)
{
    text = text.trimmed();
    if (!isOpCode(text))
        co_return normalizeServer(text);

    QString base = Config::get().directoryUrl;
    // The path added below begins with a slash, so the slashes at the end of the base go first.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QzHttp::Request req;
    req.url = QUrl(base + QStringLiteral("/account/api/app-dir/") + text.toUpper());
    req.timeoutMs = directoryTimeoutMs;
    req.maxBytes = 1 << 20;
    req.stop = std::move(stop);
    const QzHttp::Result r = co_await QzHttp::send(std::move(req));
    if (r.timedOut)
        throw XtreamError::net(QStringLiteral("time-out"));
    if (r.status == 0)
        throw XtreamError::net(r.errorText.isEmpty() ? QStringLiteral("no answer") : r.errorText);
    // A 200 answer that is not JSON or names no server falls through to the last throw and is
    // reported as "directory 200".
    if (r.status == 200 && r.error == QNetworkReply::NoError && !r.tooLarge) {
        if (const auto j = xt::Json::parse(r.body)) {
            if (const auto url = xt::readDirectory(j->root()))
                co_return normalizeServer(*url);
        }
    }
    // Only a 404 is taken to mean that the code is unknown; other statuses count as a network
    // failure.
    if (r.status == 404)
        throw XtreamError::opcode();
    throw XtreamError::net(QStringLiteral("directory ") + QString::number(r.status));
}

std::function<QCoro::Task<std::optional<QString>>(QString, qz::StopToken)> XtreamClient::resolver()
{
    return [](QString code, qz::StopToken stop) -> QCoro::Task<std::optional<QString>> {
        try {
            co_return co_await resolveServer(std::move(code), std::move(stop));
        } catch (const XtreamError &e) {
            // Just XtreamError becomes "nothing"; another type of exception still reaches the
            // caller.
            Diag::add(QStringLiteral("start resolve ") + e.text());
            co_return std::nullopt;
        }
    };
}

namespace {
// A query component: RFC 3986 unreserved characters stay, space becomes "+",
// everything else is percent-encoded.
QByteArray queryComponent(const QString &s)
{
    // A "%" in the text has become "%25" and a "+" has become "%2B" by now, so the replacement
    // touches real spaces only: "a b+c" gives "a+b%2Bc".
    return s.toUtf8().toPercentEncoding().replace("%20", "+");
}
} // namespace

QUrl XtreamClient::apiUrl(const QString &action, const Params &params) const
{
    QByteArray q = "username=" + queryComponent(_user) + "&password=" + queryComponent(_pass);
    if (!action.isEmpty())
        q += "&action=" + queryComponent(action);
    for (const auto &p : params)
        q += '&' + queryComponent(p.first) + '=' + queryComponent(p.second);
    QUrl url(_server + QStringLiteral("/player_api.php"));
    url.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
    return url;
}

QString XtreamClient::mask(const QString &text)
{
    return Diag::mask(text);
}

QCoro::Task<QByteArray> XtreamClient::request(QUrl url) const
{
    // Everything needed after the wait is copied first: the client may be
    // gone when the answer arrives.
    QzHttp::Request req;
    req.url = std::move(url);
    req.timeoutMs = apiTimeoutMs;
    req.maxBytes = _answerCap;
    req.background = true;
    req.padding = xt::padding; // the body goes to the parser as it is
    req.stop = _tasks.token();
    QzHttp::Result r = co_await QzHttp::send(std::move(req));
    // The error text can contain the request address and with it the password, so the detail is
    // masked while the kind stays as it is.
    if (auto e = errorOf(r))
        throw XtreamError(e->kind(), mask(e->detail()));
    co_return std::move(r.body);
}

QCoro::Task<xt::Json> XtreamClient::apiRequest(QUrl url) const
{
    const qz::StopToken stop = _tasks.token(); // the client may be gone after the wait
    QByteArray body = co_await request(std::move(url));
    co_return co_await xt::decode(std::move(body), [](const xt::Json &j) { return j; }, stop);
}

qz::Job<Account> XtreamClient::login()
{
    const xt::SignIn a = co_await call(QString(), {}, [](const xt::Json &j) { return xt::readSignIn(j.root()); });
    if (!a.authed)
        throw XtreamError::auth();
    // The PIN is handed on before the expiry check, so an expired account still delivers it.
    if (!a.parentPin.isEmpty() && _pinSink)
        co_await _pinSink(key(), a.parentPin);
    // Set even when the answer had no PIN: after a successful sign-in ensurePin has nothing left
    // to ask.
    _pinFetched = true;
    if (a.status.toLower() == QLatin1String("expired"))
        throw XtreamError::expired();
    Account acc;
    // An expiry below 1 leaves the date invalid, which stands for an account that does not expire.
    if (a.expDate >= 1)
        acc.expiry = QDateTime::fromSecsSinceEpoch(a.expDate).toLocalTime();
    co_return acc;
}

void XtreamClient::ensurePin()
{
    if (_pinFetched)
        return;
    // Set before the fetch starts, so that calls made while it runs do not start another; it stays
    // set when the fetch fails.
    _pinFetched = true;
    fetchPin();
}

// ensurePin does not wait for this job, so a failed sign-in has to end here.
qz::Job<> XtreamClient::fetchPin()
{
    try {
        co_await login();
    } catch (const std::exception &) {
        // The PIN is fetched on a best-effort basis; the lock falls back.
    }
}
