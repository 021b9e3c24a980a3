#pragma once

#include <QString>

#include <exception>
#include <string>


// The one error type of the provider client: a kind ("net", "auth", "format",
// "expired", "opcode") and a technical detail for the log. Screens show the
// text of "err_" + kind, never the detail.
class XtreamError : public std::exception
{
public:
    XtreamError(QString kind, QString detail = {});

    const QString &kind() const { return _kind; }
    const QString &detail() const { return _detail; }
    // "XtreamError(kind) detail", the form that goes into the log.
    QString text() const;
    const char *what() const noexcept override { return _what.c_str(); }

    static XtreamError net(const QString &detail) { return {QStringLiteral("net"), detail}; }
    static XtreamError auth(const QString &detail = {}) { return {QStringLiteral("auth"), detail}; }
    static XtreamError format(const QString &detail = {}) { return {QStringLiteral("format"), detail}; }
    static XtreamError expired() { return {QStringLiteral("expired"), {}}; }
    static XtreamError opcode() { return {QStringLiteral("opcode"), {}}; }

private:
    QString _kind;
    QString _detail;
    std::string _what;
};

#include "core/qzhttp.h"

#include <optional>

// The error an HTTP exchange of the API stands for, or nothing for a usable
// 200 answer: no answer or a broken transfer → "net" (its text), a time-out →
// "net" "time-out", an answer above the size cap → "format", a redirect loop
// or a redirect to an address that is not http(s) → "net" with that said, 401
// and 403 → "auth", any other status → "net" "HTTP <status>". (A transfer
// stopped by its owner never gets here: its wait ends with qz::Cancelled.)
std::optional<XtreamError> errorOf(const QzHttp::Result &r);
