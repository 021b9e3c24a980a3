#pragma once

#include "core/tasks.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class I18n;
class Navigator;
class QNetworkAccessManager;
class QzMessages;
namespace qz {
class Services;
}

// The version of this build, from its version text "name+code".
struct AppVersion {
    int code = 0;   // the build code after the first "+"; 0 when absent or not a number
    QString name;   // the part before the first "+"
    QString model;  // the device model the log sends along
};

// One offered version, as the update manifest describes it.
struct UpdateInfo {
    int code = 0;
    QString name;   // "null" when the manifest has none
    QString url;    // the installer's address
    QString sha256; // the installer's expected digest, hexadecimal in either case
    QString notes;  // "" when missing or null
};

// The screen an update runs for: dialogs and messages go there, and every
// step after a wait stops quietly once it is gone.
struct UpdateScreen {
    int key = 0;                              // its navigator key; 0 when it is not a screen of its own
    qz::StopToken stop;                       // stops when it goes
    std::function<QzMessages *()> messages;   // its message bar, when it has one
};

// Keeps the installed program current: knows the build's own version, asks
// the maker's update manifest whether a newer build exists, offers it,
// downloads the installer with a progress dialog, checks its SHA-256 digest
// against the manifest's, starts it silently and ends the program so that it
// can replace it.
//
// Nothing downloaded is started unless its digest matched. The manifest and
// the installer come over HTTPS with the platform's certificate checks; plain
// HTTP only from the hosts the configuration names for testing
// (Config::updateHttpHosts). The download goes to a folder only this user can
// write, is bounded by its announced size (or a cap) and by the free space
// there.
//
// One per services object (services.get<Updater>()); QML reaches it as the
// singleton Updater (the download dialog draws its progress).
class Updater : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    // Received / announced size, 0…1; -1 while there is no value (the bar
    // then runs indeterminate).
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // "42 %", or "" without a progress value.
    Q_PROPERTY(QString percent READ percent NOTIFY progressChanged)
public:
    static constexpr qint64 checkTimeoutMs = 10000;
    static constexpr qint64 foregroundPollMs = 1000;
    static constexpr qint64 offerDelayMs = 800;
    static constexpr qint64 exitDelayMs = 600;
    static constexpr qint64 manifestMaxBytes = 64 << 10;
    // The most an installer may be when the server announces no length.
    static constexpr qint64 installerCapBytes = 512ll << 20;
    static inline const QString manifestPath = QStringLiteral("/qzw7k2q.json");
    static inline const QString folderName = QStringLiteral("qzplayer-upd");
    // The installer's switches for an unattended update.
    static const QStringList installerSwitches;

    explicit Updater(qz::Services &services, QObject *parent = nullptr);
    ~Updater() override;
    static Updater &get();
    static Updater *create(QQmlEngine *, QJSEngine *);

    qz::TaskScope &tasks() { return _tasks; }

    // --- Version and manifest ---------------------------------------------
    // This build's version, computed once.
    const AppVersion &version() const;
    static AppVersion parseVersion(const QString &text, const QString &model);
    // The offer a manifest body describes; nothing when it is not a JSON
    // object or its "code" is not a number.
    static std::optional<UpdateInfo> readManifest(const QByteArray &body);
    // Whether updates may come from this address: HTTPS, or plain HTTP from
    // a host the configuration names for testing.
    bool allowed(const QUrl &url) const;
    // The manifest's address at a point in time ("?t=" keeps caches out).
    QUrl manifestUrl(qint64 nowMs) const;

    // --- The flow ------------------------------------------------------------
    // The manifest's offer when it is a higher build than this one; nothing
    // otherwise and on any failure (10 s at most). Logs and shows nothing.
    qz::Job<std::optional<UpdateInfo>> check();
    // Once per run: check, wait until the program is in the foreground, then
    // 800 ms more, and offer what was found.
    qz::Job<> autoCheck(UpdateScreen screen);
    // The offer dialog; "Update" runs the update. Only one offer is on
    // screen at a time: a second one returns at once.
    qz::Job<> offer(UpdateScreen screen, UpdateInfo info);

    // The download folder and the installer's name in it.
    QString downloadDir() const;
    static QString installerName(int code);

    bool autoCheckRan() const { return _autoRan; }
    bool offerShown() const { return _offerShown; }
    bool downloading() const { return _active != nullptr; }
    double progress() const { return _progress; }
    QString percent() const;

    // Seams: whether the program is the active application (the platform's
    // application state by default), and how it ends after starting the
    // installer (QCoreApplication::exit by default).
    void setForeground(std::function<bool()> foreground) { _foreground = std::move(foreground); }
    void setExit(std::function<void(int)> exit) { _exit = std::move(exit); }

signals:
    void downloadingChanged();
    void progressChanged();
    // The verified installer was started (just before the program ends).
    void installerStarted(const QString &file);

private:
    struct Run;
    qz::Job<> _run(UpdateScreen screen, UpdateInfo info);
    qz::Job<> showDialog(std::shared_ptr<Run> run, QString title);
    // Empties (and makes) the download folder; the failure text or "".
    QString prepareFolder() const;
    bool exists(const UpdateScreen &screen) const;
    void setProgress(double p);
    void endRun();
    void tell(const UpdateScreen &screen, const QString &text) const;

    Clock &_clock;
    Navigator &_nav;
    I18n &_texts;
    qz::Services &_services;
    QNetworkAccessManager &_http;
    mutable std::optional<AppVersion> _version;
    std::function<bool()> _foreground;
    std::function<void(int)> _exit;
    std::shared_ptr<Run> _active; // the update under way
    double _progress = -1;
    bool _autoRan = false;
    bool _offerShown = false;
    qz::TaskScope _tasks; // last: its work ends before the rest goes
};
