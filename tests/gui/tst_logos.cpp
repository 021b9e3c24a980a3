// Channel logos in a real window against the demo provider's logo service:
// a list moved through by keys while logos arrive, hang or fail, and the
// badge at the sizes the screens draw it.
#include "core/clock.h"
#include "core/services.h"
#include "core/i18n.h"
#include "demopanel.h"
#include "features/logos/logo_image.h"
#include "features/logos/logos.h"
#include "testenv.h"
#include "ui/input.h"
#include "ui/theme.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

// Drives a QML scene of 40 logo rows and some single badges with real key presses, and checks what
// the user would see while logos come from a local demo server. For each test, init builds fresh
// services, registers Logos and its image provider, loads the scene and waits for the list to have
// focus; cleanup takes it down again. The tests find items by object name in the visual tree and
// read their QML properties. The remainder of the row number divided by 5 decides how a logo
// behaves, so the row numbers in the tests stand for cases.
class TestLogosGui : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    std::unique_ptr<qztest::TestServices> _env;
    // Declared after _env so that it is also destroyed first: its engine holds an image provider
    // built from the reader of the Logos in _env.
    std::unique_ptr<QQuickView> _view;

    QQuickItem *find(const QString &name) const { return findIn(_view->contentItem(), name); }
    // Depth first, the item itself before its children, and the first match wins. It walks
    // childItems, the visual tree, because list rows are found there whoever their QObject parent
    // is.
    static QQuickItem *findIn(QQuickItem *it, const QString &name)
    {
        if (it->objectName() == name)
            return it;
        for (QQuickItem *c : it->childItems()) {
            if (QQuickItem *f = findIn(c, name))
                return f;
        }
        return nullptr;
    }
    QString logo(const QString &name) const
    {
        return _panel.base() + QStringLiteral("/images/logo/") + name + QStringLiteral(".png");
    }
    // Row i: a silent server, a slow one, a logo, a 404, no icon, in turn;
    // every ninth a radio station.
    QVariantList rows() const
    {
        QVariantList out;
        // Row 16 gives 16 % 5 = 1, a slow logo; row 9 gives 4, no address, and is also a radio
        // station, as are 18, 27 and 36. Row 0 is kept out of the stations by i > 0.
        for (int i = 0; i < 40; ++i) {
            QString address;
            switch (i % 5) {
            case 0: address = logo(QStringLiteral("hang-%1").arg(i)); break;
            case 1: address = logo(QStringLiteral("slow-%1").arg(i)); break;
            case 2: address = logo(QString::number(i)); break;
            case 3: address = logo(QStringLiteral("missing-%1").arg(i)); break;
            default: break;
            }
            out << QVariantMap{{QStringLiteral("name"), QStringLiteral("Demo Channel %1").arg(i + 1)},
                               {QStringLiteral("address"), address},
                               {QStringLiteral("radio"), i % 9 == 0 && i > 0}};
        }
        return out;
    }
    int current() const { return find(QStringLiteral("logoList"))->property("currentIndex").toInt(); }
    QQuickItem *rowLogo(int i) const { return find(QStringLiteral("logo%1").arg(i)); }
    bool picture(QQuickItem *l) const { return l && l->property("showsPicture").toBool(); }
    bool badge(QQuickItem *l) const { return l && l->property("showsBadge").toBool(); }
    // -1 for a row that does not exist, so a check for 0 (still blank) cannot pass on a missing
    // row.
    int look(QQuickItem *l) const { return l ? l->property("look").toInt() : -1; }
    // The badge inside a logo box, when shown.
    QQuickItem *badgeOf(QQuickItem *l) const
    {
        // Looks at direct children only, and a hidden badge counts as none. The box itself must
        // not be null.
        for (QQuickItem *c : l->childItems()) {
            if (c->objectName() == QLatin1String("channelBadge"))
                return c->isVisible() ? c : nullptr;
        }
        return nullptr;
    }
    static QString symbolOf(QQuickItem *badge) { return badge ? badge->property("symbol").toString() : QString(); }

