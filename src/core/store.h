#pragma once

#include "core/prefs_format.h"
#include "core/profile.h"
#include "core/secret.h"

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>

#include <QCoroTask>

#include <optional>

class QThreadPool;

// The settings store: typed values (text, 64-bit integer, yes/no, list of
// texts) under fixed keys, held in memory and written atomically to one JSON
// file in the per-user config folder. Reads never wait; a write changes memory
// at once and completes when the file is on disk. A write that fails (a full
// disk) leaves the file as it was and memory as it is now, logs "could not
// save settings" and emits saveFailed; the next write that succeeds carries
// everything.
class Store : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The store of the current services (qz::Services).
    static Store &get();
    static Store *create(QQmlEngine *, QJSEngine *);
    // Lends s to the current services; the caller keeps it alive meanwhile.
    static void setInstance(Store *s);

    // file: the preferences file; its folder also holds the secret key.
    explicit Store(QString file, QObject *parent = nullptr);
    ~Store() override;

    // Loads the file. A file that is not a key-value object is moved aside
    // (to "<file>.bad-<time>") and the store opens empty. Temporary files
    // left by a write that was cut short are removed. When sealed values are
    // stored but their key is missing or damaged, that is logged; their
    // passwords and PINs then read as absent.
    void init();
    QString file() const { return _file; }
    QString setAsideFile() const { return _setAside; }

    // Raw typed access.
    bool contains(const QString &key) const { return _values.contains(key); }
    QString text(const QString &key, const QString &def = {}) const;
    std::optional<qint64> integer(const QString &key) const;
    bool flag(const QString &key, bool def) const;
    QStringList list(const QString &key) const;
    QCoro::Task<> setText(const QString &key, const QString &v) { return put(key, v); }
    QCoro::Task<> setInteger(const QString &key, qint64 v) { return put(key, v); }
    QCoro::Task<> setFlag(const QString &key, bool v) { return put(key, v); }
    QCoro::Task<> setList(const QString &key, const QStringList &v) { return put(key, v); }
    QCoro::Task<> remove(const QString &key);
    // Completes when every write started so far is on disk.
    QCoro::Task<> flush();

    // Profiles, as stored: their passwords stay sealed until password().
    QList<Profile> profiles() const;
    std::optional<Profile> active() const;
    // The password to sign in with: the sealed one opened, else one stored in
    // plain text by an earlier version, else "" when none was stored. Nothing
    // when the sealed password no longer opens (its key is lost): ask again.
    std::optional<QString> password(const Profile &p);
    QCoro::Task<> saveProfile(Profile p);
    QCoro::Task<> removeProfile(Profile p);
    QCoro::Task<> logout() { return remove(QStringLiteral("active")); }

    QString deviceId();
    QCoro::Task<> migrateEngine();

    // Preferences of the user.
    Q_INVOKABLE QString lang() const { return text(QStringLiteral("lang")); }
    QCoro::Task<> setLang(const QString &code); // empty: system language
    Q_INVOKABLE QString scheme() const { return text(QStringLiteral("scheme"), QStringLiteral("base")); }
    QCoro::Task<> setScheme(const QString &id) { return setText(QStringLiteral("scheme"), id); }
    Q_INVOKABLE QString decoder() const { return text(QStringLiteral("dec"), QStringLiteral("native")); }
    QCoro::Task<> setDecoder(const QString &id) { return setText(QStringLiteral("dec"), id); }
    Q_INVOKABLE bool autostart() const { return flag(QStringLiteral("autostart"), true); }
    QCoro::Task<> setAutostart(bool v) { return setFlag(QStringLiteral("autostart"), v); }
    Q_INVOKABLE bool showBuf() const { return flag(QStringLiteral("show_buf"), true); }
    QCoro::Task<> setShowBuf(bool v) { return setFlag(QStringLiteral("show_buf"), v); }
    Q_INVOKABLE QString subFont() const { return text(QStringLiteral("sfont")); }
    QCoro::Task<> setSubFont(const QString &v) { return setText(QStringLiteral("sfont"), v); }
    Q_INVOKABLE int subPos() const { return int(integer(QStringLiteral("spos")).value_or(8)); }
    QCoro::Task<> setSubPos(int v) { return setInteger(QStringLiteral("spos"), v); }
    Q_INVOKABLE int subLive() const { return int(integer(QStringLiteral("ssz_live")).value_or(100)); }
    QCoro::Task<> setSubLive(int v) { return setInteger(QStringLiteral("ssz_live"), v); }
    Q_INVOKABLE int subVod() const { return int(integer(QStringLiteral("ssz_vod")).value_or(100)); }
    QCoro::Task<> setSubVod(int v) { return setInteger(QStringLiteral("ssz_vod"), v); }
    Q_INVOKABLE QString subLang() const { return text(QStringLiteral("slang")); }
    QCoro::Task<> setSubLang(const QString &v) { return setText(QStringLiteral("slang"), v); }
    Q_INVOKABLE QString audioLang() const { return text(QStringLiteral("alang")); }
    QCoro::Task<> setAudioLang(const QString &v) { return setText(QStringLiteral("alang"), v); }
    Q_INVOKABLE QString brandName() const { return text(QStringLiteral("brand_name")); }
    Q_INVOKABLE QString brandLogo() const { return text(QStringLiteral("brand_logo")); }

    // Per account.
    QList<qint64> favorites(const QString &account) const;
    QCoro::Task<> toggleFavorite(const QString &account, qint64 id);
    QList<qint64> recent(const QString &account) const;
    QCoro::Task<> addRecent(const QString &account, qint64 id);
    std::optional<qint64> lastChannel(const QString &section) const;
    QCoro::Task<> setLastChannel(const QString &section, qint64 id);
    QString lastGroup(const QString &section) const;
    QCoro::Task<> setLastGroup(const QString &section, const QString &group);
    // Per-channel audio ("a") and subtitle ("s") choices, in stored order.
    using ChTrack = prefs::ChTrack;
    QList<ChTrack> chTracks(const QString &account) const;
    QCoro::Task<> setChTrack(const QString &account, qint64 id, const QString &kind, const QString &choice);
    QCoro::Task<> setTz(const QString &account, const QString &tz);
    std::optional<QString> panelPin(const QString &account);
    QCoro::Task<> setPanelPin(const QString &account, const QString &pin);
    std::optional<QString> userPin(const QString &account);
    QCoro::Task<> setUserPin(const QString &account, const QString &pin);

    SecretBox &secrets() { return _box; }

    // Failed writes so far in this run.
    int saveFailures() const { return _saveFailures; }

signals:
    void changed(const QString &key);
    // A write did not reach the disk; the settings live on in memory.
    void saveFailed();

private:
    QCoro::Task<> put(const QString &key, QVariant v);
    QCoro::Task<> writeFile();
    QCoro::Task<> writeProfiles(const QList<Profile> &list);
    std::optional<QString> readProtected(const QString &key);
    bool hasSealedValues() const;
    void removeStaleTemporaries();
    void checkKey();

    QString _file;
    QString _setAside;
    SecretBox _box;
    QHash<QString, QVariant> _values;
    QThreadPool *_writer;
    int _saveFailures = 0;
};
