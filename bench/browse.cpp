// The live channel browser on the 200 000 channels of the demo provider's
// account `big`, beside a bare Qt Quick ListView of the same rows (two lines
// of text, the browser's row height) fed from a plain QAbstractListModel:
//   open          from opening the browser to the first frame with its rows;
//                 the bare list: its model filled from the same names, to its
//                 first frame
//   Down held     300 auto-repeated Down keys about 30 ms apart (or as fast as
//                 frames come): per key, the time to the next frame
//   group, search choosing a category, All again, and the search "news", to
//                 the frame that shows the result (the browser filters off the
//                 UI thread; the bare list filters in a plain loop on it, which
//                 shows the size of the work)
//   closing       the longest UI-thread gap over the 10 s after closing
//   memory        resident memory and malloc's bytes in use with the list
//                 open, and 10 s after it closed
// Each with the longest time the UI thread could not turn (a 1 ms ticker), by
// the wall clock and without the time the thread waited for a CPU. Medians
// over alternated rounds.
//
//   build/bin/bench_browse [rounds]   (5 when not given; needs a display:
//                                      ./qz bench runs it under Xvfb)
#include "appwindow.h"
#include "core/memory.h"
#include "core/services.h"
#include "core/store.h"
#include "core/tasks.h"
#include "demopanel.h"
#include "features/channels/channel_model.h"
#include "features/channels/group_model.h"
#include "features/live/live_tab.h"
#include "features/logos/logos.h"
#include "items.h"
#include "provider/xtream_client.h"
#include "testenv.h"
#include "ui/navigator.h"
#include "uigap.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <functional>
#include <mutex>

namespace {

constexpr int kKeys = 300;
constexpr int kRepeatMs = 30;
constexpr int kReleaseWaitMs = 10000;
const QString kSearch = QStringLiteral("news");

QElapsedTimer g_clock;
qint64 nowNs() { return g_clock.nsecsElapsed(); }

double residentMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toDouble() * 4096 / 1048576.0;
}

// Bytes the program holds from malloc (in use, not merely kept by the
// allocator), in MiB; 0 where the C library cannot tell.
double heapInUseMiB()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1048576.0;
#else
    return 0;
#endif
}

// Runs the event loop until done() or ms have passed, looking every
// millisecond without keeping a CPU busy; deferred deletions included (as the
// application's own event loop does them).
bool spin(const std::function<bool()> &done, int ms)
{
    if (done())
        return true;
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done() || t.elapsed() >= ms)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    return done();
}

// The time of the first frame put on screen whose scene was taken while a
// condition held. The condition is read on the UI thread once per frame,
// after animations and polishing (the list lays out its rows then) and just
// before the scene is handed to the renderer; the first swap after that
// scene's synchronisation shows it (a swap of the frame before can still come
// in between when the renderer has a thread of its own).
class FrameWatch
{
public:
    explicit FrameWatch(QQuickWindow &window)
    {
        _animated = QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [this] {
            if (_want && _state.load() == Idle && _want()) {
                _want = nullptr;
                _state = Met;
            }
        }, Qt::DirectConnection);
        _synced = QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window, [this] {
            int met = Met;
            if (_state.compare_exchange_strong(met, Synced))
                _syncedNs = nowNs();
        }, Qt::DirectConnection);
        _swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] {
            int synced = Synced;
            if (_state.compare_exchange_strong(synced, Shown))
                _shownNs = nowNs();
        }, Qt::DirectConnection);
    }
    ~FrameWatch()
    {
        QObject::disconnect(_animated);
        QObject::disconnect(_synced);
        QObject::disconnect(_swapped);
    }
    // Looks for the condition from the next frame on.
    void arm(std::function<bool()> condition)
    {
        _shownNs = -1;
        _syncedNs = -1;
        _state = Idle;
        _want = std::move(condition);
    }
    // ms from t0 to the frame that showed it; -1 when none came within ms.
    double waitMs(qint64 t0, int ms = 120000)
    {
        spin([this] { return _shownNs.load() >= 0; }, ms);
        _want = nullptr;
        const qint64 at = _shownNs.load();
        return at < 0 ? -1 : double(at - t0) / 1e6;
    }

    // ms from t0 to the synchronisation of that frame's scene (the UI
    // thread's part of it done), once waitMs() found the frame.
    double syncedMs(qint64 t0) const { return _syncedNs.load() < 0 ? -1 : double(_syncedNs.load() - t0) / 1e6; }

