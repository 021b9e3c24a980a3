/*
 * Holds the settings in a hash in memory and mirrors the whole hash to one file. Setters end in
 * put() or remove(), which change memory, emit changed() and then wait for writeFile(); that
 * encodes a snapshot and hands it to a single writer thread. Profiles, track choices and id lists
 * are each one value under one key, so changing an entry means reading the value, editing the copy
 * and storing it whole. Passwords and PINs pass through _box on their way in and out. init() has
 * to run before stored values can be read.
 */
#include "core/store.h"

#include "core/prefs_format.h"

#include "core/clock.h"
#include "core/diag.h"
#include "core/services.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Per account; addRecent() cuts from the end, where the oldest ids are.
constexpr int kRecentMax = 15;
// Per account; setChTrack() drops the first stored channel when a 501st is added.
constexpr int kTrackChannelsMax = 500;

// Entries that are not 64-bit whole numbers are dropped: "7", "x", "9" gives 7 and 9.
QList<qint64> intList(const QStringList &l)
{
    QList<qint64> out;
    for (const auto &s : l) {
        bool ok = false;
        const qint64 v = s.toLongLong(&ok);
        if (ok)
            out << v;
    }
    return out;
}

QStringList textList(const QList<qint64> &l)
{
    QStringList out;
    out.reserve(l.size());
    for (qint64 v : l)
        out << QString::number(v);
    return out;
}

// "ppin" and account "abc" give "ppin|abc". hasSealedValues() looks for these prefixes with the
// bar, so a change here must be made there too.
QString pinKey(const char *prefix, const QString &account)
{
    return QLatin1String(prefix) + QLatin1Char('|') + account;
}

} // namespace

// ---------------------------------------------------------------- Profile

QJsonObject Profile::toJson(SecretBox &box) const
{
    QJsonObject o{{QStringLiteral("name"), name}, {QStringLiteral("server"), server}, {QStringLiteral("user"), user}};
    QString enc = sealed;
    // A profile read from the store usually has its sealed form and no plain password: it is
    // written back as it is, without needing the key. A plain password is sealed anew and replaces
    // the old form. With neither, the empty password is sealed.
    if (!pass.isEmpty() || sealed.isEmpty()) {
        const QString fresh = box.protect(pass);
        if (!fresh.isEmpty())
            enc = fresh;
    }
    // Without a key nothing new can be sealed: the stored form stays, and a
    // password that was never sealed is not written at all (it is asked for
    // again) rather than in clear.
    if (!enc.isEmpty())
        o.insert(QStringLiteral("pass_enc"), enc);
    if (!op.isEmpty())
        o.insert(QStringLiteral("op"), op);
    return o;
}

// ---------------------------------------------------------------- Store

Store &Store::get()
{
    return qz::Services::current().store();
}

Store *Store::create(QQmlEngine *, QJSEngine *)
{
    Store *s = &get();
    // The QML engine would otherwise take ownership of what create() returns and delete a store
    // that belongs to C++.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

void Store::setInstance(Store *s)
{
    qz::Services::current().lendStore(s);
}

// _box takes its folder from _file, so _file must stay declared before it in the class. Nothing is
// read here; that is left to init().
Store::Store(QString file, QObject *parent)
    : QObject(parent)
    , _file(std::move(file))
    , _box(QFileInfo(_file).absolutePath() + QStringLiteral("/secret.key"))
    , _writer(new QThreadPool(this))
{
    _writer->setMaxThreadCount(1);
}

Store::~Store()
{
    // Lets writes already queued reach the disk before the store goes.
    _writer->waitForDone();
}

void Store::init()
{
    _values.clear();
    removeStaleTemporaries();
    QFile f(_file);
    if (!f.open(QIODevice::ReadOnly))
        return; // missing: empty store
    const QByteArray data = f.readAll();
    f.close();
    // No value means the bytes were not a readable settings file; an empty but valid one still
    // gives a value.
    const std::optional<prefs::Values> values = prefs::decode(data);
    if (!values) {
        // Keep what we could not read for a human to look at; never overwrite it.
        _setAside = _file + QStringLiteral(".bad-")
                    + QString::number(QDateTime::currentMSecsSinceEpoch());
        QFile::rename(_file, _setAside);
        return;
    }
    _values = *values;
    checkKey();
}

void Store::removeStaleTemporaries()
{
    // A write is a temporary file "<name>.XXXXXX" renamed over the file; a
    // process killed in between leaves it behind. A write of these few
    // kilobytes takes milliseconds: one that has not changed for seconds
    // belongs to no write under way (of another instance), and a player
    // started again and again right away still finds no pile of them.
    const QFileInfo fi(_file);
    // The name is escaped so that its dot matches only a dot. For "prefs.json" this takes
    // "prefs.json.aB3xYz" but not "prefs.json.bad-1700000000000", so files set aside by init()
    // survive the clean-up.
    const QRegularExpression temp(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(fi.fileName())));
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-5);
    // The wildcard is just a first sieve and lets the ".bad-" files through too; the expression
    // above decides.
    QDirIterator it(fi.absolutePath(), {fi.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QFileInfo t(it.next());
        if (temp.match(t.fileName()).hasMatch() && t.lastModified().toUTC() < stale)
            QFile::remove(t.absoluteFilePath());
    }
}

