// The demo panel answers as the player's counterpart: API, guide, streams (played
// by the mpv command-line player), pictures, services, control and fault switches.
// The tests are spread over tst_demopanel.cpp (catalogue and API), streams.cpp,
// services.cpp and hostile.cpp in this folder.
#pragma once

#include "demopanel.h"
#include "rawhttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>

struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QMap<QByteArray, QByteArray> headers; // lower-case names
};

Answer fetch(QNetworkAccessManager &nam, const QString &url, const QByteArray &method = "GET", const QByteArray &body = {},
             const QList<QPair<QByteArray, QByteArray>> &headers = {});
inline QJsonObject obj(const Answer &a) { return QJsonDocument::fromJson(a.body).object(); }
inline QJsonArray arr(const Answer &a) { return QJsonDocument::fromJson(a.body).array(); }
// A field of /proc/PID/status in KiB (VmRSS, VmHWM …).
qint64 procStatusKib(qint64 pid, const char *field);

class TestDemoPanel : public QObject {
    Q_OBJECT

    DemoPanel panel{{"--tz", "+02:00", "--channels", "300"}};
    QNetworkAccessManager nam;
    QJsonObject info;

    quint16 port() const;
    QString api(const QString &query, const QString &user = "demo") const;
    void control(const QString &path);
    qint64 special(const char *name) const;
    // Runs mpv on an address and returns its terminal output; empty when mpv failed.
    QString mpv(const QString &url, const QStringList &extra = {});
    // A raw request to the panel, read as given (see RawHttp::read).
    RawHttp::Answer raw(const QByteArray &target, qint64 limit = 1 << 30, int idleMs = 5000,
                        const QByteArray &headers = {});

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // tst_demopanel.cpp: sign-in, lists, guide, movie and series details.
    void signIn_data();
    void signIn();
    void liveListMirrorsRealPanels();
    void browsingNeeds();
    void bigAccount();
    void lists_data();
    void lists();
    void seriesInfo_data();
    void seriesInfo();
    void vodInfo_data();
    void vodInfo();
    void guide_data();
    void guide();
    void commandLineDefaults();
    void bigCatalogueAndIds();
    void requestsAreRecorded();
    void controlByPostWithoutBody();

    // streams.cpp: ranges, limits, dead channels, catch-up, radio, playback.
    void ranges_data();
    void ranges();
    void connectionLimits_data();
    void connectionLimits();
    void quickZapping();
    void deadChannels();
    void timeshift_data();
    void timeshift();
    void liveJoinsMidStream();
    void streamFaults_data();
    void streamFaults();
    void radioTitlesAndCovers();
    void mpvPlays_data();
    void mpvPlays();

    // services.cpp: pictures, directory, pairing, log collector, updates, demo seeding.
    void logos_data();
    void logos();
    void silentLogoHoldsNoThread();
    void thumbnails();
    void directory_data();
    void directory();
    void pairing();
    void logCollector_data();
    void logCollector();
    void update_data();
    void update();
    void seedReplacesTheDemoProfile();

    // hostile.cpp: fault switches and what they do to the bytes on the wire.
    void faults_data();
    void faults();
    void hostile_data();
    void hostile();
    void oneConnectionAtATime();
    void sharedBodiesKeepMemoryBounded();
    void stopsPromptlyWhileHoldingConnections();
};