private:
    enum { Idle, Met, Synced, Shown };
    QMetaObject::Connection _animated;
    QMetaObject::Connection _synced;
    QMetaObject::Connection _swapped;
    std::function<bool()> _want;
    std::atomic<int> _state{Idle};
    std::atomic<qint64> _shownNs{-1};
    std::atomic<qint64> _syncedNs{-1};
};

// Whether the list shows rows in its viewport, each of them as ok() wants.
bool rowsShown(QQuickItem *list, const std::function<bool(int row, const QString &title)> &ok)
{
    if (!list || !list->isVisible())
        return false;
    auto *content = list->property("contentItem").value<QQuickItem *>();
    if (!content)
        return false;
    const qreal top = list->property("contentY").toReal();
    const qreal bottom = top + list->height();
    int shown = 0;
    for (QQuickItem *c : content->childItems()) {
        if (!c->isVisible() || c->y() + c->height() <= top || c->y() >= bottom)
            continue;
        const QVariant title = c->property("title");
        if (!title.isValid())
            continue;
        if (!ok(c->property("index").toInt(), title.toString()))
            return false;
        ++shown;
    }
    return shown > 0;
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Figure {
    QList<double> ms;
    QList<double> handledMs; // held keys: the key's own handling on the UI thread
    QList<double> syncedMs;  // held keys: to the scene handed to the renderer
    QList<double> gapWall;
    QList<double> gapOwn;
};

struct Side {
    Figure open, keys, category, all, search, close;
    QList<double> rssBefore, rssOpen, rssClosed;
    QList<double> heapBefore, heapOpen, heapClosed;
};

// One action measured: the time to the frame that shows its result, and the
// longest UI-thread gaps from the action to that frame.
template<typename Act>
void measure(Figure &f, FrameWatch &watch, std::function<bool()> shown, Act act)
{
    spin([] { return false; }, 200); // what came before settles
    UiGapMeter meter;
    watch.arm(std::move(shown));
    meter.start();
    const qint64 t0 = nowNs();
    act();
    f.ms << watch.waitMs(t0);
    meter.stop();
    f.gapWall << meter.longestWallUs() / 1000.0;
    f.gapOwn << meter.longestOwnUs() / 1000.0;
}

// A held Down key: auto-repeated presses about kRepeatMs apart, the next one
// no sooner than the frame of the last; the median time per key to its frame.
void holdDown(Figure &f, FrameWatch &watch, QQuickWindow &window)
{
    spin([] { return false; }, 300);
    UiGapMeter meter;
    meter.start();
    QList<double> steps, handled, synced;
    for (int i = 0; i < kKeys; ++i) {
        watch.arm([] { return true; });
        const qint64 t0 = nowNs();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), i > 0);
        QCoreApplication::sendEvent(&window, &press);
        handled << double(nowNs() - t0) / 1e6;
        steps << watch.waitMs(t0, 10000);
        synced << watch.syncedMs(t0);
        spin([&] { return nowNs() - t0 >= qint64(kRepeatMs) * 1000000; }, kRepeatMs);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    meter.stop();
    if (std::count(steps.begin(), steps.end(), -1.0) > 0)
        std::fprintf(stderr, "bench_browse: %lld keys drew no frame within 10 s\n",
                     qint64(std::count(steps.begin(), steps.end(), -1.0)));
    f.ms << median(steps);
    f.handledMs << median(handled);
    f.syncedMs << median(synced);
    f.gapWall << meter.longestWallUs() / 1000.0;
    f.gapOwn << meter.longestOwnUs() / 1000.0;
}

