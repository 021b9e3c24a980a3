#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>

// One audio or subtitle track as the engine lists it. id is libmpv's track id
// in decimal, or the pseudo-ids "auto" and "no" for a current choice; the
// other fields are null when the stream does not name them.
struct TrackInfo {
    Q_GADGET
    QML_VALUE_TYPE(trackInfo)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString language MEMBER language)
    Q_PROPERTY(QString codec MEMBER codec)
public:
    QString id;
    QString title;
    QString language;
    QString codec;
    bool operator==(const TrackInfo &o) const = default;
};

// How the picture fills the view.
namespace FitMode {
Q_NAMESPACE
QML_ELEMENT
enum Value { Fit, Zoom, Stretch };
Q_ENUM_NS(Value)
} // namespace FitMode

// How the app draws text subtitles over the video.
struct SubtitleStyle {
    Q_GADGET
    QML_VALUE_TYPE(subtitleStyle)
    Q_PROPERTY(bool visible MEMBER visible)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(double fontSize MEMBER fontSize)
    Q_PROPERTY(int fontWeight MEMBER fontWeight)
    Q_PROPERTY(double lineHeight MEMBER lineHeight)
    Q_PROPERTY(QString fontFamily MEMBER fontFamily)
    Q_PROPERTY(QColor shadowColor MEMBER shadowColor)
    Q_PROPERTY(int alignment MEMBER alignment)
    Q_PROPERTY(double marginLeft MEMBER marginLeft)
    Q_PROPERTY(double marginTop MEMBER marginTop)
    Q_PROPERTY(double marginRight MEMBER marginRight)
    Q_PROPERTY(double marginBottom MEMBER marginBottom)
public:
    bool visible = true;
    QColor color = Qt::white;
    QColor background = QColor(0, 0, 0, 0xAA);
    double fontSize = 32;
    int fontWeight = 400;             // QFont::Normal
    double lineHeight = 1.4;
    QString fontFamily;               // empty: the default family
    QColor shadowColor;               // invalid: no shadow
    int alignment = Qt::AlignHCenter; // centred
    double marginLeft = 16;
    double marginTop = 0;
    double marginRight = 16;
    double marginBottom = 24;
    bool operator==(const SubtitleStyle &o) const = default;
};
