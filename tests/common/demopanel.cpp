/*
 * Runs the panel as a child process and talks HTTP to it. start() launches the executable and
 * takes the first line of its standard output as the base address; call() puts that address before
 * a path and blocks until the answer is in, and info() and requests() parse its body. The process
 * and the address live from a successful start() to stop(), so requests belong in between.
 */
#include "demopanel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QProcessEnvironment>

DemoPanel::DemoPanel(QStringList extraArgs) : m_args(std::move(extraArgs)) {}

DemoPanel::~DemoPanel() { stop(); }

QString DemoPanel::binary() {
    const QString env = qEnvironmentVariable("QZ_DEMO_PANEL");
    if (!env.isEmpty())
        return env;
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString app = QCoreApplication::applicationDirPath();
        candidates << app + "/../bin/qz-demo-panel" << app + "/qz-demo-panel";
    }
#ifdef QZ_BIN_DIR_STR
    candidates << QStringLiteral(QZ_BIN_DIR_STR) + "/qz-demo-panel";
#endif
    // The first executable candidate wins. With none, the last path is returned anyway, and the
    // failure then shows in start(), where waitForStarted() returns false.
    for (const QString &c : candidates)
        if (QFileInfo(c).isExecutable())
            return QFileInfo(c).absoluteFilePath();
    return candidates.isEmpty() ? QStringLiteral("qz-demo-panel") : candidates.constLast();
}

QString DemoPanel::mediaDir() {
    const QString env = qEnvironmentVariable("QZ_MEDIA_DIR");
    if (!env.isEmpty())
        return env;
#ifdef QZ_BIN_DIR_STR
    return QDir::cleanPath(QStringLiteral(QZ_BIN_DIR_STR) + "/../demo-media");
#else
    return QDir::cleanPath(QFileInfo(binary()).absolutePath() + "/../demo-media");
#endif
}

bool DemoPanel::start(int timeoutMs) {
    stop();
    QStringList args{"--port", "0"};
    if (!m_args.contains("--media"))
        args << "--media" << mediaDir();
    args << m_args;
    m_proc = std::make_unique<QProcess>();
    // Only standard error is passed on to the test's own output; standard output stays readable
    // here, because the address line comes on it.
    m_proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_proc->start(binary(), args);
    if (!m_proc->waitForStarted(timeoutMs))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    // Half a line is not enough, so this waits for a complete one, in slices of at most 200 ms
    // with the process state and the deadline checked in between. After a failed start m_proc
    // stays set until the next stop().
    while (!m_proc->canReadLine()) {
        if (m_proc->state() != QProcess::Running || deadline.hasExpired())
            return false;
        m_proc->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
    }
    const QString line = QString::fromUtf8(m_proc->readLine()).trimmed();
    if (!line.startsWith("http://"))
        return false;
    m_base = line;
    return true;
}

QString DemoPanel::base() const { return m_base; }

qint64 DemoPanel::pid() const { return m_proc && m_proc->state() == QProcess::Running ? m_proc->processId() : 0; }

bool DemoPanel::terminate(int timeoutMs) {
    if (!m_proc)
        return false;
    m_proc->terminate();
    // The result has to be taken before stop(), which kills a panel that is still running and
    // drops the process object.
    const bool ended = m_proc->waitForFinished(timeoutMs);
    stop();
    return ended;
}

void DemoPanel::stop() {
    if (!m_proc)
        return;
    if (m_proc->state() != QProcess::NotRunning) {
        m_proc->terminate();
        if (!m_proc->waitForFinished(5000)) {
            m_proc->kill();
            m_proc->waitForFinished(2000);
        }
    }
    m_proc.reset();
    m_base.clear();
}

QByteArray DemoPanel::call(const QByteArray &method, const QString &path, bool *ok) const {
    QNetworkAccessManager nam;
    // Declared after nam, so it is destroyed first: the manager is the reply's parent and would
    // otherwise delete it a second time.
    std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(QNetworkRequest(QUrl(m_base + path)), method, QByteArray()));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // A reply that is already finished emits no further signal, and the loop would then sit until
    // the 10 s timer.
    if (!reply->isFinished())
        loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (ok)
        *ok = reply->isFinished() && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    return reply->isFinished() ? reply->readAll() : QByteArray();
}

QJsonObject DemoPanel::info() const {
    return QJsonDocument::fromJson(call("GET", "/_demo/info")).object();
}

QJsonArray DemoPanel::requests(int limit) const {
    const QJsonDocument doc = QJsonDocument::fromJson(call("GET", "/_demo/requests?limit=" + QString::number(limit)));
    // Takes either a bare array or an object that holds the array under "requests"; other answers
    // give an empty array.
    return doc.isArray() ? doc.array() : doc.object().value("requests").toArray();
}
