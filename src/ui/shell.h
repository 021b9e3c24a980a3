#pragma once

#include <QObject>
#include <QQmlEngine>

class Navigator;
namespace qz {
class Services;
}

// The root of all screens as QML sees it. Its generation names the current
// screen tree; restart() (the navigator's) replaces it, so the whole tree is
// built anew from the splash; refresh() keeps the tree and makes everything
// read its colours and texts again. Screens ask for a restart after a
// sign-in, a sign-out or a change of language; the frame carries it out.
class QZApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)
public:
    // One per services object (services.get<QZApp>()).
    explicit QZApp(qz::Services &services, QObject *parent = nullptr);
    // That of the current services.
    static QZApp &get();
    static QZApp *create(QQmlEngine *, QJSEngine *);

    int generation() const;

    Q_INVOKABLE void restart();
    Q_INVOKABLE void refresh();

signals:
    void generationChanged();
    void refreshed();

private:
    Navigator &_nav;
};
