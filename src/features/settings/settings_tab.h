#pragma once

#include "core/tasks.h"
#include "features/settings/settings_items.h"
#include "ui/controls.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QDateTime>

#include <optional>

class HomeNav;
class I18n;
class Navigator;
class Pin;
class QZApp;
class Store;
class Updater;
class XtreamClient;
namespace qz {
class Services;
}

// Controller of the settings tab (SettingsTab.qml), the body of the home
// screen's Settings section: a menu of five sections and a pane with the
// selected section's items. Options write one preference each and the pane
// is drawn again from the store once the write is done, so it always shows
// what is stored; a change of language restarts the screens, a change of
// colour scheme recolours them in place. Action rows check for an update,
// open the diagnostics, sign out, and change the parental PIN.
//
// Where the focus goes is decided here and carried out by the view through
// menuFocusRequested and paneFocusRequested.
class SettingsTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The home screen's provider client (an XtreamClient).
    Q_PROPERTY(QObject *client READ client WRITE setClient NOTIFY clientChanged)
    // The account key, server "|" user.
    Q_PROPERTY(QString profileKey READ profileKey WRITE setProfileKey NOTIFY profileKeyChanged)
    // The tab's message bar.
    Q_PROPERTY(QzMessages *messages READ messages WRITE setMessages NOTIFY messagesChanged)
    Q_PROPERTY(int section READ section NOTIFY sectionChanged)
    // icon and label of each section, in menu order.
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    Q_PROPERTY(SettingsItems *items READ items CONSTANT)
    Q_PROPERTY(int compactBelow READ compactBelow CONSTANT)
public:
    static constexpr int compactWidth = 620;  // narrower than this: the menu shows symbols only
    static constexpr qint64 openFocusMs = 450;

    // Made by QML: the current services.
    explicit SettingsTabState(QObject *parent = nullptr);
    explicit SettingsTabState(qz::Services &services, QObject *parent = nullptr);
    ~SettingsTabState() override;

    qz::TaskScope &tasks() { return _tasks; }

    QObject *client() const;
    void setClient(QObject *client);
    QString profileKey() const { return _profileKey; }
    void setProfileKey(const QString &key);
    QzMessages *messages() const { return _messages; }
    void setMessages(QzMessages *messages);
    int section() const { return _section; }
    QVariantList sections() const;
    SettingsItems *items() { return &_items; }
    int compactBelow() const { return compactWidth; }

    // The view is shown: takes over the home screen's settings focus, gives
    // the focus to the selected section's menu row after 450 ms, and draws
    // the selected section.
    Q_INVOKABLE void open();
    // A menu row gained the focus: its section is shown at once.
    Q_INVOKABLE void select(int section);
    // OK or a click on a menu row: its section, then the focus into the pane.
    Q_INVOKABLE void choose(int section);
    // A key pressed while the focus is in the menu / in the pane; true when
    // it was used here (the view then accepts it).
    Q_INVOKABLE bool menuKey(int key);
    Q_INVOKABLE bool paneKey(int key);
    // OK or a click on an item of the pane.
    Q_INVOKABLE void activate(int row);
    // The focus to the selected section's menu row (the home screen's
    // settings focus while this tab is shown).
    Q_INVOKABLE void focusMenu();

    // The expiry as the account row shows it: "…" (unknown), "unlimited"
    // for an invalid date, else the local date as YYYY-MM-DD.
    static QString expiryText(const std::optional<QDateTime> &expiry, const QString &unlimited);

signals:
    void clientChanged();
    void profileKeyChanged();
    void messagesChanged();
    void sectionChanged();
    // The view gives the focus to this section's menu row.
    void menuFocusRequested(int section);
    // The view gives the focus to the pane's first item, after the next frame.
    void paneFocusRequested();

private:
    XtreamClient *xtream() const;
    AccountFacts accountFacts() const;
    // The selected section drawn anew (reset) or again in place (redraw).
    void rebuild();
    void redraw();
    qz::Job<> focusLater();
    qz::Job<> loadAccount();
    qz::Job<> write(QString pref, QVariant value);
    qz::Job<> chooseLanguage(QString code);
    qz::Job<> chooseScheme(QString id);
    qz::Job<> toggle(QString id);
    qz::Job<> checkForUpdate();
    qz::Job<> openDiagnostics();
    qz::Job<> signOut();

    qz::Services &_services;
    Store &_store;
    I18n &_texts;
    Navigator &_nav;
    HomeNav &_homeNav;
    QZApp &_app;
    Pin &_pin;
    Updater &_updater;
    QPointer<QObject> _client;
    QString _profileKey;
    QPointer<QzMessages> _messages;
    int _section = 0;
    bool _opened = false;
    bool _accountAsked = false;
    std::optional<QDateTime> _expiry;
    SettingsItems _items;
    qz::TaskScope _tasks; // last: its work ends before the rest goes
};
