// Start-up: from starting the program to its window mapped and to its first
// frame on screen, for the player (qzplayer, the sign-in path) beside a bare
// Qt Quick Controls window built with this bench (bench-bare-window), in
// alternated rounds of the same run. Both are timed from outside the same
// way: the map from the X server, the first frame from a preloaded probe
// that notes when the first buffer swap has returned.
//
//   build/bin/bench_startup [rounds]   (needs a display: ./qz bench runs it under Xvfb)

#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <poll.h>

namespace {

qint64 nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

qint64 windowPid(Display *d, Window w)
{
    static const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    qint64 pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success
        && data && n == 1 && format == 32)
        pid = qint64(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

// Shared libraries the process has mapped.
int libraries(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    QSet<QByteArray> libs;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        if (at < 0)
            continue;
        const QByteArray path = line.mid(at);
        if (path.endsWith(".so") || path.contains(".so."))
            libs.insert(path);
    }
    return int(libs.size());
}

struct Run {
    double mappedMs = -1;
    double frameMs = -1;
    int libs = 0;
};

Run launch(Display *d, const QString &program, const QProcessEnvironment &env, const QString &frameFile)
{
    Run out;
    QFile::remove(frameFile);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    const qint64 t0 = nowNs();
    p.start(program, {});
    if (!p.waitForStarted(10000))
        return out;
    const qint64 pid = p.processId();
    pollfd pfd{ConnectionNumber(d), POLLIN, 0};
    while ((out.mappedMs < 0 || out.frameMs < 0) && nowNs() - t0 < 30'000'000'000LL) {
        ::poll(&pfd, 1, 2);
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == MapNotify && out.mappedMs < 0 && windowPid(d, ev.xmap.window) == pid)
                out.mappedMs = double(nowNs() - t0) / 1e6;
        }
        if (out.frameMs < 0) {
            QFile f(frameFile);
            if (f.open(QIODevice::ReadOnly)) {
                bool ok = false;
                const qint64 at = f.readAll().trimmed().toLongLong(&ok);
                if (ok)
                    out.frameMs = double(at - t0) / 1e6;
            }
        }
        if (p.state() == QProcess::NotRunning)
            break;
    }
    out.libs = libraries(pid);
    p.kill();
    p.waitForFinished(10000);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "bench_startup: needs an X display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XFlush(d);

    const QString bin = QCoreApplication::applicationDirPath();
    const QString player = QDir(bin).filePath(QStringLiteral("../qzplayer"));
    const QString bare = QDir(bin).filePath(QStringLiteral("bench-bare-window"));
    const QString probe = QDir(bin).filePath(QStringLiteral("qz-first-frame-probe.so"));
    for (const QString &f : {player, bare, probe}) {
        if (!QFile::exists(f)) {
            std::fprintf(stderr, "bench_startup: %s is missing\n", qPrintable(f));
            return 2;
        }
    }

    QTemporaryDir home;
    const QString frameFile = home.path() + QStringLiteral("/first-frame");
    QProcessEnvironment common = QProcessEnvironment::systemEnvironment();
    common.insert(QStringLiteral("LD_PRELOAD"), probe);
    common.insert(QStringLiteral("QZ_FIRST_FRAME_FILE"), frameFile);
    // Nothing of the user's: a profile of its own (kept over the rounds, as a
    // user's is), and outside services that refuse at once.
    QProcessEnvironment playerEnv = common;
    playerEnv.insert(QStringLiteral("QZ_CONFIG_DIR"), home.path() + QStringLiteral("/config"));
    playerEnv.insert(QStringLiteral("QZ_DATA_DIR"), home.path() + QStringLiteral("/data"));
    playerEnv.insert(QStringLiteral("QZ_DIRECTORY_URL"), QStringLiteral("http://127.0.0.1:9"));
    playerEnv.insert(QStringLiteral("QZ_LOG_URL"), QStringLiteral("http://127.0.0.1:9"));
    playerEnv.insert(QStringLiteral("QZ_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9"));

    // One start of each first: files in the page cache, the profile made.
    launch(d, bare, common, frameFile);
    launch(d, player, playerEnv, frameFile);

    QList<double> pMap, pFrame, bMap, bFrame;
    int pLibs = 0, bLibs = 0;
    std::printf("round  player mapped/frame   bare mapped/frame   (ms from start)\n");
    for (int i = 0; i < rounds; ++i) {
        Run p, b;
        // Alternate which goes first, so neither always follows the other.
        if (i % 2) {
            p = launch(d, player, playerEnv, frameFile);
            b = launch(d, bare, common, frameFile);
        } else {
            b = launch(d, bare, common, frameFile);
            p = launch(d, player, playerEnv, frameFile);
        }
        if (p.mappedMs < 0 || p.frameMs < 0 || b.mappedMs < 0 || b.frameMs < 0) {
            std::fprintf(stderr, "bench_startup: round %d did not reach a frame\n", i + 1);
            continue;
        }
        pMap << p.mappedMs;
        pFrame << p.frameMs;
        bMap << b.mappedMs;
        bFrame << b.frameMs;
        pLibs = p.libs;
        bLibs = b.libs;
        std::printf("%5d  %6.0f / %6.0f      %6.0f / %6.0f\n", i + 1, p.mappedMs, p.frameMs, b.mappedMs, b.frameMs);
    }
    XCloseDisplay(d);
    if (pMap.isEmpty())
        return 1;
    std::printf("start-up, median of %lld rounds: window mapped %.0f ms vs bare %.0f ms (%.2fx); "
                "first frame %.0f ms vs bare %.0f ms (%.2fx); goal <= 1.30x\n",
                qlonglong(pMap.size()), median(pMap), median(bMap), median(pMap) / median(bMap), median(pFrame),
                median(bFrame), median(pFrame) / median(bFrame));
    std::printf("shared libraries mapped at the first frame: player %d, bare window %d\n", pLibs, bLibs);
    return 0;
}