// The bare list's rows.
struct BareRow {
    QString name;
    QString category;
};

class BareModel : public QAbstractListModel
{
public:
    enum { TitleRole = Qt::UserRole + 1, DetailRole };
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(rows.size()))
            return {};
        const BareRow &r = rows[size_t(index.row())];
        return role == TitleRole ? QVariant(r.name) : role == DetailRole ? QVariant(r.category) : QVariant();
    }
    QHash<int, QByteArray> roleNames() const override { return {{TitleRole, "title"}, {DetailRole, "detail"}}; }
    void reset(std::vector<BareRow> next)
    {
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
    std::vector<BareRow> rows;
};

// Where the browser's list sits in a 1280×720 window (beside the group
// column, below the search box), with a delegate of two lines of the
// browser's sizes.
const char *const kBareQml = R"(
import QtQuick
ListView {
    x: 268; y: 72; width: 1004; height: 648
    clip: true
    focus: true
    reuseItems: true
    keyNavigationEnabled: false
    highlightFollowsCurrentItem: false
    cacheBuffer: 152
    delegate: Rectangle {
        required property int index
        required property string title
        required property string detail
        width: ListView.view.width
        height: 76
        color: ListView.isCurrentItem ? "#37474F" : "transparent"
        Column {
            x: 82; width: parent.width - 120
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text { width: parent.width; text: title; color: "white"; font.pixelSize: 17; elide: Text.ElideRight }
            Text { width: parent.width; text: detail; color: "#9E9E9E"; font.pixelSize: 14; elide: Text.ElideRight }
        }
    }
    Keys.onDownPressed: {
        currentIndex = Math.min(count - 1, currentIndex + 1)
        positionViewAtIndex(currentIndex, ListView.Center)
    }
}
)";

class Bench
{
public:
    Bench(DemoPanel &panel, int rounds) : _panel(panel), _rounds(rounds) {}
    int run();

private:
    bool fetchNames();
    bool appRound();
    bool bareRound();
    void report();
    LiveTabState *tab() const
    {
        QQuickItem *t = _w->find(QStringLiteral("testLiveTab"));
        return t ? t->property("tabState").value<LiveTabState *>() : nullptr;
    }
    // The browser's rows on screen show the model's current rows, each as ok() wants.
    bool appShows(const std::function<bool(const ChannelListModel &m, int row)> &ok) const
    {
        LiveTabState *t = tab();
        if (!t || !t->shownOnce() || t->channels()->busy())
            return false;
        const ChannelListModel &m = *t->channels();
        return rowsShown(_w->find(QStringLiteral("channelList")), [&](int row, const QString &title) {
            return row < m.count() && title == m.data(m.index(row), ChannelListModel::TitleRole).toString()
                && ok(m, row);
        });
    }
    bool bareShows(const std::function<bool(int row)> &ok) const
    {
        return rowsShown(_bareList, [&](int row, const QString &title) {
            return row < int(_bareModel->rows.size()) && title == _bareModel->rows[size_t(row)].name && ok(row);
        });
    }

    DemoPanel &_panel;
    const int _rounds;
    std::vector<BareRow> _names; // the account's channels, in the server's order
    QString _category;            // the biggest unlocked category
    int _categorySize = 0;
    int _allRows = 0;
    int _searchRows = 0;
    double _fetchMs = 0; // the provider's list alone, over loopback, read by the client
    QSet<QString> _icons; // the logo addresses of the list
    QList<double> _logoMiB; // what the run's logo cache holds of them after each round

    std::unique_ptr<qztest::TestServices> _env;
    std::unique_ptr<qztest::AppWindow> _w;
    std::unique_ptr<FrameWatch> _appWatch;
    QQuickView _bare;
    std::unique_ptr<FrameWatch> _bareWatch;
    QQuickItem *_bareList = nullptr;
    BareModel *_bareModel = nullptr;
    Side _app, _ref;
};

