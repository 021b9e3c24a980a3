#pragma once

#include "provider/catalogue.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

class QQuickItem;
class Store;
class XtreamClient;

// The parental lock of the whole process. Adult categories (Category::adult)
// are locked until their PIN has been entered once in this run; then they stay
// open until the program ends, across sign-outs and profile changes. Locked
// categories are still listed, but the channels of a locked live category are
// left out of channel lists until it is opened.
//
// The PIN in force for an account is the user's own PIN when one was set,
// else the one the provider's panel handed out with the account, else the
// fallback PIN of the build. A stored value is used as stored; only a missing
// one moves on to the next source. PINs are compared and kept in memory only:
// nothing here logs, shows or writes a PIN in clear (the store protects it).
//
// A "context" is any item of the screen that asks: the PIN dialog opens over
// its window, and messages go to the message bar of the screen (QzMessages::of)
// while the item is still on a window.
class Pin : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The process-wide lock (made at first use from the store and the
    // configuration unless start-up installed one).
    static Pin &get();
    static void setInstance(Pin *pin);
    static Pin *create(QQmlEngine *, QJSEngine *);

    Pin(Store &store, QString fallbackPin, QObject *parent = nullptr);
    ~Pin() override;

    // --- Which categories and channels are locked ---------------------------
    // Lockable and not opened in this run.
    Q_INVOKABLE bool locked(const Category &category) const;
    // Keeps every category of the list under its id (added or replaced, never
    // removed), so that channels can be judged by their category id alone.
    void registerCategories(const QList<Category> &categories);
    // The ids of the categories of the list that are locked.
    QSet<QString> lockedIds(const QList<Category> &categories) const;
    // Whether the category registered under the id is locked; false for an id
    // never registered.
    Q_INVOKABLE bool lockedId(const QString &categoryId) const;
    std::optional<Category> byId(const QString &categoryId) const;
    // The channels whose category is not among lockedIds(categories). The
    // very same list when none is to be left out, else a new one in order.
    QList<LiveChannel> visible(const QList<Category> &categories, const QList<LiveChannel> &channels) const;
    // The channels whose category id is not lockedId. The very same list when
    // none is to be left out, else a new one in order.
    QList<LiveChannel> visibleAll(const QList<LiveChannel> &channels) const;
    // Whether a correct PIN opened the category id in this run.
    bool isOpen(const QString &categoryId) const { return _open.contains(categoryId); }

    // --- The PIN --------------------------------------------------------------
    // The PIN in force for the client's account / for an account key.
    QString code(const XtreamClient &client) const;
    QString codeFor(const QString &account) const;

    // Shows the PIN dialog with the title; true when the PIN in force was
    // entered. A wrong or empty answer shows "Wrong PIN" on the screen's
    // message bar; closing the dialog gives false without a message.
    QCoro::Task<bool> ask(QQuickItem *context, const XtreamClient *client, QString title);
    // True at once for a category that is not locked; otherwise asks with the
    // category's name as title and opens the category (its id, for live, movie
    // and series categories alike) when the answer is right.
    QCoro::Task<bool> unlock(QQuickItem *context, const XtreamClient *client, Category category);
    // The change-PIN flow of the settings: the current PIN, then the new one
    // (4 to 8 digits) twice; stores it as the user's PIN of the account.
    QCoro::Task<> change(QQuickItem *context, const XtreamClient *client);

signals:
    // A correct PIN opened a category: channel lists that leave locked
    // channels out should be made again.
    void opened(const QString &categoryId);

private:
    friend class TestPin;
    // The ids of registered categories that are locked now.
    QSet<QString> lockedRegistered() const;
    void open(const QString &categoryId);
    static void tell(QQuickItem *context, const QString &textKey);

    QPointer<Store> _store;
    QString _fallback;
    QSet<QString> _open;                 // opened by a correct PIN; never shrinks
    QHash<QString, Category> _reg;       // every live category shown in this run
    int _adultRegistered = 0;            // registered categories that are lockable
};
