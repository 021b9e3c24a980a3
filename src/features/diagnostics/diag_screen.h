#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>

class Navigator;
namespace qz {
class Services;
}

// Controller of the diagnostics screen: the device summary, gathered when the
// screen opens, and the newest lines of the log as they were when it was
// built (the screen does not follow new lines).
class DiagScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(bool summaryReady READ summaryReady NOTIFY summaryChanged)
    Q_PROPERTY(QStringList lines READ lines CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    // The key of this screen on the navigator, which closes it.
    Q_PROPERTY(int screenKey READ screenKey WRITE setScreenKey NOTIFY screenKeyChanged)
public:
    static constexpr int shownLines = 45;

    // Made by QML: the current services.
    explicit DiagScreenState(QObject *parent = nullptr);
    explicit DiagScreenState(qz::Services &services, QObject *parent = nullptr);

    int screenKey() const { return _screenKey; }
    void setScreenKey(int key);

    QStringList summary() const { return _summary; }
    bool summaryReady() const { return _ready; }
    QStringList lines() const { return _lines; }
    // The platform's fixed-width font, for the log lines.
    QString monoFamily() const;

    // Gathers the summary; the view calls it when the screen opens.
    Q_INVOKABLE void open();
    // The back arrow and Back: closes the screen.
    Q_INVOKABLE void back();

    // The summary lines: version; "Player: " and the engine; the host's
    // memory summary; "Last app exits:" and each exit indented by two spaces.
    // Facts the host does not give are left out.
    static QStringList gather();

signals:
    void summaryChanged();
    void screenKeyChanged();

private:
    Navigator &_nav;
    int _screenKey = 0;
    QStringList _summary;
    QStringList _lines;
    bool _ready = false;
};
