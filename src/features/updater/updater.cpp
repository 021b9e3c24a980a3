/*
 * Carries an update from the manifest request to the program's own exit. autoCheck calls check,
 * waits for the foreground and passes a find to offer; a yes there leads to _run, which empties
 * the folder, fetches the installer, compares digests, starts it and quits. The Run object shared
 * by _run and showDialog links dialog and download: a dialog that closes before endRun has set
 * closing cancels the transfer. Because a screen may go during a wait, exists is asked again
 * before later steps that need it.
 */
#include "features/updater/updater.h"

#include "features/updater/installer_file.h"
#include "features/updater/screens.h"

#include "core/clock.h"
#include "core/config.h"
#include "core/diag.h"
#include "core/i18n.h"
#include "core/qzhttp.h"
#include "core/services.h"
#include "ui/controls.h"
#include "ui/navigator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStorageInfo>
#include <QUrlQuery>

#include <cmath>
#include <limits>

namespace {

// A manifest member written as text, as a lenient reader of the maker's
// files takes it: a missing or null member is "null".
QString asText(const QJsonValue &v)
{
    // Numbers keep 17 significant digits, enough to tell any two doubles apart: 2 becomes "2",
    // while 2.1 becomes "2.1000000000000001". Arrays and objects become compact JSON.
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return QString::number(v.toDouble(), 'g', 17);
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("null");
}

} // namespace

// One update under way, from the download dialog to its end.
struct Updater::Run {
    qz::StopSource cancel;  // Back on the dialog, the dialog dismissed, or the updater gone
    // Set by endRun and read by showDialog, which otherwise takes the closed dialog for a cancel.
    bool closing = false;   // the updater closes the dialog itself
};

const QStringList Updater::installerSwitches{QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                             QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS")};

Updater::Updater(qz::Services &services, QObject *parent)
    : QObject(parent)
    , _clock(services.clock())
    , _nav(services.get<Navigator>())
    , _texts(services.texts())
    , _services(services)
    , _http(services.http())
    , _foreground([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; })
    , _exit([](int code) { QCoreApplication::exit(code); })
{
}

Updater::~Updater() = default;

Updater &Updater::get()
{
    return qz::Services::current().get<Updater>();
}

Updater *Updater::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would take the singleton for its own and delete it, though C++
    // code still refers to it.
    QJSEngine::setObjectOwnership(&get(), QJSEngine::CppOwnership);
    return &get();
}

// ---------------------------------------------------------------- version and manifest

const AppVersion &Updater::version() const
{
    // Filled on the first call and not replaced afterwards, so the returned reference stays valid
    // as long as the updater.
    if (!_version)
        _version = parseVersion(_services.config().version, Diag::model());
    return *_version;
}

AppVersion Updater::parseVersion(const QString &text, const QString &model)
{
    // "2.4.1+310" gives the name "2.4.1" and the code 310; "2.4.1" and "2.4.1+31b" both give 0.
    // Parts after a second plus sign are ignored. With code 0, a manifest code of 1 already counts
    // as newer.
    const QStringList parts = text.split(QLatin1Char('+'));
    AppVersion v;
    v.name = parts.value(0);
    if (parts.size() >= 2) {
        bool ok = false;
        const int code = parts.at(1).toInt(&ok);
        v.code = ok ? code : 0;
    }
    v.model = model;
    return v;
}

std::optional<UpdateInfo> Updater::readManifest(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue code = o.value(QStringLiteral("code"));
    // A code written as text, such as "310", is refused and not converted.
    if (!code.isDouble())
        return std::nullopt;
    // A fraction is cut off, so 310.9 counts as 310. The range is tested before the cast, because
    // converting a double that does not fit into an int is undefined behaviour.
    const double whole = std::trunc(code.toDouble());
    if (!std::isfinite(whole) || whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return std::nullopt;
    UpdateInfo info;
    info.code = int(whole);
    info.name = asText(o.value(QStringLiteral("name")));
    info.url = asText(o.value(QStringLiteral("url")));
    info.sha256 = asText(o.value(QStringLiteral("sha256")));
    const QJsonValue notes = o.value(QStringLiteral("notes"));
    // Unlike the other members, missing notes become empty, or the offer dialog would show the
    // word "null".
    info.notes = notes.isNull() || notes.isUndefined() ? QString() : asText(notes);
    return info;
}

// Applied to the manifest address, to the installer address and, through the fetch request, to the
// address reached after redirects. host() carries no port, so a listed host passes on any port.
bool Updater::allowed(const QUrl &url) const
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && _services.config().updateHttpHosts.contains(url.host().toLower());
}

