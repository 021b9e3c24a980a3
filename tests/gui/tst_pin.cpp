// The parental lock in a real window, by keys, against the demo provider's
// accounts: the PIN sources, wrong PINs, the change flow, and what the
// dialog shows.
#include "core/clock.h"
#include "core/diag.h"
#include "core/i18n.h"
#include "core/store.h"
#include "demopanel.h"
#include "features/parental/pin.h"
#include "features/parental/pin_dialog.h"
#include "provider/xtream_client.h"
#include "testenv.h"
#include "ui/controls.h"
#include "ui/input.h"
#include "ui/shell.h"
#include "ui/theme.h"

#include <QCoroTask>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

class TestPinGui : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<Store> _store;
    std::unique_ptr<Pin> _pin;
    std::unique_ptr<QQuickView> _view;
    QList<Category> _cats;
    QList<LiveChannel> _channels;

    QQuickItem *screen() const { return _view->rootObject(); }
    QzMessages *messages() const { return QzMessages::of(screen()); }
    QQuickItem *find(const QString &name) const { return findIn(_view->contentItem(), name); }
    static QQuickItem *findIn(QQuickItem *it, const QString &name)
    {
        if (it->objectName() == name && it->isVisible())
            return it;
        for (QQuickItem *c : it->childItems()) {
            if (QQuickItem *f = findIn(c, name))
                return f;
        }
        return nullptr;
    }
    QString focusName() const { return _view->activeFocusItem() ? _view->activeFocusItem()->objectName() : QString(); }
    Category adult() const
    {
        for (const Category &c : _cats) {
            if (c.adult)
                return c;
        }
        return {};
    }
    std::unique_ptr<XtreamClient> client(const QString &user)
    {
        Store *store = _store.get();
        return std::make_unique<XtreamClient>(_panel.base(), user, user, nullptr,
                                              [store](QString a, QString p) { return store->setPanelPin(a, p); });
    }

    // The dialog opens 350 ms after it is asked for, with the focus in its field.
    bool dialogOpens()
    {
        Clock::get().advance(PinDialogState::openDelayMs);
        if (!QTest::qWaitFor([&] { return find(QStringLiteral("qzPinField")) && focusName() == QLatin1String("qzPinField"); })) {
            qWarning("no dialog with the focus in its field: field %s, focus on \"%s\"",
                     find(QStringLiteral("qzPinField")) ? "shown" : "absent", qPrintable(focusName()));
            return false;
        }
        Clock::get().advance(PinDialogState::focusAgainMs);
        return true;
    }
    // Keys into the window: digits and letters as typed; \n OK, \x1b Back,
    // \b Backspace, \t Tab, '#' a click beside the card.
    void press(const QString &keys)
    {
        for (QChar c : keys) {
            if (c == QLatin1Char('\n'))
                QTest::keyClick(_view.get(), Qt::Key_Return);
            else if (c == QChar(0x1b))
                QTest::keyClick(_view.get(), Qt::Key_Escape);
            else if (c == QLatin1Char('\b'))
                QTest::keyClick(_view.get(), Qt::Key_Backspace);
            else if (c == QLatin1Char('\t'))
                QTest::keyClick(_view.get(), Qt::Key_Tab);
            else if (c == QLatin1Char('#'))
                QTest::mouseClick(_view.get(), Qt::LeftButton, {}, QPoint(10, 10));
            else
                QTest::keyClick(_view.get(), c.toLatin1());
        }
    }
    // Runs a flow of the lock to its end and gives its value.
    struct Outcome {
        std::optional<bool> value;
    };
    std::shared_ptr<Outcome> run(QCoro::Task<bool> task)
    {
        auto out = std::make_shared<Outcome>();
        qz::whenDone(std::move(task), [out](bool v) { out->value = v; });
        return out;
    }
    // Enters a PIN in a dialog that is about to open.
    void enter(const QString &keys)
    {
        QVERIFY(dialogOpens());
        press(keys);
    }
    QString shown() const { return messages()->shown() ? messages()->text() : QString(); }

