// The updater against the demo update host over loopback: what the manifest
// offers, the offer dialog, the download with its progress, the digest, the
// start of the demo installer (a shell script that leaves a marker file) and
// the end of the program, and every way it fails or is given up. Dialogs are
// answered through the navigator as the frame would; time runs on the
// virtual clock.
#include "app/log_wiring.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/diag.h"
#include "core/services.h"
#include "demopanel.h"
#include "features/updater/installer_file.h"
#include "features/updater/updater.h"
#include "testenv.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Each test runs against updater services built anew in init. Signals of the navigator and the
// updater are copied into the lists below. A test sets the demo host's behaviour with mode or
// fault, starts the updater, answers by the recorded dialog key, moves the virtual clock, then
// compares the lists, the log, the download folder and the host's own record. The panel and the
// temporary folder outlive the single test, so init has to clear what the one before left in them.
class TestUpdaterFlow : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    QTemporaryDir _tmp;
    // Held for the length of one test: init sets them before the services are built, and cleanup
    // drops them after the services are gone.
    std::unique_ptr<qztest::EnvVar> _updateUrl, _testHosts, _logUrl, _marker;
    std::unique_ptr<qztest::TestServices> _env;
    // Stands for the screen that asks for updates. Its token goes into UpdateScreen::stop, so
    // resetting it is how a test makes that screen go away.
    std::unique_ptr<qz::TaskScope> _screenWork;
    std::unique_ptr<QzMessages> _messages;
    // Borrowed from _env, like _nav; usable between init and cleanup, and fetched again for each
    // test.
    Updater *_up = nullptr;
    Navigator *_nav = nullptr;
    QList<std::pair<int, QVariantMap>> _asked; // choice dialogs: key, props
    QList<int> _dialogs;                        // download dialogs opened
    // Filled by the handler given to setExit, which takes the place of ending the process, so the
    // test survives the updater's last step.
    QList<int> _exits;                          // exit codes the program would end with
    // Sampled at each progressChanged. Fractions up to 1.0 when the length is known; -1 stands for
    // indeterminate.
    QList<double> _progress;                    // every progress value shown

    QString markerFile() const { return _tmp.path() + QStringLiteral("/installed"); }
    // A missing file and an empty one both read as empty, so a caller can poll this while the
    // installer, a process of its own, has yet to write.
    QByteArray markerText() const
    {
        QFile f(markerFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }
    QString folder() const { return _up->downloadDir(); }
    // Hidden files are asked for as well, otherwise a leftover ".partial" would go unnoticed. A
    // folder that does not exist gives an empty list.
    QStringList folderEntries() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }
    UpdateScreen screen() const
    {
        UpdateScreen s;
        s.stop = _screenWork->token();
        // The pointer is taken when screen() is called, so an UpdateScreen must not be used after
        // cleanup has reset _messages.
        s.messages = [m = _messages.get()] { return m; };
        return s;
    }
    QString shown() const { return _messages->shown() ? _messages->text() : QString(); }
    void mode(const QString &query)
    {
        // A failed QVERIFY in a helper marks the test as failed but returns from the helper alone;
        // the test function that called it carries on.
        bool ok = false;
        _panel.call("POST", QStringLiteral("/_demo/mode?") + query, &ok);
        QVERIFY(ok);
    }
    void fault(const QString &query)
    {
        bool ok = false;
        _panel.call("POST", QStringLiteral("/_demo/fault?") + query, &ok);
        QVERIFY(ok);
    }
    bool logged(const QString &text) const { return Diag::lines().filter(text).size() > 0; }
    UpdateInfo offered()
    {
        // Costs one manifest request. When nothing is offered the caller still gets a default
        // UpdateInfo, and the warning explains the comparisons that fail after it.
        const std::optional<UpdateInfo> info = qztest::run(_up->check());
        if (!info)
            qWarning("the demo host offered nothing");
        return info.value_or(UpdateInfo{});
    }
    // Offers the update and chooses "Update" in the dialog.
    void update(const UpdateInfo &info)
    {
        // Counted first, so that the wait below is for the dialog of this offer and not for one
        // asked earlier in the test.
        const int before = int(_asked.size());
        // The returned job is not kept: the offer and the download that follows have to run on
        // without anyone holding it.
        _up->offer(screen(), info);
        QTRY_COMPARE(_asked.size(), before + 1);
        _nav->answer(_asked.last().first, 0);
        // Compares with 1, not with a count taken before, so update() works once per test. It
        // returns as soon as the download dialog is open, with the download possibly still
        // running.
        QTRY_COMPARE(_dialogs.size(), 1);
    }
    static int modeOf(const QString &path)
    {
        struct stat st {};
        // The mask drops the file type bits: a regular file with st_mode 0100700 gives 0700. A
        // path that cannot be read gives -1, which matches none of the expected modes.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_tmp.isValid());
        QVERIFY(_panel.start());
        // The log's uploads go out through what start-up hands it.
        qz::wireLog();
    }

    void init()
    {
        bool ok = false;
        // Takes back the modes and faults of the test before and empties the request list, which
        // manifestOffers expects to hold exactly one entry.
        _panel.call("POST", QStringLiteral("/_demo/reset"), &ok);
        QVERIFY(ok);
        QFile::remove(markerFile());
        _updateUrl = std::make_unique<qztest::EnvVar>("QZ_UPDATE_URL", _panel.base().toUtf8());
        _testHosts = std::make_unique<qztest::EnvVar>("QZ_UPDATE_HTTP_HOSTS", QByteArray("127.0.0.1"));
        _logUrl = std::make_unique<qztest::EnvVar>("QZ_LOG_URL", _panel.base().toUtf8());
        _marker = std::make_unique<qztest::EnvVar>("QZ_INSTALL_MARKER", markerFile().toUtf8());
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock);
        // Comes after the services are built, so logged() sees just the lines written from here
        // on.
        Diag::reset();
        _screenWork = std::make_unique<qz::TaskScope>();
        _messages = std::make_unique<QzMessages>();
        _nav = &_env->navigator();
        _asked.clear();
        _dialogs.clear();
        _exits.clear();
        _progress.clear();
        connect(_nav, &Navigator::asked, this, [this](int key, const QVariantMap &props) { _asked.append({key, props}); });
        connect(_nav, &Navigator::dialogOpened, this, [this](int key) { _dialogs.append(key); });
        _up = &_env->services().get<Updater>();
        _up->setExit([this](int code) { _exits.append(code); });
        // In front from the start, so nothing waits for the window unless a test puts its own
        // function here, as the two autoCheck tests do.
        _up->setForeground([] { return true; });
        connect(_up, &Updater::progressChanged, this, [this] { _progress.append(_up->progress()); });
    }

    void cleanup()
    {
        // An upload still under way is let finish while the services and the log address are in
        // place; after that things go in roughly the reverse order of init.
        QTRY_COMPARE(Diag::uploadsUnderWay(), 0);
        _screenWork.reset();
        _messages.reset();
        _env.reset();
        _marker.reset();
        _logUrl.reset();
        _testHosts.reset();
        _updateUrl.reset();
        Diag::reset();
    }

    void manifestOffers_data()
    {
        QTest::addColumn<QString>("modes");
        QTest::addColumn<bool>("offers");
        // Code and notes are compared for rows that offer something; in the others 0 and "" are
        // fillers.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("notes");
        // A code equal to the running build is not newer, so it offers nothing; 80 is the first
        // that does.
        QTest::newRow("79, this build: nothing") << "update_code=79" << false << 0 << "";
        QTest::newRow("80: an update") << "update_code=80" << true << 80 << "Demo update.\nFaster zapping.";
        QTest::newRow("80.0 read as 80") << "update_code=80.0" << true << 80 << "Demo update.\nFaster zapping.";
        QTest::newRow("a code as text: nothing") << "update_code=eighty" << false << 0 << "";
        QTest::newRow("no notes") << "update_notes=0" << true << 80 << "";
        QTest::newRow("null notes") << "update_notes=null" << true << 80 << "";
    }
    void manifestOffers()
    {
        QFETCH(QString, modes);
        QFETCH(bool, offers);
        QFETCH(int, code);
        QFETCH(QString, notes);
        mode(modes);
        const std::optional<UpdateInfo> info = qztest::run(_up->check());
        QCOMPARE(info.has_value(), offers);
        if (offers) {
            QCOMPARE(info->code, code);
            QCOMPARE(info->name, QStringLiteral("0.9.32"));
            QCOMPARE(info->notes, notes);
            QCOMPARE(info->url, _panel.base() + QStringLiteral("/download/qzplayer-setup-80.exe"));
        }
        // Asked with the time, so that no cache answers, as "QZPlayer".
        const QJsonArray requests = _panel.requests();
        // Exactly one request: the check neither retries nor fetches the installer ahead of the
        // user's answer.
        QCOMPARE(requests.size(), 1);
        const QJsonObject r = requests.at(0).toObject();
        // The clock has not been moved since init, so the time in the query is the virtual start
        // time to the millisecond.
        QCOMPARE(r.value("target").toString(),
                 QStringLiteral("/qzw7k2q.json?t=%1").arg(qztest::TestServices::defaultStartMs));
        QCOMPARE(r.value("user_agent").toString(), QStringLiteral("QZPlayer"));
        QVERIFY(Diag::lines().filter(QStringLiteral("update")).isEmpty());
    }

    void manifestFailuresGiveNothing_data()
    {
        QTest::addColumn<QString>("faultQuery");
        QTest::newRow("HTTP 500") << "kind=manifest&status=500";
        QTest::newRow("an HTML page") << "kind=manifest&html=1";
        QTest::newRow("cut short") << "kind=manifest&truncate=1";
        QTest::newRow("no answer in 10 s") << "kind=manifest&hang=1";
    }
    void manifestFailuresGiveNothing()
    {
        QFETCH(QString, faultQuery);
        fault(faultQuery);
        // Kept as a job instead of being run at once, so that the clock can be moved while the
        // answer is outstanding. The time limit must already be running when check() returns.
        qz::Job<std::optional<UpdateInfo>> check = _up->check();
        if (faultQuery.contains(QLatin1String("hang"))) {
            // Both sides of the limit: one millisecond short of it the check still waits, and the
            // next millisecond ends it.
            Clock::get().advance(Updater::checkTimeoutMs - 1);
            QVERIFY(!check.isDone());
            Clock::get().advance(1);
        }
        QVERIFY(!qztest::run(std::move(check)).has_value());
        // A check that fails leaves no line in the log, unlike a refused address, which
        // plainHttpNeedsATestHost expects to find there.
        QVERIFY(Diag::lines().filter(QStringLiteral("update")).isEmpty());
    }

    void plainHttpNeedsATestHost()
    {
        _testHosts = std::make_unique<qztest::EnvVar>("QZ_UPDATE_HTTP_HOSTS", std::nullopt);
        // The settings were read with the test host allowed; without a reload the changed variable
        // would have no effect.
        Config::reload();
        QVERIFY(!qztest::run(_up->check()).has_value());
        // The address is turned down before anything is sent, so the host has seen no request at
        // all.
        QVERIFY(_panel.requests().isEmpty());
        QVERIFY(logged(QStringLiteral("update refused")));
    }

    void offerDialog_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("body");
        QTest::newRow("with notes") << "1" << "Demo update.\nFaster zapping.";
        QTest::newRow("without notes: an empty body") << "0" << "";
    }
    void offerDialog()
    {
        QFETCH(QString, notes);
        QFETCH(QString, body);
        mode(QStringLiteral("update_notes=") + notes);
        const UpdateInfo info = offered();
        // This job is kept because its end is what shows that the answer closed the offer.
        qz::Job<> offer = _up->offer(screen(), info);
        QTRY_COMPARE(_asked.size(), 1);
        const QVariantMap props = _asked.at(0).second;
        QCOMPARE(props.value("title").toString(), QStringLiteral("New version 0.9.32"));
        QCOMPARE(props.value("options").toStringList(), (QStringList{"Update", "Later"}));
        QCOMPARE(props.value("body").toString(), body);
        QCOMPARE(props.value("firstFocus").toInt(), 0);
        QVERIFY(_up->offerShown());

        // A second offer (a manual check meanwhile) opens no second dialog.
        qz::Job<> second = _up->offer(screen(), info);
        // Done on return, without a turn of the event loop: the second offer gives up at once and
        // does not queue behind the first.
        QVERIFY(second.isDone());
        QCOMPARE(_asked.size(), 1);

        _nav->answer(_asked.at(0).first, 1); // Later
        QTRY_VERIFY(offer.isDone());
        QVERIFY(!_up->offerShown());
        QVERIFY(_dialogs.isEmpty());
        QVERIFY(!_up->downloading());
    }

    void matchingDigestStartsTheInstallerAndEnds_data()
    {
        QTest::addColumn<QString>("modes");
        QTest::addColumn<bool>("length");
        QTest::newRow("with a length") << "update_sha=ok&installer=ok" << true;
        // Hex digits of either case must count as the same digest.
        QTest::newRow("an upper-case digest") << "update_sha=upper&installer=ok" << true;
        QTest::newRow("no length: indeterminate") << "update_sha=ok&installer=no_length" << false;
    }
    void matchingDigestStartsTheInstallerAndEnds()
    {
        QFETCH(QString, modes);
        QFETCH(bool, length);
        mode(modes);
        // What an earlier, failed update left behind goes first.
        QVERIFY(QDir().mkpath(folder()));
        for (const QString &old : {QStringLiteral("qzplayer-setup-79.exe"), QStringLiteral(".partial")}) {
            QFile f(folder() + QLatin1Char('/') + old);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        // Set up before the update begins, so the signal cannot be missed however early it comes.
        QSignalSpy started(_up, &Updater::installerStarted);

        update(offered());
        QTRY_COMPARE(started.size(), 1);
        const QString file = started.at(0).at(0).toString();
        QCOMPARE(file, folder() + QStringLiteral("/qzplayer-setup-80.exe"));
        // Both planted files are gone and the finished download bears its final name, with no
        // partial file beside it.
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("qzplayer-setup-80.exe")});
        // The user's own: nobody else may enter the folder or run the file.
        QCOMPARE(modeOf(folder()), 0700);
        QCOMPARE(modeOf(file), 0700);

        // The demo installer ran with the four switches.
        QTRY_COMPARE(markerText(), QByteArray("installed 80 /SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS"));

        if (length) {
            QVERIFY(!_progress.isEmpty());
            QCOMPARE(_progress.last(), 1.0);
            QVERIFY(logged(QStringLiteral("update 0.9.32: got ")));
        } else {
            // No percentage ever: the bar stays indeterminate.
            QVERIFY2(_progress.isEmpty() || _progress == QList<double>{-1}, qPrintable(QString::number(_progress.size())));
            QCOMPARE(_up->percent(), QString());
            // An unknown length is logged as a total of 0, while the received count still equals
            // the size of the file on disk.
            QVERIFY(logged(QStringLiteral("update 0.9.32: got ") + QString::number(QFileInfo(file).size()) + QStringLiteral(" of 0")));
        }

        // The pending lines go at once, then the program ends after 600 ms with 0.
        QTRY_COMPARE(Diag::uploadsUnderWay(), 0);
        const QJsonArray uploads = QJsonDocument::fromJson(_panel.call("GET", QStringLiteral("/_demo/log"))).object().value("uploads").toArray();
        QVERIFY(!uploads.isEmpty());
        const QJsonObject last = uploads.last().toObject().value("body").toObject();
        QCOMPARE(last.value("kind").toString(), QStringLiteral("upd"));
        QVERIFY(last.value("lines").toArray().first().toString().contains(QLatin1String("update 0.9.32: got")));
        // The uploads ran in real time, but the exit delay is on the virtual clock, which has not
        // moved yet.
        QVERIFY(_exits.isEmpty());
        Clock::get().advance(Updater::exitDelayMs - 1);
        QVERIFY(_exits.isEmpty());
        Clock::get().advance(1);
        QTRY_COMPARE(_exits, QList<int>{0});
        QCOMPARE(shown(), QString());
    }

    void failuresAreLoggedAndShown_data()
    {
        QTest::addColumn<QString>("modes");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a wrong digest") << "update_sha=bad" << "" << "sha256";
        QTest::newRow("no installer") << "installer=404" << "" << "HTTP 404";
        QTest::newRow("a plain-HTTP installer elsewhere") << "" << "http://localhost:%1/download/qzplayer-setup-80.exe" << "https";
        // "redirect" is not a mode of the demo host; the test turns it into a fault on the
        // installer request.
        QTest::newRow("redirected to plain HTTP elsewhere") << "redirect" << "" << "https";
    }
    void failuresAreLoggedAndShown()
    {
        QFETCH(QString, modes);
        QFETCH(QString, address);
        QFETCH(QString, reason);
        if (modes == QLatin1String("redirect"))
            fault(QStringLiteral("kind=installer&redirect=host"));
        else if (!modes.isEmpty())
            mode(modes);
        // Fetched before the address is swapped, so the manifest itself is good and the failure
        // comes from the download.
        UpdateInfo info = offered();
        if (!address.isEmpty())
            info.url = address.arg(QUrl(_panel.base()).port());
        // update() waits for the download dialog, so even an address that will be refused gets
        // that far; the reason is shown afterwards.
        update(info);
        QTRY_VERIFY(!_up->downloading());
        QTRY_COMPARE(shown(), QStringLiteral("The update failed. (%1)").arg(reason));
        QVERIFY(logged(QStringLiteral("update 0.9.32 fail: ") + reason));
        // Nothing is left to be started, nothing was started, the program goes on.
        QCOMPARE(folderEntries(), QStringList());
        // Well past the exit delay, so an exit wrongly scheduled after a failure would have shown
        // up by now.
        Clock::get().advance(5000);
        QVERIFY(_exits.isEmpty());
        QVERIFY(!QFile::exists(markerFile()));
        QVERIFY(!_up->offerShown());
    }

    void downloadIsBounded_data()
    {
        QTest::addColumn<QString>("faultQuery");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<QString>("failure");
        QTest::newRow("within bounds") << "" << qint64(1 << 20) << qint64(1 << 20) << "";
        // The cap counts when no length is announced: 64 << 10 is 65536 bytes, far below the room
        // of 1 GiB, so the endless body ends with "size".
        QTest::newRow("no length, over the cap") << "kind=installer&endless=1" << qint64(64 << 10) << qint64(1 << 30) << "size";
        // Here a length is announced, and it is held against the room: more than 100 bytes gives
        // "disk", although the cap of 1 MiB would have allowed it.
        QTest::newRow("announced beyond the room") << "" << qint64(1 << 20) << qint64(100) << "disk";
        // The empty failure is not compared for this row; the test asks for some failure and
        // returns early.
        QTest::newRow("announced more than sent") << "kind=installer&lie_length=1&huge=1" << qint64(1 << 30) << qint64(1 << 30) << "";
    }
    void downloadIsBounded()
    {
        QFETCH(QString, faultQuery);
        QFETCH(qint64, cap);
        QFETCH(qint64, room);
        QFETCH(QString, failure);
        if (!faultQuery.isEmpty())
            fault(faultQuery);
        // An empty string means success; otherwise it carries the reason. The folder must exist
        // first, since fetchToFile is called here without the updater that would prepare it.
        QVERIFY(updater::makePrivateDir(folder()).isEmpty());
        updater::FetchRequest req;
        req.url = QUrl(_panel.base() + QStringLiteral("/download/qzplayer-setup-80.exe"));
        req.file = folder() + QStringLiteral("/x.exe");
        req.capWithoutLength = cap;
        req.room = room;
        req.client = &_env->services().http();
        const updater::Fetched got = qztest::run(updater::fetchToFile(req));
        QVERIFY(!got.cancelled);
        if (faultQuery.contains(QLatin1String("lie_length"))) {
            // Announced 1 GiB, sent 1 MiB and closed: never taken for whole.
            QVERIFY(!got.failure.isEmpty());
            return;
        }
        QCOMPARE(got.failure, failure);
        if (failure.isEmpty()) {
            // Three numbers must agree: bytes received, length announced and size on disk.
            QCOMPARE(got.received, got.total);
            QCOMPARE(QFileInfo(req.file).size(), got.received);
            // No bits for group or others: 0600 & 077 is 0. A missing file fails too, since -1 &
            // 077 is 077.
            QCOMPARE(modeOf(req.file) & 077, 0);
        } else {
            QVERIFY(QFileInfo(req.file).size() <= std::max(cap, room));
        }
    }

    void backDuringTheDownloadGivesUpQuietly()
    {
        // The installer comes a few bytes a second.
        fault(QStringLiteral("kind=installer&drip=100"));
        update(offered());
        // Waits for a real fraction; an indeterminate -1 would not do. Together with the next
        // check it makes sure that the download is stopped midway.
        QTRY_VERIFY(!_progress.isEmpty() && _progress.last() > 0);
        QVERIFY(_progress.last() < 1);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("qzplayer-setup-80.exe")});

        // An invalid QVariant is the answer that stands for Back, in contrast to a chosen value.
        _nav->answerDialog(_dialogs.at(0), QVariant()); // Back
        QTRY_VERIFY(!_up->downloading());
        QTRY_COMPARE(folderEntries(), QStringList());
        Clock::get().advance(5000);
        QCOMPARE(shown(), QString());
        // Neither a failure nor a completed download may be logged: giving up is not an error.
        QVERIFY(!logged(QStringLiteral("fail")));
        QVERIFY(!logged(QStringLiteral(": got ")));
        QVERIFY(_exits.isEmpty());
        QVERIFY(!QFile::exists(markerFile()));
    }

    void autoCheckWaitsForTheForeground()
    {
        bool front = false;
        int looked = 0;
        // Captures locals by reference, so the check must have ended before the test returns; the
        // wait for isDone near the end sees to that.
        _up->setForeground([&] {
            ++looked;
            return front;
        });
        qz::Job<> check = _up->autoCheck(screen());
        QTRY_VERIFY(looked > 0); // the manifest answered
        Clock::get().advance(10 * Updater::foregroundPollMs);
        // Ten poll intervals passed in one step; more than five looks proves repeated polling
        // without tying the test to an exact count.
        QVERIFY(looked > 5);
        QVERIFY(_asked.isEmpty());

        front = true;
        // Moved on its own first, so that one poll finds the window in front and the offer delay
        // starts from there. The two steps after it then test both sides of that delay.
        Clock::get().advance(Updater::foregroundPollMs);
        Clock::get().advance(Updater::offerDelayMs - 1);
        QVERIFY(_asked.isEmpty());
        Clock::get().advance(1);
        QTRY_COMPARE(_asked.size(), 1);
        _nav->answer(_asked.at(0).first, 1);
        QTRY_VERIFY(check.isDone());

        // Once per run, whatever came of it.
        const qsizetype requests = _panel.requests().size();
        // Done on return and without a new manifest request, even though the first offer was
        // answered with "Later".
        qz::Job<> again = _up->autoCheck(screen());
        QVERIFY(again.isDone());
        QCOMPARE(_panel.requests().size(), requests);
    }

    void autoCheckForAScreenThatWent()
    {
        int looked = 0;
        _up->setForeground([&] {
            ++looked;
            return false;
        });
        qz::Job<> check = _up->autoCheck(screen());
        QTRY_VERIFY(looked > 0);
        // Stops the token handed over with screen() while the check is still polling, as the
        // window never comes to the front here. A new scope follows because screen() dereferences
        // the pointer.
        _screenWork.reset(); // the home screen went
        _screenWork = std::make_unique<qz::TaskScope>();
        // Long enough for one more poll and the whole offer delay, so a check that ignored the
        // stop would get its chance to go on.
        Clock::get().advance(Updater::foregroundPollMs + Updater::offerDelayMs);
        QTRY_VERIFY(check.isDone());
        QVERIFY(_asked.isEmpty());
    }
};

QTEST_MAIN(TestUpdaterFlow)
#include "tst_updater.moc"