bool Bench::fetchNames()
{
    XtreamClient client(_panel.base(), QStringLiteral("big"), QStringLiteral("big"), nullptr,
                        [](QString, QString) -> QCoro::Task<> { co_return; });
    std::optional<QList<LiveChannel>> list;
    bool failed = false;
    QElapsedTimer t;
    t.start();
    qz::whenDone(client.liveAll(), [&](const QList<LiveChannel> &l) { list = l; },
                 [&](const std::exception &e) {
                     std::fprintf(stderr, "bench_browse: %s\n", e.what());
                     failed = true;
                 });
    spin([&] { return list.has_value() || failed; }, 180000);
    if (!list)
        return false;
    _fetchMs = double(t.elapsed());
    QHash<QString, int> sizes;
    _names.reserve(size_t(list->size()));
    for (const LiveChannel &c : std::as_const(*list)) {
        _names.push_back({c.name, c.categoryId});
        if (!c.icon.isEmpty())
            _icons.insert(c.icon);
        if (!c.separator && !c.radio)
            ++sizes[c.categoryId];
    }
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        // Category 10 is the adult one, locked behind the PIN.
        const bool bigger = it.value() > _categorySize
            || (it.value() == _categorySize && it.key().toLongLong() < _category.toLongLong());
        if (it.key() != QLatin1String("10") && !it.key().isEmpty() && bigger) {
            _category = it.key();
            _categorySize = it.value();
        }
    }
    return !_names.empty();
}

bool Bench::appRound()
{
    _w->view().show();
    _w->view().requestActivate();
    if (!QTest::qWaitForWindowActive(&_w->view(), 5000))
        std::fprintf(stderr, "bench_browse: the app's window is not active\n");
    spin([] { return false; }, 300);
    Side &s = _app;
    s.rssBefore << residentMiB();
    s.heapBefore << heapInUseMiB();
    auto client = std::make_unique<XtreamClient>(_panel.base(), QStringLiteral("big"), QStringLiteral("big"), nullptr,
                                                 [](QString, QString) -> QCoro::Task<> { co_return; });
    Navigator &nav = _env->navigator();
    measure(s.open, *_appWatch, [this] { return appShows([](const ChannelListModel &, int) { return true; }); }, [&] {
        nav.open(QStringLiteral("bench.live"), {{QStringLiteral("client"), QVariant::fromValue<QObject *>(client.get())},
                                                {QStringLiteral("profileKey"), client->key()},
                                                {QStringLiteral("radio"), false}});
    });
    if (s.open.ms.last() < 0 || !tab()) {
        std::fprintf(stderr, "bench_browse: the browser showed no rows: %s\n",
                     tab() ? qPrintable(tab()->load()->error()) : "no browser");
        return false;
    }
    _allRows = tab()->channels()->count();
    s.rssOpen << residentMiB();
    s.heapOpen << heapInUseMiB();

    // The focus is on the first channel row; Down held.
    if (!spin([this] {
            QQuickItem *f = _w->view().activeFocusItem();
            return f && _w->find(QStringLiteral("channelList"))->isAncestorOf(f);
        }, 10000)) {
        std::fprintf(stderr, "bench_browse: the browser's list has no focus\n");
        return false;
    }
    holdDown(s.keys, *_appWatch, _w->view());

    LiveTabState *t = tab();
    const int category = t->groups()->indexOf(_category);
    const int all = t->groups()->indexOf(QStringLiteral("*"));
    measure(s.category, *_appWatch, [&] {
        return t->selectedGroup() == _category
            && appShows([&](const ChannelListModel &m, int row) { return m.channelAt(row).categoryId == _category; });
    }, [&] { t->chooseGroup(category); });
    measure(s.all, *_appWatch, [&] {
        return t->selectedGroup() == QLatin1String("*") && t->channels()->count() == _allRows
            && appShows([](const ChannelListModel &, int) { return true; });
    }, [&] { t->chooseGroup(all); });
    // What the search dialog sets when Enter closes it.
    measure(s.search, *_appWatch, [&] {
        return t->search() == kSearch && appShows([](const ChannelListModel &m, int row) {
                   return m.channelAt(row).name.contains(kSearch, Qt::CaseInsensitive);
               });
    }, [&] { t->setSearchText(kSearch); });
    _searchRows = t->channels()->count();
    t->clearSearch();
    spin([&] { return !t->channels()->busy() && t->channels()->count() == _allRows; }, 60000);

    UiGapMeter closing;
    closing.start();
    nav.back(nav.top());
    spin([this] { return !tab(); }, 10000);
    // The account's client goes too: it keeps its list a while for the next
    // look, which is not the browser holding it.
    client.reset();
    spin([] { return false; }, kReleaseWaitMs);
    closing.stop();
    s.close.gapWall << closing.longestWallUs() / 1000.0;
    s.close.gapOwn << closing.longestOwnUs() / 1000.0;
    s.rssClosed << residentMiB();
    s.heapClosed << heapInUseMiB();
    // The run's logo cache keeps the logos drawn, for the next look (bounded).
    qint64 logoBytes = 0;
    for (const QString &icon : std::as_const(_icons))
        logoBytes += Logos::get().bytes(icon).size();
    _logoMiB << double(logoBytes) / 1048576.0;
    _w->view().hide();
    return true;
}