private slots:
    void initTestCase()
    {
        QVERIFY(_panel.start());
        // The categories and channels of the demo account, as the browser has them.
        auto c = std::make_unique<XtreamClient>(_panel.base(), QStringLiteral("demo"), QStringLiteral("demo"));
        _cats = QCoro::waitFor(c->liveCategories());
        _channels = QCoro::waitFor(c->liveStreams());
        QVERIFY(adult().adult);
    }

    void init()
    {
        I18n::get().setLang(QStringLiteral("en"));
        qzSetScheme(QStringLiteral("base"));
        Clock::get().setVirtual(1'700'000'000'000);
        _dir = std::make_unique<QTemporaryDir>();
        _store = std::make_unique<Store>(_dir->path() + QStringLiteral("/prefs.json"));
        _store->init();
        _pin = std::make_unique<Pin>(*_store, QStringLiteral("5174"));
        _pin->registerCategories(_cats);
        _view = std::make_unique<QQuickView>();
        _view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->setSource(QUrl::fromLocalFile(qztest::sourceDir() + QStringLiteral("/tests/gui/tst_pin/Scene.qml")));
        QVERIFY2(_view->status() == QQuickView::Ready,
                 qPrintable(_view->errors().isEmpty() ? QString() : _view->errors().first().toString()));
        Input::get().attach(_view.get());
        _view->resize(1100, 620);
        _view->show();
        _view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_view.get()));
        QTRY_COMPARE(focusName(), QStringLiteral("lockedRow"));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && _view)
            _view->grabWindow().save(qztest::shotsDir() + QStringLiteral("/pin-failed-")
                                     + QString::fromLatin1(QTest::currentTestFunction()) + QStringLiteral(".png"));
        _view.reset();
        _pin.reset();
        _store.reset();
        Clock::get().setReal();
    }

    void fallbackPinOpensALockedCategory()
    {
        auto multi = client(QStringLiteral("multi")); // the panel hands out no PIN for it
        QCoro::waitFor(multi->login());
        const Category cat = adult();
        QVERIFY(_pin->lockedId(cat.id));
        const auto inCategory = [&cat](const QList<LiveChannel> &l) {
            return std::count_if(l.begin(), l.end(), [&cat](const LiveChannel &c) { return c.categoryId == cat.id; });
        };
        QVERIFY(inCategory(_channels) > 0);
        QCOMPARE(inCategory(_pin->visibleAll(_channels)), 0);

        auto opened = run(_pin->unlock(screen(), multi.get(), cat));
        enter(QStringLiteral("5174\n"));
        QTRY_VERIFY(opened->value);
        QVERIFY(*opened->value);
        QVERIFY(!_pin->lockedId(cat.id));
        QCOMPARE(inCategory(_pin->visibleAll(_channels)), inCategory(_channels));
        QCOMPARE(inCategory(_pin->visible(_cats, _channels)), inCategory(_channels));
        // A movie category with the same id is open too, and asking again
        // shows no dialog.
        Category movies = cat;
        movies.name = QStringLiteral("Adult movies");
        QVERIFY(!_pin->locked(movies));
        auto again = run(_pin->unlock(screen(), multi.get(), movies));
        QVERIFY(again->value && *again->value);
        // The focus is back where it was, the dialog goes a second later.
        QTRY_COMPARE(focusName(), QStringLiteral("lockedRow"));
        QVERIFY(!find(QStringLiteral("qzPinField")));
        QCOMPARE(shown(), QString());
    }

    void wrongPinsNeverUnlock_data()
    {
        QTest::addColumn<QString>("ownPin");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("message");
        QTest::newRow("OK on an empty field") << "" << "\n" << true;
        QTest::newRow("three digits") << "" << "517\n" << true;
        QTest::newRow("letters enter nothing") << "" << "abcd\n" << true;
        QTest::newRow("a ninth digit is refused") << "" << "517451745\n" << true;
        QTest::newRow("one digit off") << "" << "5175\n" << true;
        QTest::newRow("erased to a wrong one") << "" << "5174\b\n" << true;
        QTest::newRow("the fallback once an own PIN is set") << "24680" << "5174\n" << true;
        QTest::newRow("Back") << "" << "5174\x1b" << false;
        QTest::newRow("Cancel by keys") << "" << "5174\t\n" << false;
        QTest::newRow("a click beside the card") << "" << "5174#" << false;
    }
    void wrongPinsNeverUnlock()
    {
        QFETCH(QString, ownPin);
        QFETCH(QString, keys);
        QFETCH(bool, message);
        auto multi = client(QStringLiteral("multi"));
        if (!ownPin.isEmpty())
            QCoro::waitFor(_store->setUserPin(multi->key(), ownPin));
        const Category cat = adult();
        auto opened = run(_pin->unlock(screen(), multi.get(), cat));
        enter(keys);
        QTRY_VERIFY(opened->value);
        QVERIFY(!*opened->value);
        QVERIFY(_pin->lockedId(cat.id));
        QVERIFY(_pin->locked(cat));
        QCOMPARE(_pin->visibleAll(_channels).size(), _pin->visible(_cats, _channels).size());
        QTRY_COMPARE(focusName(), QStringLiteral("lockedRow"));
        QCOMPARE(shown(), message ? QStringLiteral("Wrong PIN") : QString());
        Clock::get().advance(QzMessages::durationMs);
        QCOMPARE(shown(), QString());
    }

    void rightPinThroughTheOkButton()
    {
        auto multi = client(QStringLiteral("multi"));
        auto ok = run(_pin->ask(screen(), multi.get(), QStringLiteral("Night")));
        QVERIFY(dialogOpens());
        QCOMPARE(find(QStringLiteral("qzPinTitle"))->property("text").toString(), QStringLiteral("Night"));
        QVERIFY(find(QStringLiteral("qzPinHint")));
        press(QStringLiteral("5174"));
        QVERIFY(!find(QStringLiteral("qzPinHint")));
        press(QStringLiteral("\t\t"));
        QCOMPARE(focusName(), QStringLiteral("qzPinOk"));
        press(QStringLiteral("\n"));
        QTRY_VERIFY(ok->value);
        QVERIFY(*ok->value);
    }

    void ownPinReplacesThePanelPin()
    {
        auto demo = client(QStringLiteral("demo"));
        QCoro::waitFor(demo->login()); // the panel hands out 1234
        QCOMPARE(_pin->code(*demo), QStringLiteral("1234"));

        // The change flow: current, new, new again.
        bool changed = false;
        qz::whenDone(_pin->change(screen(), demo.get()), [&] { changed = true; });
        enter(QStringLiteral("1234\n"));
        QTRY_VERIFY(!find(QStringLiteral("qzPinField")));
        QVERIFY(dialogOpens());
        QCOMPARE(find(QStringLiteral("qzPinHint"))->property("text").toString(), QStringLiteral("New PIN (4–8 digits)"));
        press(QStringLiteral("24680\n"));
        QTRY_VERIFY(!find(QStringLiteral("qzPinField")));
        enter(QStringLiteral("24680\n"));
        QTRY_VERIFY(changed);
        QCOMPARE(shown(), QStringLiteral("The PIN is changed"));
        QCOMPARE(_pin->code(*demo), QStringLiteral("24680"));

        // Only the own PIN opens now.
        const Category cat = adult();
        auto refused = run(_pin->unlock(screen(), demo.get(), cat));
        enter(QStringLiteral("1234\n"));
        QTRY_VERIFY(refused->value);
        QVERIFY(!*refused->value);
        QCOMPARE(shown(), QStringLiteral("Wrong PIN"));
        auto opened = run(_pin->unlock(screen(), demo.get(), cat));
        enter(QStringLiteral("24680\n"));
        QTRY_VERIFY(opened->value);
        QVERIFY(*opened->value);

        // Kept protected: neither PIN is in the file in clear.
        QCoro::waitFor(_store->flush());
        QFile f(_store->file());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        QVERIFY(file.contains("upin|"));
        QVERIFY(!file.contains("24680"));
        QVERIFY(!file.contains("1234"));
    }

    void changeRefusesBadNewPins_data()
    {
        QTest::addColumn<QStringList>("answers"); // one per dialog
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong current PIN") << QStringList{QStringLiteral("1111\n")} << "Wrong PIN";
        QTest::newRow("three digits") << QStringList{QStringLiteral("5174\n"), QStringLiteral("123\n")}
                                      << "The PIN has 4 to 8 digits";
        QTest::newRow("two different PINs")
            << QStringList{QStringLiteral("5174\n"), QStringLiteral("2468\n"), QStringLiteral("1357\n")}
            << "The two PINs do not match";
        QTest::newRow("closed at the second question")
            << QStringList{QStringLiteral("5174\n"), QStringLiteral("2468\n"), QStringLiteral("\x1b")} << "";
    }
    void changeRefusesBadNewPins()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, message);
        auto multi = client(QStringLiteral("multi"));
        bool ended = false;
        qz::whenDone(_pin->change(screen(), multi.get()), [&] { ended = true; });
        for (const QString &a : answers) {
            QVERIFY(!ended);
            enter(a);
            QTRY_VERIFY(!find(QStringLiteral("qzPinField")));
        }
        QTRY_VERIFY(ended);
        Clock::get().advance(PinDialogState::openDelayMs);
        QVERIFY(!find(QStringLiteral("qzPinField"))); // no further question
        QCOMPARE(shown(), message);
        QCOMPARE(_store->userPin(multi->key()), std::nullopt);
        QCOMPARE(_pin->code(*multi), QStringLiteral("5174"));
    }

    void dialogEndsWithItsScreen()
    {
        auto multi = client(QStringLiteral("multi"));
        // Gone before the dialog shows: no dialog, no answer.
        auto early = std::make_unique<QQuickItem>(screen());
        auto none = run(_pin->ask(early.get(), multi.get(), QStringLiteral("x")));
        early.reset();
        Clock::get().advance(PinDialogState::openDelayMs);
        QTRY_VERIFY(none->value);
        QVERIFY(!*none->value);
        QVERIFY(!find(QStringLiteral("qzPinField")));

        // Gone while the dialog is open: the answer still comes back, and no
        // message goes anywhere.
        auto part = std::make_unique<QQuickItem>(screen());
        auto late = run(_pin->ask(part.get(), multi.get(), QStringLiteral("x")));
        QVERIFY(dialogOpens());
        part.reset();
        press(QStringLiteral("0000\n"));
        QTRY_VERIFY(late->value);
        QVERIFY(!*late->value);
        QCOMPARE(shown(), QString());
        auto right = std::make_unique<QQuickItem>(screen());
        auto answered = run(_pin->ask(right.get(), multi.get(), QStringLiteral("x")));
        QVERIFY(dialogOpens());
        right.reset();
        press(QStringLiteral("5174\n"));
        QTRY_VERIFY(answered->value);
        QVERIFY(*answered->value);

        // A restart throws the dialog away.
        auto restarted = run(_pin->ask(screen(), multi.get(), QStringLiteral("x")));
        QVERIFY(dialogOpens());
        QZApp::get().restart();
        QTRY_VERIFY(restarted->value);
        QVERIFY(!*restarted->value);
        QCOMPARE(shown(), QString());
    }

    void pinIsNeverShownOrLogged()
    {
        auto demo = client(QStringLiteral("demo"));
        QCoro::waitFor(demo->login());
        auto ok = run(_pin->unlock(screen(), demo.get(), adult()));
        QVERIFY(dialogOpens());
        press(QStringLiteral("12"));
        press(QStringLiteral("34"));
        // Only dots on the screen.
        QCOMPARE(find(QStringLiteral("qzPinDots"))->property("text").toString(), QStringLiteral("••••"));
        const QList<QQuickItem *> all = find(QStringLiteral("qzPinDialog"))->findChildren<QQuickItem *>();
        for (QQuickItem *it : all) {
            const QString text = it->property("text").toString();
            QVERIFY2(!text.contains(QLatin1String("12")) && !text.contains(QLatin1String("34")), qPrintable(text));
        }
        press(QStringLiteral("\n"));
        QTRY_VERIFY(ok->value && *ok->value);
        for (const QString &line : Diag::lines())
            QVERIFY2(!line.contains(QLatin1String("1234")), qPrintable(line));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("typed");
        QTest::newRow("base en") << "base" << "en" << "";
        QTest::newRow("base de") << "base" << "de" << "517";
        QTest::newRow("amber en") << "amber" << "en" << "5174";
        QTest::newRow("amber de") << "amber" << "de" << "";
    }
    void screenshots()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, lang);
        QFETCH(QString, typed);
        Theme::get().setScheme(scheme);
        I18n::get().setLang(lang);
        auto multi = client(QStringLiteral("multi"));
        auto ok = run(_pin->unlock(screen(), multi.get(), adult()));
        QVERIFY(dialogOpens());
        press(typed);
        QTest::qWait(200); // the focus frame's animation
        const QString file = qztest::shotsDir() + QStringLiteral("/pin-dialog-%1-%2.png").arg(scheme, lang);
        QVERIFY(_view->grabWindow().save(file));
        press(QStringLiteral("\x1b"));
        QTRY_VERIFY(ok->value);
    }
};

QTEST_MAIN(TestPinGui)
#include "tst_pin.moc"
