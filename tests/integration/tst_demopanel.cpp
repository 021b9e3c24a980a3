// The demo panel as the player's counterpart. This file: sign-in, lists, guide,
// movie and series details; the other tests are in tst_demopanel/.
#include "tst_demopanel/testdemopanel.h"

#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

// Asks a running demo panel over HTTP for its sign-in, list, guide and detail answers and checks
// the values and the JSON types a player would meet. Most tests use the shared panel: api() builds
// an address, fetch() gets it through nam, and obj() or arr() turns the answer into JSON. Channels
// and titles with a role are looked up with special(), so the tests name the role and not the
// number. Where a test needs other command-line switches it starts a DemoPanel of its own and
// builds the addresses from that panel's base(). Modes and faults are posted to /_demo/ addresses
// before the request they should affect.
void TestDemoPanel::signIn_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<int>("auth");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("expiry"); // future, past, none
    QTest::newRow("normal") << "demo" << "demo" << 1 << "Active" << "future";
    QTest::newRow("expired") << "expired" << "expired" << 1 << "Expired" << "past";
    QTest::newRow("several connections") << "multi" << "multi" << 1 << "Active" << "none";
    QTest::newRow("big catalogue") << "big" << "big" << 1 << "Active" << "none";
    QTest::newRow("wrong password") << "demo" << "nope" << 0 << "" << "";
}

// Signs in once per row and reads user_info first, because auth decides whether the rest of the
// answer exists. The dates are compared with the clock of the test machine, which works because
// the panel runs on the same machine.
void TestDemoPanel::signIn() {
    QFETCH(QString, user);
    QFETCH(QString, pass);
    QFETCH(int, auth);
    QFETCH(QString, status);
    QFETCH(QString, expiry);
    const Answer a = fetch(nam, panel.base() + "/player_api.php?username=" + user + "&password=" + pass);
    // A refused sign-in also has HTTP status 200. The refusal is in user_info.auth, so the row
    // with the wrong password passes this line too.
    QCOMPARE(a.status, 200);
    const QJsonObject ui = obj(a).value("user_info").toObject();
    QCOMPARE(ui.value("auth").toInt(), auth);
    // A refusal has no server_info, and the row leaves status and expiry empty, so there is
    // nothing more to compare.
    if (!auth) {
        QVERIFY(!obj(a).contains("server_info"));
        return;
    }
    QCOMPARE(ui.value("status").toString(), status);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonValue exp = ui.value("exp_date");
    // An account without an end has a JSON null here. A future date must be text: toString() on a
    // JSON number gives an empty string, which reads as 0 and would not be later than now.
    if (expiry == "none") QVERIFY(exp.isNull());
    else if (expiry == "future") QVERIFY(exp.toString().toLongLong() > now);
    else QVERIFY(exp.toString().toLongLong() < now);
    const QJsonObject si = obj(a).value("server_info").toObject();
    const qint64 ts = si.value("timestamp_now").toInteger();
    QDateTime wall = QDateTime::fromString(si.value("time_now").toString(), "yyyy-MM-dd HH:mm:ss");
    // Marks the parsed digits as UTC without converting them, so that the difference to the real
    // timestamp is the panel's offset. With +02:00, noon UTC is sent as 14:00:00; read as UTC that
    // is 7200 seconds too late.
    wall.setTimeSpec(Qt::UTC);
    QCOMPARE(wall.toSecsSinceEpoch() - ts, 7200); // --tz +02:00
    // The Etc zones count with the sign reversed: Etc/GMT-2 is two hours ahead of UTC, which
    // agrees with the 7200 seconds above.
    QCOMPARE(si.value("timezone").toString(), QString("Etc/GMT-2"));
}

