// qzctl: the provider client from the command line, for people diagnosing a
// provider and for tests. Prints JSON lines, one record per line; a failure
// prints {"error": KIND, "detail": TEXT} and ends with exit code 3. The
// password is never printed: addresses show "***" in its place.
#include "provider/xtream_client.h"
#include "core/config.h"
#include "core/memory.h"
#include "json_lines.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

// What is printed, in UTF-8, written out in big pieces.
QByteArray &pending()
{
    static QByteArray b;
    return b;
}

// Needed once more at the end of the work, since print() leaves whatever is below its threshold in
// the buffer.
void flushOut()
{
    QByteArray &b = pending();
    if (!b.isEmpty())
        std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fflush(stdout);
    b.clear();
}

void print(const JsonLine &l)
{
    QByteArray &b = pending();
    l.appendLine(b);
    // 256 << 10 is 262,144 bytes. The size is tested after the append, so a record is not split
    // between two writes.
    if (b.size() >= (256 << 10))
        flushOut();
}

// The type of the record selects the toJson overload, so a new record type needs its own in
// json_lines.h.
template<typename T>
void printAll(const QList<T> &list)
{
    for (const T &r : list)
        print(toJson(r));
}

struct Args {
    QString server, user, pass, command;
    QStringList rest;
};

// Usage errors end with exit code 2.
struct Usage {
    QString text;
};

// Index i counts from the first argument after the command, which main has taken off: in
// "short-epg 12 5" index 0 is 12 and index 1 is 5. A missing or non-numeric argument throws Usage,
// so it ends with exit code 2 and not 3.
qint64 idArg(const Args &a, int i, const char *what)
{
    if (a.rest.size() <= i)
        throw Usage{QStringLiteral("%1 needs %2").arg(a.command, QString::fromLatin1(what))};
    bool ok = false;
    const qint64 v = a.rest[i].toLongLong(&ok);
    if (!ok)
        throw Usage{QStringLiteral("%1: %2 is not a number").arg(QString::fromLatin1(what), a.rest[i])};
    return v;
}

// Runs one command and leaves its failures to the caller as exceptions. The arguments come by
// value because the coroutine's frame has to keep them across its waits.
QCoro::Task<> run(Args a)
{
    if (a.command == QLatin1String("resolve")) {
        if (a.rest.isEmpty())
            throw Usage{QStringLiteral("resolve needs TEXT")};
        // This command finds a server, so it comes before the check for --server. The remaining
        // words are joined by spaces, so the text needs no shell quotes: "resolve AB 12" looks up
        // "AB 12".
        print(JsonLine().add("server", co_await XtreamClient::resolveServer(a.rest.join(QLatin1Char(' ')))));
        co_return;
    }
    if (a.server.isEmpty())
        throw Usage{QStringLiteral("--server is needed")};
    // A sign-in answer may carry the panel's PIN; this tool keeps nothing.
    XtreamClient c(a.server, a.user, a.pass, nullptr, [](QString, QString) -> QCoro::Task<> { co_return; });
    const QString &cmd = a.command;
    if (cmd == QLatin1String("login")) {
        const Account acc = co_await c.login();
        JsonLine l;
        // Without a valid expiry the record has expiry as null and no expiryLocal at all.
        if (acc.expiry.isValid())
            l.add("expiry", acc.expiry.toSecsSinceEpoch()).add("expiryLocal", acc.expiry.toString(Qt::ISODate));
        else
            l.addNull("expiry");
        l.add("wallOffset", co_await c._ofs());
        print(l);
    } else if (cmd == QLatin1String("live")) {
        const QList<Category> cats = co_await c.liveCategories();
        printAll(LiveChannel::byCategory(cats, co_await c.liveStreams()));
    } else if (cmd == QLatin1String("live-categories")) {
        printAll(co_await c.liveCategories());
    } else if (cmd == QLatin1String("vod")) {
        // Without a category the listing action is called directly and its answer read from the
        // root; with one, the client's own method takes the category.
        if (a.rest.isEmpty())
            printAll(co_await c.call(QStringLiteral("get_vod_streams"), {}, [](const xt::Json &j) { return xt::readVodStreams(j.root()); }));
        else
            printAll(co_await c.vodStreams(a.rest[0]));
    } else if (cmd == QLatin1String("vod-categories")) {
        printAll(co_await c.vodCategories());
    } else if (cmd == QLatin1String("series")) {
        if (a.rest.isEmpty())
            printAll(co_await c.call(QStringLiteral("get_series"), {}, [](const xt::Json &j) { return xt::readSeries(j.root()); }));
        else
            printAll(co_await c.series(a.rest[0]));
    } else if (cmd == QLatin1String("series-categories")) {
        printAll(co_await c.seriesCategories());
    } else if (cmd == QLatin1String("episodes")) {
        printAll(co_await c.seriesEpisodes(idArg(a, 0, "SERIES_ID")));
    } else if (cmd == QLatin1String("short-epg")) {
        // Read before LIMIT, so when both are missing the message names ID.
        const qint64 id = idArg(a, 0, "ID");
        printAll(co_await c.shortEpg(id, int(idArg(a, 1, "LIMIT"))));
    } else if (cmd == QLatin1String("epg")) {
        printAll(co_await c.fullEpg(idArg(a, 0, "ID")));
    } else if (cmd == QLatin1String("tz")) {
        const QString tz = co_await c.serverTz();
        JsonLine l;
        l.add("timezone", tz);
        // Looked at only after serverTz() has finished; it can still be empty then and is printed
        // as null.
        if (c.wallOffset())
            l.add("wallOffset", *c.wallOffset());
        else
            l.addNull("wallOffset");
        print(l.add("epgRefresh", c.epgRefresh()));
    } else if (cmd == QLatin1String("urls")) {
        const qint64 id = idArg(a, 0, "ID");
        // A second client builds the addresses with *** as its password, so the real one does not
        // enter them. Nothing is awaited in this branch.
        const XtreamClient shown(a.server, a.user, QStringLiteral("***"));
        Movie m;
        m.streamId = id;
        m.ext = QStringLiteral("mp4");
        Episode e;
        e.id = QString::number(id);
        e.ext = QStringLiteral("mp4");
        print(JsonLine()
                  .add("live", shown.liveUrl(id))
                  .add("movie", shown.movieUrl(m))
                  .add("episode", shown.episodeUrl(e))
                  .add("timeshiftBase", shown.timeshiftBase()));
    } else if (cmd == QLatin1String("radio-title")) {
        print(JsonLine().add("title", co_await c.radioTitle(idArg(a, 0, "ID"))));
    } else if (cmd == QLatin1String("radio-cover")) {
        print(JsonLine().add("cover", co_await c.radioCover(a.rest.join(QLatin1Char(' ')))));
    } else {
        // The check for --server comes first, so an unknown command without a server is told about
        // the server.
        throw Usage{QStringLiteral("unknown command ") + cmd};
    }
}

} // namespace