bool Store::hasSealedValues() const
{
    for (auto it = _values.cbegin(); it != _values.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("ppin|")) || it.key().startsWith(QLatin1String("upin|"))) {
            // A PIN still in plain text needs no key and does not count.
            if (SecretBox::looksSealed(it->toString()))
                return true;
        }
    }
    for (const Profile &p : profiles()) {
        if (!p.sealed.isEmpty())
            return true;
    }
    return false;
}

void Store::checkKey()
{
    if (!hasSealedValues())
        return; // a key is made when something is first sealed
    // check() makes no key, but it may move a damaged key file aside; the message below then names
    // the new place.
    switch (_box.check()) {
    case SecretBox::Key::Missing:
        Diag::add(QStringLiteral("secret key missing: saved passwords and PINs must be entered again"));
        break;
    case SecretBox::Key::Damaged:
        Diag::add(QStringLiteral("secret key damaged, ")
                  + (_box.setAsideFile().isEmpty() ? QStringLiteral("left in place")
                                                   : QStringLiteral("kept as ") + QFileInfo(_box.setAsideFile()).fileName())
                  + QStringLiteral(": saved passwords and PINs must be entered again"));
        break;
    default:
        break;
    }
}

// def stands in for a missing key only: a stored empty text comes back empty.
QString Store::text(const QString &key, const QString &def) const
{
    auto it = _values.constFind(key);
    if (it == _values.constEnd())
        return def;
    return it->toString();
}

// A missing key and a value that is no number both give nothing, so callers such as subPos()
// supply their default with value_or().
std::optional<qint64> Store::integer(const QString &key) const
{
    auto it = _values.constFind(key);
    if (it == _values.constEnd())
        return std::nullopt;
    bool ok = false;
    const qint64 v = it->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

bool Store::flag(const QString &key, bool def) const
{
    auto it = _values.constFind(key);
    if (it == _values.constEnd())
        return def;
    return it->toBool();
}

QStringList Store::list(const QString &key) const
{
    return _values.value(key).toStringList();
}

// Memory changes before the signal, so a slot that reads the store sees the new value, and both
// happen before the first wait. key is a reference that may be gone once the coroutine is
// suspended: use it only before co_await.
QCoro::Task<> Store::put(const QString &key, QVariant v)
{
    _values.insert(key, std::move(v));
    emit changed(key);
    co_await writeFile();
}

QCoro::Task<> Store::remove(const QString &key)
{
    if (_values.remove(key))
        emit changed(key);
    // Written even when the key was not there; only the signal depends on that.
    co_await writeFile();
}

QCoro::Task<> Store::flush()
{
    // The writer takes jobs in order, so this one more snapshot completes after those queued
    // earlier. It also serves as another try after a failed save.
    co_await writeFile();
}

QCoro::Task<> Store::writeFile()
{
    // Encoded here, before the wait. The job below gets copies of the bytes and the path and
    // touches no member, so the hash may change while it runs.
    const QByteArray bytes = prefs::encode(_values);
    const QString file = _file;
    // One writer thread: snapshots reach the disk in the order they were taken.
    // Every step is checked: QSaveFile buffers what it is given, and its
    // commit renames the temporary file into place even when the write of
    // the buffer failed (a full disk), which would leave an empty file.
    QFuture<QString> done = QtConcurrent::run(_writer, [file, bytes]() -> QString {
        if (!QDir().mkpath(QFileInfo(file).absolutePath()))
            return QStringLiteral("no folder");
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return out.errorString();
        // The chain stops at the first step that fails. Permissions come first, so the contents
        // are not written into a temporary file with wider ones.
        const bool written = out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            && out.write(bytes) == bytes.size() && out.flush() && out.error() == QFileDevice::NoError;
        if (!written) {
            const QString why = out.errorString();
            out.cancelWriting(); // the file stays as it was
            return why;
        }
        if (!out.commit())
            return out.errorString();
        return {};
    });
    // An empty text means success. A failure is not passed to the awaiting caller: it shows in
    // saveFailed() and saveFailures().
    const QString failed = co_await done;
    if (!failed.isEmpty()) {
        ++_saveFailures;
        Diag::add(QStringLiteral("could not save settings: ") + failed);
        emit saveFailed();
    }
}

// ---------------------------------------------------------------- profiles

QList<Profile> Store::profiles() const
{
    // Parsed afresh on each call. Editing the returned list changes nothing until it goes through
    // writeProfiles().
    return prefs::readProfiles(text(QStringLiteral("profiles")));
}

std::optional<Profile> Store::active() const
{
    if (!contains(QStringLiteral("active")))
        return std::nullopt;
    const QString key = text(QStringLiteral("active"));
    for (const auto &p : profiles()) {
        if (p.key() == key)
            return p;
    }
    return std::nullopt;
}

std::optional<QString> Store::password(const Profile &p)
{
    if (!p.sealed.isEmpty()) {
        // A sealed form that does not open falls through, so that a plain password held beside it
        // can still serve.
        if (auto plain = _box.unprotect(p.sealed))
            return plain;
    }
    if (!p.pass.isEmpty())
        return p.pass;
    // Nothing here means "ask again"; the empty text below means the profile was stored without a
    // password.
    if (!p.sealed.isEmpty())
        return std::nullopt;
    return QString();
}

QCoro::Task<> Store::writeProfiles(const QList<Profile> &list)
{
    QJsonArray arr;
    // toJson() seals plain passwords as it goes, so saving one profile also seals those still
    // plain in the others.
    for (const auto &p : list)
        arr.append(p.toJson(_box));
    co_await setText(QStringLiteral("profiles"),
                     QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Compact)));
}