QUrl Updater::manifestUrl(qint64 nowMs) const
{
    QString base = _services.config().updateUrl;
    // manifestPath begins with a slash, so a base ending in "a//" is cut to "a" first and the
    // joined path has just one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + manifestPath);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("t"), QString::number(nowMs));
    url.setQuery(query);
    return url;
}

// ---------------------------------------------------------------- check and offer

qz::Job<std::optional<UpdateInfo>> Updater::check()
{
    const QUrl url = manifestUrl(_clock.nowMs());
    // Tested before the request is built, so a refused address is never contacted.
    if (!allowed(url)) {
        Diag::add(QStringLiteral("update refused: the update host is not https (") + url.host() + QLatin1Char(')'));
        co_return std::nullopt;
    }
    QzHttp::Request req;
    req.url = url;
    req.timeoutMs = checkTimeoutMs;
    req.maxBytes = manifestMaxBytes;
    req.client = &_http;
    req.stop = tasks().token();
    QzHttp::Result res;
    try {
        res = co_await QzHttp::send(std::move(req));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (res.status != 200 || !res.ok())
        co_return std::nullopt;
    std::optional<UpdateInfo> info = readManifest(res.body);
    // An equal code is no offer: on build 310 a manifest with 310 gives nothing, one with 311 is
    // returned.
    if (!info || info->code <= version().code)
        co_return std::nullopt;
    co_return info;
}

qz::Job<> Updater::autoCheck(UpdateScreen screen)
{
    if (_autoRan)
        co_return;
    // Set before the first wait, so a second call during the check returns at once. A failed check
    // is not repeated either.
    _autoRan = true;
    const std::optional<UpdateInfo> info = co_await check();
    if (!info)
        co_return;
    // Offered to someone who looks: not while the program is in the background.
    while (exists(screen) && !_foreground())
        co_await _clock.sleep(foregroundPollMs);
    co_await _clock.sleep(offerDelayMs);
    // The screen may have closed during the foreground wait or the delay.
    if (exists(screen))
        co_await offer(screen, *info);
}

qz::Job<> Updater::offer(UpdateScreen screen, UpdateInfo info)
{
    if (_offerShown)
        co_return;
    _offerShown = true;
    // Lowers the flag on every way out, including an exception. As _run is awaited inside this
    // scope, no second offer appears while the accepted one downloads.
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } const clear{_offerShown};
    const std::optional<int> answer =
        co_await _nav.ask(_texts.t(QStringLiteral("update_title")) + QLatin1Char(' ') + info.name,
                          {_texts.t(QStringLiteral("update_now")), _texts.t(QStringLiteral("later"))}, info.notes, 0);
    // 0 is the index of the first button, "update_now". "later" gives 1, and an empty answer does
    // not equal 0 either.
    if (answer == 0 && exists(screen))
        co_await _run(screen, info);
}

// ---------------------------------------------------------------- the update

QString Updater::downloadDir() const
{
#ifdef Q_OS_WIN
    return QDir::tempPath() + QLatin1Char('/') + folderName;
#else
    // A folder of the user's own: what is started from it no one else wrote.
    return _services.config().cacheDir + QLatin1Char('/') + folderName;
#endif
}

QString Updater::installerName(int code)
{
    // Built from the integer code alone, as in "qzplayer-setup-311.exe", so no text from the
    // manifest gets into the path.
    return QStringLiteral("qzplayer-setup-%1.exe").arg(code);
}

QString Updater::prepareFolder() const
{
    const QString dir = downloadDir();
    const QString failure = updater::makePrivateDir(dir);
    if (!failure.isEmpty())
        return failure;
    // Earlier downloads go; what cannot be deleted stays.
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &e : entries) {
        // isDir() follows links, so a link to a folder has to be told apart: the link itself is
        // removed and the contents of its target stay untouched.
        if (e.isDir() && !e.isSymLink())
            QDir(e.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(e.absoluteFilePath());
    }
    return {};
}

