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
// every per-account preference is stored.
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

    QString key() const { return server + QLatin1Char('|') + user; }
    Profile withServer(const QString &s) const
    {
        Profile p(*this);
        p.server = s;
        return p;
    }
    // Writes the current form: the password only protected ("pass_enc").
    QJsonObject toJson(SecretBox &box) const;
    // Reads "pass_enc" when it opens, else a legacy plain "pass", else "".
    static Profile fromJson(const QJsonObject &o, SecretBox &box);

    bool operator==(const Profile &o) const = default;
};
Q_DECLARE_METATYPE(Profile)
