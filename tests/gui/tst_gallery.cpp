// The gallery of common controls rendered in every scheme; the pictures stay in
// the shots folder for people to look at.
#include "core/i18n.h"
#include "testenv.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QtTest>

class TestGallery : public QObject
{
    Q_OBJECT
private slots:
    void focusBorderInEveryScheme_data();
    void focusBorderInEveryScheme();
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
    I18n::get().setLang(QStringLiteral("en"));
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

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    TestGallery t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_gallery.moc"
