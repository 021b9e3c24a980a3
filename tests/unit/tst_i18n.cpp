/*
 * Checks the table of translations and the choice of the language: complete texts, equal line
 * breaks, the fallbacks of a lookup, and how a stored and a system language are reduced to one of
 * ten codes. The tests share the single I18n object, so a language set in one test is still set in
 * the next. Lookups that name a code do not depend on it; the others set the language first.
 */
#include "core/i18n.h"
#include "core/store.h"
#include "testenv.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QtTest>

class TestI18n : public QObject
{
    Q_OBJECT
private slots:
    void everyKeyInEveryLanguage();
    void lineBreaksKept();
    void lookupFallsBack();
    void pick_data();
    void pick();
    void setLangNotifies();
    void storedLanguageAtStart();
    void languageNames();
};

// Gaps are collected before the check, so one failure names them all, in the form "de:retry".
void TestI18n::everyKeyInEveryLanguage()
{
    const I18n &i = I18n::get();
    // A lower bound, because the loops below would pass on an empty table.
    QVERIFY(i.keys().size() >= 125);
    QStringList missing;
    for (const QString &key : i.keys()) {
        for (const QString &code : I18n::codes()) {
            if (!i.has(key, code))
                missing << code + QLatin1Char(':') + key;
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
    // Keys other parts show, spot-checked against the reference.
    QCOMPARE(i.t(QStringLiteral("err_net"), QStringLiteral("en")),
             QStringLiteral("The server does not answer. Check the address and the connection."));
    QCOMPARE(i.t(QStringLiteral("loading"), QStringLiteral("en")), QStringLiteral("Loading…"));
    QCOMPARE(i.t(QStringLiteral("sch_graphite"), QStringLiteral("en")), QStringLiteral("Graphite (neutral)"));
}

// English sets the number of breaks for each key: "home_empty" has one, so each translation needs
// exactly one. Only the number is compared, not the place.
void TestI18n::lineBreaksKept()
{
    const I18n &i = I18n::get();
    for (const QString &key : i.keys()) {
        const int breaks = i.t(key, QStringLiteral("en")).count(QLatin1Char('\n'));
        for (const QString &code : I18n::codes())
            QVERIFY2(i.t(key, code).count(QLatin1Char('\n')) == breaks, qPrintable(code + QLatin1Char(':') + key));
    }
    QCOMPARE(i.t(QStringLiteral("home_empty"), QStringLiteral("en")),
             QStringLiteral("No channels watched yet.\nPick a channel in “Live TV”."));
}

void TestI18n::lookupFallsBack()
{
    const I18n &i = I18n::get();
    // A language without the key falls back to English, an unknown key to itself.
    QCOMPARE(i.t(QStringLiteral("retry"), QStringLiteral("xx")), QStringLiteral("Retry"));
    QCOMPARE(i.t(QStringLiteral("err_weird"), QStringLiteral("de")), QStringLiteral("err_weird"));
    QCOMPARE(i.t(QString(), QStringLiteral("de")), QString());
    QCOMPARE(i.t(QStringLiteral("retry"), QStringLiteral("de")), QStringLiteral("Erneut versuchen"));
}

// The stored code wins if it is exactly one of the ten, then the system's language without its
// region ("pt_BR" gives "pt"), then English.
void TestI18n::pick_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing stored, German system") << "" << "de" << "de";
    QTest::newRow("nothing stored, Japanese system") << "" << "ja" << "en";
    QTest::newRow("system with region") << "" << "pt_BR" << "pt";
    QTest::newRow("stored wins") << "sr" << "de" << "sr";
    QTest::newRow("stored outside the ten") << "it" << "fr" << "fr";
    QTest::newRow("stored outside, system too") << "it" << "ja" << "en";
    QTest::newRow("stored in upper case is not a code") << "DE" << "cs" << "cs";
    QTest::newRow("C locale") << "" << "c" << "en";
}

void TestI18n::pick()
{
    QFETCH(QString, stored);
    QFETCH(QString, system);
    QFETCH(QString, expected);
    QCOMPARE(I18n::pick(stored, system), expected);
}

void TestI18n::setLangNotifies()
{
    I18n &i = I18n::get();
    // Start from a known language: if "tr" were already set, setting it would give no signal to
    // count.
    i.setLang(QStringLiteral("en"));
    QSignalSpy spy(&i, &I18n::langChanged);
    QCOMPARE(i.setLang(QStringLiteral("tr")), QStringLiteral("tr"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(i.t(QStringLiteral("cancel")), QStringLiteral("İptal"));
    QCOMPARE(qz::t(QStringLiteral("cancel")), QStringLiteral("İptal"));
    // The same language again is no change, so the count stays at 1.
    i.setLang(QStringLiteral("tr"));
    QCOMPARE(spy.count(), 1);
    // Outside the ten: the system's language, whatever it is here.
    QCOMPARE(i.setLang(QStringLiteral("it")), I18n::pick({}, I18n::systemLanguage()));
    i.setLang(QStringLiteral("en"));
}

void TestI18n::storedLanguageAtStart()
{
    // What start-up does: the stored "lang" selects the language.
    qztest::TestServices env;
    Store &store = env.store();
    // Wait for the write, as the next line reads the value back.
    QCoro::waitFor(store.setLang(QStringLiteral("bg")));
    QCOMPARE(I18n::get().setLang(store.lang()), QStringLiteral("bg"));
    QCOMPARE(I18n::get().t(QStringLiteral("exit")), QStringLiteral("Изход"));
}

void TestI18n::languageNames()
{
    // Compared as a list, so the order of the codes counts too.
    QCOMPARE(I18n::codes(), QStringList({"bg", "en", "ru", "de", "fr", "es", "cs", "tr", "sr", "pt"}));
    QCOMPARE(I18n::nameOf(QStringLiteral("cs")), QStringLiteral("Čeština"));
    QCOMPARE(I18n::nameOf(QStringLiteral("sr")), QStringLiteral("Srpski"));
    QCOMPARE(I18n::nameOf(QStringLiteral("it")), QString());
}

// Nothing here needs a window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestI18n)
#include "tst_i18n.moc"
