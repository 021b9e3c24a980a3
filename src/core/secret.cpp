/*
 * Turns short texts into Base64 blobs and opens them again, with one of two builds of the same
 * methods. On Windows the system holds the keys, so the key steps just report success. Elsewhere
 * protect() calls load() and, failing that, create(), while unprotect() and check() stop at
 * load(). These share _key and _state: once the state is Ready the key in memory is used and the
 * file is not read again. A blob there is the nonce, then the tag and the ciphertext.
 */
#include "core/secret.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#else
#include <sodium.h>
#include <unistd.h>
#endif

namespace {
// A sealed value holds at least a nonce and an authentication tag (24 + 16
// bytes with libsodium; DPAPI blobs are far longer).
constexpr qsizetype kSealedMin = 40;
} // namespace

SecretBox::SecretBox(QString keyFile) : _keyFile(std::move(keyFile)) {}

bool SecretBox::looksSealed(const QString &text)
{
    // Unpadded Base64 length of the 40 bytes, rounded up: (40 * 4 + 2) / 3 = 54 characters.
    if (text.size() < (kSealedMin * 4 + 2) / 3)
        return false;
    // Without the abort flag Qt skips characters outside the alphabet, and ordinary text would
    // decode to something.
    const auto dec = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return dec && dec.decoded.size() >= kSealedMin;
}

#ifdef Q_OS_WIN

SecretBox::Key SecretBox::check()
{
    return _state = Key::Ready;
}

bool SecretBox::load()
{
    return true;
}

bool SecretBox::create()
{
    return true;
}

QString SecretBox::protect(const QString &plain)
{
    QByteArray in = plain.toUtf8();
    DATA_BLOB src{DWORD(in.size()), reinterpret_cast<BYTE *>(in.data())};
    DATA_BLOB out{};
    if (!CryptProtectData(&src, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    // Copied first, because the buffer came from the API and is released with LocalFree.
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

SecretBox::Key SecretBox::check()
{
    // The result is dropped because _state tells more: Missing and Damaged both make load() return
    // false.
    load();
    return _state;
}

bool SecretBox::load()
{
    if (_state == Key::Ready)
        return true;
    if (sodium_init() < 0)
        return false;
    QFile f(_keyFile);
    if (!f.exists()) {
        // Once a damaged file is moved aside, the next call finds no file; Damaged must not turn
        // into Missing then.
        if (_state != Key::Damaged)
            _state = Key::Missing;
        return false;
    }
    QByteArray k;
    // One byte more than a key is asked for, so that a file that is too long shows up as the wrong
    // size.
    if (f.open(QIODevice::ReadOnly))
        k = f.read(crypto_secretbox_KEYBYTES + 1);
    if (k.size() == crypto_secretbox_KEYBYTES) {
        _key = k;
        _state = Key::Ready;
        return true;
    }
    // Not a key (cut short, grown, unreadable): the only copy of whatever it
    // was is kept for a human to look at, and a new key may take its name.
    f.close();
    const QString base = _keyFile + QStringLiteral(".bad-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    QString aside = base;
    for (int i = 1; QFile::exists(aside); ++i)
        aside = base + QLatin1Char('-') + QString::number(i);
    // If the rename fails, the file keeps its name, _setAside stays as it was and create() refuses
    // to replace it.
    if (QFile::rename(_keyFile, aside))
        _setAside = aside;
    _state = Key::Damaged;
    return false;
}

bool SecretBox::create()
{
    if (QFile::exists(_keyFile))
        return false; // never replaced
    QDir().mkpath(QFileInfo(_keyFile).absolutePath());
    QByteArray k(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(k.data(), size_t(k.size()));
    QFile out(_keyFile);
    // NewOnly also fails when another process made the file after the check above.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // Narrowed while the file is still empty, so the key bytes are not written under wider
    // permissions.
    bool ok = out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // flush() empties Qt's buffer and fsync() the system's: the key is on disk before a value is
    // sealed with it.
    ok = ok && out.write(k) == k.size() && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (!ok || out.error() != QFileDevice::NoError) {
        out.remove(); // ours, and no key: values sealed now would be lost
        return false;
    }
    _key = k;
    _state = Key::Ready;
    return true;
}

QString SecretBox::protect(const QString &plain)
{
    if (!load() && !create())
        return {};
    const QByteArray msg = plain.toUtf8();
    // For "1234": 24 + 16 + 4 = 44 bytes, which become 60 Base64 characters.
    QByteArray blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(blob.data());
    // A nonce must not repeat under one key, so a new one is drawn per call; the same text sealed
    // twice gives different blobs.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(msg.constData()), size_t(msg.size()), nonce,
                          reinterpret_cast<const unsigned char *>(_key.constData()));
    return QString::fromLatin1(blob.toBase64());
}

std::optional<QString> SecretBox::unprotect(const QString &b64)
{
    auto dec = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Anything shorter would make the lengths computed below negative.
    if (!dec || dec.decoded.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    if (!load())
        return std::nullopt;
    const QByteArray &blob = dec.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(blob.constData());
    const qsizetype clen = blob.size() - crypto_secretbox_NONCEBYTES;
    // A 44-byte blob leaves 20 bytes after the nonce and 4 after the tag.
    QByteArray plain(clen - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(clen), nonce, reinterpret_cast<const unsigned char *>(_key.constData()))
        != 0)
        return std::nullopt;
    const auto text = QString::fromUtf8(plain);
    // fromUtf8() replaces invalid bytes, so a text that does not encode back to the same bytes was
    // not UTF-8.
    if (text.toUtf8() != plain)
        return std::nullopt;
    return text;
}

#endif