bool Bench::bareRound()
{
    _bare.show();
    _bare.requestActivate();
    if (!QTest::qWaitForWindowActive(&_bare, 5000))
        std::fprintf(stderr, "bench_browse: the bare list's window is not active\n");
    spin([] { return false; }, 300);
    Side &s = _ref;
    s.rssBefore << residentMiB();
    s.heapBefore << heapInUseMiB();
    QQmlComponent component(_bare.engine());
    component.setData(kBareQml, QUrl(QStringLiteral("bench:/BareList.qml")));
    measure(s.open, *_bareWatch, [this] { return bareShows([](int) { return true; }); }, [&] {
        _bareModel = new BareModel;
        std::vector<BareRow> rows;
        rows.reserve(_names.size());
        for (const BareRow &r : _names) // copies of their own, as a list read from an answer has
            rows.push_back({QString(r.name.constData(), r.name.size()), QString(r.category.constData(), r.category.size())});
        _bareModel->reset(std::move(rows));
        QObject *made = component.beginCreate(_bare.engine()->rootContext());
        made->setProperty("model", QVariant::fromValue<QObject *>(_bareModel));
        _bareList = qobject_cast<QQuickItem *>(made);
        _bareList->setParentItem(_bare.contentItem());
        component.completeCreate();
        _bareList->forceActiveFocus();
    });
    if (s.open.ms.last() < 0) {
        std::fprintf(stderr, "bench_browse: the bare list showed no rows\n");
        return false;
    }
    s.rssOpen << residentMiB();
    s.heapOpen << heapInUseMiB();
    if (!spin([this] { return _bareList->hasActiveFocus(); }, 5000)) {
        std::fprintf(stderr, "bench_browse: the bare list has no focus\n");
        return false;
    }
    holdDown(s.keys, *_bareWatch, _bare);

    // The same work as the browser's, on the UI thread: the rows whose
    // category or name match, in a plain loop, then the model reset.
    auto filter = [this](const std::function<bool(const BareRow &)> &keep) {
        std::vector<BareRow> rows;
        for (const BareRow &r : _names) {
            if (keep(r))
                rows.push_back(r);
        }
        _bareModel->reset(std::move(rows));
    };
    measure(s.category, *_bareWatch, [&] {
        return bareShows([&](int row) { return _bareModel->rows[size_t(row)].category == _category; });
    }, [&] { filter([&](const BareRow &r) { return r.category == _category; }); });
    measure(s.all, *_bareWatch, [&] {
        return _bareModel->rows.size() == _names.size() && bareShows([](int) { return true; });
    }, [&] { filter([](const BareRow &) { return true; }); });
    measure(s.search, *_bareWatch, [&] {
        return bareShows([&](int row) { return _bareModel->rows[size_t(row)].name.contains(kSearch, Qt::CaseInsensitive); });
    }, [&] { filter([](const BareRow &r) { return r.name.contains(kSearch, Qt::CaseInsensitive); }); });

    UiGapMeter closing;
    closing.start();
    delete _bareList;
    _bareList = nullptr;
    delete _bareModel;
    _bareModel = nullptr;
    spin([] { return false; }, kReleaseWaitMs);
    closing.stop();
    s.close.gapWall << closing.longestWallUs() / 1000.0;
    s.close.gapOwn << closing.longestOwnUs() / 1000.0;
    s.rssClosed << residentMiB();
    s.heapClosed << heapInUseMiB();
    _bare.hide();
    return true;
}