// Profiles are matched by key(): an existing one is replaced and moves to the front, so saving B
// in A, B gives B, A. p is taken by value because it is needed again after the first wait.
QCoro::Task<> Store::saveProfile(Profile p)
{
    QList<Profile> list = profiles();
    list.removeIf([&](const Profile &o) { return o.key() == p.key(); });
    list.prepend(p);
    co_await writeProfiles(list);
    // Set after the list, so that "active" does not name a profile that is not stored yet.
    co_await setText(QStringLiteral("active"), p.key());
}

QCoro::Task<> Store::removeProfile(Profile p)
{
    QList<Profile> list = profiles();
    list.removeIf([&](const Profile &o) { return o.key() == p.key(); });
    // text() gives an empty text for a missing key, so contains() keeps "no active profile" apart
    // from a match.
    const bool wasActive = contains(QStringLiteral("active")) && text(QStringLiteral("active")) == p.key();
    // Taken straight out of memory, so that the single write below carries both the shorter list
    // and the missing "active".
    if (wasActive)
        _values.remove(QStringLiteral("active"));
    co_await writeProfiles(list);
}

// ---------------------------------------------------------------- device id, migration

QString Store::deviceId()
{
    const QString stored = text(QStringLiteral("devid"));
    if (!stored.isEmpty())
        return stored;
    // The clock's microseconds are split and both parts written in base 36. At 1700000000123456
    // the parts are 1700000000123 and 456; 456 * 7919 = 3611064 ends the id as "25ebc". The second
    // part is not padded, so the length varies.
    const qint64 us = Clock::get().nowUs();
    const qint64 ms = us / 1000;
    const qint64 micro = us % 1000;
    const QString id = QString::number(ms, 36) + QString::number(micro * 7919, 36);
    // put() changes memory before it first waits, so the next call already finds this id, even if
    // the write is still under way.
    setText(QStringLiteral("devid"), id); // not awaited
    return id;
}

QCoro::Task<> Store::migrateEngine()
{
    if (flag(QStringLiteral("mig_nat"), false))
        co_return;
    // The mark is set last: if the run ends between the two writes, the step is repeated at the
    // next start. Once marked, a decoder chosen by the user is left alone.
    co_await setText(QStringLiteral("dec"), QStringLiteral("native"));
    co_await setFlag(QStringLiteral("mig_nat"), true);
}

QCoro::Task<> Store::setLang(const QString &code)
{
    // An empty code removes the key instead of storing an empty text; lang() answers "" for a
    // missing key.
    if (code.isEmpty())
        co_await remove(QStringLiteral("lang"));
    else
        co_await setText(QStringLiteral("lang"), code);
}

