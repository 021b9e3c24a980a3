/*
 * Turns the outcome of an HTTP exchange into the client's error type and builds that error's log
 * text. errorOf runs its checks in order and the first match wins, so moving a check can change
 * the kind or text that comes out.
 */
#include "provider/xtream_error.h"

// _what is made by text(), which reads _kind and _detail, so it has to stay declared after both.
XtreamError::XtreamError(QString kind, QString detail)
    : _kind(std::move(kind))
    , _detail(std::move(detail))
    , _what(text().toStdString())
{
}

QString XtreamError::text() const
{
    return QStringLiteral("XtreamError(") + _kind + QStringLiteral(") ") + _detail;
}

std::optional<XtreamError> errorOf(const QzHttp::Result &r)
{
    if (r.timedOut)
        return XtreamError::net(QStringLiteral("time-out"));
    if (r.tooLarge)
        return XtreamError::format(QStringLiteral("answer too large"));
    // A redirect that is not followed leaves its own 3xx status behind; say
    // why it was not followed rather than showing that status.
    if (r.error == QNetworkReply::TooManyRedirectsError)
        return XtreamError::net(QStringLiteral("too many redirects"));
    // Status 302 with ProtocolUnknownError is a refused redirect; the same error with status 0
    // goes on to the next check.
    if (r.error == QNetworkReply::InsecureRedirectError
        || (r.status >= 300 && r.status < 400 && r.error == QNetworkReply::ProtocolUnknownError))
        return XtreamError::net(QStringLiteral("redirect to an unsupported address"));
    if (r.status == 0)
        return XtreamError::net(r.errorText.isEmpty() ? QStringLiteral("no answer") : r.errorText);
    if (r.status == 401 || r.status == 403)
        return XtreamError::auth(QStringLiteral("HTTP ") + QString::number(r.status));
    if (r.status != 200)
        return XtreamError::net(QStringLiteral("HTTP ") + QString::number(r.status));
    if (r.error != QNetworkReply::NoError)
        return XtreamError::net(r.errorText); // the answer broke off
    return std::nullopt;
}