double worst(const QList<double> &v) { return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end()); }

QString load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2)
                                       : QStringLiteral("?");
}

void line(const char *what, const Figure &app, const Figure &ref)
{
    const double a = median(app.ms), r = median(ref.ms);
    std::printf("%-34s %8.1f ms   bare list %8.1f ms   ×%.1f\n", what, a, r, r > 0 ? a / r : 0.0);
    std::printf("%-34s %8.1f ms   bare list %8.1f ms   (worst %.1f / %.1f; without CPU wait %.1f / %.1f)\n",
                "  longest UI gap", median(app.gapWall), median(ref.gapWall), worst(app.gapWall), worst(ref.gapWall),
                median(app.gapOwn), median(ref.gapOwn));
}

void Bench::report()
{
    std::printf("%d rounds; medians (load average now %s)\n", _rounds, qPrintable(load()));
    line("open to first rows drawn", _app.open, _ref.open);
    std::printf("  (the browser's open includes the provider's list over loopback: %.0f ms for it alone, once at start)\n",
                _fetchMs);
    line("Down held, per key to its frame", _app.keys, _ref.keys);
    std::printf("  (%d keys, %d ms apart at the least; the key handled on the UI thread in %.1f ms, bare list %.1f ms;\n"
                "   its frame's scene handed to the renderer at %.1f ms, bare list %.1f ms)\n",
                kKeys, kRepeatMs, median(_app.keys.handledMs), median(_ref.keys.handledMs), median(_app.keys.syncedMs),
                median(_ref.keys.syncedMs));
    line(qPrintable(QStringLiteral("category %1 (%2 channels) drawn").arg(_category).arg(_categorySize)), _app.category,
         _ref.category);
    line(qPrintable(QStringLiteral("All (%1 rows) drawn again").arg(_allRows)), _app.all, _ref.all);
    line(qPrintable(QStringLiteral("search \"%1\" (%2 rows) drawn").arg(kSearch).arg(_searchRows)), _app.search,
         _ref.search);
    std::printf("%-34s %8.1f ms   bare list %8.1f ms   (worst %.1f / %.1f; without CPU wait %.1f / %.1f)\n",
                "closing: longest UI gap in 10 s", median(_app.close.gapWall), median(_ref.close.gapWall),
                worst(_app.close.gapWall), worst(_ref.close.gapWall), median(_app.close.gapOwn), median(_ref.close.gapOwn));
    auto rss = [](const char *what, const QList<double> &a, const QList<double> &r) {
        const double am = median(a), rm = median(r);
        if (am > 0 && rm > 0)
            std::printf("%-34s %+8.0f MiB  bare list %+8.0f MiB  ×%.1f\n", what, am, rm, am / rm);
        else
            std::printf("%-34s %+8.0f MiB  bare list %+8.0f MiB\n", what, am, rm);
    };
    // Each round's figure less the same round's figure before opening.
    auto deltas = [](const QList<double> &after, const QList<double> &before) {
        QList<double> out;
        for (qsizetype i = 0; i < after.size() && i < before.size(); ++i)
            out << after[i] - before[i];
        return out;
    };
    std::printf("%-34s %8.0f MiB  bare list %8.0f MiB\n", "RSS before opening", median(_app.rssBefore),
                median(_ref.rssBefore));
    rss("RSS with the list open", deltas(_app.rssOpen, _app.rssBefore), deltas(_ref.rssOpen, _ref.rssBefore));
    rss("RSS 10 s after it closed", deltas(_app.rssClosed, _app.rssBefore), deltas(_ref.rssClosed, _ref.rssBefore));
    rss("malloc in use with the list open", deltas(_app.heapOpen, _app.heapBefore),
        deltas(_ref.heapOpen, _ref.heapBefore));
    rss("malloc in use 10 s after closing", deltas(_app.heapClosed, _app.heapBefore),
        deltas(_ref.heapClosed, _ref.heapBefore));
    std::printf("  (the run's logo cache, which outlives the browser, held %.1f MiB of logos after the first round, "
                "%.1f MiB after the last)\n",
                _logoMiB.value(0), _logoMiB.value(_logoMiB.size() - 1));
    std::fflush(stdout);
}

