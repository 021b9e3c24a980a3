#include "core/secret.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#else
#include <sodium.h>
#endif

SecretBox::SecretBox(QString keyFile) : _keyFile(std::move(keyFile)) {}

#ifdef Q_OS_WIN

bool SecretBox::ensureKey() { return true; }

QString SecretBox::protect(const QString &plain)
{
    QByteArray in = plain.toUtf8();
    DATA_BLOB src{DWORD(in.size()), reinterpret_cast<BYTE *>(in.data())};
    DATA_BLOB out{};
    if (!CryptProtectData(&src, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    QByteArray blob(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return QString::fromLatin1(blob.toBase64());
}

std::optional<QString> SecretBox::unprotect(const QString &b64)
{
    auto dec = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!dec)
        return std::nullopt;
    DATA_BLOB src{DWORD(dec.decoded.size()), reinterpret_cast<BYTE *>(dec.decoded.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&src, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    QByteArray plain(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return QString::fromUtf8(plain);
}

#else

bool SecretBox::ensureKey()
{
    if (_key.size() == crypto_secretbox_KEYBYTES)
        return true;
    if (sodium_init() < 0)
        return false;
    QFile f(_keyFile);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray k = f.read(crypto_secretbox_KEYBYTES + 1);
        if (k.size() == crypto_secretbox_KEYBYTES) {
            _key = k;
            return true;
        }
    }
    // No usable key: make one. An old unreadable key file is replaced, which
    // makes blobs sealed with it unreadable, exactly as with another user.
    QByteArray k(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(k.data(), size_t(k.size()));
    QDir().mkpath(QFileInfo(_keyFile).absolutePath());
    QSaveFile out(_keyFile);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(k);
    if (!out.commit())
        return false;
    _key = k;
    return true;
}

QString SecretBox::protect(const QString &plain)
{
    if (!ensureKey())
        return {};
    const QByteArray msg = plain.toUtf8();
    QByteArray blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(blob.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(msg.constData()), size_t(msg.size()), nonce,
                          reinterpret_cast<const unsigned char *>(_key.constData()));
    return QString::fromLatin1(blob.toBase64());
}

std::optional<QString> SecretBox::unprotect(const QString &b64)
{
    auto dec = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!dec || dec.decoded.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    if (!ensureKey())
        return std::nullopt;
    const QByteArray &blob = dec.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(blob.constData());
    const qsizetype clen = blob.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(clen - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(clen), nonce, reinterpret_cast<const unsigned char *>(_key.constData()))
        != 0)
        return std::nullopt;
    const auto text = QString::fromUtf8(plain);
    if (text.toUtf8() != plain)
        return std::nullopt;
    return text;
}

#endif
