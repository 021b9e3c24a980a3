/*
 * Reads two small answers into plain values; one of the wrong shape gives an unauthenticated
 * SignIn or nothing, not an error.
 */
#include "provider/answers.h"

namespace xt {

SignIn readSignIn(Element root)
{
    SignIn a;
    const Value ui = member(root, "user_info");
    if (!isObject(ui) || _i(member(ui, "auth")) != 1)
        return a;
    a.authed = true;
    a.status = _s(member(ui, "status"));
    a.expDate = _i(member(ui, "exp_date"));
    a.parentPin = _s(member(ui, "parent_pin"));
    return a;
}

std::optional<QString> readDirectory(Element root)
{
    const Value ok = member(root, "ok");
    const Value url = member(root, "url");
    // Only a JSON true counts, not 1 or "true". The error test comes first because value_unsafe()
    // needs a successful result.
    const bool yes = ok.error() == simdjson::SUCCESS && ok.value_unsafe().is_bool() && ok.value_unsafe().get_bool().value_unsafe();
    if (!yes || url.error() != simdjson::SUCCESS || !url.value_unsafe().is_string())
        return std::nullopt;
    const QString u = text(url.value_unsafe().get_string().value_unsafe());
    if (!u.startsWith(QLatin1String("http")))
        return std::nullopt;
    return u;
}

} // namespace xt
