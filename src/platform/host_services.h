#pragma once

#include "platform/platform.h"

#include <QObject>
#include <QQmlEngine>

// What the host lent the core, reachable from C++ and QML.
class Host : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool fullScreen READ isFullScreen WRITE setFullScreen NOTIFY fullScreenChanged)
public:
    static Host &get();
    static Host *create(QQmlEngine *, QJSEngine *);

    void attach(const QzHostContext &ctx);
    const QzHostContext &context() const { return _ctx; }

    Q_INVOKABLE void setTitle(const QString &t);
    Q_INVOKABLE QString title() const;
    bool isFullScreen() const;
    void setFullScreen(bool on);
    Q_INVOKABLE void toggleFullScreen() { setFullScreen(!isFullScreen()); }
    Q_INVOKABLE void closeWindow();
    QList<QzDisplay> displays() const;
    // The app channel; invalid when the host does not answer the method.
    QVariant channel(const QString &method, const QVariant &args = {}) const;

signals:
    void fullScreenChanged();

private:
    Host() = default;
    QzHostContext _ctx;
};