qz::Job<> Updater::_run(UpdateScreen screen, UpdateInfo info)
{
    // One run at a time: a second call leaves the first and its file alone.
    if (!exists(screen) || _active)
        co_return;
    auto run = std::make_shared<Run>();
    // Stored before the signals go out, so that a listener reading downloading() already gets
    // true. The reset to -1 clears the value of an earlier run.
    _active = run;
    setProgress(-1);
    emit downloadingChanged();
    // Not awaited: the dialog stays open beside the download, and its closing comes back through
    // run->cancel.
    showDialog(run, _texts.t(QStringLiteral("downloading")) + QLatin1Char(' ') + info.name);
    const qz::StopCallback updaterGone = tasks().token().onStop([run] { run->cancel.stop(); });

    const QString file = downloadDir() + QLatin1Char('/') + installerName(info.code);
    // Has to come before the fetch: it makes the folder and clears it, which would otherwise
    // delete the new file.
    QString failure = prepareFolder();
    if (failure.isEmpty() && !allowed(QUrl(info.url)))
        failure = QStringLiteral("https");
    if (failure.isEmpty()) {
        updater::FetchRequest req;
        req.url = QUrl(info.url);
        req.file = file;
        req.capWithoutLength = installerCapBytes;
        // Measured after prepareFolder, so the space freed by deleted downloads counts as room.
        req.room = QStorageInfo(downloadDir()).bytesAvailable();
        req.cancel = run->cancel.token();
        req.client = &_http;
        req.allowed = [this](const QUrl &url) { return allowed(url); };
        req.progress = [this](qint64 received, qint64 total) {
            // Without an announced length progress stays at -1; the test also avoids a division by
            // zero.
            if (total >= 1)
                setProgress(double(received) / double(total));
        };
        const updater::Fetched got = co_await updater::fetchToFile(std::move(req));
        // The second test is needed because fetchToFile leaves cancelled false when the transfer
        // had already failed before the cancel. Either way the user gave up and gets no failure
        // message.
        if (got.cancelled || run->cancel.stopped()) {
            QFile::remove(file);
            endRun();
            co_return;
        }
        if (!got.failure.isEmpty()) {
            failure = got.failure;
        } else {
            Diag::add(QStringLiteral("update %1: got %2 of %3").arg(info.name).arg(got.received).arg(got.total));
            // The computed digest is lower case, so only the manifest's side is converted. A
            // manifest without a digest yields "null", which no digest equals, so the file is
            // deleted and not started.
            if (got.sha256 != info.sha256.toLower())
                failure = QStringLiteral("sha256");
        }
        if (!failure.isEmpty())
            QFile::remove(file);
    }
    if (failure.isEmpty()) {
        // Only the file whose digest matched, from the user's own folder.
        if (updater::startDetached(file, installerSwitches)) {
            emit installerStarted(file);
            Diag::flush(QStringLiteral("upd"));
            co_await _clock.sleep(exitDelayMs);
            // The default exit only tells the event loop to quit and returns, so the run is still
            // ended properly below.
            _exit(0);
            endRun();
            co_return;
        }
        QFile::remove(file);
        failure = QStringLiteral("start");
    }
    Diag::add(QStringLiteral("update %1 fail: %2").arg(info.name, failure));
    // Ends the run before the message is shown, so downloading() is false again by then.
    endRun();
    if (exists(screen))
        tell(screen, _texts.t(QStringLiteral("update_fail")) + QStringLiteral(" (") + failure + QLatin1Char(')'));
}

// Holds its own share of the run, so a dialog that closes late acts on the run it belongs to and
// not on a newer one.
qz::Job<> Updater::showDialog(std::shared_ptr<Run> run, QString title)
{
    co_await _nav.dialog(updater::downloadDialog, {{QStringLiteral("title"), title}});
    // Closed by anything but the update's own end: the user gave up.
    if (!run->closing)
        run->cancel.stop();
}

void Updater::endRun()
{
    if (!_active)
        return;
    // closing is set before the signal: if a listener closes the dialog in response, showDialog
    // must already find it true. The reset also comes first, so downloading() reads false. The Run
    // itself lives on while _run or showDialog holds it.
    _active->closing = true;
    _active.reset();
    emit downloadingChanged();
}

bool Updater::exists(const UpdateScreen &screen) const
{
    // With key 0 there is no navigator entry to look up, so only the stop token decides.
    return !screen.stop.stopped() && (screen.key == 0 || _nav.isOpen(screen.key));
}

void Updater::tell(const UpdateScreen &screen, const QString &text) const
{
    if (!screen.messages)
        return;
    // The function may be set and still return null once the message bar is gone; the text is then
    // dropped.
    if (QzMessages *m = screen.messages())
        m->show(text);
}

void Updater::setProgress(double p)
{
    // Repeated values send no signal, so bindings are not evaluated again for nothing.
    if (p == _progress)
        return;
    _progress = p;
    emit progressChanged();
}

QString Updater::percent() const
{
    if (_progress < 0)
        return {};
    // Rounded to the nearest whole number: 0.424 gives "42 %" and 0.426 gives "43 %".
    return QString::number(qRound(_progress * 100)) + QStringLiteral(" %");
}
