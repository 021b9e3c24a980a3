#pragma once

#include "core/tasks.h"
#include "provider/catalogue.h"
#include "ui/controls.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QString>

#include <optional>

class Clock;
class I18n;
class Navigator;
class Store;
class XtreamClient;
namespace qz {
class Services;
}

// The parental lock of one run. Adult categories (Category::adult) are locked
// until their PIN has been entered once in this run; then they stay open
// until the program ends, across sign-outs and profile changes. Locked
// categories are still listed, but the channels of a locked live category are
// left out of channel lists until it is opened.
//
// The PIN in force for an account is the user's own PIN when one was set,
// else the one the provider's panel handed out with the account, else the
// fallback PIN of the build. A stored value is used as stored; only a missing
// one moves on to the next source. PINs are compared and kept in memory only:
// nothing here logs, shows or writes a PIN in clear (the store protects it).
//
// The PIN dialog opens through the navigator, over the current screen. The
// screen that asks hands in an Asker: its message bar, and the token of its
// work. Once that token stopped (the screen went), a dialog not shown yet is
// not shown and no message goes anywhere; a dialog already open still
// answers.
class Pin : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // One per services object (services.get<Pin>()): their store, navigator
    // and texts, and the fallback PIN of their configuration.
    explicit Pin(qz::Services &services, QObject *parent = nullptr);
    ~Pin() override;
    // The lock of the current services.
    static Pin &get();
    static Pin *create(QQmlEngine *, QJSEngine *);

    qz::TaskScope &tasks() { return _tasks; }

    // Who asks for a PIN (see above).
    struct Asker {
        QPointer<QzMessages> messages;
        qz::StopToken screen;
    };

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
    // entered. A wrong or empty answer shows "Wrong PIN" on the asker's
    // message bar; closing the dialog gives false without a message.
    qz::Job<bool> ask(const XtreamClient *client, QString title, Asker asker = {});
    // True at once for a category that is not locked; otherwise asks with the
    // category's name as title and opens the category (its id, for live, movie
    // and series categories alike) when the answer is right.
    qz::Job<bool> unlock(const XtreamClient *client, Category category, Asker asker = {});
    // The change-PIN flow of the settings: the current PIN, then the new one
    // (4 to 8 digits) twice; stores it as the user's PIN of the account.
    qz::Job<> change(const XtreamClient *client, Asker asker = {});

signals:
    // A correct PIN opened a category: channel lists that leave locked
    // channels out should be made again.
    void opened(const QString &categoryId);

private:
    friend class TestPin;
    // The ids of registered categories that are locked now.
    QSet<QString> lockedRegistered() const;
    void open(const QString &categoryId);
    // The digits entered in a PIN dialog, shown 350 ms after the call unless
    // the asker's screen went by then; nothing when it is closed otherwise.
    qz::Job<std::optional<QString>> entered(QString title, QString hint, qz::StopToken screen);
    void tell(const Asker &asker, const QString &textKey);

    Store &_store;
    Navigator &_nav;
    Clock &_clock;
    I18n &_texts;
    QString _fallback;
    QSet<QString> _open;                 // opened by a correct PIN; never shrinks
    QHash<QString, Category> _reg;       // every live category shown in this run
    int _adultRegistered = 0;            // registered categories that are lockable
    qz::TaskScope _tasks;                // last: its work ends before the rest goes
};