void TestDemoPanel::liveListMirrorsRealPanels() {
    const QJsonArray list = arr(fetch(nam, api("&action=get_live_streams")));
    QCOMPARE(list.size(), 300);
    // One flag for each oddity a player must cope with. They gather over the whole list, so an
    // oddity has to occur in at least one channel, not in all.
    bool numText = false, numNumber = false, radio = false, sepByName = false, sepByFlag = false, nullEpg = false,
         archiveText = false, idText = false;
    for (const QJsonValue &v : list) {
        const QJsonObject c = v.toObject();
        // Both flags for num must end up true, so the list has to mix texts and numbers in the
        // same field. A player that accepts one type would lose channels.
        numText |= c.value("num").isString();
        numNumber |= c.value("num").isDouble();
        idText |= c.value("stream_id").isString();
        radio |= c.value("stream_type").toString() == "radio_streams";
        sepByName |= c.value("name").toString() == "##### NEWS #####";
        sepByFlag |= c.value("is_sep").toString() == "1";
        nullEpg |= c.value("epg_channel_id").isNull();
        // Both halves must hold for the same channel: an archive flag sent as text, with its
        // length in text as well.
        archiveText |= c.value("tv_archive").toString() == "1" && c.value("tv_archive_duration").isString();
    }
    QVERIFY(numText && numNumber && idText && radio && sepByName && sepByFlag && nullEpg && archiveText);
    const QJsonArray cats = arr(fetch(nam, api("&action=get_live_categories")));
    bool censored = false, isAdult = false;
    for (const QJsonValue &v : cats) {
        // The two marks for adult content differ in type: censored is read as a number and
        // is_adult as a text. They may sit on different categories.
        censored |= v.toObject().value("censored").toInt() == 1;
        isAdult |= v.toObject().value("is_adult").toString() == "1";
    }
    QVERIFY(censored && isAdult);
}

// Names beyond the basic plane, uncategorised channels, logos of many sizes on
// two hosts, and the off-air channels in a category of their own.
void TestDemoPanel::browsingNeeds() {
    const QJsonArray list = arr(fetch(nam, api("&action=get_live_streams")));
    int beyondBmp = 0, uncategorised = 0;
    QMap<qint64, QJsonObject> byId;
    QSet<QString> sizes;
    // Takes width and height from the end of a logo address: "-512x256.png" gives "512x256".
    // Addresses without such an ending add no size.
    static const QRegularExpression sized(R"(-(\d+)x(\d+)\.png$)");
    for (const QJsonValue &v : list) {
        const QJsonObject c = v.toObject();
        // Goes through QVariant because stream_id is a number in some channels and a text in
        // others; toInteger() would give 0 for the texts, and they would overwrite each other in
        // the map.
        byId[c.value("stream_id").toVariant().toLongLong()] = c;
        const QString name = c.value("name").toString();
        // QString holds UTF-16, where a character above U+FFFF takes two units and the first is a
        // high surrogate. any_of gives true or false, so a name adds one however many such
        // characters it has.
        beyondBmp += std::any_of(name.cbegin(), name.cend(), [](QChar ch) { return ch.isHighSurrogate(); });
        uncategorised += c.value("category_id").isNull();
        const auto m = sized.match(c.value("stream_icon").toString());
        if (m.hasMatch()) sizes.insert(m.captured(1) + "x" + m.captured(2));
    }
    QVERIFY(beyondBmp >= 5);
    QVERIFY(byId.value(special("emoji_name")).value("name").toString().startsWith(QString::fromUtf8("\U0001F3AC ")));
    QVERIFY(uncategorised >= 1);
    // An id that is not in the list gives an empty object, whose category_id is undefined and not
    // null. The line therefore also shows that the channel is listed.
    QVERIFY(byId.value(special("uncategorised")).value("category_id").isNull());
    QVERIFY(sizes.contains("32x32") && sizes.contains("512x256"));
    QCOMPARE(byId.value(special("dead_empty")).value("category_id").toString(), QString("12"));
    QCOMPARE(byId.value(special("dead_off_air")).value("category_id").toString(), QString("12"));
    // A logo is the size its address names.
    for (const char *size : {"32x32", "512x256", "300x100"}) {
        const Answer a = fetch(nam, panel.base() + "/images/logo/1003-" + size + ".png");
        QCOMPARE(a.status, 200);
        const QImage img = QImage::fromData(a.body, "PNG");
        // Compares the decoded picture with the size in the address. Data that is not a PNG gives
        // a null image, which would appear here as "0x0" and fail.
        QCOMPARE(QString("%1x%2").arg(img.width()).arg(img.height()), QString(size));
    }
    // Slow and silent logos live on the second host, so they never queue the panel's own requests.
    const QString logoHost = info.value("logo_host").toString();
    QVERIFY(logoHost.startsWith("http://127.0.0.1:") && logoHost != panel.base());
    QVERIFY(byId.value(special("slow_logo")).value("stream_icon").toString().startsWith(logoHost + "/images/logo/slow-"));
    QVERIFY(byId.value(special("silent_logo")).value("stream_icon").toString().startsWith(logoHost + "/images/logo/hang-"));
}

