/*
 * Checks the colour schemes by switching the active one and reading colours back through the free
 * qz functions, the Theme object and the toolkit theme. The active scheme is shared by the whole
 * process: qzSetScheme or Theme::setScheme writes it, and the later reads follow it. A test
 * therefore selects its scheme before it reads a colour, and cleanup puts base back so that no
 * choice leaks into the next test. The map tests feed 32-bit ARGB values to qzTh and expect the
 * alpha byte to pass through while known RGB values are replaced.
 */
#include "ui/theme.h"

#include <QSignalSpy>
#include <QtTest>

class TestTheme : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs this after each data row too, so a row that picks midnight can't colour the next
    // one.
    void cleanup() { qzSetScheme(QStringLiteral("base")); }
    void schemes();
    void setScheme_data();
    void setScheme();
    void thInBaseIsIdentity_data();
    void thInBaseIsIdentity();
    void thMaps_data();
    void thMaps();
    void qmlAccessorsFollowTheScheme();
    void toolkitTheme();
};

void TestTheme::schemes()
{
    QStringList ids, labels;
    for (const QzScheme &s : qzSchemes()) {
        ids << s.id;
        labels << s.label;
    }
    QCOMPARE(ids, QStringList({"base", "midnight", "amber", "graphite"}));
    QCOMPARE(labels, QStringList({"sch_base", "sch_midnight", "sch_amber", "sch_graphite"}));
    // Index 2 is sure to be amber here, because a failed QCOMPARE of the ids above returns from
    // the test first.
    const QzScheme &amber = qzSchemes().at(2);
    QCOMPARE(amber.accent, 0xFFF2A93Bu);
    QCOMPARE(amber.bg, 0xFF17140Fu);
    QCOMPARE(amber.panel, 0xFF241F17u);
    QCOMPARE(amber.raised, 0xFF2F281Du);
    QCOMPARE(amber.text, 0xFFF1EBE1u);
    QCOMPARE(amber.muted, 0xFFA69C8Bu);
    QCOMPARE(amber.onAccent, 0xFF2A1A00u);
}

void TestTheme::setScheme_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QColor>("accent");
    QTest::newRow("midnight") << "midnight" << "midnight" << QColor(0x4C, 0x8D, 0xFF);
    QTest::newRow("graphite") << "graphite" << "graphite" << QColor(0xE6, 0xE6, 0xE6);
    // An id outside the list selects base, and the result reports base, not the id asked for.
    QTest::newRow("old stored value") << "ocean" << "base" << QColor(0x14, 0xA3, 0xA3);
    QTest::newRow("empty") << "" << "base" << QColor(0x14, 0xA3, 0xA3);
}

void TestTheme::setScheme()
{
    QFETCH(QString, id);
    QFETCH(QString, selected);
    QFETCH(QColor, accent);
    // The returned scheme and the active one are checked apart: a setter could return the right
    // entry without storing it.
    QCOMPARE(qzSetScheme(id).id, selected);
    QCOMPARE(qzScheme().id, selected);
    QCOMPARE(qzAccent(), accent);
}

void TestTheme::thInBaseIsIdentity_data()
{
    QTest::addColumn<quint32>("c");
    QTest::newRow("panel with alpha") << 0xE6161A20u;
    QTest::newRow("blend source") << 0x80123B3Du;
    // Alpha 00 has to survive as well, since identity covers all 32 bits and not just visible
    // colours.
    QTest::newRow("bg, transparent") << 0x000B1418u;
    QTest::newRow("other") << 0x7F123456u;
}

void TestTheme::thInBaseIsIdentity()
{
    QFETCH(quint32, c);
    qzSetScheme(QStringLiteral("base"));
    QCOMPARE(qzTh(c), QRgb(c));
}

