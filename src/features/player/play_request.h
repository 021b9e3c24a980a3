#pragma once

#include "provider/catalogue.h"

#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>

class XtreamClient;

// What a screen asks to play. With channels: the live TV player, on
// channels[index]; without: the movie and episode player on url.
struct PlayRequest {
    QPointer<XtreamClient> client;   // present whenever channels is not empty
    QList<LiveChannel> channels;     // the list the user picked from (separators included)
    QList<LiveChannel> all;          // the provider's complete live list; may be empty
    int index = 0;
    QString title;                   // movie or episode
    QString url;                     // movie or episode

    // Named options of the routing.
    QString group = QStringLiteral("*");
    QList<ChannelGroup> groups;
    bool navHome = false;            // the player offers a way back to Home
    bool openFan = false;            // open the channel list overlay at once
    QString profileKey;              // empty: no favourites, no per-channel tracks
    bool root = false;               // the player acts as the main screen: Back never leaves it
};

// What the live TV player gives back when it closes through its own
// navigation: the channel playing then, its group, and the navigation action
// ("" or "home", "live", "radio", "movies", "series", "settings", "exit").
struct PlayResult {
    qint64 channelId = 0;
    QString group;
    QString action;
};

Q_DECLARE_METATYPE(PlayRequest)
Q_DECLARE_METATYPE(PlayResult)
