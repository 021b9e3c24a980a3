// A tiny HTTP server on loopback that sends one MPEG-TS file in an endless
// loop at a steady rate, like a live channel, and can hold the stream back
// to make the player stall. It keeps the User-Agent of every request.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

class PacedServer : public QObject
{
    Q_OBJECT
public:
    // bytesPerSecond: the rate after an initial burst of burstBytes.
    PacedServer(QByteArray data, qint64 bytesPerSecond, qint64 burstBytes, QObject *parent = nullptr);
    bool start();
    QString url(const QString &path = QStringLiteral("/live/stream.ts")) const;
    // While held, nothing more is sent (the connections stay open).
    void setHeld(bool held) { _held = held; }
    QStringList userAgents() const { return _userAgents; }

private:
    struct Client {
        QPointer<QTcpSocket> socket;
        QByteArray request;
        bool started = false;
        qint64 offset = 0;
    };
    void onConnection();
    void tick();
    void send(Client &c, qint64 bytes);

    QTcpServer _server;
    QTimer _timer;
    QByteArray _data;
    qint64 _rate;
    qint64 _burst;
    bool _held = false;
    QList<Client *> _clients;
    QStringList _userAgents;
};