void TestTheme::thMaps_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<quint32>("c");
    QTest::addColumn<quint32>("expected");
    // Only the low 24 bits are looked up: 161A20 becomes 18213A, and E6 stays in front.
    QTest::newRow("midnight panel keeps alpha") << "midnight" << 0xE6161A20u << 0xE618213Au;
    QTest::newRow("midnight card") << "midnight" << 0xF0161A20u << 0xF018213Au;
    QTest::newRow("midnight bg") << "midnight" << 0x990E1A22u << 0x990F1522u;
    QTest::newRow("midnight raised") << "midnight" << 0xFF1E2328u << 0xFF223052u;
    QTest::newRow("midnight other unchanged") << "midnight" << 0xCC000000u << 0xCC000000u;
    // bg a quarter of the way to accent: 0F1522 → 4C8DFF gives 1E3359 (rounded).
    QTest::newRow("midnight blend") << "midnight" << 0xB3123B3Du << 0xB31E3359u;
    // Per channel, 17140F to F2A93B: 23 + 219/4 = 77.75 gives 4E, 20 + 149/4 = 57.25 gives 39, 15
    // + 44/4 = 26 gives 1A.
    QTest::newRow("amber blend") << "amber" << 0xFF123B3Du << 0xFF4E391Au;
    QTest::newRow("graphite blend") << "graphite" << 0x40123B3Du << 0x40474747u;
    QTest::newRow("graphite panel") << "graphite" << 0x801C2024u << 0x801E1E1Eu;
}

void TestTheme::thMaps()
{
    QFETCH(QString, scheme);
    QFETCH(quint32, c);
    QFETCH(quint32, expected);
    qzSetScheme(scheme);
    // Compared as hex text, so that a mismatch prints readable channels instead of two decimal
    // numbers.
    QCOMPARE(QString::number(qzTh(c), 16), QString::number(expected, 16));
}

void TestTheme::qmlAccessorsFollowTheScheme()
{
    Theme &t = Theme::get();
    // The spy must exist before the switch, or the first signal goes uncounted.
    QSignalSpy spy(&t, &Theme::changed);
    QCOMPARE(t.setScheme(QStringLiteral("amber")), QStringLiteral("amber"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(t.bg(), QColor(0x17, 0x14, 0x0F));
    QCOMPARE(t.onAccent(), QColor(0x2A, 0x1A, 0x00));
    // A JavaScript number above 2^31 reaches th intact.
    QCOMPARE(t.th(double(0xE6161A20u)).rgba(), 0xE6241F17u);
    // The second argument names the scheme to map through, so base returns the colour untouched
    // while amber stays active.
    QCOMPARE(t.th(double(0xE6161A20u), QStringLiteral("base")).rgba(), 0xE6161A20u);
    // Choosing the scheme that is already active emits nothing, so the count stays at 1.
    t.setScheme(QStringLiteral("amber"));
    QCOMPARE(spy.count(), 1);
}

void TestTheme::toolkitTheme()
{
    qzSetScheme(QStringLiteral("graphite"));
    QzToolkitTheme g = qzTheme();
    QVERIFY(g.dark);
    QVERIFY(g.monochrome);
    qzSetScheme(QStringLiteral("midnight"));
    QzToolkitTheme m = qzTheme();
    QVERIFY(!m.monochrome);
    QCOMPARE(m.primary, QColor(0x4C, 0x8D, 0xFF));
    QCOMPARE(m.secondary, m.primary);
    QCOMPARE(m.onPrimary, QColor(0x07, 0x14, 0x30));
    QCOMPARE(m.background, QColor(0x0F, 0x15, 0x22));
    // 0.35 × 255 = 89.25, which rounds to an alpha of 89.
    QCOMPARE(m.focusHighlight.alpha(), qRound(0.35 * 255));
    QCOMPARE(m.chipBorder.rgba(), 0x40FFFFFFu);
    // The same colour that thMaps expects for midnight's raised surface.
    QCOMPARE(m.fieldFill, QColor(0x22, 0x30, 0x52));
    QCOMPARE(m.fadeMs, 200);
}

QTEST_GUILESS_MAIN(TestTheme)
#include "tst_theme.moc"