// Checks the account with 200,000 channels: what the panel announces for it, the list itself, its
// categories and one stream. RawHttp reads the list as bytes, so no JSON tree of that size has to
// be built.
void TestDemoPanel::bigAccount() {
    const QJsonArray accounts = info.value("account_details").toArray();
    const auto big = std::find_if(accounts.begin(), accounts.end(), [](const QJsonValue &v) {
        return v.toObject().value("username").toString() == "big";
    });
    // Must come before the next line, which dereferences the iterator.
    QVERIFY(big != accounts.end());
    QCOMPARE(big->toObject().value("channels").toInt(), 200000);
    // The same list for every request of the account; the other accounts keep theirs.
    const QByteArray target = "/player_api.php?username=big&password=big&action=get_live_streams";
    RawHttp first(port());
    QVERIFY(first.send("GET", target));
    // The limit of 4 GiB lies far above the list, so the read should end with the connection; the
    // cast is needed because 1 << 32 does not fit an int. The last argument lets body keep up to
    // 128 MiB, as the count and the closing bracket need the whole text.
    const RawHttp::Answer a = first.read(qint64(1) << 32, 10000, -1, 128 << 20);
    QCOMPARE(a.status, 200);
    QCOMPARE(a.end, RawHttp::End::Eof);
    QCOMPARE(a.body.count("\"stream_id\":"), 200000);
    QVERIFY(a.body.endsWith("]"));
    // A second request on another connection must give the same number of bytes. The contents are
    // not compared.
    QCOMPARE(raw(target, qint64(1) << 32, 10000).bodyBytes, a.bodyBytes);
    // api() without an account name asks as demo, whose list must still have its 300 channels
    // after the big one was served.
    QCOMPARE(arr(fetch(nam, api("&action=get_live_streams"))).size(), 300);
    QVERIFY(arr(fetch(nam, api("&action=get_live_categories", "big"))).size() > 300); // regions
    // Its channels play like any other.
    const RawHttp::Answer live = raw("/live/big/big/" + QByteArray::number(special("news")) + ".ts", 188 * 100, 10000);
    QCOMPARE(live.status, 200);
    QCOMPARE(live.end, RawHttp::End::Limit);
    // 0x47 is the sync byte that starts a transport stream packet, so the answer begins on a
    // packet boundary.
    QCOMPARE(live.body.at(0), '\x47');
}

// The member column names a field that each entry of the list must have, enough to tell one kind
// of list from another.
void TestDemoPanel::lists_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("member");
    QTest::newRow("movie categories") << "&action=get_vod_categories" << "category_name";
    QTest::newRow("series categories") << "&action=get_series_categories" << "category_name";
    QTest::newRow("movies") << "&action=get_vod_streams" << "container_extension";
    QTest::newRow("movies of a category") << "&action=get_vod_streams&category_id=102" << "stream_id";
    QTest::newRow("series") << "&action=get_series" << "series_id";
}

void TestDemoPanel::lists() {
    QFETCH(QString, query);
    QFETCH(QString, member);
    const QJsonArray list = arr(fetch(nam, api(query)));
    // An empty list would pass the loops below without a single check.
    QVERIFY(!list.isEmpty());
    for (const QJsonValue &v : list) QVERIFY(v.toObject().contains(member));
    if (query.contains("category_id=102"))
        for (const QJsonValue &v : list) QCOMPARE(v.toObject().value("category_id").toString(), QString("102"));
}