int Bench::run()
{
    if (!fetchNames()) {
        std::fprintf(stderr, "bench_browse: no channel list from the demo provider\n");
        return 1;
    }
    _env = std::make_unique<qztest::TestServices>();
    _env->store().setAutostart(false);
    _env->navigator().registerScreen(QStringLiteral("bench.live"),
                                     QUrl::fromLocalFile(qztest::sourceDir() + QStringLiteral("/tests/gui/tst_live_tab/Scene.qml")));
    _w = std::make_unique<qztest::AppWindow>(_env->services());
    if (!_w->show() || !spin([this] { return _w->find(QStringLiteral("qzLoginScreen")) != nullptr; }, 30000)) {
        std::fprintf(stderr, "bench_browse: the app did not start\n");
        return 1;
    }
    _appWatch = std::make_unique<FrameWatch>(_w->view());
    _bare.setGeometry(10, 10, 1280, 720);
    _bare.setColor(QColor(0x10, 0x14, 0x18));
    _bareWatch = std::make_unique<FrameWatch>(_bare);

    std::printf("the live browser on %zu channels (account big), beside a bare ListView of the same rows; "
                "load average at start %s\n",
                _names.size(), qPrintable(load()));
    std::fflush(stdout);
    for (int i = 0; i < _rounds; ++i) {
        // The order alternates, so neither side always runs on a warmer cache.
        const bool ok = i % 2 == 0 ? appRound() && bareRound() : bareRound() && appRound();
        if (!ok)
            return 1;
        std::printf("  round %d (browser / bare list): open %.0f / %.0f ms, key %.1f / %.1f ms, search %.0f / %.0f ms, "
                    "RSS %.0f → %.0f → %.0f / %.0f → %.0f → %.0f MiB, in use %.0f → %.0f → %.0f / %.0f → %.0f → %.0f MiB "
                    "(load %s)\n",
                    i + 1, _app.open.ms.last(), _ref.open.ms.last(), _app.keys.ms.last(), _ref.keys.ms.last(),
                    _app.search.ms.last(), _ref.search.ms.last(), _app.rssBefore.last(), _app.rssOpen.last(),
                    _app.rssClosed.last(), _ref.rssBefore.last(), _ref.rssOpen.last(), _ref.rssClosed.last(),
                    _app.heapBefore.last(), _app.heapOpen.last(), _app.heapClosed.last(), _ref.heapBefore.last(),
                    _ref.heapOpen.last(), _ref.heapClosed.last(), qPrintable(load()));
        std::fflush(stdout);
    }
    report();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qz::keepMemoryReturnable(); // as the player does at start
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    g_clock.start();
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    DemoPanel panel;
    if (!panel.start(60000)) {
        std::fprintf(stderr, "bench_browse: the demo panel did not start\n");
        return 1;
    }
    Bench bench(panel, rounds);
    return bench.run();
}
