// The live channel browser in a real window, by keys, against the demo
// provider: where the focus starts and how it moves, the search dialog,
// favourites by holding OK, logos and badges, slow logos, the automatic start
// under its cover, the layouts, and pictures in two schemes and languages.
// The browser sits in a screen of its own, as the home screen's body would.
#include "appwindow.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "demopanel.h"
#include "features/channels/channel_model.h"
#include "features/home/home_nav.h"
#include "features/live/live_tab.h"
#include "features/player/player_router.h"
#include "items.h"
#include "provider/xtream_client.h"
#include "testenv.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

class TestLiveTabGui : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    std::unique_ptr<qztest::EnvVar> _md5;
    std::unique_ptr<qztest::TestServices> _env;
    std::unique_ptr<qztest::AppWindow> _w;
    std::unique_ptr<XtreamClient> _client;
    QList<PlayRequest> _requests;

    QQuickView *view() const { return &_w->view(); }
    Store &store() { return _env->store(); }
    HomeNav &home() { return _env->services().get<HomeNav>(); }
    QQuickItem *find(const QString &name) const { return _w->find(name); }
    LiveTabState *tab() const
    {
        QQuickItem *t = find(QStringLiteral("testLiveTab"));
        return t ? t->property("tabState").value<LiveTabState *>() : nullptr;
    }
    QQuickItem *focus() const { return view()->activeFocusItem(); }
    QString focusName() const { return focus() ? focus()->objectName() : QString(); }
    // The row of the channel list that holds the focus, -1 when none does.
    int focusedRow() const
    {
        for (QQuickItem *it = focus(); it; it = it->parentItem()) {
            if (it->objectName() == QLatin1String("channelRow"))
                return it->property("index").toInt();
        }
        return -1;
    }
    QQuickItem *list() const { return find(QStringLiteral("channelList")); }
    // The row item of a list row that is made (in view or near it).
    QQuickItem *rowItem(int row) const
    {
        QQuickItem *content = list()->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *c : content->childItems()) {
            if (c->isVisible() && c->property("index").toInt() == row
                && (c->objectName() == QLatin1String("channelRow") || c->objectName() == QLatin1String("separatorRow")))
                return c;
        }
        return nullptr;
    }
    QQuickItem *child(QQuickItem *in, const QString &name) const { return in ? qztest::findItem(in, name) : nullptr; }
    QString focusedGroup() const
    {
        QQuickItem *f = focus();
        return f && f->objectName() == QLatin1String("groupRow") ? f->property("label").toString() : QString();
    }

    void key(int k, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(view(), Qt::Key(k));
    }
    void type(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(view(), c.toLatin1());
    }
    // Holding OK for the long press (on the virtual clock).
    void holdOk()
    {
        QTest::keyPress(view(), Qt::Key_Return);
        Clock::get().advance(QzPress::defaultHoldMs + 10);
        QTest::keyRelease(view(), Qt::Key_Return);
    }

    // Opens the browser for an account in a window of this size; true once
    // its first list is shown with the focus inside the browser.
    bool open(const QString &user, QSize size = {1280, 720}, bool radio = false)
    {
        view()->resize(size);
        _client = std::make_unique<XtreamClient>(_panel.base(), user, user, nullptr,
                                                 [s = &store()](QString a, QString p) { return s->setPanelPin(a, p); });
        Navigator &nav = _env->navigator();
        nav.open(QStringLiteral("test.live"), {{QStringLiteral("client"), QVariant::fromValue<QObject *>(_client.get())},
                                               {QStringLiteral("profileKey"), _client->key()},
                                               {QStringLiteral("radio"), radio}});
        if (!QTest::qWaitFor([&] { return tab() && tab()->shownOnce(); }, 20000)) {
            qWarning("no list shown: %s", tab() ? qPrintable(tab()->load()->error()) : "no tab");
            return false;
        }
        return QTest::qWaitFor([&] { return focus() && find(QStringLiteral("liveBrowser"))->isAncestorOf(focus()); });
    }
    void closeScreen()
    {
        _env->navigator().back(_env->navigator().top());
        QTRY_VERIFY(!tab());
    }
    // Waits until the rows in view have their logos and programmes.
    bool settled()
    {
        return QTest::qWaitFor([&] {
            for (int r = 0; r < 8; ++r) {
                QQuickItem *row = rowItem(r);
                if (!row || row->objectName() != QLatin1String("channelRow"))
                    continue;
                // A logo whose address never answers stays blank until the
                // request gives up; the picture is taken before that.
                const ChannelListModel &m = *tab()->channels();
                if (m.data(m.index(r), ChannelListModel::IconRole).toString().contains(QLatin1String("/hang-")))
                    continue;
                QQuickItem *logo = child(row, QStringLiteral("rowLogo"));
                if (logo && logo->property("look").toInt() == 0)
                    return false;
            }
            return tab()->nowPending() == 0;
        }, 15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_panel.start());
        _md5 = std::make_unique<qztest::EnvVar>(
            "QZ_LOGO_MD5", _panel.info().value(QStringLiteral("logo_placeholder_md5")).toString().toLatin1());
    }

    void init()
    {
        _panel.call("POST", QStringLiteral("/_demo/reset"));
        _requests.clear();
        // The demo guide runs on true time: the virtual clock starts now.
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock, QDateTime::currentMSecsSinceEpoch());
        Navigator &nav = _env->navigator();
        nav.registerScreen(QStringLiteral("test.live"),
                           QUrl::fromLocalFile(qztest::sourceDir() + QStringLiteral("/tests/gui/tst_live_tab/Scene.qml")));
        connect(&_env->services().get<PlayerRouter>(), &PlayerRouter::opening, this,
                [this](const PlayRequest &r) { _requests << r; });
        _w = std::make_unique<qztest::AppWindow>(_env->services());
        QVERIFY(_w->show());
        // A stand-in for the live player, put in after start-up registered the real one.
        nav.registerScreen(PlayerRouter::tvScreen,
                           QUrl::fromLocalFile(qztest::sourceDir() + QStringLiteral("/tests/gui/tst_live_tab/Player.qml")));
        Clock::get().advance(1500);
        QTRY_VERIFY(find(QStringLiteral("qzLoginScreen")));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && _w)
            _w->shot(QStringLiteral("live-failed-") + QString::fromLatin1(QTest::currentTestFunction()));
        _w.reset();
        _client.reset();
        _env.reset();
        Theme::get().setScheme(QStringLiteral("base"));
    }

    void keysMoveThroughTheList()
    {
        store().setAutostart(false);
        // The last channel at position 10 of All.
        QVERIFY(open(QStringLiteral("demo")));
        const qint64 tenth = tab()->channels()->channelAt(10).streamId;
        QVERIFY(!tab()->channels()->isSeparator(10));
        closeScreen();
        store().setLastChannel(_client->key(), tenth);
        QVERIFY(open(QStringLiteral("demo")));
        QTRY_COMPARE(focusedRow(), 10);
        QCOMPARE(list()->property("contentY").toReal(), 608.0);

        // Down and up pass over separators; the focus stays on channel rows.
        ChannelListModel &m = *tab()->channels();
        for (int i = 0; i < 30; ++i) {
            const int from = focusedRow();
            key(Qt::Key_Down);
            QCOMPARE(focusedRow(), m.channelRowFrom(from + 1, 1));
        }
        key(Qt::Key_PageUp, 10);
        QCOMPARE(focusedRow(), 1); // row 0 is the NEWS heading
        QTRY_COMPARE(list()->property("contentY").toReal(), 0.0);
        // Up from the first channel leaves the list for the search box.
        key(Qt::Key_Up);
        QCOMPARE(focusName(), QStringLiteral("searchBox"));
        key(Qt::Key_Down);
        QCOMPARE(focusedRow(), 1);
        // Left: the chosen group; moving in the column chooses at once.
        key(Qt::Key_Left);
        QCOMPARE(focusedGroup(), QStringLiteral("All"));
        key(Qt::Key_Down, 2);
        QCOMPARE(focusedGroup(), QStringLiteral("News"));
        QCOMPARE(tab()->selectedGroup(), QStringLiteral("1"));
        QTRY_VERIFY(m.count() > 0 && m.channelAt(0).categoryId == QLatin1String("1"));
        // Right lands on the list's current row again.
        key(Qt::Key_Right);
        QVERIFY(focusedRow() >= 0);
        // A locked group is passed without being chosen.
        key(Qt::Key_Left);
        QString chosen;
        while (focusedGroup() != QStringLiteral("FOR ADULTS")) {
            chosen = tab()->selectedGroup();
            key(Qt::Key_Down);
        }
        QVERIFY(child(focus(), QStringLiteral("groupLock"))->isVisible());
        QCOMPARE(tab()->selectedGroup(), chosen);
    }

    void searchDialogByKeys()
    {
        store().setAutostart(false);
        QVERIFY(open(QStringLiteral("demo")));
        key(Qt::Key_Up);
        QCOMPARE(focusName(), QStringLiteral("searchBox"));
        QCOMPARE(child(find(QStringLiteral("searchBox")), QStringLiteral("searchText"))->property("text").toString(),
                 QStringLiteral("Search"));
        key(Qt::Key_Return);
        QTRY_COMPARE(focusName(), QStringLiteral("liveSearchField"));
        type(QStringLiteral(" News "));
        QTest::qWait(100);
        _w->shot(QStringLiteral("live-search-dialog"));
        key(Qt::Key_Return);
        QTRY_COMPARE(tab()->search(), QStringLiteral("news"));
        QTRY_COMPARE(focusName(), QStringLiteral("searchBox"));
        QCOMPARE(child(find(QStringLiteral("searchBox")), QStringLiteral("searchText"))->property("text").toString(),
                 QStringLiteral("news"));
        QVERIFY(find(QStringLiteral("searchClear"))->isVisible());
        QTRY_VERIFY(!tab()->channels()->busy());
        for (int r = 0; r < tab()->channels()->count(); ++r)
            QVERIFY(tab()->channels()->channelAt(r).name.contains(QLatin1String("news"), Qt::CaseInsensitive));

        // Escape in the dialog changes nothing.
        key(Qt::Key_Return);
        QTRY_COMPARE(focusName(), QStringLiteral("liveSearchField"));
        type(QStringLiteral("xyz"));
        key(Qt::Key_Escape);
        QTRY_COMPARE(focusName(), QStringLiteral("searchBox"));
        QCOMPARE(tab()->search(), QStringLiteral("news"));
        // The close symbol clears it.
        key(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("searchClear"));
        key(Qt::Key_Return);
        QCOMPARE(tab()->search(), QString());
        QTRY_VERIFY(!find(QStringLiteral("searchClear"))->isVisible());
        QCOMPARE(focusName(), QStringLiteral("searchBox"));
    }

    void holdingOkInFavouritesRemovesTheRow()
    {
        store().setAutostart(false);
        QVERIFY(open(QStringLiteral("demo")));
        ChannelListModel &m = *tab()->channels();
        const int first = focusedRow();
        holdOk();
        QTRY_VERIFY(child(rowItem(first), QStringLiteral("rowStar"))->isVisible());
        key(Qt::Key_Down);
        const int second = focusedRow();
        holdOk();
        QTRY_VERIFY(child(rowItem(second), QStringLiteral("rowStar"))->isVisible());
        QVERIFY(_requests.isEmpty()); // holding OK does not play
        key(Qt::Key_Left);
        key(Qt::Key_Down);
        QCOMPARE(tab()->selectedGroup(), QStringLiteral("fav"));
        QTRY_COMPARE(m.count(), 2);
        key(Qt::Key_Right);
        QCOMPARE(focusedRow(), 0);
        holdOk();
        QTRY_COMPARE(m.count(), 1);
        QCOMPARE(focusedRow(), 0);
        holdOk();
        QTRY_COMPARE(m.count(), 0);
        QQuickItem *empty = find(QStringLiteral("emptyText"));
        QTRY_VERIFY(empty && empty->isVisible());
        QCOMPARE(empty->property("text").toString(), QStringLiteral("Hold OK on a channel to add it to favorites."));
        // The focus went back to the group.
        QCOMPARE(focusedGroup(), QStringLiteral("★ Favorites"));
        QVERIFY(store().favorites(_client->key()).isEmpty());
    }

    void okPlaysAndBackReturns()
    {
        store().setAutostart(false);
        QVERIFY(open(QStringLiteral("demo")));
        key(Qt::Key_Down);
        const int row = focusedRow();
        const qint64 id = tab()->channels()->channelAt(row).streamId;
        key(Qt::Key_Return);
        QTRY_VERIFY(find(QStringLiteral("stubPlayer")));
        QCOMPARE(_requests.size(), 1);
        QCOMPARE(_requests.at(0).channels.at(_requests.at(0).index).streamId, id);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("stubPlayer")));
        QTRY_COMPARE(focusedRow(), row);
        QCOMPARE(store().lastChannel(_client->key()), std::optional<qint64>(id));
    }

    void autostartOpensThePlayerOnce()
    {
        _client = std::make_unique<XtreamClient>(_panel.base(), QStringLiteral("demo"), QStringLiteral("demo"));
        store().setLastChannel(_client->key(), 1039);
        store().setLastGroup(_client->key(), QStringLiteral("1"));
        _client.reset();
        QVERIFY(open(QStringLiteral("demo")));
        QTRY_VERIFY(find(QStringLiteral("stubPlayer")));
        QCOMPARE(_requests.size(), 1);
        QCOMPARE(home().playerCover(), int(HomeNav::SplashCover));
        QCOMPARE(tab()->selectedGroup(), QStringLiteral("1"));
        key(Qt::Key_Escape);
        QTRY_COMPARE(home().playerCover(), int(HomeNav::NoCover));
        QTRY_VERIFY(!find(QStringLiteral("stubPlayer")));
        QTRY_VERIFY(focusedRow() >= 0 && tab()->channels()->channelAt(focusedRow()).streamId == 1039);
        // A second visit in the same run shows the list.
        closeScreen();
        QVERIFY(open(QStringLiteral("demo")));
        QTest::qWait(100);
        QCOMPARE(_requests.size(), 1);
        QVERIFY(!find(QStringLiteral("stubPlayer")));
    }

    void logosBadgesAndSlowLogos()
    {
        store().setAutostart(false);
        QVERIFY(open(QStringLiteral("demo")));
        ChannelListModel &m = *tab()->channels();
        // No icon (Demo Arena 4K) and a 404 (Demo Multi Audio): the badge;
        // Demo News has a logo.
        for (const auto &[text, badge] : {std::pair{"arena", true}, std::pair{"multi audio", true}, std::pair{"demo news", false}}) {
            const QString search = QString::fromLatin1(text);
            tab()->setSearchText(search);
            // The row of this search's result (not the one before it).
            QTRY_VERIFY(!m.busy() && m.count() == 1 && rowItem(0)
                        && child(rowItem(0), QStringLiteral("rowTitle"))->property("text").toString().contains(search, Qt::CaseInsensitive));
            const QPointer<QQuickItem> logo = child(rowItem(0), QStringLiteral("rowLogo"));
            QTRY_VERIFY(logo && logo->property(badge ? "showsBadge" : "showsPicture").toBool());
        }
        tab()->setSearchText({});
        QTRY_VERIFY(m.count() > 100);
        key(Qt::Key_Down);
        QVERIFY(focusedRow() >= 0);

        // The focus runs down over rows whose logos take 2 s or never come.
        int slow = -1;
        for (int r = 0; r < m.count() && slow < 0; ++r) {
            if (m.data(m.index(r), ChannelListModel::IconRole).toString().contains(QLatin1String("/slow-")))
                slow = r;
        }
        QVERIFY(slow > focusedRow() + 4);
        while (focusedRow() < slow) {
            const int from = focusedRow();
            key(Qt::Key_Down);
            QCOMPARE(focusedRow(), m.channelRowFrom(from + 1, 1));
        }
        // The slow logo is still on its way while the focus is already there.
        const QPointer<QQuickItem> logo = child(rowItem(slow), QStringLiteral("rowLogo"));
        QVERIFY(logo);
        QCOMPARE(logo->property("look").toInt(), 0);
        key(Qt::Key_Down);
        QVERIFY(focusedRow() > slow);
        // It arrives after its two seconds (longer on a busy machine), in the
        // row's logo of the moment.
        QTRY_VERIFY_WITH_TIMEOUT(rowItem(slow) && child(rowItem(slow), QStringLiteral("rowLogo"))
                                     && child(rowItem(slow), QStringLiteral("rowLogo"))->property("showsPicture").toBool(),
                                 20000);
    }

    void onlyRadioProviderInAWindow()
    {
        QVERIFY(open(QStringLiteral("radio")));
        QQuickItem *empty = find(QStringLiteral("emptyText"));
        QVERIFY(empty && empty->isVisible());
        QCOMPARE(empty->property("text").toString(), QStringLiteral("Nothing here."));
        QCOMPARE(find(QStringLiteral("groupColumn"))->property("count").toInt(), 2);
        QCOMPARE(focusedGroup(), QStringLiteral("All"));
        _w->shot(QStringLiteral("live-only-radio"));
    }

    void narrowLayoutChips()
    {
        store().setAutostart(false);
        QVERIFY(open(QStringLiteral("demo"), {600, 900}));
        QVERIFY(!find(QStringLiteral("groupColumn")) || !find(QStringLiteral("groupColumn"))->isVisible());
        QQuickItem *chips = find(QStringLiteral("groupChips"));
        QVERIFY(chips && chips->isVisible());
        QCOMPARE(chips->height(), 44.0);
        key(Qt::Key_Up);
        QCOMPARE(focusName(), QStringLiteral("groupChip"));
        key(Qt::Key_Right, 2);
        // Focus alone does not choose a chip; OK does.
        QCOMPARE(tab()->selectedGroup(), QStringLiteral("*"));
        key(Qt::Key_Return);
        QCOMPARE(tab()->selectedGroup(), QStringLiteral("1"));
        QTRY_VERIFY(tab()->channels()->count() > 0 && tab()->channels()->channelAt(0).categoryId == QLatin1String("1"));
        key(Qt::Key_Up);
        QCOMPARE(focusName(), QStringLiteral("searchBox"));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide base en") << "base" << "en" << QSize(1280, 720);
        QTest::newRow("narrow base en") << "base" << "en" << QSize(600, 900);
        QTest::newRow("wide midnight de") << "midnight" << "de" << QSize(1280, 720);
        QTest::newRow("narrow midnight de") << "midnight" << "de" << QSize(600, 900);
    }
    void screenshots()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        store().setAutostart(false);
        Theme::get().setScheme(scheme);
        I18n::get().setLang(lang);
        QVERIFY(open(QStringLiteral("demo"), size));
        // A favourite and the focus a few rows down.
        key(Qt::Key_Down, 2);
        holdOk();
        key(Qt::Key_Down);
        QVERIFY(settled());
        QTest::qWait(300); // the focus frame's animation
        QVERIFY(!_w->shot(QStringLiteral("live-%1-%2-%3").arg(size.width() >= 720 ? "wide" : "narrow", scheme, lang)).isEmpty());
        I18n::get().setLang(QStringLiteral("en"));
    }
};

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestLiveTabGui t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_live_tab.moc"
