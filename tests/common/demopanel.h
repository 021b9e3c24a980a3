// Starts qz-demo-panel on a free port for a test and stops it again.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class DemoPanel {
public:
    // extraArgs go to the panel after "--port 0 --media DIR" (a "--media" in them wins).
    explicit DemoPanel(QStringList extraArgs = {});
    ~DemoPanel();
    DemoPanel(const DemoPanel &) = delete;
    DemoPanel &operator=(const DemoPanel &) = delete;

    // Starts the panel and waits for its base address; false when it does not come in time.
    bool start(int timeoutMs = 20000);
    // The base address, e.g. "http://127.0.0.1:43123"; empty before start.
    QString base() const;
    // A request to the panel (control requests under /_demo/ included), waited
    // for at most 10 s; the body. *ok tells whether a 2xx answer came.
    QByteArray call(const QByteArray &method, const QString &path, bool *ok = nullptr) const;
    // GET /_demo/info.
    QJsonObject info() const;
    // The last `limit` requests the panel recorded, oldest first.
    QJsonArray requests(int limit = 500) const;

    // Ends the panel (SIGTERM, then kill); safe to call twice.
    void stop();
    // Sends SIGTERM and tells whether the panel ended by itself within timeoutMs
    // (it is killed otherwise). The panel is stopped either way.
    bool terminate(int timeoutMs);
    // The panel's process id, or 0 when it is not running.
    qint64 pid() const;

    // The panel's executable: $QZ_DEMO_PANEL, <app dir>/../bin/qz-demo-panel, or the build's bin folder.
    static QString binary();
    // The media folder: $QZ_MEDIA_DIR or <build>/demo-media.
    static QString mediaDir();

private:
    QStringList m_args;
    std::unique_ptr<QProcess> m_proc;
    QString m_base;
};
