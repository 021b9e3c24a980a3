#pragma once

#include <QString>

#include <optional>

// Protection of passwords and PINs at rest. On Windows the data protection API
// in the current user's scope; elsewhere an authenticated secret box with a
// per-user key kept in a 0600 file. Either way the result is Base64 text, and a
// blob made for another user or machine does not open.
//
// The key file is made only when something is sealed and no key file exists;
// reading never makes one. A key file of the wrong size is moved aside (kept
// for a human, never overwritten) and counts as missing; what was sealed with
// it no longer opens.
class SecretBox
{
public:
    enum class Key {
        Unknown, // not looked for yet
        Ready,
        Missing, // no key file
        Damaged, // a key file that was no key; moved to setAsideFile()
    };

    // keyFile: where the per-user key lives (ignored on Windows).
    explicit SecretBox(QString keyFile);

    // Base64 of the sealed text; empty when no key can be had.
    QString protect(const QString &plain);
    // The sealed text, or nothing when the blob does not open (made with
    // another key, or with a key that is lost).
    std::optional<QString> unprotect(const QString &blob);
    // Whether a stored text has the form of a sealed value (Base64 of at least
    // a nonce and a tag). Plain values of earlier versions (PINs) never have.
    static bool looksSealed(const QString &text);

    // Looks for the key without making one.
    Key check();
    // Where a damaged key file was moved; empty when none was.
    QString setAsideFile() const { return _setAside; }

private:
    bool load();
    bool create();

    QString _keyFile;
    QByteArray _key;
    Key _state = Key::Unknown;
    QString _setAside;
};
