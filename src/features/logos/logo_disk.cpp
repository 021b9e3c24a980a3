/*
 * Stores each logo as one file, a short header before its bytes, and tracks sizes and last uses in
 * an index that is filled from the folder by the first call that needs it. One mutex guards the
 * index and the running total; it is not recursive, so the methods ending in Locked expect it to
 * be held already. A read checks the file against its header and drops what fails, while a write
 * replaces the file, updates the index and then trims. The file's modification time carries the
 * last use; the time in the header decides the age.
 */
#include "features/logos/logo_disk.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <vector>

namespace {

// A file: this line, the time it was written (ms since 1970), the address,
// each on a line of its own, then the logo's bytes.
const QByteArray kMagic = QByteArrayLiteral("QZLOGO1\n");
const QString kSuffix = QStringLiteral(".logo");
constexpr qint64 kMaxFileBytes = 8ll << 20;

} // namespace

LogoDiskCache::LogoDiskCache(Settings settings) : _s(std::move(settings)) {}

QString LogoDiskCache::fileName(const QString &address)
{
    // The digest gives a name of fixed length (40 hex digits and the suffix) whatever characters
    // the address contains.
    return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex()) + kSuffix;
}

bool LogoDiskCache::usable(const QByteArray &bytes, const QString &placeholderMd5)
{
    if (bytes.isEmpty())
        return false;
    if (placeholderMd5.isEmpty())
        return true;
    const QByteArray md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    return QLatin1String(md5) != placeholderMd5;
}

QString LogoDiskCache::path(const QString &name) const
{
    return _s.dir + QLatin1Char('/') + name;
}

void LogoDiskCache::loadLocked()
{
    if (_loaded)
        return;
    // Set before the folder is looked at, so the scan runs once even when no folder is configured.
    _loaded = true;
    if (_s.dir.isEmpty())
        return;
    QDir().mkpath(_s.dir);
    const QFileInfoList files = QDir(_s.dir).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files);
    for (const QFileInfo &f : files) {
        _index.insert(f.fileName(), Entry{f.size(), f.lastModified().toMSecsSinceEpoch()});
        _total += f.size();
    }
    // A bound made smaller since the last run applies at once.
    evictLocked({});
}

void LogoDiskCache::removeLocked(const QString &name)
{
    const auto it = _index.find(name);
    if (it != _index.end()) {
        _total -= it->size;
        _index.erase(it);
    }
    QFile::remove(path(name));
}

void LogoDiskCache::evictLocked(const QString &keep)
{
    // With a bound of 1000 bytes, a total of 1000 stays as it is; at 1001, files go until 900 or
    // less remain.
    if (_total <= _s.maxBytes)
        return;
    // Down to 90 % of the bound, so that a full cache is not trimmed at every write.
    const qint64 target = _s.maxBytes - _s.maxBytes / 10;
    // The names are copied out first because removeLocked erases from the index, which must not
    // happen while iterating over it.
    std::vector<std::pair<qint64, QString>> byUse;
    byUse.reserve(size_t(_index.size()));
    for (auto it = _index.constBegin(); it != _index.constEnd(); ++it) {
        if (it.key() != keep)
            byUse.emplace_back(it->usedMs, it.key());
    }
    std::sort(byUse.begin(), byUse.end());
    for (const auto &[used, name] : byUse) {
        if (_total <= target)
            break;
        removeLocked(name);
    }
}

std::optional<QByteArray> LogoDiskCache::read(const QString &address, qint64 nowMs, bool anyAge)
{
    QMutexLocker lock(&_m);
    loadLocked();
    const QString name = fileName(address);
    const auto it = _index.find(name);
    if (it == _index.end())
        return std::nullopt;

    QFile f(path(name));
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes) {
        removeLocked(name);
        return std::nullopt;
    }
    const QByteArray all = f.readAll();
    f.close();
    // Header: magic, write time, address.
    const qsizetype timeEnd = all.indexOf('\n', kMagic.size());
    // A missing line end gives -1, which the check below turns into a rejected file.
    const qsizetype addrEnd = timeEnd < 0 ? -1 : all.indexOf('\n', timeEnd + 1);
    bool timeOk = false;
    const qint64 written = timeEnd < 0 ? 0 : all.mid(kMagic.size(), timeEnd - kMagic.size()).toLongLong(&timeOk);
    // The address is compared as well, so a file that carries this name but another address is not
    // returned.
    if (!all.startsWith(kMagic) || addrEnd < 0 || !timeOk
        || QString::fromUtf8(all.mid(timeEnd + 1, addrEnd - timeEnd - 1)) != address) {
        removeLocked(name);
        return std::nullopt;
    }
    QByteArray body = all.mid(addrEnd + 1);
    // Age counts from the write, not the last use, so frequent reads do not keep an old logo
    // alive. An age of exactly maxAgeMs still passes.
    if ((!anyAge && nowMs - written > _s.maxAgeMs) || !usable(body, _s.placeholderMd5)) {
        removeLocked(name);
        return std::nullopt;
    }
    // The iterator from the lookup still holds: nothing has changed the index since.
    it->usedMs = nowMs;
    // The time of use survives a restart as the file's modification time.
    if (f.open(QIODevice::ReadWrite)) {
        f.setFileTime(QDateTime::fromMSecsSinceEpoch(nowMs), QFileDevice::FileModificationTime);
        f.close();
    }
    return body;
}

bool LogoDiskCache::write(const QString &address, const QByteArray &bytes, qint64 nowMs)
{
    if (_s.dir.isEmpty())
        return false;
    QByteArray all = kMagic;
    all += QByteArray::number(nowMs);
    all += '\n';
    all += address.toUtf8();
    all += '\n';
    all += bytes;
    // The header counts towards both limits, so a logo just under the bound can still be refused.
    if (all.size() > _s.maxBytes || all.size() > kMaxFileBytes)
        return false;

    QMutexLocker lock(&_m);
    loadLocked();
    const QString name = fileName(address);
    QSaveFile f(path(name));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so after a
    // failure the older logo and its index entry still match.
    if (!f.open(QIODevice::WriteOnly) || f.write(all) != all.size() || !f.commit())
        return false;
    // The file's time is its last use.
    QFile touched(path(name));
    // ReadWrite, because WriteOnly would truncate the file just written.
    if (touched.open(QIODevice::ReadWrite)) {
        touched.setFileTime(QDateTime::fromMSecsSinceEpoch(nowMs), QFileDevice::FileModificationTime);
        touched.close();
    }
    const auto it = _index.find(name);
    // A replaced logo's size leaves the total before the new one is added, or it would count
    // twice.
    if (it != _index.end())
        _total -= it->size;
    _index.insert(name, Entry{all.size(), nowMs});
    _total += all.size();
    // The new logo is exempt from trimming; it fits the bound by itself, as checked above.
    evictLocked(name);
    return true;
}

qint64 LogoDiskCache::totalBytes()
{
    QMutexLocker lock(&_m);
    loadLocked();
    return _total;
}

int LogoDiskCache::count()
{
    QMutexLocker lock(&_m);
    loadLocked();
    return int(_index.size());
}
