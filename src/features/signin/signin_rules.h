#pragma once

// What the sign-in screens read from outside: a pasted playlist link and the
// answers of the pairing requests. Qt Core only, so the parser fuzzers build
// them without the screens.

#include <QByteArray>
#include <QString>

#include <optional>

// A pasted playlist link ("…/get.php?username=…&password=…"): the server
// reduced to scheme, host and a port other than the scheme's default, and the
// account of its query.
struct PlaylistLink {
    QString server;
    QString user;
    QString pass;
    bool operator==(const PlaylistLink &) const = default;
};
// The link in a text, or nothing when the text is no address with a scheme,
// a host and a non-empty "username" and "password" in its query. Read the way
// a paste comes: characters an address should have escaped (space, ^ | { } "
// and the like) and a "%" that starts no escape are taken as they stand.
std::optional<PlaylistLink> playlistLink(const QString &text);

namespace pairing {
// What a start answer gives: the code (its text form), the secret and the
// validity in seconds (900 when absent or null).
struct Start {
    QString code;
    QString secret;
    qint64 expires = 900;
};
// Reads a start answer's body; nothing when it is no JSON object with a
// non-empty "code", or a member has the wrong type.
std::optional<Start> readStart(const QByteArray &body);
// A poll answer: its "status", and the account once it is "ok". Nothing when
// the body is no JSON object.
struct Poll {
    QString status;
    QString user;
    QString pass;
};
std::optional<Poll> readPoll(const QByteArray &body);
// "ABC234" → "ABC 234"; a code of another length stays as it is.
QString grouped(const QString &code);
// The time left as m:ss ("14:05", "0:09"), "0:00" once past; whole seconds
// rounded up, so a fresh 900-second code reads 15:00.
QString countdown(qint64 leftMs);
} // namespace pairing
