#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

class SecretBox;

// A server address as every part of the system compares it: trimmed,
// "http://" put in front unless it begins with http:// or https://, every "/"
// at the end removed; empty stays empty.
inline QString normalizeServer(const QString &text)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return s;
    if (!s.startsWith(QLatin1String("http://")) && !s.startsWith(QLatin1String("https://")))
        s.prepend(QLatin1String("http://"));
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

// A saved sign-in. Its key (server "|" user) is the account key under which
// every per-account preference is stored. A profile read from the store
// carries its password sealed (`sealed`); Store::password opens it when the
// profile is used to sign in. `pass` holds a password in plain text: one just
// typed, or one written in plain text by an earlier version.
struct Profile {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString server MEMBER server)
    Q_PROPERTY(QString user MEMBER user)
    Q_PROPERTY(QString op MEMBER op)
    Q_PROPERTY(QString key READ key)
public:
    QString name;
    QString server;
    QString user;
    QString pass;
    QString op;
    QString sealed; // "pass_enc" as stored

    QString key() const { return server + QLatin1Char('|') + user; }
    Profile withServer(const QString &s) const
    {
        Profile p(*this);
        p.server = s;
        return p;
    }
    // Writes the current form: the password only protected ("pass_enc"),
    // sealed anew when it is known in plain text, else as it was stored.
    QJsonObject toJson(SecretBox &box) const;
    // Reads the members; the password stays sealed.
    static Profile fromJson(const QJsonObject &o);

    bool operator==(const Profile &o) const = default;
};
Q_DECLARE_METATYPE(Profile)
