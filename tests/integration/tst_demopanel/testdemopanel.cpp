/*
 * Supplies the steps the demo panel tests share: HTTP requests that wait for their answer, raw
 * requests, mpv runs and calls to the panel's control paths. The panel starts once for the whole
 * run, and its info object is kept so that special() can look up numbers by name. Before each test
 * function the panel gets a reset and a kick over HTTP.
 */
#include "testdemopanel.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <QtTest>

Answer fetch(QNetworkAccessManager &nam, const QString &url, const QByteArray &method, const QByteArray &body,
             const QList<QPair<QByteArray, QByteArray>> &headers) {
    QNetworkRequest req{QUrl(url)};
    // Redirects are not followed, so a test sees the 3xx status and its headers themselves.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(30000);
    req.setHeader(QNetworkRequest::UserAgentHeader, "QZPlayer");
    for (const auto &[k, v] : headers) req.setRawHeader(k, v);
    QNetworkReply *r = nam.sendCustomRequest(req, method, body);
    // The local loop turns the asynchronous request into a blocking call. The transfer timeout
    // above also ends a stalled request with finished, so the loop cannot wait forever on a silent
    // server.
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer a;
    // Without an HTTP response the attribute is invalid and the status becomes 0; error then tells
    // why.
    a.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = r->readAll();
    a.error = r->error();
    for (const auto &[k, v] : r->rawHeaderPairs()) a.headers[k.toLower()] = v;
    r->deleteLater();
    return a;
}

qint64 procStatusKib(qint64 pid, const char *field) {
    QFile f(QString("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a field from matching a longer name. "VmRSS:   1234 kB" is cut after the
    // colon, trimmed to "1234 kB" and gives 1234.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qsizetype(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

quint16 TestDemoPanel::port() const { return quint16(QUrl(panel.base()).port()); }

QString TestDemoPanel::api(const QString &query, const QString &user) const {
    return panel.base() + "/player_api.php?username=" + user + "&password=" + user + query;
}

void TestDemoPanel::control(const QString &path) {
    QCOMPARE(fetch(nam, panel.base() + "/_demo/" + path, "POST").status, 200);
}

qint64 TestDemoPanel::special(const char *name) const {
    return info.value("special").toObject().value(name).toInteger();
}

QString TestDemoPanel::mpv(const QString &url, const QStringList &extra) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("mpv", QStringList{"--no-config", "--ao=null", "--vo=null", "--length=1", "--msg-level=all=info",
                               "--term-playing-msg=DURATION=${=duration}"} + extra + QStringList{url});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    const QString out = QString::fromUtf8(p.readAll());
    return p.exitCode() == 0 ? out : QString();
}

RawHttp::Answer TestDemoPanel::raw(const QByteArray &target, qint64 limit, int idleMs, const QByteArray &headers) {
    RawHttp c(port());
    if (!c.send("GET", target, headers))
        return {};
    return c.read(limit, idleMs);
}

void TestDemoPanel::initTestCase() {
    QVERIFY(panel.start());
    QVERIFY(panel.base().startsWith("http://127.0.0.1:"));
    info = obj(fetch(nam, panel.base() + "/_demo/info"));
    QVERIFY(special("news") > 0);
}

void TestDemoPanel::init() {
    control("reset");
    control("kick");
}

void TestDemoPanel::cleanupTestCase() { panel.stop(); }
