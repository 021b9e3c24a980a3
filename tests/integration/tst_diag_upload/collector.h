#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>

// A log collector on loopback: takes HTTP requests with a body and keeps
// them. It answers with a given status, or not at all.
class Collector : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit Collector(QObject *parent = nullptr);
    ~Collector() override;
    bool start();
    QString base() const;

    int status = 200;        // 0: never answer
    int connections = 0;
    QList<Request> requests;

private:
    void readFrom(QTcpSocket *s);
    QTcpServer _server;
    QHash<QTcpSocket *, QByteArray> _buf;
};
