#pragma once

#include "provider/values.h"

#include <QString>

#include <optional>

// Readers of the small answers: the sign-in answer of the panel and the
// operator-code directory's answer.
namespace xt {

// What a sign-in answer says: authenticated only when user_info is an object
// whose "auth" reads as 1.
struct SignIn {
    bool authed = false;
    QString status;
    qint64 expDate = 0;   // seconds since 1970; below 1: no expiry
    QString parentPin;
};
SignIn readSignIn(Element root);

// The server of a directory answer: "ok" is true and "url" a text beginning
// with "http"; nothing otherwise.
std::optional<QString> readDirectory(Element root);

} // namespace xt
