#include "ui/navigation.h"

#include "core/clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QFile>
#include <QQmlComponent>
#include <QQuickItem>

#include <coroutine>
#include <memory>

namespace {

// One opened screen, from its push until it completes. A child of the screen
// item, so it goes when the screen goes.
class ScreenSession : public QObject
{
    Q_OBJECT
public:
    ScreenSession(QQuickItem *screen, qz::ScreenDone done) : QObject(screen), _done(std::move(done)) {}
    ~ScreenSession() override { finish(std::nullopt); }

    void finish(std::optional<QVariant> result)
    {
        if (!_done)
            return;
        // Handed over from the event loop: the screen may be half destroyed
        // now, and whoever waits must see it gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done = std::move(_done), result = std::move(result)] { done(result); }, Qt::QueuedConnection);
        _done = nullptr;
    }

private:
    qz::ScreenDone _done;
};

QQuickItem *frameOf(QQuickItem *at)
{
    for (QQuickItem *p = at; p; p = p->parentItem()) {
        if (p->objectName() == QLatin1String("qzAppFrame"))
            return p;
    }
    return nullptr;
}

// Screens live in the QML module of their feature folder.
QUrl screenUrl(const QString &name)
{
    static const char *const modules[] = {"Qz/Signin", "Qz/Diagnostics", "Qz"};
    for (const char *m : modules) {
        const QString path = QStringLiteral(":/qt/qml/%1/%2.qml").arg(QLatin1String(m), name);
        if (QFile::exists(path))
            return QUrl(QStringLiteral("qrc") + path);
    }
    return QUrl(QStringLiteral("qrc:/qt/qml/Qz/%1.qml").arg(name));
}

} // namespace

namespace qz {

QQuickItem *pushScreen(QQuickItem *at, const QString &name, const QVariantMap &props, ScreenDone done)
{
    QQuickItem *frame = frameOf(at);
    QQmlEngine *engine = frame ? qmlEngine(frame) : nullptr;
    if (!engine)
        return nullptr;
    // The component lives as long as the frame (one generation).
    auto *component = new QQmlComponent(engine, screenUrl(name), frame);
    if (component->isError()) {
        qWarning("screen %s: %s", qPrintable(name), qPrintable(component->errorString()));
        return nullptr;
    }
    QVariant item;
    QMetaObject::invokeMethod(frame, "pushScreen", Q_RETURN_ARG(QVariant, item),
                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(component)),
                              Q_ARG(QVariant, QVariant(props)));
    auto *screen = qvariant_cast<QQuickItem *>(item);
    if (!screen)
        return nullptr;
    new ScreenSession(screen, std::move(done));
    return screen;
}

QCoro::Task<std::optional<QVariant>> openScreen(QQuickItem *at, QString name, QVariantMap props)
{
    qz::Once<std::optional<QVariant>> closed;
    if (!pushScreen(at, name, props, closed.sink()))
        co_return std::nullopt;
    co_return co_await closed;
}

void closeScreen(QQuickItem *screen, std::optional<QVariant> result)
{
    if (!screen)
        return;
    if (auto *session = screen->findChild<ScreenSession *>(QString(), Qt::FindDirectChildrenOnly))
        session->finish(std::move(result));
    if (QQuickItem *frame = frameOf(screen))
        QMetaObject::invokeMethod(frame, "popScreen", Q_ARG(QVariant, QVariant::fromValue<QObject *>(screen)));
}

} // namespace qz

#include "navigation.moc"