int main(int argc, char **argv)
{
    qz::keepMemoryReturnable();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qzctl"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "The provider client from the command line; prints JSON lines.\n\nCommands:\n"
        "  login | live | live-categories | vod [CATEGORY] | vod-categories | series [CATEGORY] |\n"
        "  series-categories | episodes SERIES_ID | short-epg ID LIMIT | epg ID | tz |\n"
        "  resolve TEXT | urls ID | radio-title ID | radio-cover TITLE\n\n"
        "The password may come from the environment variable QZ_PASS instead of --pass.\n"
        "A failure prints {\"error\": KIND, \"detail\": TEXT} and exits with 3."));
    p.addHelpOption();
    p.addOption({QStringLiteral("server"), QStringLiteral("Server address."), QStringLiteral("URL")});
    p.addOption({QStringLiteral("user"), QStringLiteral("User name."), QStringLiteral("U")});
    p.addOption({QStringLiteral("pass"), QStringLiteral("Password (or QZ_PASS)."), QStringLiteral("P")});
    p.addOption({QStringLiteral("directory"), QStringLiteral("Operator-code directory (else QZ_DIRECTORY_URL)."), QStringLiteral("URL")});
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."));
    // Ends the process by itself for --help and for an unknown option, so the code below sees
    // well-formed options only.
    p.process(app);

    Args a;
    a.server = p.value(QStringLiteral("server"));
    a.user = p.value(QStringLiteral("user"));
    // Tests whether the option was given, not whether it is empty: --pass "" means an empty
    // password and QZ_PASS is not looked at.
    a.pass = p.isSet(QStringLiteral("pass")) ? p.value(QStringLiteral("pass")) : qEnvironmentVariable("QZ_PASS");
    if (p.isSet(QStringLiteral("directory"))) {
        // The configuration takes this address from the environment, so the option is put there
        // and read back by reload(), before the work starts.
        qputenv("QZ_DIRECTORY_URL", p.value(QStringLiteral("directory")).toUtf8());
        Config::reload();
    }
    a.rest = p.positionalArguments();
    if (a.rest.isEmpty()) {
        std::fputs(qPrintable(p.helpText()), stderr);
        return 2;
    }
    a.command = a.rest.takeFirst();

    int code = 0;
    // Captures nothing: what the coroutine needs comes as parameters, which live in its frame. The
    // pointer to code stays valid because main waits in exec() until the work calls exit().
    auto work = [](Args a, int *code) -> QCoro::Task<> {
        try {
            co_await run(std::move(a));
        } catch (const XtreamError &e) {
            print(JsonLine().add("error", e.kind()).add("detail", e.detail()));
            *code = 3;
        } catch (const Usage &u) {
            std::fprintf(stderr, "qzctl: %s\n", qPrintable(u.text));
            *code = 2;
        }
        // The last records, and an error record after them, may still be in the buffer, so it is
        // written before the loop is told to end.
        flushOut();
        QCoreApplication::exit(*code);
    };
    // Started once the event loop runs, so that an early end can leave it.
    QTimer::singleShot(0, &app, [&] { work(a, &code); });
    // exec() returns the value given to exit(), so the exit code of the work arrives here.
    const int rc = app.exec();
    return rc ? rc : code;
}
