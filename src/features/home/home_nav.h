#pragma once

#include <QObject>
#include <QQmlEngine>

#include <functional>

namespace qz {
class Services;
}

// The navigation values the home screen shares with the live channel browser
// and the players for the whole run (one per services object): what covers the
// home screen while the player is being reopened, the requests to reopen the
// player (with its navigation menu), whether the automatic start on the last
// channel already happened, and how the settings tab takes the focus.
class HomeNav : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // 0 nothing, 1 the splash picture, 2 plain black over the whole home screen.
    Q_PROPERTY(int playerCover READ playerCover WRITE setPlayerCover NOTIFY playerCoverChanged)
    Q_PROPERTY(bool reopenPlayer READ reopenPlayer WRITE setReopenPlayer NOTIFY reopenPlayerChanged)
    Q_PROPERTY(bool openWithMenu READ openWithMenu WRITE setOpenWithMenu NOTIFY openWithMenuChanged)
public:
    enum Cover { NoCover = 0, SplashCover = 1, BlackCover = 2 };
    Q_ENUM(Cover)

    explicit HomeNav(qz::Services &services, QObject *parent = nullptr);
    static HomeNav *create(QQmlEngine *, QJSEngine *);
    // The values of the current services.
    static HomeNav &get();

    int playerCover() const { return _playerCover; }
    void setPlayerCover(int cover);
    bool reopenPlayer() const { return _reopenPlayer; }
    void setReopenPlayer(bool on);
    bool openWithMenu() const { return _openWithMenu; }
    void setOpenWithMenu(bool on);

    // Set the first time a television browser has loaded its lists in a run;
    // never cleared, so the automatic start happens at most once per run.
    bool autostartDone() const { return _autostartDone; }
    void setAutostartDone() { _autostartDone = true; }

    // Registered by the settings tab while it is shown: moves the focus to
    // its current item. Empty when no settings tab is shown.
    void setSettingsFocus(std::function<void()> action) { _settingsFocus = std::move(action); }
    bool hasSettingsFocus() const { return bool(_settingsFocus); }
    // Runs the registered action; false when there is none.
    Q_INVOKABLE bool runSettingsFocus();

    // The updater's automatic check, registered once at start-up; the home
    // screen runs it 3 s after it opens. Nothing happens while none is
    // registered.
    void setUpdateCheck(std::function<void()> check) { _updateCheck = std::move(check); }
    bool hasUpdateCheck() const { return bool(_updateCheck); }
    // Runs the registered check; false when there is none.
    Q_INVOKABLE bool runUpdateCheck();

signals:
    void playerCoverChanged();
    void reopenPlayerChanged();
    void openWithMenuChanged();

private:
    int _playerCover = NoCover;
    bool _reopenPlayer = false;
    bool _openWithMenu = false;
    bool _autostartDone = false;
    std::function<void()> _settingsFocus;
    std::function<void()> _updateCheck;
};