// The rows are the shapes in which series details arrive. The row without episodes leaves
// firstSeason empty: it has no seasons to compare, and the test returns before the episodes are
// opened.
void TestDemoPanel::seriesInfo_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("episodesObject");
    QTest::addColumn<bool>("seasonMember");
    QTest::addColumn<bool>("seasonsListed");
    QTest::addColumn<QString>("firstSeason");
    QTest::newRow("seasons with season members") << "series" << true << true << true << "1";
    QTest::newRow("season only from the key") << "series_season_by_key" << true << false << true << "1";
    QTest::newRow("no episodes, as an array") << "series_without_episodes" << false << false << false << "";
    QTest::newRow("specials as season 0") << "series_with_specials" << true << true << true << "0";
    QTest::newRow("no season list, episodes there") << "series_without_season_list" << true << true << false << "1";
}

// Goes down one series from its details to the seasons, the first episode, its still picture and
// at last the first bytes of its file. Each step uses an id or address from the answer before, so
// the links between them are tested as well.
void TestDemoPanel::seriesInfo() {
    QFETCH(QString, which);
    QFETCH(bool, episodesObject);
    QFETCH(bool, seasonMember);
    QFETCH(bool, seasonsListed);
    QFETCH(QString, firstSeason);
    const QJsonObject o = obj(fetch(nam, api("&action=get_series_info&series_id=" + QString::number(special(which.toLatin1())))));
    const QJsonObject in = o.value("info").toObject();
    // A missing field is undefined and fails isString() just as a wrong type does. QVERIFY2 prints
    // k, which tells which field of the loop it was.
    for (const char *k : {"name", "plot", "cast", "genre", "rating", "releaseDate", "cover"})
        QVERIFY2(in.value(k).isString(), k);
    QVERIFY(!in.value("backdrop_path").toArray().isEmpty());
    // A missing or wrongly typed season list becomes an empty array here, so the next line covers
    // that as well.
    const QJsonArray seasons = o.value("seasons").toArray();
    QCOMPARE(!seasons.isEmpty(), seasonsListed);
    for (const QJsonValue &v : seasons) {
        const QJsonObject s = v.toObject();
        for (const char *k : {"overview", "cover", "air_date", "name"}) QVERIFY2(s.value(k).isString(), k);
        QVERIFY(s.value("season_number").isDouble());
        QVERIFY(s.value("episode_count").toVariant().toInt() > 0); // a number or a text
    }
    if (seasonsListed)
        QCOMPARE(QString::number(seasons.first().toObject().value("season_number").toInt()), firstSeason);
    // With episodes the member is an object keyed by season number; without them it is an array. A
    // client has to look at the type before it reads the seasons.
    QCOMPARE(o.value("episodes").isObject(), episodesObject);
    if (!episodesObject) {
        QVERIFY(o.value("episodes").isArray());
        return;
    }
    const QJsonObject eps = o.value("episodes").toObject();
    // keys() is sorted as text, so "0" comes before "1" and the specials are expected first.
    QCOMPARE(eps.keys().first(), firstSeason);
    const QJsonObject first = eps.value(firstSeason).toArray().first().toObject();
    // Where the episode has no season of its own, the key it was found under is the one place that
    // tells it.
    QCOMPARE(first.contains("season"), seasonMember);
    const QJsonObject ei = first.value("info").toObject();
    QCOMPARE(ei.value("duration_secs").toInt(), 60);
    QCOMPARE(ei.value("duration").toString(), QString("00:01:00"));
    for (const char *k : {"plot", "movie_image", "releasedate"}) QVERIFY2(ei.value(k).isString(), k);
    QVERIFY(ei.contains("rating"));
    const Answer still = fetch(nam, ei.value("movie_image").toString());
    // Data that cannot be decoded gives an image of size 0 x 0, so this checks both the download
    // and the picture.
    QCOMPARE(QImage::fromData(still.body, "PNG").size(), QSize(320, 180));
    // The address is put together from the episode's id and container, as a player does it. Both
    // ends of a range count, so bytes 0 to 99 are 100 bytes, and 206 shows that the range was
    // honoured.
    const Answer a = fetch(nam, panel.base() + "/series/demo/demo/" + first.value("id").toString() + "." +
                                    first.value("container_extension").toString(), "GET", {}, {{"Range", "bytes=0-99"}});
    QCOMPARE(a.status, 206);
    QCOMPARE(a.body.size(), 100);
}

