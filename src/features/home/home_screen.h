#pragma once

#include "core/profile.h"
#include "core/tasks.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

class HomeNav;
class I18n;
class Navigator;
class Store;
class XtreamClient;
namespace qz {
class Services;
}

// Controller of the home screen: the one provider client of the signed-in
// profile, the sections on offer and the current one, the way back to the
// player, the exit question and the update check a moment after opening.
//
// Sections, in rail order: "home" (only with "autostart" off), "live",
// "radio" (once the live list shows a station), "movies", "series",
// "settings". A section's body is made anew each time the section is
// entered; the view loads bodyView with bodyProps whenever bodyChanged().
class HomeScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int screenKey READ screenKey WRITE setScreenKey NOTIFY screenKeyChanged)
    // The signed-in profile (a Profile) the screen was opened with.
    Q_PROPERTY(QVariant profile READ profile WRITE setProfile NOTIFY profileChanged)
    Q_PROPERTY(QString profileKey READ profileKey NOTIFY profileChanged)
    // The provider client every section gets, made on first use.
    Q_PROPERTY(QObject *client READ clientObject NOTIFY profileChanged)
    Q_PROPERTY(QStringList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(QString current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool returnToPlayer READ returnToPlayer NOTIFY returnToPlayerChanged)
    Q_PROPERTY(QUrl bodyView READ bodyView NOTIFY bodyChanged)
    Q_PROPERTY(QVariantMap bodyProps READ bodyProps NOTIFY bodyChanged)
public:
    static constexpr qint64 bodyFocusMs = 350;
    static constexpr qint64 firstControlMs = 50;
    static constexpr qint64 updateCheckMs = 3000;
    // Every section that can be on offer, in rail order.
    static const QStringList allSections;

    // Made by QML: the current services.
    explicit HomeScreenState(QObject *parent = nullptr);
    explicit HomeScreenState(qz::Services &services, QObject *parent = nullptr);
    ~HomeScreenState() override;

    qz::TaskScope &tasks() { return _tasks; }

    int screenKey() const { return _screenKey; }
    void setScreenKey(int key);
    QVariant profile() const { return QVariant::fromValue(_profile); }
    void setProfile(const QVariant &profile);
    QString profileKey() const { return _profile.key(); }
    XtreamClient *client();
    QObject *clientObject();

    QStringList sections() const { return _sections; }
    QString current() const { return _current; }
    bool hasRadio() const { return _hasRadio; }
    bool returnToPlayer() const { return _returnToPlayer; }
    QUrl bodyView() const;
    QVariantMap bodyProps();

    // The screen is on screen: starts the update check's wait and the look
    // for radio stations, and moves into the body of a section that does
    // not place the focus itself.
    Q_INVOKABLE void open();
    // A rail tile or a bottom bar item chose the section.
    Q_INVOKABLE void select(const QString &section);
    // A navigation action of a section or a player.
    Q_INVOKABLE void onAction(const QString &action);
    // The home tab's way to the channel list.
    Q_INVOKABLE void openLive();
    // Reopens the player on the last channel, with its navigation menu,
    // under the black cover (the live browser does it).
    Q_INVOKABLE void goBackToPlayer();
    // The platform's back action on the home screen: back to the player, or
    // the exit question.
    Q_INVOKABLE void back();
    // A key that reached the rail while `tile` has the focus; true when the
    // rail swallows it.
    Q_INVOKABLE bool railKey(int key, const QString &tile);

    // Leaves the application: through the host, else by closing the window.
    void leave();
    // The screen is the one on top of the navigator.
    bool shown() const;

signals:
    void screenKeyChanged();
    void profileChanged();
    void sectionsChanged();
    void currentChanged();
    void returnToPlayerChanged();
    // The body must be made anew (another section, or the same one again).
    void bodyChanged();
    // Moving into the body: give the focus to the body's focus area ...
    void focusBody();
    // ... and, when nothing inside the body took it, to its first control.
    void focusFirstControl();

private:
    void update();
    void setCurrent(const QString &section, bool anew = false);
    void setReturnToPlayer(bool on);
    qz::Job<> moveIntoBody();
    qz::Job<> lookForRadio();
    qz::Job<> checkForUpdateLater();
    qz::Job<> askExit();

    qz::Services &_services;
    Store &_store;
    Navigator &_nav;
    HomeNav &_homeNav;
    I18n &_texts;
    int _screenKey = 0;
    Profile _profile;
    XtreamClient *_client = nullptr;
    QStringList _sections;
    QString _current;
    bool _hasRadio = false;
    bool _returnToPlayer = false;
    bool _opened = false;
    bool _asking = false;
    qz::Latest _bodyMove;   // a later move into the body overtakes an earlier one
    qz::TaskScope _tasks;   // last: its work ends before the rest goes
};
