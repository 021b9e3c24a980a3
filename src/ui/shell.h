#pragma once

#include <QObject>
#include <QQmlEngine>

// The root of all screens. Its generation key names the current screen tree;
// restart() replaces it (the whole tree is built anew from the splash),
// refresh() keeps the tree and makes everything read its colours and texts
// again. Screens ask for a restart after a sign-in, a sign-out or a change of
// language; the frame carries it out.
class QZApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)
public:
    static QZApp &get();
    static QZApp *create(QQmlEngine *, QJSEngine *);

    int generation() const { return _generation; }

    Q_INVOKABLE void restart();
    Q_INVOKABLE void refresh();

signals:
    void generationChanged();
    void refreshed();

private:
    QZApp() = default;
    int _generation = 1;
};