// The ext column is the container the panel lists, which need not be the one it serves: the row
// with the wrong container lists mkv while the file answers as mp4.
void TestDemoPanel::vodInfo_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("ext"); // as listed; "" for an unknown id
    QTest::newRow("movie") << "movie" << "mp4";
    QTest::newRow("Matroska with subtitles") << "movie_subtitles" << "mkv";
    QTest::newRow("wrong container") << "movie_wrong_container" << "mkv";
    QTest::newRow("unknown id") << "" << "";
}

void TestDemoPanel::vodInfo() {
    QFETCH(QString, which);
    QFETCH(QString, ext);
    // 999 stands for an id without a movie; the other rows take theirs from the panel.
    const qint64 id = which.isEmpty() ? 999 : special(which.toLatin1());
    const Answer a = fetch(nam, api("&action=get_vod_info&vod_id=" + QString::number(id)));
    QCOMPARE(a.status, 200);
    if (which.isEmpty()) {
        // The whole body is compared, because the shape matters: info is an empty array here and
        // an object for a known movie.
        QCOMPARE(a.body, QByteArray(R"({"info":[]})")); // as real panels answer an unknown id
        return;
    }
    // This local info hides the member of the same name for the rest of the method.
    const QJsonObject info = obj(a).value("info").toObject();
    for (const char *k : {"name", "plot", "description", "cast", "director", "genre", "releasedate", "cover_big",
                          "movie_image", "duration", "kinopoisk_url"})
        QVERIFY2(info.value(k).isString(), k);
    QCOMPARE(info.value("duration_secs").toInt(), 60);
    QVERIFY(info.value("backdrop_path").isArray());
    QVERIFY(info.value("tmdb_id").toVariant().toLongLong() > 0); // a number or a text
    const QJsonObject data = obj(a).value("movie_data").toObject();
    // toInteger() gives 0 for a text, so stream_id must be a JSON number here.
    QCOMPARE(data.value("stream_id").toInteger(), id);
    QCOMPARE(data.value("container_extension").toString(), ext);
    // The details agree with the list.
    const QJsonArray list = arr(fetch(nam, api("&action=get_vod_streams&category_id=" + data.value("category_id").toString())));
    const auto listed = std::find_if(list.begin(), list.end(), [&](const QJsonValue &v) {
        return v.toObject().value("stream_id").toInteger() == id;
    });
    QVERIFY(listed != list.end());
    // These two lines compare JSON values and not texts, so the types must agree as well: a rating
    // sent as "7" in one place and 7 in the other would fail.
    QCOMPARE(listed->toObject().value("name"), data.value("name"));
    QCOMPARE(listed->toObject().value("rating"), info.value("rating"));
    QCOMPARE(listed->toObject().value("container_extension").toString(), ext);

    const QString stream = panel.base() + "/movie/demo/demo/" + QString::number(id);
    const Answer listedFile = fetch(nam, stream + "." + ext, "GET", {}, {{"Range", "bytes=0-99"}});
    // A wrong extension is no HTTP error: the panel answers 200 with an empty body. A player has
    // to notice the missing bytes and try another container.
    if (which == "movie_wrong_container") {
        QCOMPARE(listedFile.status, 200); // the listed container gives nothing
        QCOMPARE(listedFile.body.size(), 0);
        const Answer real = fetch(nam, stream + ".mp4", "GET", {}, {{"Range", "bytes=0-99"}});
        QCOMPARE(real.status, 206);
        // An MP4 file starts with a box: four bytes of length, then its type. Bytes 4 to 7
        // therefore show that the file is really an MP4.
        QCOMPARE(real.body.mid(4, 4), QByteArray("ftyp"));
    } else {
        QCOMPARE(listedFile.status, 206);
        QCOMPARE(listedFile.body.size(), 100);
    }
}

void TestDemoPanel::guide_data() {
    QTest::addColumn<QStringList>("args"); // a panel of its own with these, or the shared one
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("base64");
    QTest::newRow("base64 by default") << QStringList{} << "" << true;
    QTest::newRow("plain by mode") << QStringList{} << "epg_text=plain" << false;
    QTest::newRow("wall-stamped") << QStringList{"--tz", "+02:00", "--wall-stamped"} << "" << true;
}

