#pragma once

#include <QString>

#include <optional>

// Protection of passwords and PINs at rest. On Windows the data protection API
// in the current user's scope; elsewhere an authenticated secret box with a
// per-user key kept in a 0600 file. Either way the result is Base64 text, and a
// blob made for another user or machine does not open.
class SecretBox
{
public:
    // keyFile: where the per-user key lives (ignored on Windows).
    explicit SecretBox(QString keyFile);

    QString protect(const QString &plain);
    std::optional<QString> unprotect(const QString &blob);

private:
    bool ensureKey();
    QString _keyFile;
    QByteArray _key;
};
