#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

// One colour scheme. Colours are ARGB.
struct QzScheme {
    QString id;    // the value stored under "scheme"
    QString label; // text key of its name
    QRgb accent;   // focus borders, selected items, icons, progress
    QRgb bg;       // background of every screen
    QRgb panel;    // panels, side menus, list backgrounds
    QRgb raised;   // raised surfaces, filled text fields
    QRgb text;     // normal text
    QRgb muted;    // secondary text, hints, placeholders
    QRgb onAccent; // text and icons on the accent colour
};

// The four schemes, in the order of the settings tab.
const QList<QzScheme> &qzSchemes();
// The current scheme ("base" until qzSetScheme runs).
const QzScheme &qzScheme();
// Makes the first scheme with that id current, or "base" for an unknown id.
const QzScheme &qzSetScheme(const QString &id);

QColor qzAccent();
QColor qzBg();
QColor qzPanel();
QColor qzRaised();
QColor qzText();
QColor qzMuted();
QColor qzOnAccent();

// Maps a fixed colour of the "base" look onto a scheme (the current one by
// default), keeping its alpha.
QRgb qzTh(QRgb c);
QRgb qzTh(QRgb c, const QzScheme &scheme);

// What the toolkit's standard controls draw with, built from a scheme.
struct QzToolkitTheme {
    bool dark = true;
    bool monochrome = false; // palette derivation: monochrome for "graphite"
    QColor seed;             // accent
    QColor surface;          // bg
    QColor primary, secondary;     // accent
    QColor onPrimary, onSecondary; // onAccent
    QColor background;             // screen background: bg
    QColor foreground;             // text
    QColor focusHighlight;         // accent at 35 %
    QColor chipBorder;             // 40FFFFFF, 1 px
    qreal chipFocusWidth = 2.5;    // accent border of a focused chip
    QColor fieldFill;              // raised
    int fieldRadius = 4;
    int fieldFocusWidth = 2;       // accent outline of a focused field
    int fadeMs = 200;              // linear fade to a new scheme
};
QzToolkitTheme qzTheme();
QzToolkitTheme qzTheme(const QzScheme &scheme);

namespace qz {
class Services;
}

// The current scheme for QML. The colour properties change when the scheme
// changes, so every binding on them recolours in place (refresh).
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString scheme READ scheme NOTIFY changed)
    Q_PROPERTY(QStringList schemes READ schemes CONSTANT)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor bg READ bg NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor raised READ raised NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
    // The standard controls' theme.
    Q_PROPERTY(bool monochrome READ monochrome NOTIFY changed)
    Q_PROPERTY(QColor focusHighlight READ focusHighlight NOTIFY changed)
    Q_PROPERTY(QColor chipBorder READ chipBorder CONSTANT)
    Q_PROPERTY(qreal chipFocusWidth READ chipFocusWidth CONSTANT)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY changed)
    Q_PROPERTY(int fieldRadius READ fieldRadius CONSTANT)
    Q_PROPERTY(int fieldFocusWidth READ fieldFocusWidth CONSTANT)
    Q_PROPERTY(int fadeMs READ fadeMs CONSTANT)
public:
    // One per services object (the scheme chosen at start-up); get() is
    // that of the current services.
    explicit Theme(qz::Services &) {}
    static Theme &get();
    static Theme *create(QQmlEngine *, QJSEngine *);

    QString scheme() const { return qzScheme().id; }
    QStringList schemes() const;
    QColor accent() const { return qzAccent(); }
    QColor bg() const { return qzBg(); }
    QColor panel() const { return qzPanel(); }
    QColor raised() const { return qzRaised(); }
    QColor text() const { return qzText(); }
    QColor muted() const { return qzMuted(); }
    QColor onAccent() const { return qzOnAccent(); }
    bool monochrome() const { return qzTheme().monochrome; }
    QColor focusHighlight() const { return qzTheme().focusHighlight; }
    QColor chipBorder() const { return qzTheme().chipBorder; }
    qreal chipFocusWidth() const { return qzTheme().chipFocusWidth; }
    QColor fieldFill() const { return qzTheme().fieldFill; }
    int fieldRadius() const { return qzTheme().fieldRadius; }
    int fieldFocusWidth() const { return qzTheme().fieldFocusWidth; }
    int fadeMs() const { return qzTheme().fadeMs; }

    // qzSetScheme for QML; returns the id that became current.
    Q_INVOKABLE QString setScheme(const QString &id);
    // qzTh for QML. Passing Theme.scheme as the scheme makes a binding follow
    // scheme changes: color: Theme.th(0xF0161A20, Theme.scheme)
    Q_INVOKABLE QColor th(double argb) const;
    Q_INVOKABLE QColor th(double argb, const QString &scheme) const;
    // A scheme's name key and accent colour (for the scheme choice).
    Q_INVOKABLE QString labelOf(const QString &id) const;
    Q_INVOKABLE QColor accentOf(const QString &id) const;
    // Alpha variant of a colour (0..1), for tints of the scheme colours.
    Q_INVOKABLE QColor alpha(const QColor &c, double a) const;

signals:
    void changed();

private:
    friend const QzScheme &qzScheme();
    friend const QzScheme &qzSetScheme(const QString &id);
    const QzScheme *_current = nullptr;
};