// Compares the guide in its two text forms and with two kinds of timestamps. The mode is posted
// first and read back from /_demo/info, so a mode that did not take effect shows before the guide
// is examined.
void TestDemoPanel::guide() {
    QFETCH(QStringList, args);
    QFETCH(QString, mode);
    QFETCH(bool, base64);
    // Keeps the row's own panel alive until the method returns, as all later requests go to its
    // address. It stays empty for rows that use the shared panel.
    std::unique_ptr<DemoPanel> own;
    QString base = panel.base();
    if (!args.isEmpty()) {
        own = std::make_unique<DemoPanel>(args);
        QVERIFY(own->start());
        base = own->base();
    }
    if (!mode.isEmpty()) QCOMPARE(fetch(nam, base + "/_demo/mode?" + mode, "POST").status, 200);
    QCOMPARE(obj(fetch(nam, base + "/_demo/info")).value("base64_epg").toBool(), base64);
    // special() is not told which panel is asked, so the news channel must have the same id on a
    // panel started with other switches.
    const QString q = base + "/player_api.php?username=demo&password=demo&stream_id=" + QString::number(special("news"));
    const QJsonArray shortList = obj(fetch(nam, q + "&action=get_short_epg&limit=2")).value("epg_listings").toArray();
    QCOMPARE(shortList.size(), 2);
    const QJsonObject first = shortList.first().toObject();
    QDateTime start = QDateTime::fromString(first.value("start").toString(), "yyyy-MM-dd HH:mm:ss");
    start.setTimeSpec(Qt::UTC);
    const qint64 stamp = first.value("start_timestamp").toString().toLongLong();
    // The start text, read as UTC, is normally two hours ahead of the timestamp. A wall-stamped
    // panel makes the timestamp from the local digits: a programme at 14:00 gets the stamp of
    // 14:00 UTC instead of 12:00 UTC, and the difference is 0.
    QCOMPARE(start.toSecsSinceEpoch() - stamp, args.contains("--wall-stamped") ? 0 : 7200);
    for (const char *k : {"title", "description"}) {
        const QByteArray text = first.value(k).toString().toUtf8();
        const QByteArray decoded = QByteArray::fromBase64(text, QByteArray::AbortOnBase64DecodingErrors);
        // Plain words can happen to be valid Base64, so decoding without an error is not enough.
        // The result must also be valid UTF-8, which is tested by converting there and back, and
        // differ from the text itself.
        QCOMPARE(!decoded.isEmpty() && QString::fromUtf8(decoded).toUtf8() == decoded && decoded != text, base64);
    }

    const QJsonArray table = obj(fetch(nam, q + "&action=get_simple_data_table")).value("epg_listings").toArray();
    int playing = 0, archived = 0;
    for (const QJsonValue &v : table) {
        playing += v.toObject().value("now_playing").toInt();
        archived += v.toObject().value("has_archive").toInt();
    }
    // now_playing is added up over the table, so 1 means that exactly one programme is marked as
    // running.
    QCOMPARE(playing, 1);
    QVERIFY(archived > 0); // the news channel keeps three days
}

// The command line sets the defaults of modes; a reset goes back to them.
void TestDemoPanel::commandLineDefaults() {
    DemoPanel own({"--plain-epg", "--refuse-over-limit"});
    QVERIFY(own.start());
    // The second pass runs after the reset and expects the same values as the first. A reset to
    // built-in defaults instead of those from the command line would fail there.
    for (int pass = 0; pass < 2; ++pass) {
        const QJsonObject ownInfo = obj(fetch(nam, own.base() + "/_demo/info"));
        QCOMPARE(ownInfo.value("base64_epg").toBool(), false);
        QCOMPARE(ownInfo.value("conn_limit").toString(), QString("refuse"));
        // Asks anew on each call, so the same lambda shows the title before and after the mode
        // changes.
        const auto firstTitle = [&] {
            const QJsonArray guide = obj(fetch(nam, own.base() + "/player_api.php?username=demo&password=demo&action=get_short_epg&stream_id=" +
                                                        QString::number(special("news")))).value("epg_listings").toArray();
            return guide.first().toObject().value("title").toString();
        };
        // Plain words: the same title once the mode asks for Base64 is its coded form.
        const QString plain = firstTitle();
        QVERIFY(!plain.isEmpty());
        // Moves both modes away from the command line's values, so that the reset has something to
        // restore in each.
        QCOMPARE(fetch(nam, own.base() + "/_demo/mode?epg_text=base64&conn_limit=kick", "POST").status, 200);
        const QString coded = firstTitle();
        QVERIFY(coded != plain);
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(coded.toLatin1())), plain);
        QCOMPARE(fetch(nam, own.base() + "/_demo/reset", "POST").status, 200);
    }
}

