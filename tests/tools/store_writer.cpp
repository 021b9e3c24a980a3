// A preferences writer for the crash test: opens the store, saves a value
// once, then rewrites the file with a new generation as fast as it can,
// printing each generation it starts and each one that is on disk. It links
// only the core, so a thousand of them start quickly.
#include "core/store.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

namespace {

QString payload(qint64 gen)
{
    QString out = QString::number(gen) + QLatin1Char(':');
    const QString unit = QStringLiteral("%1-").arg(gen * 7919 % 100003);
    while (out.size() < 48 * 1024)
        out += unit;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    Store store(QString::fromLocal8Bit(argv[1]));
    store.init();
    if (!store.contains(QStringLiteral("kept"))) {
        QCoro::waitFor(store.setText(QStringLiteral("kept"), QStringLiteral("saved once, ünïcode ✓")));
        QCoro::waitFor(store.flush());
    }
    qint64 gen = store.text(QStringLiteral("payload")).section(QLatin1Char(':'), 0, 0).toLongLong();
    std::printf("ready %lld\n", gen);
    std::fflush(stdout);
    for (;;) {
        ++gen;
        std::printf("start %lld\n", gen);
        std::fflush(stdout);
        QCoro::waitFor(store.setText(QStringLiteral("payload"), payload(gen)));
        std::printf("done %lld\n", gen);
        std::fflush(stdout);
    }
}
