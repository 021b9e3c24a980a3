#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class TvState;

// The live player on the desktop's media controls (MPRIS over the session
// bus): media keys and desktop widgets see the channel and its programme and
// can play, pause, go to the next or previous channel and stop. It exists
// while a player is open and a session bus is there.
class TvMpris : public QObject
{
    Q_OBJECT
public:
    static inline const QString serviceBase = QStringLiteral("org.mpris.MediaPlayer2.dirozuzu");
    static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");

    // Null when there is no session bus (or no D-Bus support in this build).
    static TvMpris *create(TvState &tv);
    ~TvMpris() override;

    // Tells the bus what changed (status, channel, programme).
    void refresh();
    // Leaves the bus at once; the object itself goes later (it may be inside
    // one of its own calls).
    void leave();

    TvState &tv() { return _tv; }
    QString playbackStatus() const;
    QVariantMap metadata() const;
    QString serviceName() const { return _service; }

private:
    explicit TvMpris(TvState &tv);
    bool join();

    TvState &_tv;
    QString _service;
    bool _joined = false;
    QString _lastStatus;
    QVariantMap _lastMetadata;
};
