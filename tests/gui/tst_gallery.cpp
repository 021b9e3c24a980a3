// The gallery of common controls rendered in every scheme; the pictures stay in
// the shots folder for people to look at.
#include "focusmark.h"
#include "testenv.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QtTest>

class TestGallery : public QObject
{
    Q_OBJECT
    // Each test its own services: texts in English, the scheme it sets.
    std::unique_ptr<qztest::TestServices> _env;

private slots:
    void init() { _env = std::make_unique<qztest::TestServices>(); }
    void cleanup() { _env.reset(); }
    void focusBorderInEveryScheme_data();
    void focusBorderInEveryScheme();
    void everyFocusableControlShowsTheMark_data();
    void everyFocusableControlShowsTheMark();
    void picturesShowTheFocusMark();
    void arrowsKeepToTheRow();
};

namespace {

QQuickItem *findIn(QQuickItem *it, const QString &name)
{
    if (it->objectName() == name)
        return it;
    for (QQuickItem *c : it->childItems()) {
        if (QQuickItem *f = findIn(c, name))
            return f;
    }
    return nullptr;
}

std::unique_ptr<QQuickView> openGallery()
{
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl::fromLocalFile(qztest::sourceDir() + QStringLiteral("/tools/gallery/Gallery.qml")));
    if (view->status() != QQuickView::Ready)
        return nullptr;
    view->resize(1280, 1900);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

// The controls the keys can reach, in the order of the page.
void focusables(QQuickItem *it, QList<QQuickItem *> &out)
{
    if (!it->isVisible())
        return;
    for (QQuickItem *c : it->childItems()) {
        if (c->isVisible() && c->isEnabled() && c->activeFocusOnTab() && c->width() > 0 && c->height() > 0)
            out << c;
        focusables(c, out);
    }
}

QString nameOf(QQuickItem *it)
{
    if (!it->objectName().isEmpty())
        return it->objectName();
    const QVariant text = it->property("text");
    return QString::fromLatin1(it->metaObject()->className()) + (text.isValid() ? " " + text.toString() : QString());
}

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

void TestGallery::focusBorderInEveryScheme_data()
{
    QTest::addColumn<QString>("scheme");
    for (const QzScheme &s : qzSchemes())
        QTest::newRow(qPrintable(s.id)) << s.id;
}

void TestGallery::focusBorderInEveryScheme()
{
    QFETCH(QString, scheme);
    qzSetScheme(scheme);
    auto view = openGallery();
    QVERIFY(view);
    QQuickItem *tile = findIn(view->contentItem(), QStringLiteral("galleryTile"));
    QVERIFY(tile);
    tile->forceActiveFocus();
    QQuickItem *mark = findIn(tile, QStringLiteral("focusMark"));
    QVERIFY(mark);
    QTRY_COMPARE(mark->property("level").toReal(), 1.0);

    QImage shot;
    // A frame after the animation's last step.
    QTRY_VERIFY((shot = view->grabWindow(), !shot.isNull()));
    const QString file = qztest::shotsDir() + QStringLiteral("/gallery-%1.png").arg(scheme);
    QVERIFY(shot.save(file));
    qInfo("picture: %s", qPrintable(file));

    // The 2-pixel border is the accent colour on both sides; inside it, the
    // accent tint over the background (neither pure accent nor pure bg).
    const qreal dpr = shot.devicePixelRatio();
    const QRectF r = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
    const int midY = int((r.center().y()) * dpr);
    const QColor accent = qzAccent();
    for (int x : {int(r.left() * dpr) + 1, int(r.right() * dpr) - 2})
        QVERIFY2(near(shot.pixelColor(x, midY), accent), qPrintable(shot.pixelColor(x, midY).name()));
    QVERIFY2(near(shot.pixelColor(int(r.top() * dpr) + 4, int(r.top() * dpr) + 1), accent) ||
                 near(shot.pixelColor(int(r.center().x() * dpr), int(r.top() * dpr) + 1), accent),
             "top border");
    const QColor inside = shot.pixelColor(int(r.left() * dpr) + 5, int(r.top() * dpr) + 5);
    QVERIFY2(!near(inside, accent) && !near(inside, qzBg()), qPrintable(inside.name()));
    // An unfocused tile has no border.
    QQuickItem *other = findIn(view->contentItem(), QStringLiteral("longest_en"));
    QVERIFY(other);
    const QRectF o = other->mapRectToScene(QRectF(0, 0, other->width(), other->height()));
    QVERIFY(near(shot.pixelColor(int(o.left() * dpr) + 1, int(o.center().y() * dpr)), qzBg()));
}

void TestGallery::everyFocusableControlShowsTheMark_data()
{
    focusBorderInEveryScheme_data();
}

void TestGallery::everyFocusableControlShowsTheMark()
{
    QFETCH(QString, scheme);
    qzSetScheme(scheme);
    auto view = openGallery();
    QVERIFY(view);
    view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    QList<QQuickItem *> controls;
    focusables(view->contentItem(), controls);
    QVERIFY2(controls.size() >= 20, qPrintable(QString::number(controls.size())));

    // Park the focus on the page itself, so nothing shows a mark.
    QQuickItem *page = findIn(view->contentItem(), QStringLiteral("galleryPage"));
    QVERIFY(page);
    page->forceActiveFocus();
    for (QQuickItem *c : controls)
        QVERIFY(qztest::waitForMark(c, false));
    const QImage idle = view->grabWindow();
    QStringList failed;
    for (QQuickItem *c : controls) {
        const QRectF mark = qztest::focusMarkRect(c);
        c->forceActiveFocus();
        QTRY_VERIFY(c->hasActiveFocus());
        QVERIFY(qztest::waitForMark(c, true));
        const QImage shot = view->grabWindow();
        QString why;
        // The mark is there when focused and is not there before.
        if (!qztest::accentBorderAt(shot, mark, &why))
            failed << nameOf(c) + QStringLiteral(": no mark, ") + why;
        else if (qztest::accentBorderAt(idle, mark))
            failed << nameOf(c) + QStringLiteral(": the mark shows without the focus");
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

void TestGallery::picturesShowTheFocusMark()
{
    // qz-gallery --shots as people run it, one picture per scheme.
    QTemporaryDir out;
    QProcess gallery;
    gallery.setProcessChannelMode(QProcess::ForwardedChannels);
    gallery.start(qztest::buildDir() + QStringLiteral("/bin/qz-gallery"), {QStringLiteral("--shots"), out.path()});
    QVERIFY(gallery.waitForFinished(60000));
    QCOMPARE(gallery.exitCode(), 0);

    // Where the first tile's mark is, from the same page at the same size.
    auto view = openGallery();
    QVERIFY(view);
    QQuickItem *tile = findIn(view->contentItem(), QStringLiteral("galleryTile"));
    QVERIFY(tile);
    const QRectF mark = qztest::focusMarkRect(tile);
    for (const QzScheme &s : qzSchemes()) {
        qzSetScheme(s.id);
        const QString file = out.path() + QStringLiteral("/gallery-%1.png").arg(s.id);
        const QImage shot(file);
        QVERIFY2(!shot.isNull(), qPrintable(file));
        QString why;
        QVERIFY2(qztest::accentBorderAt(shot, mark, &why), qPrintable(s.id + QStringLiteral(": ") + why));
        QVERIFY(shot.save(qztest::shotsDir() + QStringLiteral("/qz-gallery-%1.png").arg(s.id)));
    }
}

void TestGallery::arrowsKeepToTheRow()
{
    auto view = openGallery();
    QVERIFY(view);
    view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    QQuickItem *radio = findIn(view->contentItem(), QStringLiteral("galleryRadioTile"));
    QVERIFY(radio);
    radio->forceActiveFocus();
    // The language buttons above reach over the tile's right end; Right stays
    // in the row (past the disabled tile) and Left comes back.
    QTest::keyClick(view.get(), Qt::Key_Right);
    QCOMPARE(nameOf(view->activeFocusItem()), QStringLiteral("galleryContinue"));
    QTest::keyClick(view.get(), Qt::Key_Left);
    QCOMPARE(nameOf(view->activeFocusItem()), QStringLiteral("galleryRadioTile"));
    QTest::keyClick(view.get(), Qt::Key_Left);
    QCOMPARE(nameOf(view->activeFocusItem()), QStringLiteral("galleryTile"));
}

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    TestGallery t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_gallery.moc"