// ---------------------------------------------------------------- per account

QList<qint64> Store::favorites(const QString &account) const
{
    // The first of several equal ids keeps its place: 5, 9, 5 reads as 5, 9.
    QList<qint64> out;
    for (qint64 id : intList(list(QStringLiteral("fav:") + account))) {
        if (!out.contains(id))
            out << id;
    }
    return out;
}

QCoro::Task<> Store::toggleFavorite(const QString &account, qint64 id)
{
    QList<qint64> set = favorites(account);
    // One removal is enough because favorites() returns no duplicates. An id that was not there
    // goes to the end.
    if (!set.removeOne(id))
        set << id;
    co_await setList(QStringLiteral("fav:") + account, textList(set));
}

QList<qint64> Store::recent(const QString &account) const
{
    return intList(list(QStringLiteral("recent:") + account));
}

QCoro::Task<> Store::addRecent(const QString &account, qint64 id)
{
    QList<qint64> l = recent(account);
    // Removed before it is put in front, so an id appears once: 3, 7, 9 with 7 added becomes 7, 3,
    // 9.
    l.removeAll(id);
    l.prepend(id);
    if (l.size() > kRecentMax)
        l.resize(kRecentMax);
    co_await setList(QStringLiteral("recent:") + account, textList(l));
}

std::optional<qint64> Store::lastChannel(const QString &section) const
{
    return integer(QStringLiteral("last:") + section);
}

QCoro::Task<> Store::setLastChannel(const QString &section, qint64 id)
{
    co_await setInteger(QStringLiteral("last:") + section, id);
}

QString Store::lastGroup(const QString &section) const
{
    // "*" is the answer for a section with no group stored.
    return text(QStringLiteral("lastg:") + section, QStringLiteral("*"));
}

QCoro::Task<> Store::setLastGroup(const QString &section, const QString &group)
{
    co_await setText(QStringLiteral("lastg:") + section, group);
}

QList<Store::ChTrack> Store::chTracks(const QString &account) const
{
    return prefs::readChTracks(text(QStringLiteral("trk:") + account, QStringLiteral("{}")));
}

QCoro::Task<> Store::setChTrack(const QString &account, qint64 id, const QString &kind, const QString &choice)
{
    QList<ChTrack> all = chTracks(account);
    auto it = std::find_if(all.begin(), all.end(), [id](const ChTrack &t) { return t.id == id; });
    if (it == all.end()) {
        all << ChTrack{id, {}, {}};
        // Taken again after the append, which may move the elements and leave the old iterator
        // invalid.
        it = all.end() - 1;
    }
    // Any kind other than "a" is stored as the subtitle choice.
    if (kind == QLatin1String("a"))
        it->a = choice;
    else
        it->s = choice;
    // At most one entry is added per call, so dropping one holds the limit. The first is the one
    // added earliest, not the one changed least recently: a change leaves an entry in its place.
    if (all.size() > kTrackChannelsMax)
        all.removeFirst();

    co_await setText(QStringLiteral("trk:") + account, prefs::writeChTracks(all));
}

QCoro::Task<> Store::setTz(const QString &account, const QString &tz)
{
    co_await setText(QStringLiteral("tz:") + account, tz);
}

std::optional<QString> Store::readProtected(const QString &key)
{
    if (!contains(key))
        return std::nullopt;
    const QString raw = text(key);
    // Opening is tried first. An old plain "1234" does not open, and with 4 characters it is too
    // short to look sealed, so it reaches the last line and is returned as it is.
    if (auto plain = _box.unprotect(raw))
        return plain;
    // A sealed PIN whose key is lost is no PIN; only what earlier versions
    // wrote in plain text (a few digits) reads as it is.
    if (SecretBox::looksSealed(raw))
        return std::nullopt;
    return raw;
}

std::optional<QString> Store::panelPin(const QString &account)
{
    return readProtected(pinKey("ppin", account));
}

QCoro::Task<> Store::setPanelPin(const QString &account, const QString &pin)
{
    co_await setText(pinKey("ppin", account), _box.protect(pin));
}

// Same path as panelPin() under a prefix of its own, so the two PINs of an account are
// independent.
std::optional<QString> Store::userPin(const QString &account)
{
    return readProtected(pinKey("upin", account));
}

QCoro::Task<> Store::setUserPin(const QString &account, const QString &pin)
{
    co_await setText(pinKey("upin", account), _box.protect(pin));
}