// Ids beyond 32 bits must survive from the list to /_demo/info. The panel is separate because both
// switches are given at its start.
void TestDemoPanel::bigCatalogueAndIds() {
    DemoPanel big({"--channels", "100000", "--big-ids"});
    QVERIFY(big.start());
    const QJsonArray list = arr(fetch(nam, big.base() + "/player_api.php?username=demo&password=demo&action=get_live_streams"));
    QCOMPARE(list.size(), 100000);
    // The second entry is the news channel, as the comparison with special.news at the end shows.
    const QJsonObject c = list.at(1).toObject();
    // Above 4,294,967,296 an id no longer fits 32 bits; toInteger() reads it as a 64-bit number.
    QVERIFY(c.value("stream_id").toInteger() > (qint64(1) << 32));
    const QJsonObject infoBig = obj(fetch(nam, big.base() + "/_demo/info"));
    QCOMPARE(infoBig.value("special").toObject().value("news").toInteger(), c.value("stream_id").toInteger());
}

// The numbers are exact, so the test needs a log that is empty when it starts.
void TestDemoPanel::requestsAreRecorded() {
    fetch(nam, api("&action=get_live_streams"));
    fetch(nam, api("&action=get_live_streams"));
    const QJsonObject counts = obj(fetch(nam, panel.base() + "/_demo/counts"));
    QCOMPARE(counts.value("actions").toObject().value("get_live_streams").toInt(), 2);
    const QJsonArray reqs = arr(fetch(nam, panel.base() + "/_demo/requests"));
    // Still two, although /_demo/counts was asked in between: requests to the control addresses
    // are not logged.
    QCOMPARE(reqs.size(), 2);
    QCOMPARE(reqs.first().toObject().value("user_agent").toString(), QString("QZPlayer"));
}

// curl -X POST URL sends no body and no Content-Length: the query is enough.
void TestDemoPanel::controlByPostWithoutBody() {
    RawHttp bare(port());
    QVERIFY(bare.send("POST", "/_demo/mode?song_seconds=7"));
    QCOMPARE(bare.read(1 << 20, 5000).status, 200);
    QCOMPARE(obj(fetch(nam, panel.base() + "/_demo/modes")).value("song_seconds").toString(), QString("7"));
    // An empty body, as some clients send it.
    RawHttp empty(port());
    QVERIFY(empty.send("POST", "/_demo/fault?kind=get_vod_categories&status=503", "Content-Length: 0\r\n"));
    QCOMPARE(empty.read(1 << 20, 5000).status, 200);
    // The 503 proves that the query was obeyed although the body was empty.
    QCOMPARE(fetch(nam, api("&action=get_vod_categories")).status, 503);
    // A form body adds its fields.
    RawHttp form(port());
    // Content-Length must match the body, and "song_seconds=9&" has 15 characters. Change both
    // together, or the panel waits for bytes that do not come or cuts the text short.
    QVERIFY(form.send("POST", "/_demo/mode", "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 15\r\n",
                      "song_seconds=9&"));
    QCOMPARE(form.read(1 << 20, 5000).status, 200);
    // 9 replaces the 7 set above, so the value can have come from nowhere but the form.
    QCOMPARE(obj(fetch(nam, panel.base() + "/_demo/modes")).value("song_seconds").toString(), QString("9"));
}

// Provides main() without a GUI application, so the tests run without a display; QImage does not
// need one.
QTEST_GUILESS_MAIN(TestDemoPanel)
