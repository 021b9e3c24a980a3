// The settings tab in a real window, by keys, against the demo provider: the
// menu and the pane, the compact menu, every option written to the
// preferences file, the language (a restart) and the colour scheme (in
// place), the account's expiry, the back row, the actions (update check and
// offer with its progress, diagnostics, the PIN, sign-out). The tab sits on a
// screen of its own, as the home screen's body would hold it.
#include "appwindow.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/diag.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "demopanel.h"
#include "features/home/home_nav.h"
#include "features/parental/pin_dialog.h"
#include "features/settings/settings_tab.h"
#include "features/updater/updater.h"
#include "focusmark.h"
#include "items.h"
#include "provider/xtream_client.h"
#include "testenv.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "wait.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

// Drives the settings tab by key presses in a real window and compares the focus, the items'
// properties and the preferences file with what is expected. Each test row starts with a reset
// demo panel, new services and a new window, and then uses openTab, goToSection and goToItem to
// bring the focus to the row under test. Two kinds of time run side by side: delays of the
// application pass when the test advances the virtual Clock, while network answers and drawing
// need real time, which the QTRY macros give them. Panel modes, faults and stored preferences
// therefore have to be set before the step that reads them.
class TestSettingsGui : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    // Lives as long as the whole run, not one test. init names a file in it as the install marker,
    // so a marker left by an earlier test would still be there when updateOfferAndProgress checks
    // that none exists.
    QTemporaryDir _tmp;
    // Set in init before the services are built and released in cleanup after they are gone, so
    // the services see the same values for their whole life.
    std::unique_ptr<qztest::EnvVar> _updateUrl, _testHosts, _logUrl, _marker;
    std::unique_ptr<qztest::TestServices> _env;
    std::unique_ptr<qztest::AppWindow> _w;
    // The opened screen gets this as a raw pointer, so the client has to outlive the window. Its
    // PIN callback points into the store of _env, so it also has to go before _env.
    std::unique_ptr<XtreamClient> _client;

    QQuickView *view() const { return &_w->view(); }
    QQuickItem *find(const QString &name) const { return _w->find(name); }
    QString focus() const { return _w->focused(); }
    // Null while the tab is not open. tabState(), section(), messages() and shown() go through it
    // without a check, so they may be called only after openTab has succeeded.
    QQuickItem *tab() const { return find(QStringLiteral("settingsTab")); }
    QObject *tabState() const { return tab()->property("tabState").value<QObject *>(); }
    int section() const { return tabState()->property("section").toInt(); }
    QzMessages *messages() const { return qobject_cast<QzMessages *>(tab()->property("messages").value<QObject *>()); }
    // Empty when no message is on screen, so a comparison with QString() asserts that nothing is
    // shown, even if an old text is still held.
    QString shown() const { return messages()->shown() ? messages()->text() : QString(); }
    // Counts the rows of the pane now shown, from 0, headings included. The same index means
    // another row once the section changes, and an index past the end gives null.
    QQuickItem *row(int i) const { return find(QStringLiteral("settingsItem%1").arg(i)); }
    QString tileName(int i) const
    {
        // Only rows of kind "option" carry the option name; switches and actions share the other
        // one. The row must exist, because its kind is read without a check.
        return row(i)->property("kind").toString() == QLatin1String("option") ? QStringLiteral("settingsOption%1").arg(i)
                                                                              : QStringLiteral("settingsAction%1").arg(i);
    }
    void key(int k) { QTest::keyClick(view(), Qt::Key(k)); }
    // Reads the file anew on each call, so a test sees what was really written and not what the
    // store holds in memory. A missing or unreadable file gives an empty object, in which no key
    // is found.
    QJsonObject prefs() const
    {
        QFile f(_env->prefsFile());
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
    // Sets how the demo panel answers, for example "update_sha=bad". It must come before the
    // request it is to affect. A failing QVERIFY returns from this helper only: the test is marked
    // as failed, but its next lines still run.
    void mode(const QString &query)
    {
        bool ok = false;
        _panel.call("POST", QStringLiteral("/_demo/mode?") + query, &ok);
        QVERIFY(ok);
    }
    // Makes one kind of request misbehave: the query names the kind, such as login or installer,
    // and the trouble, such as "status=500" or "hang=1".
    void fault(const QString &query)
    {
        bool ok = false;
        _panel.call("POST", QStringLiteral("/_demo/fault?") + query, &ok);
        QVERIFY(ok);
    }

    // Opens the tab for the demo account `user`, as the home screen would,
    // and waits for the focus to come to the menu (450 ms after it opened).
    void openTab(const QString &user = QStringLiteral("multi"), bool backToPlayer = false)
    {
        // The callback captures the store itself, so a PIN that arrives with the account goes
        // straight to the store this test later reads.
        Store *store = &_env->store();
        // The user name serves as the password too. A second call in one test replaces the client,
        // so the screen that used the first one has to be gone by then, as it is after the restart
        // in deutschRestartsInGerman.
        _client = std::make_unique<XtreamClient>(_panel.base(), user, user, nullptr,
                                                 [store](QString a, QString p) { return store->setPanelPin(a, p); });
        _env->navigator().open(QStringLiteral("test.settings"),
                               {{QStringLiteral("client"), QVariant::fromValue<QObject *>(_client.get())},
                                {QStringLiteral("profileKey"), _client->key()},
                                {QStringLiteral("backToPlayer"), backToPlayer}});
        QTRY_VERIFY(tab());
        // The virtual clock has not moved yet, so the menu must not have the focus. This shows
        // that the focus comes from the delay and not from the opening itself.
        QVERIFY(!focus().startsWith(QLatin1String("settingsSection")));
        QTRY_COMPARE(find(QStringLiteral("settingsScene"))->opacity(), 1.0); // faded in
        // Advancing by exactly the tab's own delay makes the timer due; without this the wait on
        // the next line would run out.
        Clock::get().advance(SettingsTabState::openFocusMs);
        QTRY_COMPARE(focus(), QStringLiteral("settingsSection0"));
    }
    // From the first menu row down to a section; the pane follows each step.
    void goToSection(int s)
    {
        // Expects the focus on the first menu row. Waiting for each row before the next press
        // keeps the presses in step with the focus; s = 0 presses nothing.
        for (int i = 1; i <= s; ++i) {
            key(Qt::Key_Down);
            QTRY_COMPARE(focus(), QStringLiteral("settingsSection%1").arg(i));
            QCOMPARE(section(), i);
        }
    }
    // Into the pane and down to item r.
    void goToItem(int r)
    {
        // Starts from the menu. The first item may be an option or an action, depending on the
        // section, so either name counts as having arrived in the pane.
        key(Qt::Key_Right);
        QTRY_VERIFY(focus().startsWith(QLatin1String("settingsOption")) || focus().startsWith(QLatin1String("settingsAction")));
        // Walks down only, so r must not lie above the pane's first focusable row. The focus is
        // read right after each press, which relies on Down moving it at once. The limit of 40
        // ends the walk when r cannot take the focus; the highest row used here is 34.
        for (int presses = 0; focus() != tileName(r); ++presses) {
            QVERIFY2(presses < 40, qPrintable(focus()));
            key(Qt::Key_Down);
        }
    }
    QString shot(const QString &name) { return _w->shot(name); }

private slots:
    // The panel is started once and shared by all tests, which is why init asks it for a reset
    // before each of them.
    void initTestCase()
    {
        QVERIFY(_tmp.isValid());
        QVERIFY(_panel.start());
    }

    // The order matters: reset the panel, set the environment, build the services, then open the
    // window on them. The test screen is registered last, once the login screen shows that the
    // start is over.
    void init()
    {
        bool ok = false;
        _panel.call("POST", QStringLiteral("/_demo/reset"), &ok);
        QVERIFY(ok);
        _updateUrl = std::make_unique<qztest::EnvVar>("QZ_UPDATE_URL", _panel.base().toUtf8());
        _testHosts = std::make_unique<qztest::EnvVar>("QZ_UPDATE_HTTP_HOSTS", QByteArray("127.0.0.1"));
        _logUrl = std::make_unique<qztest::EnvVar>("QZ_LOG_URL", _panel.base().toUtf8());
        _marker = std::make_unique<qztest::EnvVar>("QZ_INSTALL_MARKER", (_tmp.path() + QStringLiteral("/installed")).toUtf8());
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock);
        // An exit asked for by the updater would end the test process and lose the remaining
        // tests, so it is replaced by a function that does nothing.
        _env->services().get<Updater>().setExit([](int) {});
        _w = std::make_unique<qztest::AppWindow>(_env->services());
        QVERIFY(_w->show());
        // Takes the virtual clock past the splash. No profile is stored yet, so the login screen
        // follows.
        Clock::get().advance(1500);
        QTRY_VERIFY(find(QStringLiteral("qzLoginScreen")));
        _env->navigator().registerScreen(
            QStringLiteral("test.settings"),
            QUrl::fromLocalFile(qztest::sourceDir() + QStringLiteral("/tests/gui/tst_settings/Scene.qml")));
    }

    void cleanup()
    {
        // The picture has to be taken while the window still exists. _w is null when init failed
        // before creating it.
        if (QTest::currentTestFailed() && _w)
            shot(QStringLiteral("settings-failed-") + QString::fromLatin1(QTest::currentTestFunction()));
        // Takes things down in the reverse order of init: the window before the client its screens
        // point to, the client before the store its callback uses, and the environment variables
        // last.
        _w.reset();
        _client.reset();
        _env.reset();
        _marker.reset();
        _logUrl.reset();
        _testHosts.reset();
        _updateUrl.reset();
    }

    void arrowsMoveThroughMenuAndPane()
    {
        openTab();
        // The open tab leaves a hook with HomeNav through which the home screen can hand it the
        // focus. The end of this test checks that the hook goes away with the tab.
        QVERIFY(_env->services().get<HomeNav>().hasSettingsFocus());
        // Up on the first section stays.
        key(Qt::Key_Up);
        QCOMPARE(focus(), QStringLiteral("settingsSection0"));
        QCOMPARE(section(), 0);
        // Down changes the pane at every step, without OK.
        const QStringList firstLabels{"Check for a new version", "System default", "Default audio", "Default subtitles",
                                      "On start – last channel"};
        for (int s = 0; s < 5; ++s) {
            if (s > 0) {
                key(Qt::Key_Down);
                QTRY_COMPARE(focus(), QStringLiteral("settingsSection%1").arg(s));
            }
            QCOMPARE(section(), s);
            // In the first section the expected label stands on row 1; in the others it is on row
            // 0, which may be a heading that never takes the focus, as in section 2, where Right
            // lands on row 1.
            QCOMPARE(row(s == 0 ? 1 : 0)->property("label").toString(), firstLabels.at(s));
        }
        // Down on the last section stays.
        key(Qt::Key_Down);
        QCOMPARE(focus(), QStringLiteral("settingsSection4"));

        // Right into the pane's first item, Left back to the shown section.
        key(Qt::Key_Up);
        // Two steps up from section 4 lead to section 2, a section in the middle, so that Left
        // further down can be seen to return to the shown section and not to the first one.
        key(Qt::Key_Up);
        QTRY_COMPARE(section(), 2);
        key(Qt::Key_Right);
        QTRY_COMPARE(focus(), QStringLiteral("settingsOption1"));
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        QTRY_COMPARE(focus(), QStringLiteral("settingsOption3"));
        key(Qt::Key_Left);
        QTRY_COMPARE(focus(), QStringLiteral("settingsSection2"));
        QCOMPARE(section(), 2);

        // OK on a menu row: its section, then the focus on the pane's first item.
        key(Qt::Key_Up);
        QTRY_COMPARE(focus(), QStringLiteral("settingsSection1"));
        key(Qt::Key_Return);
        QTRY_COMPARE(focus(), QStringLiteral("settingsOption0"));

        // The home screen's settings focus goes to the shown section's row.
        QVERIFY(_env->services().get<HomeNav>().runSettingsFocus());
        // The focus was on an option of section 1, so this shows that the hook picks the row of
        // the shown section and keeps the section.
        QTRY_COMPARE(focus(), QStringLiteral("settingsSection1"));

        // Gone with the tab.
        _env->navigator().back(_env->navigator().top());
        QTRY_VERIFY(!tab());
        QTRY_VERIFY(!_env->services().get<HomeNav>().hasSettingsFocus());
    }

    void compactMenu_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        // The two widths lie on either side of the limit: 619 is the last compact one, 620 the
        // first with labels.
        QTest::newRow("619: symbols only") << 619 << true;
        QTest::newRow("620: with labels") << 620 << false;
    }
    void compactMenu()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        // Resized before the tab opens, so the tab is laid out at this width from the start.
        view()->resize(width, 720);
        openTab();
        QTRY_COMPARE(int(tab()->width()), width);
        QCOMPARE(tab()->property("compact").toBool(), compact);
        QCOMPARE(int(find(QStringLiteral("settingsMenu"))->width()), compact ? 64 : 230);
        QCOMPARE(find(QStringLiteral("settingsSectionLabel"))->isVisible(), !compact);
        // The keys work the same.
        key(Qt::Key_Down);
        QTRY_COMPARE(section(), 1);
        key(Qt::Key_Right);
        QTRY_COMPARE(focus(), QStringLiteral("settingsOption0"));
    }

    void everyOptionIsStored_data()
    {
        QTest::addColumn<int>("sectionIndex");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("pref");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("before"); // another option's value, stored first
        // The options of one preference, from the pane's row firstRow on.
        const auto rows = [](int sectionIndex, int firstRow, const QString &pref,
                             const QList<std::pair<QString, QVariant>> &options) {
            // Adds one test row per option. The value stored beforehand is the next option's,
            // wrapping at the end: for ssz_live, "80 %" starts from 100, and "150 %" (i = 3)
            // starts from options.at(4 % 4), which is 80. The tested option is thus never the
            // current one already, so a list needs at least two options with different values.
            for (qsizetype i = 0; i < options.size(); ++i) {
                const auto &[label, value] = options.at(i);
                QTest::addRow("%s %s", qPrintable(pref), qPrintable(value.toString().isEmpty() ? QStringLiteral("none") : value.toString()))
                    << sectionIndex << int(firstRow + i) << label << pref << value << options.at((i + 1) % options.size()).second;
            }
        };
        const auto languages = [](const QString &none) {
            // The first entry stores an empty text, meaning no language chosen; the codes follow
            // in the order of I18n::codes(), which has to match the order of the rows in the pane.
            QList<std::pair<QString, QVariant>> out{{none, QString()}};
            for (const QString &code : I18n::codes())
                out.append({I18n::nameOf(code), code});
            return out;
        };
        rows(2, 1, QStringLiteral("alang"), languages(QStringLiteral("System default")));
        rows(3, 1, QStringLiteral("slang"), languages(QStringLiteral("Off")));
        // The first rows leave room for rows that are not options: ssz_live takes 13 to 16 and
        // ssz_vod starts at 18, so row 17 lies between them. Adding or removing an option or a
        // language moves all the numbers below it in the section.
        rows(3, 13, QStringLiteral("ssz_live"), {{"80 %", 80}, {"100 %", 100}, {"125 %", 125}, {"150 %", 150}});
        rows(3, 18, QStringLiteral("ssz_vod"), {{"80 %", 80}, {"100 %", 100}, {"125 %", 125}, {"150 %", 150}, {"175 %", 175}});
        rows(3, 24, QStringLiteral("spos"), {{"Lowest", 2}, {"Low", 5}, {"Normal", 8}, {"Higher", 12}, {"High", 16}});
        rows(3, 30, QStringLiteral("sfont"), {{"System default", ""}, {"Sans serif", "sans"}, {"Serif", "serif"},
                                              {"Condensed", "cond"}, {"Monospace", "mono"}});
        rows(4, 4, QStringLiteral("scheme"), {{"Default (teal)", "base"}, {"Midnight (blue)", "midnight"},
                                              {"Amber (gold)", "amber"}, {"Graphite (neutral)", "graphite"}});
        rows(4, 9, QStringLiteral("dec"), {{"System player (recommended)", "native"},
                                           {"System – embedded (no MP2 audio)", "exo"},
                                           {"MPV – hardware", "auto"},
                                           {"MPV – hardware, compatible", "mediacodec-copy"},
                                           {"MPV – software", "no"}});
    }
    void everyOptionIsStored()
    {
        QFETCH(int, sectionIndex);
        QFETCH(int, item);
        QFETCH(QString, label);
        QFETCH(QString, pref);
        QFETCH(QVariant, value);
        QFETCH(QVariant, before);
        Store &store = _env->store();
        // The setter follows the type in the table, so sizes and positions are stored as numbers
        // and the rest as text, before the tab opens and reads them.
        if (before.typeId() == QMetaType::Int)
            QCoro::waitFor(store.setInteger(pref, before.toInt()));
        else
            QCoro::waitFor(store.setText(pref, before.toString()));
        openTab();
        goToSection(sectionIndex);
        goToItem(item);
        QCOMPARE(row(item)->property("label").toString(), label);
        QVERIFY(!row(item)->property("current").toBool());
        // Kept to show afterwards that the focus is on the very same item. A pane that rebuilt its
        // rows could give the focus to a new item with the same name.
        QQuickItem *tile = view()->activeFocusItem();

        key(Qt::Key_Return);
        // Drawn again once written: the chosen option is the one marked, the
        // focus stays on it, and the file holds the value.
        QTRY_VERIFY(row(item)->property("current").toBool());
        // Compared as JSON values, so the type counts too: the number 80 does not equal the text
        // "80".
        QCOMPARE(prefs().value(pref), QJsonValue::fromVariant(value));
        QCOMPARE(view()->activeFocusItem(), tile);
        // Rows with the same itemId belong to one preference, and only the chosen one may be
        // marked. The loop ends at the first index without a row, so it relies on rows being
        // numbered without gaps.
        for (int r = 0; row(r); ++r) {
            if (r != item && row(r)->property("itemId").toString() == pref)
                QVERIFY2(!row(r)->property("current").toBool(), qPrintable(row(r)->property("label").toString()));
        }
    }

    void switchesAreStored_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("pref");
        QTest::newRow("autostart") << 0 << "autostart";
        QTest::newRow("show_buf") << 2 << "show_buf";
    }
    void switchesAreStored()
    {
        QFETCH(int, item);
        QFETCH(QString, pref);
        openTab();
        goToSection(4);
        goToItem(item);
        QVERIFY(row(item)->property("switchOn").toBool()); // on when never written
        // The first press has to write false and not just drop the key, since a missing key counts
        // as on. The second press writes true, so both directions are covered.
        key(Qt::Key_Return);
        QTRY_VERIFY(!row(item)->property("switchOn").toBool());
        QCOMPARE(prefs().value(pref), QJsonValue(false));
        key(Qt::Key_Return);
        QTRY_VERIFY(row(item)->property("switchOn").toBool());
        QCOMPARE(prefs().value(pref), QJsonValue(true));
        QCOMPARE(focus(), tileName(item));
    }

    void deutschRestartsInGerman()
    {
        openTab();
        // Makes sure the mark on row 0 comes from the missing key and not from a stored value.
        goToSection(1);
        // Nothing stored: "System default" is the marked language.
        QVERIFY(!prefs().contains(QStringLiteral("lang")));
        QCOMPARE(row(0)->property("label").toString(), QStringLiteral("System default"));
        QVERIFY(row(0)->property("current").toBool());
        for (int r = 1; r <= 10; ++r)
            QVERIFY(!row(r)->property("current").toBool());

        // The generation goes up by one when the screens are started anew, so it is read before
        // the key press and compared after it.
        const int generation = _env->navigator().generation();
        goToItem(4);
        QCOMPARE(row(4)->property("label").toString(), QStringLiteral("Deutsch"));
        key(Qt::Key_Return);
        QTRY_COMPARE(_env->navigator().generation(), generation + 1);
        QCOMPARE(I18n::get().lang(), QStringLiteral("de"));
        QCOMPARE(prefs().value(QStringLiteral("lang")).toString(), QStringLiteral("de"));

        // The screens start again from the splash, in German.
        QTRY_VERIFY(find(QStringLiteral("splashView")));
        // The restart shows the splash again, and its delay runs on the virtual clock as in init.
        Clock::get().advance(1500);
        QTRY_VERIFY(find(QStringLiteral("qzServerText")));
        QCOMPARE(find(QStringLiteral("qzServerText"))->property("text").toString(), I18n::get().t(QStringLiteral("press_ok"), QStringLiteral("de")));
        // The screen registered in init can still be opened after the restart, so registering it
        // once per test is enough.
        openTab();
        // Written out in German instead of looked up through I18n, so a lookup that fell back to
        // another language would be noticed.
        QCOMPARE(find(QStringLiteral("settingsSectionLabel"))->property("text").toString(), QStringLiteral("Konto und Version"));
        goToSection(1);
        QVERIFY(row(4)->property("current").toBool());
        QVERIFY(!row(0)->property("current").toBool());
        QCOMPARE(row(0)->property("label").toString(), QStringLiteral("Systemstandard"));
        shot(QStringLiteral("settings-language-de"));
    }

    void amberRecoloursWithoutLosingTheFocus()
    {
        openTab();
        goToSection(4);
        goToItem(6);
        QCOMPARE(row(6)->property("label").toString(), QStringLiteral("Amber (gold)"));
        QQuickItem *tile = view()->activeFocusItem();
        // Read to show the opposite of the language test: the number must stay the same, because
        // the colours change without new screens.
        const int generation = _env->navigator().generation();
        key(Qt::Key_Return);
        QTRY_COMPARE(Theme::get().scheme(), QStringLiteral("amber"));
        QTRY_VERIFY(row(6)->property("current").toBool());
        QCOMPARE(view()->activeFocusItem(), tile);
        QCOMPARE(_env->navigator().generation(), generation);
        QCOMPARE(prefs().value(QStringLiteral("scheme")).toString(), QStringLiteral("amber"));
        // Drawn in amber at once: the focus mark, the panels.
        QCOMPARE(find(QStringLiteral("settingsPane"))->property("color").value<QColor>(), QColor(0x24, 0x1F, 0x17));
        // The focus mark has to be drawn before the window is grabbed, or the check of the accent
        // colour would look at pixels without it.
        QVERIFY(qztest::waitForMark(tile, true));
        QString why;
        QVERIFY2(qztest::accentBorderAt(view()->grabWindow(), qztest::focusMarkRect(tile), &why), qPrintable(why));
        shot(QStringLiteral("settings-amber"));
    }

    void expiry_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expDate");
        QTest::addColumn<QString>("loginFault");
        QTest::addColumn<QString>("shownExpiry");
        // Half past midnight in local time, so a date worked out in UTC would be caught in zones
        // east of it: at UTC+1 this moment is 23:30 on 28 February 2025.
        const qint64 march = QDateTime(QDate(2025, 3, 1), QTime(0, 30)).toSecsSinceEpoch();
        QTest::newRow("none: unlimited") << "multi" << "" << "" << "unlimited";
        QTest::newRow("the first of March 2025") << "demo" << QString::number(march) << "" << "2025-03-01";
        QTest::newRow("while the request runs") << "demo" << "" << "hang=1" << "…";
        // A failed request looks the same as one still running: the ellipsis stays, with no error
        // in its place.
        QTest::newRow("a failed request") << "demo" << "" << "status=500" << "…";
    }
    void expiry()
    {
        QFETCH(QString, user);
        QFETCH(QString, expDate);
        QFETCH(QString, loginFault);
        QFETCH(QString, shownExpiry);
        // Set before openTab, so that the account request of the opened tab already meets the date
        // or the fault.
        if (!expDate.isEmpty())
            mode(QStringLiteral("exp_date=") + expDate);
        if (!loginFault.isEmpty())
            fault(QStringLiteral("kind=login&") + loginFault);
        openTab(user);
        const QString expected = _panel.base() + QStringLiteral("\nExpires: ") + shownExpiry;
        QTRY_COMPARE(find(QStringLiteral("settingsAccountInfo"))->property("text").toString(), expected);
        QCOMPARE(find(QStringLiteral("settingsAccountUser"))->property("text").toString(), user);
        QCOMPARE(row(1)->property("subtitle").toString(), QStringLiteral("Version 0.9.31"));
        if (shownExpiry == QLatin1String("2025-03-01"))
            shot(QStringLiteral("settings-account-expiry"));
    }

    void backRowOnlyAfterThePlayer_data()
    {
        QTest::addColumn<bool>("backToPlayer");
        QTest::newRow("chosen from the rail") << false;
        QTest::newRow("sent by the player") << true;
    }
    void backRowOnlyAfterThePlayer()
    {
        QFETCH(bool, backToPlayer);
        openTab(QStringLiteral("multi"), backToPlayer);
        QQuickItem *back = find(QStringLiteral("settingsBack"));
        QCOMPARE(back->isVisible(), backToPlayer);
        // Keys never reach it.
        key(Qt::Key_Up);
        QCOMPARE(focus(), QStringLiteral("settingsSection0"));
        if (!backToPlayer)
            return;
        QVERIFY(!back->activeFocusOnTab());
        // The click takes window coordinates, so the row's centre is mapped out of its own
        // coordinates first.
        const QPointF centre = back->mapToScene(QPointF(back->width() / 2, back->height() / 2));
        QTest::mouseClick(view(), Qt::LeftButton, {}, centre.toPoint());
        // The test scene counts the requests to go back. Exactly one is expected, and the click
        // must leave the focus on the menu.
        QTRY_COMPARE(find(QStringLiteral("settingsScene"))->property("backRequests").toInt(), 1);
        QCOMPARE(focus(), QStringLiteral("settingsSection0"));
        shot(QStringLiteral("settings-back-row"));
    }

    void upToDate()
    {
        mode(QStringLiteral("update_code=79"));
        openTab();
        key(Qt::Key_Right);
        QTRY_COMPARE(focus(), QStringLiteral("settingsAction1"));
        key(Qt::Key_Return);
        QTRY_COMPARE(shown(), QStringLiteral("You have the latest version."));
        QVERIFY(!find(QStringLiteral("qzAsk")));
        // The message goes by the virtual clock, so it is gone after exactly its own duration,
        // with no real waiting.
        Clock::get().advance(QzMessages::durationMs);
        QCOMPARE(shown(), QString());
    }

    void updateOfferAndProgress_data()
    {
        QTest::addColumn<QString>("installer");
        QTest::addColumn<QString>("slow"); // keeps the download under way
        QTest::addColumn<bool>("indeterminate");
        // With a length the data has to trickle in, so that a percentage can rise. Without one the
        // transfer can simply hang, since only the open-ended bar is checked.
        QTest::newRow("with a length") << "ok" << "drip=100" << false;
        QTest::newRow("without a length") << "no_length" << "hang=1" << true;
    }
    void updateOfferAndProgress()
    {
        QFETCH(QString, installer);
        QFETCH(QString, slow);
        QFETCH(bool, indeterminate);
        mode(QStringLiteral("installer=") + installer);
        // Slowing the installer keeps the download running long enough to look at the dialog and
        // to give up with Back.
        fault(QStringLiteral("kind=installer&") + slow);
        openTab(QStringLiteral("demo"));
        key(Qt::Key_Right);
        QTRY_COMPARE(focus(), QStringLiteral("settingsAction1"));
        key(Qt::Key_Return);

        // The offer: the version and its notes, "Update" focused.
        QTRY_COMPARE(focus(), QStringLiteral("qzAskOption0"));
        QQuickItem *ask = find(QStringLiteral("qzAsk"));
        QCOMPARE(ask->property("title").toString(), QStringLiteral("New version 0.9.32"));
        QCOMPARE(ask->property("body").toString(), QStringLiteral("Demo update.\nFaster zapping."));
        const QString tag = indeterminate ? QStringLiteral("-indeterminate") : QString();
        // The offer looks the same in both rows, so one picture is enough.
        if (!indeterminate)
            shot(QStringLiteral("settings-update-offer"));
        key(Qt::Key_Return);

        // The download dialog with its progress.
        QTRY_VERIFY(find(QStringLiteral("qzUpdateDialog")));
        QQuickItem *dialog = find(QStringLiteral("qzUpdateDialog"));
        QCOMPARE(find(QStringLiteral("qzUpdateTitle"))->property("text").toString(), QStringLiteral("Downloading 0.9.32"));
        QCOMPARE(int(find(QStringLiteral("qzUpdateBar"))->width()), 360);
        Updater &up = _env->services().get<Updater>();
        // Without a length there is no progress number to wait for, so the file appearing in the
        // download folder shows that the transfer has begun. With a length, progress above 0 shows
        // it.
        if (indeterminate) {
            QTRY_VERIFY(!QDir(up.downloadDir()).entryList(QDir::Files).isEmpty());
            QVERIFY(dialog->property("indeterminate").toBool());
            QCOMPARE(find(QStringLiteral("qzUpdatePercent"))->property("text").toString(), QString());
        } else {
            QTRY_VERIFY(up.progress() > 0);
            QVERIFY(!dialog->property("indeterminate").toBool());
            QTRY_VERIFY(find(QStringLiteral("qzUpdatePercent"))->property("text").toString().endsWith(QLatin1String(" %")));
        }
        shot(QStringLiteral("settings-update-progress") + tag);

        // Back gives up quietly: no partial file, no message, the focus back on the row.
        key(Qt::Key_Escape);
        QTRY_VERIFY(!up.downloading());
        // The dialog may be destroyed or only hidden, and either counts as closed.
        QTRY_VERIFY(!find(QStringLiteral("qzUpdateDialog")) || !find(QStringLiteral("qzUpdateDialog"))->isVisible());
        QTRY_COMPARE(QDir(up.downloadDir()).entryList(QDir::Files), QStringList());
        QTRY_COMPARE(focus(), QStringLiteral("settingsAction1"));
        // Gives a late message time to appear; without this the next line could pass only because
        // it looked too early.
        Clock::get().advance(1000);
        QCOMPARE(shown(), QString());
        QVERIFY(!QFile::exists(_tmp.path() + QStringLiteral("/installed")));
    }

    void updateFailureShowsItsReason()
    {
        // The download itself succeeds here, but its checksum does not match, so the failure comes
        // after the transfer and its reason is shown in brackets.
        mode(QStringLiteral("update_sha=bad"));
        openTab(QStringLiteral("demo"));
        key(Qt::Key_Right);
        QTRY_COMPARE(focus(), QStringLiteral("settingsAction1"));
        key(Qt::Key_Return);
        QTRY_COMPARE(focus(), QStringLiteral("qzAskOption0"));
        key(Qt::Key_Return);
        QTRY_COMPARE(shown(), QStringLiteral("The update failed. (sha256)"));
        QTRY_COMPARE(focus(), QStringLiteral("settingsAction1"));
        shot(QStringLiteral("settings-update-failed"));
    }

    void automaticCheckOffersOverTheCurrentScreen()
    {
        // As the home screen asks once it has been shown a while: the offer
        // comes over whatever screen is on top, and so does a failure.
        mode(QStringLiteral("update_sha=bad"));
        openTab();
        key(Qt::Key_Right);
        QTRY_COMPARE(focus(), QStringLiteral("settingsAction1"));
        QVERIFY(_env->services().get<HomeNav>().runUpdateCheck());
        // The window is the active one: the offer follows 800 ms after the answer.
        Updater &up = _env->services().get<Updater>();
        // The answer arrives in real time, so this is waited for before the virtual clock moves
        // on.
        QTRY_VERIFY(up.autoCheckRan());
        // The 800 ms start only once the answer has been handled, so a single jump of the clock
        // could come too early and be lost. Steps of 100 ms with 20 ms of real time between them
        // need about 8 rounds; the limit of 50 allows 5000 ms.
        for (int i = 0; i < 50 && !find(QStringLiteral("qzAsk")); ++i) {
            Clock::get().advance(100);
            QTest::qWait(20);
        }
        QTRY_COMPARE(focus(), QStringLiteral("qzAskOption0"));
        key(Qt::Key_Return);
        QTRY_COMPARE(shown(), QStringLiteral("The update failed. (sha256)"));
        QTRY_COMPARE(focus(), QStringLiteral("settingsAction1"));
        // Once per run.
        QVERIFY(_env->services().get<HomeNav>().runUpdateCheck());
        Clock::get().advance(5000);
        QVERIFY(!find(QStringLiteral("qzAsk")));
    }

    void diagnosticsOpenOnTop()
    {
        openTab();
        // The first section is already shown, so the pane can be entered without goToSection.
        goToItem(2);
        key(Qt::Key_Return);
        QTRY_VERIFY(find(QStringLiteral("qzDiagScreen")));
        QCOMPARE(_env->navigator().idOf(_env->navigator().top()), QStringLiteral("diagnostics"));
        // Back closes only the top screen; the settings tab below it has to be still there.
        key(Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("qzDiagScreen")));
        QVERIFY(tab());
    }

    void pinChange()
    {
        openTab(QStringLiteral("demo")); // the panel hands out 1234 with the account
        // The dash is that of the expiry date, so the account has been answered by now. The PIN
        // comes with that answer, and the dialog would not know 1234 if it opened earlier.
        QTRY_VERIFY(find(QStringLiteral("settingsAccountInfo"))->property("text").toString().contains(QLatin1String("-")));
        goToSection(4);
        goToItem(1);
        QCOMPARE(row(1)->property("label").toString(), QStringLiteral("PIN for locked categories"));
        key(Qt::Key_Return);
        // Three entries in a row: the current PIN, the new one, and the new one repeated. Each
        // round passes the opening delay and then the moment when the field takes the focus again,
        // so that typing starts only after both.
        for (const char *typed : {"1234", "5678", "5678"}) {
            Clock::get().advance(PinDialogState::openDelayMs);
            QTRY_COMPARE(focus(), QStringLiteral("qzPinField"));
            Clock::get().advance(PinDialogState::focusAgainMs);
            for (const char *c = typed; *c; ++c)
                QTest::keyClick(view(), *c);
            key(Qt::Key_Return);
        }
        QTRY_COMPARE(shown(), QStringLiteral("The PIN is changed"));
        // PINs are kept per account, so the new one is looked up under the client's key.
        QCOMPARE(_env->store().userPin(_client->key()), std::optional<QString>(QStringLiteral("5678")));
    }

    void signOutRestarts()
    {
        // openTab passes a client but stores no profile, so one is saved first; otherwise there
        // would be no active account to sign out of.
        Profile p;
        p.name = p.user = p.pass = QStringLiteral("multi");
        p.server = _panel.base();
        QCoro::waitFor(_env->store().saveProfile(p));
        openTab();
        goToItem(3);
        QCOMPARE(row(3)->property("label").toString(), QStringLiteral("Sign out"));
        const int generation = _env->navigator().generation();
        key(Qt::Key_Return);
        QTRY_COMPARE(_env->navigator().generation(), generation + 1);
        // Signing out only clears which profile is active. The profile itself stays stored, which
        // is why the list still has one entry.
        QVERIFY(!_env->store().active());
        QVERIFY(!prefs().contains(QStringLiteral("active")));
        QCOMPARE(_env->store().profiles().size(), 1);
        Clock::get().advance(1500);
        QTRY_VERIFY(find(QStringLiteral("qzLoginScreen")));
    }

    void screenshotsOfEverySection_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("compact") << 600;
    }
    void screenshotsOfEverySection()
    {
        QFETCH(int, width);
        view()->resize(width, 720);
        mode(QStringLiteral("exp_date=") + QString::number(QDateTime(QDate(2025, 3, 1), QTime(12, 0)).toSecsSinceEpoch()));
        // Opened as if sent by the player, so the pictures also show the back row.
        openTab(QStringLiteral("demo"), true);
        // Waits for the account's answer, or the first picture could still show the ellipsis in
        // place of the date.
        QTRY_VERIFY(find(QStringLiteral("settingsAccountInfo"))->property("text").toString().endsWith(QLatin1String("2025-03-01")));
        const QString layout = QString::fromLatin1(QTest::currentDataTag());
        for (int s = 0; s < 5; ++s) {
            if (s > 0)
                key(Qt::Key_Down);
            QTRY_COMPARE(section(), s);
            // Goes into the pane so that the picture shows a focused item, then back with Left,
            // because the next Down has to start from the menu to change the section.
            key(Qt::Key_Right);
            QTRY_VERIFY(!focus().startsWith(QLatin1String("settingsSection")));
            QTRY_VERIFY(qztest::waitForMark(view()->activeFocusItem(), true));
            shot(QStringLiteral("settings-%1-%2").arg(layout).arg(s));
            key(Qt::Key_Left);
            QTRY_COMPARE(focus(), QStringLiteral("settingsSection%1").arg(s));
        }
    }
};

// Supplies main() with an application object and runs the private slots as tests. The class is
// declared in a .cpp file, so its generated moc code has to be included below it.
QTEST_MAIN(TestSettingsGui)
#include "tst_settings.moc"
