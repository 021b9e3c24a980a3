// How long the parental lock takes over a big channel list: lockedIds of the
// categories, visible and visibleAll of 200 000 channels with a few locked
// categories and with none, beside a plain filter through a QSet of ids with
// QList::append (the obvious way) in the same run.
//   build/bin/bench_parental [CHANNELS]   (200 000 when not given)
#include "features/parental/pin.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The median of runs of fn, in microseconds.
double medianUs(int runs, const std::function<void()> &fn)
{
    std::vector<qint64> ns;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        ns.push_back(t.nsecsElapsed());
    }
    std::sort(ns.begin(), ns.end());
    return double(ns[ns.size() / 2]) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    if (n <= 0)
        n = 200000;

    // 400 categories, three of them adult; every channel's category id its
    // own string, as a parsed answer has them.
    QList<Category> cats;
    for (int i = 1; i <= 400; ++i) {
        Category c;
        c.id = QString::number(i);
        c.name = QStringLiteral("Category %1").arg(i);
        c.adult = i == 9 || i == 10 || i == 377;
        cats << c;
    }
    QList<LiveChannel> channels;
    channels.reserve(n);
    for (int i = 0; i < n; ++i) {
        LiveChannel c;
        c.streamId = 1000 + i;
        c.name = QStringLiteral("Channel %1").arg(i);
        c.categoryId = QString::number(1 + (i * 7919) % 400);
        channels << c;
    }
    QList<Category> plain = cats;
    for (Category &c : plain)
        c.adult = false;

    qztest::TestServices env;
    Pin pin(env.services());
    pin.registerCategories(cats);

    const int runs = 21;
    qsizetype kept = 0;
    const double ids = medianUs(runs, [&] { kept = pin.lockedIds(cats).size(); });
    std::printf("lockedIds of %lld categories: %.1f us (%lld locked)\n", qint64(cats.size()), ids, qint64(kept));
    const double vis = medianUs(runs, [&] { kept = pin.visible(cats, channels).size(); });
    std::printf("visible, 3 locked categories, %d channels: %.2f ms (%lld kept)\n", n, vis / 1000, qint64(kept));
    const double all = medianUs(runs, [&] { kept = pin.visibleAll(channels).size(); });
    std::printf("visibleAll, 3 locked categories, %d channels: %.2f ms (%lld kept)\n", n, all / 1000, qint64(kept));
    const double none = medianUs(runs, [&] { kept = pin.visible(plain, channels).size(); });
    std::printf("visible, nothing locked (the same list back): %.2f ms\n", none / 1000);

    // The obvious way, for comparison: a QSet of locked ids and an append per kept row.
    const double naive = medianUs(runs, [&] {
        QSet<QString> locked;
        for (const Category &c : cats)
            if (c.adult)
                locked.insert(c.id);
        QList<LiveChannel> out;
        for (const LiveChannel &c : channels)
            if (!locked.contains(c.categoryId))
                out.append(c);
        kept = out.size();
    });
    std::printf("plain QSet filter with append, same list: %.2f ms (%lld kept)\n", naive / 1000, qint64(kept));
    return 0;
}