private slots:
    void initTestCase() { QVERIFY(_panel.start()); }

    void init()
    {
        // The request counts checked in focusMovesWhileLogosAreSlowOrSilent must not include
        // downloads of an earlier test, which asks for the same addresses.
        _panel.call("POST", QStringLiteral("/_demo/reset"));
        _env = std::make_unique<qztest::TestServices>();
        Logos::Settings s;
        s.placeholderMd5 = _panel.info().value(QStringLiteral("logo_placeholder_md5")).toString();
        s.diskDir = _env->dir() + QStringLiteral("/logos");
        Logos &logos = _env->services().add(std::make_unique<Logos>(_env->services(), s));

        _view = std::make_unique<QQuickView>();
        _view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The engine takes ownership of the provider. It has to be registered before setSource,
        // which creates the items that ask for pictures.
        _view->engine()->addImageProvider(QLatin1String(Logos::imageProvider), new LogoImageProvider(logos.reader()));
        // Initial properties are applied while the root object is created, so they too must come
        // before setSource.
        _view->setInitialProperties({{QStringLiteral("rows"), rows()}});
        _view->setSource(QUrl::fromLocalFile(qztest::sourceDir() + QStringLiteral("/tests/gui/tst_logos/Scene.qml")));
        QVERIFY2(_view->status() == QQuickView::Ready,
                 qPrintable(_view->errors().isEmpty() ? QString() : _view->errors().first().toString()));
        Input::get().attach(_view.get());
        _view->show();
        _view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_view.get()));
        // Key events reach the item with active focus, so no test may press a key before the list
        // has it.
        QTRY_VERIFY(find(QStringLiteral("logoList"))->hasActiveFocus());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && _view)
            _view->grabWindow().save(qztest::shotsDir() + QStringLiteral("/logos-failed-")
                                     + QString::fromLatin1(QTest::currentTestFunction()) + QStringLiteral(".png"));
        // The view goes before the services its image provider reads from.
        _view.reset();
        _env.reset();
    }

    void rowsShowLogosOrBadges()
    {
        // No icon: the badge at once, the radio symbol for a station.
        QCOMPARE(look(rowLogo(4)), 1);
        QVERIFY(badge(rowLogo(4)));
        QCOMPARE(symbolOf(badgeOf(rowLogo(4))), QStringLiteral("\ue333"));
        QVERIFY(badge(rowLogo(9)) && rowLogo(9)->property("radio").toBool());
        QCOMPARE(symbolOf(badgeOf(rowLogo(9))), QStringLiteral("\ue01d"));
        // While the first download runs the box is empty.
        QVERIFY(!badge(rowLogo(0)) && !picture(rowLogo(0)));
        // A logo: the picture, decoded to fit the box; a 404: the badge.
        QTRY_VERIFY(picture(rowLogo(2)));
        // paintedWidth and paintedHeight give the picture as drawn, without the empty margins that
        // keeping its proportions leaves in the item.
        auto *img = rowLogo(2)->findChild<QQuickItem *>(QStringLiteral("channelLogoPicture"));
        QVERIFY(img);
        const QSizeF painted(img->property("paintedWidth").toReal(), img->property("paintedHeight").toReal());
        QVERIFY2(painted.width() <= 56.01 && painted.height() <= 40.01, qPrintable(QStringLiteral("%1x%2").arg(painted.width()).arg(painted.height())));
        // At least one side must fill the box: a square logo would be drawn 40 x 40, one twice as
        // wide as high 56 x 28. This catches a picture that is drawn too small.
        QVERIFY(qAbs(painted.width() - 56) < 0.5 || qAbs(painted.height() - 40) < 0.5);
        QTRY_VERIFY(badge(rowLogo(3)));
        QCOMPARE(symbolOf(badgeOf(rowLogo(3))), QStringLiteral("\ue333"));
    }

    void focusMovesWhileLogosAreSlowOrSilent()
    {
        QCOMPARE(current(), 0);
        // Down through rows whose logos hang or take 2 s: each key moves on
        // at once, while those logos are still on their way.
        for (int i = 1; i <= 20; ++i) {
            QTest::keyClick(_view.get(), Qt::Key_Down);
            // Compared without waiting, so a key press that is held up by a download fails here.
            QCOMPARE(current(), i);
        }
        QCOMPARE(look(rowLogo(20)), 0); // silent
        QCOMPARE(look(rowLogo(16)), 0); // 2 s
        // Fast logos arrive meanwhile, slow ones follow, silent ones stay empty.
        QTRY_VERIFY(picture(rowLogo(12)) && picture(rowLogo(17)));
        // Longer than the 5 s default of QTRY_VERIFY, to leave room over the server's 2 s delay on
        // a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(picture(rowLogo(16)), 6000);
        // Row 15 is a silent one (15 % 5 = 0): even after the wait for row 16 it shows neither
        // picture nor badge.
        QCOMPARE(look(rowLogo(15)), 0);
        // Going back up brings earlier rows into view again, which is what could trigger a second
        // request for the same logo.
        for (int i = 19; i >= 0; --i) {
            QTest::keyClick(_view.get(), Qt::Key_Up);
            QCOMPARE(current(), i);
        }
        // Every address was asked for once however often its row was drawn.
        const QJsonObject counts = QJsonDocument::fromJson(_panel.call("GET", QStringLiteral("/_demo/counts"))).object();
        const QJsonObject paths = counts.value(QStringLiteral("paths")).toObject();
        for (auto it = paths.begin(); it != paths.end(); ++it)
            QVERIFY2(it.value().toInt() == 1, qPrintable(it.key()));
    }

    void badgeBorderGrowsAbove60()
    {
        // The limit belongs to the thin border: 60 still gives 1, 61 gives 2.
        QCOMPARE(find(QStringLiteral("badge60"))->property("border").toInt(), 1);
        QCOMPARE(find(QStringLiteral("badge61"))->property("border").toInt(), 2);
        QCOMPARE(find(QStringLiteral("badge24"))->property("border").toInt(), 1);
        // 4/3 × h wide; a box too narrow scales the badge down whole.
        QCOMPARE(find(QStringLiteral("badge90"))->width(), 120.0);
        QCOMPARE(find(QStringLiteral("badge90"))->height(), 90.0);
        QQuickItem *narrow = badgeOf(find(QStringLiteral("narrow")));
        QVERIFY(narrow);
        // The width of 30 sets the scale and the height follows at three quarters, 22.5.
        QCOMPARE(narrow->width(), 30.0);
        QCOMPARE(narrow->height(), 22.5);
        QQuickItem *wide = badgeOf(find(QStringLiteral("box96")));
        // Here the height leads: 60 x 4/3 = 80.
        QCOMPARE(wide->width(), 80.0);
        QCOMPARE(wide->height(), 60.0);
        QCOMPARE(find(QStringLiteral("logoBox"))->width(), 56.0);
        QCOMPARE(find(QStringLiteral("logoBox"))->height(), 40.0);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("lang");
        QTest::newRow("base en") << "base" << "en";
        QTest::newRow("base de") << "base" << "de";
        QTest::newRow("midnight en") << "midnight" << "en";
        QTest::newRow("midnight de") << "midnight" << "de";
    }
    void screenshots()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, lang);
        // Scheme and language are set on the loaded scene, so the pictures also depend on its
        // following a change at run time. Both live in singletons that init does not reset, so
        // each data row sets both.
        Theme::get().setScheme(scheme);
        I18n::get().setLang(lang);
        QTest::keyClick(_view.get(), Qt::Key_Down);
        QTest::keyClick(_view.get(), Qt::Key_Down);
        QTRY_VERIFY(picture(rowLogo(2)) && badge(rowLogo(3)));
        // Row 1 is a slow logo; without this wait its box would be blank in the picture. Row 0
        // never answers and is not waited for.
        QTRY_VERIFY_WITH_TIMEOUT(picture(rowLogo(1)), 6000);
        QVERIFY(_view->grabWindow().save(qztest::shotsDir() + QStringLiteral("/logos-%1-%2.png").arg(scheme, lang)));
    }
};

QTEST_MAIN(TestLogosGui)
#include "tst_logos.moc"
