// How fast channel logos decode at the size a list draws them (56 × 40):
// straight to that size on one thread, the same through the image provider's
// worker threads from the logos held in memory, and, for comparison in the
// same run, decoding the whole picture and scaling it down afterwards.
//   build/bin/bench_logos [LOGOS PER KIND]   (300 when not given)
#include "core/clock.h"
#include "features/logos/logo_disk.h"
#include "features/logos/logo_image.h"
#include "features/logos/logos.h"
#include "testenv.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickImageResponse>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// One sort of test picture: name labels the row of results, and format is the type name that
// picture() hands to QImage::save.
struct Kind {
    const char *name;
    QSize size;
    const char *format;
};

// Draws and encodes one test logo in memory. The seed sets both the hue and the printed number:
// seed 10 gives 370 % 360 = hue 10. Hues come round again after 360 seeds, but the number still
// tells those pictures apart. Drawing text needs the QGuiApplication that main makes first.
QByteArray picture(QSize size, const char *format, int seed)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(QColor::fromHsv(seed * 37 % 360, 160, 200));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(size.width() * 0.25, size.height() * 0.25, size.width() * 0.5, size.height() * 0.5));
    p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, QString::number(seed));
    // The painter has to let go of the image before it is encoded below.
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Text that is no number gives 0 here, so it ends up at the default just like a missing or
    // negative argument.
    int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    if (n <= 0)
        n = 300;
    const QSize box(56, 40);
    const Kind kinds[] = {
        {"PNG 120x80", {120, 80}, "PNG"},
        {"PNG 512x512", {512, 512}, "PNG"},
        {"JPEG 800x450", {800, 450}, "JPEG"},
    };

    for (const Kind &k : kinds) {
        // All logos are made and encoded before any clock starts, so that work is in none of the
        // figures.
        std::vector<QByteArray> logos;
        qint64 bytes = 0;
        for (int i = 0; i < n; ++i) {
            logos.push_back(picture(k.size, k.format, i));
            bytes += logos.back().size();
        }

        QElapsedTimer t;
        t.start();
        for (const QByteArray &b : logos)
            if (decodeLogo(b, box).isNull())
                return 1;
        const double direct = double(t.nsecsElapsed()) / 1e6;

        t.restart();
        for (const QByteArray &b : logos) {
            QImage full = QImage::fromData(b);
            // Keeping the aspect ratio means the result fits inside the box: 512x512 becomes
            // 40x40, not 56x40.
            if (full.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation).isNull())
                return 1;
        }
        const double scaled = double(t.nsecsElapsed()) / 1e6;

        // The drawing path: logos held by Logos (kept on disk, read once),
        // decoded by the image provider's threads.
        QTemporaryDir dir;
        {
            // The writing cache lives in a scope of its own, so it is gone before Logos opens the
            // same directory. The addresses act as keys and must be spelt the same in the write,
            // the download and the image request.
            LogoDiskCache::Settings s;
            s.dir = dir.path();
            s.maxBytes = 1ll << 30;
            LogoDiskCache disk(s);
            for (int i = 0; i < n; ++i)
                disk.write(QStringLiteral("http://127.0.0.1:9/%1.png").arg(i), logos[size_t(i)], Clock::get().nowMs());
        }
        Logos::Settings ls;
        ls.diskDir = dir.path();
        ls.diskBytes = 1ll << 30;
        ls.memoryBytes = 1ll << 30;
        qztest::TestServices env;
        Logos held(env.services(), ls);
        // Holds on to every download handle while the loop below waits for the results.
        std::vector<std::shared_ptr<Logos::Download>> downloads;
        for (int i = 0; i < n; ++i)
            downloads.push_back(held.download(QStringLiteral("http://127.0.0.1:9/%1.png").arg(i)));
        while (held.resultsHeld() < n)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        LogoImageProvider provider(held.reader());
        int done = 0;
        std::vector<std::unique_ptr<QQuickImageResponse>> responses;
        // The clock restarts only once all n results are held, which keeps disk reads out of the
        // provider's figure.
        t.restart();
        for (int i = 0; i < n; ++i) {
            // mid(1) drops the leading slash of the path, since an image provider is given the id
            // without it.
            responses.emplace_back(provider.requestImageResponse(
                Logos::imageUrl(QStringLiteral("http://127.0.0.1:9/%1.png").arg(i)).path().mid(1), box));
            QObject::connect(responses.back().get(), &QQuickImageResponse::finished, [&done] { ++done; });
        }
        while (done < n)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double pool = double(t.nsecsElapsed()) / 1e6;
        // Failed decodes are looked for after the time is taken, so the check costs the
        // measurement nothing.
        for (const auto &r : responses)
            if (!r->errorString().isEmpty())
                return 1;

        // Times are in milliseconds, hence the factor 1000: 300 logos in 150 ms print as 2000/s
        // and 0.500 ms each. The provider's rate is for all its threads together, the other two
        // are for one thread.
        std::printf("%-13s %4d logos, %6.1f KB each: to 56x40 %7.0f/s (%.3f ms each); image provider, %d threads "
                    "%7.0f/s; whole picture then scaled %7.0f/s\n",
                    k.name, n, double(bytes) / n / 1024, n / direct * 1000, direct / n,
                    LogoImageProvider::decoders().maxThreadCount(), n / pool * 1000, n / scaled * 1000);
    }
    return 0;
}
