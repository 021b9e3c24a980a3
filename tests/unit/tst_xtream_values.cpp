// Rules of the provider client that need no server: addresses, operator
// codes, the lenient value readers, answer decoding and error kinds.
#include "provider/xtream_client.h"

#include <simdjson.h>

#include <QtTest>

using namespace xt;

// Qt Test runs these private slots in the order they are declared and pairs a slot with the one of
// the same name ending in _data: that one fills a table, and the test then runs once per row. A
// test without a _data slot runs once. Renaming one of a pair breaks the link, and QFETCH then
// finds no data.
class TestXtreamValues : public QObject
{
    Q_OBJECT
private slots:
    void normalizeServer_data();
    void normalizeServer();
    void isOpCode_data();
    void isOpCode();
    void readers_data();
    void readers();
    void lastMemberWins();
    void decodingRefuses_data();
    void decodingRefuses();
    void piecesAsStrictAsTheWhole_data();
    void piecesAsStrictAsTheWhole();
    void bigListReadInPieces();
    void errorKinds_data();
    void errorKinds();
    void apiUrl();
    void addresses();
    void passwordMaskedByPosition_data();
    void passwordMaskedByPosition();
    void panelTime_data();
    void panelTime();
};

void TestXtreamValues::normalizeServer_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("host, port, two slashes") << "  tv.example.com:8080//  " << "http://tv.example.com:8080";
    QTest::newRow("same with scheme") << "http://tv.example.com:8080" << "http://tv.example.com:8080";
    QTest::newRow("https kept") << "https://tv.example.com/" << "https://tv.example.com";
    QTest::newRow("path stays") << "tv.example.com/panel/" << "http://tv.example.com/panel";
    QTest::newRow("upper-case scheme is no scheme") << "HTTP://x" << "http://HTTP://x";
    QTest::newRow("empty") << "   " << "";
}

void TestXtreamValues::normalizeServer()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(XtreamClient::normalizeServer(in), out);
    XtreamClient c(in, QStringLiteral("u"), QStringLiteral("p"));
    QCOMPARE(c.server(), out);
    QCOMPARE(c.key(), out + QStringLiteral("|u"));
}

void TestXtreamValues::isOpCode_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<bool>("code");
    QTest::newRow("six lower-case") << "ab12cd" << true;
    // White space at both ends, line breaks included, is dropped before the length is checked, and
    // capitals count as well as small letters.
    QTest::newRow("six with spaces around") << "  AB12CD \n" << true;
    QTest::newRow("five") << "ab12c" << false;
    QTest::newRow("seven") << "ab12cde" << false;
    // This row and the next ones are six characters long, so the length check passes and the kind
    // of character alone has to refuse them.
    QTest::newRow("a dot") << "ab.2cd" << false;
    QTest::newRow("non-ASCII letter") << QStringLiteral("ab12cé") << false;
    // U+FF11 is a digit to Unicode, and QChar::isDigit accepts it. The rule therefore needs a
    // check against plain ASCII ranges.
    QTest::newRow("full-width digit") << QStringLiteral("ab12c\uFF11") << false;
    QTest::newRow("space inside") << "ab 2cd" << false;
}

void TestXtreamValues::isOpCode()
{
    QFETCH(QString, in);
    QFETCH(bool, code);
    QCOMPARE(XtreamClient::isOpCode(in), code);
}

void TestXtreamValues::readers_data()
{
    // The member "v" of an object, written as JSON; "-" leaves it out.
    QTest::addColumn<QByteArray>("json");
    // Column "s" is what _s has to return and "i" what _i has to return for the same member. Text
    // keeps whatever was sent, while the number falls back to 0 for anything that is not a whole
    // number within signed 64 bits.
    QTest::addColumn<QString>("s");
    QTest::addColumn<qint64>("i");
    QTest::newRow("missing") << QByteArray("-") << "" << qint64(0);
    QTest::newRow("null") << QByteArray("null") << "" << qint64(0);
    QTest::newRow("integer") << QByteArray("42") << "42" << qint64(42);
    QTest::newRow("negative") << QByteArray("-441") << "-441" << qint64(-441);
    // 8589934597 is 2^33 + 5. A reader that passed through a 32-bit integer would give 5 here.
    QTest::newRow("id beyond 32 bits") << QByteArray("8589934597") << "8589934597" << qint64(8589934597);
    QTest::newRow("same as text") << QByteArray("\"8589934597\"") << "8589934597" << qint64(8589934597);
    QTest::newRow("largest 64-bit") << QByteArray("\"9223372036854775807\"") << "9223372036854775807"
                                    << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest 64-bit") << QByteArray("-9223372036854775808") << "-9223372036854775808"
                                     << std::numeric_limits<qint64>::min();
    // 2^64 - 1 still fits an unsigned 64-bit value, so the text keeps its digits. As a signed
    // number it has to become 0; a plain cast would give -1.
    QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551615") << "18446744073709551615" << qint64(0);
    // One more than the largest signed value: text that overflows gives 0 and is not clamped to
    // the maximum.
    QTest::newRow("text beyond 64 bits") << QByteArray("\"9223372036854775808\"") << "9223372036854775808" << qint64(0);
    QTest::newRow("number as text") << QByteArray("\"1\"") << "1" << qint64(1);
    QTest::newRow("plus sign") << QByteArray("\"+7\"") << "+7" << qint64(7);
    // _s hands the spaces through unchanged, and _i ignores them. Trimming in _s would change
    // names that callers show or compare.
    QTest::newRow("spaces around") << QByteArray("\" 12 \"") << " 12 " << qint64(12);
    // "\/" is a JSON escape for a plain slash, so the text reader has to return the decoded string
    // and not the raw bytes.
    QTest::newRow("N/A") << QByteArray("\"N\\/A\"") << "N/A" << qint64(0);
    QTest::newRow("empty text") << QByteArray("\"\"") << "" << qint64(0);
    QTest::newRow("fraction text") << QByteArray("\"1.0\"") << "1.0" << qint64(0);
    QTest::newRow("fraction") << QByteArray("6.8") << "6.8" << qint64(0);
    // A number written with a fraction is a double to the parser, so _i gives 0 even when its
    // value is whole. The row with the text "1.0" keeps the same rule for strings.
    QTest::newRow("whole fraction") << QByteArray("1.0") << "1.0" << qint64(0);
    QTest::newRow("rating_5based") << QByteArray("3.5") << "3.5" << qint64(0);
    // The text of a double is written anew from its value, not copied from the input, which is why
    // 1e3 comes back as 1000.0.
    QTest::newRow("exponent") << QByteArray("1e3") << "1000.0" << qint64(0);
    QTest::newRow("true") << QByteArray("true") << "true" << qint64(0);
    QTest::newRow("false") << QByteArray("false") << "false" << qint64(0);
    QTest::newRow("hex text") << QByteArray("\"0x10\"") << "0x10" << qint64(0);
    QTest::newRow("sign alone") << QByteArray("\"-\"") << "-" << qint64(0);
    // Arrays and objects come back from _s as compact JSON, so a caller that expects text gets
    // something printable and not an empty string.
    QTest::newRow("array") << QByteArray("[\"m3u8\",\"ts\"]") << "[\"m3u8\",\"ts\"]" << qint64(0);
    QTest::newRow("object") << QByteArray("{\"a\":1}") << "{\"a\":1}" << qint64(0);
    QTest::newRow("unicode escape") << QByteArray("\"DE \\u27be HEVC\"") << QStringLiteral("DE \u27be HEVC") << qint64(0);
}

void TestXtreamValues::readers()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, s);
    QFETCH(qint64, i);
    // The value is pasted in as raw JSON: 42 becomes {"v":42}. A bare - is the mark for a missing
    // member and gives {"w":1}. The row "sign alone" does not collide with it, because its value
    // has quotes around the sign.
    const QByteArray doc = json == "-" ? QByteArray("{\"w\":1}") : "{\"v\":" + json + "}";
    const auto j = Json::parse(doc);
    QVERIFY(j);
    QCOMPARE(_s(member(j->root(), "v")), s);
    QCOMPARE(_i(member(j->root(), "v")), i);
}

void TestXtreamValues::lastMemberWins()
{
    const auto j = Json::parse("{\"a\":1,\"a\":\"2\"}");
    QVERIFY(j);
    // With a repeated name the later value counts, here the text "2". A lookup that stops at the
    // first match would return 1.
    QCOMPARE(_i(member(j->root(), "a")), 2);
    // A member of something that is no object is missing.
    const auto arr = Json::parse("[1]");
    QCOMPARE(_s(member(arr->root(), "a")), QString());
}

void TestXtreamValues::decodingRefuses_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("HTML page") << QByteArray("<html><body>Welcome to nginx</body></html>");
    // The text ends in the middle of a member name, after one complete element. That element must
    // not make the answer count as read.
    QTest::newRow("truncated") << QByteArray("[{\"num\":1,\"name\":\"A\"},{\"num\":2,\"na");
    // C3 opens a two-byte character, but a quote follows in place of the second byte.
    QTest::newRow("invalid UTF-8") << QByteArray("[\"caf\xC3\"]");
    // C0 AF spells a slash in two bytes where UTF-8 demands the shortest form, one byte.
    QTest::newRow("overlong UTF-8") << QByteArray("[\"\xC0\xAF\"]");
    // ED A0 80 would be U+D800, half of a surrogate pair, which UTF-8 may not contain.
    QTest::newRow("encoded surrogate") << QByteArray("[\"\xED\xA0\x80\"]");
    // E9 is "é" in Latin-1. In UTF-8 it would open a three-byte character, so the text is refused
    // and not guessed at.
    QTest::newRow("Latin-1 text") << QByteArray("{\"name\":\"Caf\xE9\"}");
    // One level more than allowed. The second check in the test uses exactly maxDepth levels, so
    // the two together pin the limit from both sides.
    QTest::newRow("too deep") << QByteArray(int(maxDepth) + 1, '[') + QByteArray(int(maxDepth) + 1, ']');
    QTest::newRow("empty") << QByteArray();
    // A body is one value. A parser that stopped after the first would accept this one.
    QTest::newRow("two values") << QByteArray("{} {}");
}

void TestXtreamValues::decodingRefuses()
{
    QFETCH(QByteArray, body);
    QString why;
    // A refusal needs a reason as well: the text in "why" has to be filled whenever nothing is
    // returned.
    QVERIFY(!Json::parse(body, &why));
    QVERIFY(!why.isEmpty());
    // Just inside the depth limit still reads.
    QVERIFY(Json::parse(QByteArray(int(maxDepth), '[') + QByteArray(int(maxDepth), ']')));
}

void TestXtreamValues::piecesAsStrictAsTheWhole_data()
{
    QTest::addColumn<QByteArray>("json");
    // Pieces of a few bytes: every element boundary is tried.
    QTest::newRow("objects") << QByteArray(R"( [ {"a":"x,]}"} , {"b":[1,{"c":"\"]"}]} ,{}] )");
    QTest::newRow("scalars and nesting") << QByteArray(R"([1,-2.5e3,"s",true,null,[[]],{"k":[{"v":"]"}]}])");
    // Two backslashes are one escaped backslash, so the quote after "a\\" closes the string. In
    // "c\\\"d" the third backslash escapes the quote and the string goes on. Looking at just the
    // one character before a quote would get the first case wrong.
    QTest::newRow("escaped backslash before quote") << QByteArray(R"(["a\\",{"b":"c\\\"d"}])");
    QTest::newRow("empty") << QByteArray("[]");
    QTest::newRow("empty with spaces") << QByteArray(" [ \n ] ");
    // This is valid JSON, so the whole reading succeeds, and reading in pieces has to succeed too,
    // with no element handed out. Being no array is not an error here.
    QTest::newRow("not an array") << QByteArray(R"({"a":[1,2]})");
    QTest::newRow("trailing comma") << QByteArray("[1,2,]");
    QTest::newRow("missing comma") << QByteArray("[1 2]");
    QTest::newRow("two commas") << QByteArray("[1,,2]");
    QTest::newRow("leading comma") << QByteArray("[,1]");
    // Both elements are complete and only the closing bracket is absent, so the error shows at the
    // very end of the input.
    QTest::newRow("unclosed") << QByteArray(R"([{"a":1},{"b":2})");
    QTest::newRow("open string") << QByteArray(R"([{"a":1},{"b":"2}])");
    QTest::newRow("wrong bracket in element") << QByteArray(R"([{"a":1},{"b":[2}],3])");
    QTest::newRow("after the array") << QByteArray("[1,2] x");
    QTest::newRow("second array") << QByteArray("[1][2]");
    // JSON allows no leading zero, so 01 is an error. It sits in the third element, when earlier
    // ones may already have been handed out.
    QTest::newRow("bad number late") << QByteArray(R"([{"a":1},{"a":2},{"a":01}])");
    QTest::newRow("bad escape late") << QByteArray(R"([{"a":"1"},{"a":"\q"}])");
    // C++ turns \t into a real tab here, and JSON strings may hold control characters only as
    // escapes.
    QTest::newRow("control character late") << QByteArray("[{\"a\":\"1\"},{\"a\":\"x\ty\"}]");
    QTest::newRow("invalid UTF-8 late") << QByteArray("[{\"a\":\"1\"},{\"a\":\"\xff\"}]");
    QTest::newRow("invalid UTF-8 between") << QByteArray("[1,\xc3\xa9 2]");
    // The first element is flat and the second is 70 arrays deep, which makes 71 levels with the
    // outer one.
    QTest::newRow("too deep late") << QByteArray("[1,") + QByteArray(70, '[') + QByteArray(70, ']') + QByteArray("]");
}

// Reading an array piece by piece gives the same elements as reading it
// whole, and refuses exactly what the whole reading refuses.
void TestXtreamValues::piecesAsStrictAsTheWhole()
{
    QFETCH(QByteArray, json);
    const auto whole = Json::parse(json);
    QStringList expected;
    // If the text is valid but no array, "expected" stays empty, and the comparison below then
    // demands that the pieces yield nothing either.
    if (whole && whole->root().is_array()) {
        for (Element e : arrayOf(whole->root()))
            expected << QString::fromStdString(simdjson::minify(e));
    }
    // One byte per piece tries a cut at each position, 7 bytes shifts the cuts against the
    // elements, and 1 << 20 bytes holds any of these rows in one piece. The result must not depend
    // on the size.
    for (size_t piece : {size_t(1), size_t(7), size_t(1) << 20}) {
        QStringList got;
        QString why;
        // Minifying both sides removes differences in white space, so the elements compare by
        // content. On failure "got" is not checked, because elements before the error may have
        // reached the callback; callers have to look at the return value before using them.
        const bool ok = forEachElement(json, [&got](Element e) { got << QString::fromStdString(simdjson::minify(e)); }, &why, piece);
        QCOMPARE(ok, whole.has_value());
        if (ok)
            QCOMPARE(got, expected);
        else
            QVERIFY(!why.isEmpty());
    }
}

// A list of many pieces reads into the same records as when read whole.
void TestXtreamValues::bigListReadInPieces()
{
    // Names with quotes, brackets and commas inside; escaped quotes.
    const QByteArray element = R"({"num":N,"name":"Ch \"N\" [x],{y}","stream_id":1N,"category_id":"C",)"
                               R"("epg_channel_id":null,"tv_archive":A})";
    QByteArray json = "[";
    for (int i = 0; i < 3000; ++i) {
        if (i)
            json += ",\n";
        // Each replace hits all places of its letter, so the C in the name changes as well. For i
        // = 8 the name reads 1h "8" [x],{y}, the stream_id is 18, the category "1" and tv_archive
        // 0.
        json += QByteArray(element)
                    .replace("N", QByteArray::number(i))
                    .replace("C", QByteArray::number(i % 7))
                    .replace("A", QByteArray::number(i % 2));
    }
    json += "]";
    // The list read whole is the reference. Its size is checked first, since two empty lists would
    // also compare equal.
    const QList<LiveChannel> expected = readLiveStreams(Json::parse(json)->root());
    QCOMPARE(expected.size(), 3000);
    QList<LiveChannel> got;
    LiveChannelReader read;
    // The text is over 300,000 bytes long, so pieces of 4096 bytes cut it dozens of times. One
    // reader object serves all elements, which shows that nothing from one record leaks into the
    // next. The null pointer means that no error text is wanted.
    QVERIFY(forEachElement(json, [&](Element e) { got << read(e); }, nullptr, 4096));
    QCOMPARE(got, expected);
}

void TestXtreamValues::errorKinds_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail");
    // An empty kind in the table stands for no error at all. The columns hold plain integers, and
    // the test casts them back to the enum.
    const int none = QNetworkReply::NoError;
    QTest::newRow("200") << 200 << none << false << false << "" << "";
    QTest::newRow("401") << 401 << int(QNetworkReply::AuthenticationRequiredError) << false << false << "auth" << "HTTP 401";
    QTest::newRow("403") << 403 << int(QNetworkReply::ContentAccessDenied) << false << false << "auth" << "HTTP 403";
    QTest::newRow("500") << 500 << int(QNetworkReply::InternalServerError) << false << false << "net" << "HTTP 500";
    QTest::newRow("503") << 503 << int(QNetworkReply::ServiceUnavailableError) << false << false << "net" << "HTTP 503";
    QTest::newRow("404") << 404 << int(QNetworkReply::ContentNotFoundError) << false << false << "net" << "HTTP 404";
    // Qt reports no error for 204, yet an answer other than 200 is of no use to the client, so the
    // status has to be checked on its own.
    QTest::newRow("204 is no 200") << 204 << none << false << false << "net" << "HTTP 204";
    // Status 0 means that no HTTP answer came. The detail is then the network layer's own text,
    // which the test sets to "refused".
    QTest::newRow("no server") << 0 << int(QNetworkReply::ConnectionRefusedError) << false << false << "net" << "refused";
    // The request was cancelled by a timer, so the flag decides the detail and the error text is
    // passed over.
    QTest::newRow("time-out") << 0 << int(QNetworkReply::OperationCanceledError) << true << false << "net" << "time-out";
    // The status line arrived but the body broke off. Looking at the 200 alone would take half an
    // answer for a good one.
    QTest::newRow("broken off") << 200 << int(QNetworkReply::RemoteHostClosedError) << false << false << "net" << "refused";
    // The Qt error is the same as for the time-out; the flag alone tells them apart. The kind is
    // "format" because the server did answer.
    QTest::newRow("too large") << 200 << int(QNetworkReply::OperationCanceledError) << false << true << "format"
                               << "answer too large";
}

void TestXtreamValues::errorKinds()
{
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(bool, timedOut);
    QFETCH(bool, tooLarge);
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    QzHttp::Result r;
    r.status = status;
    r.error = QNetworkReply::NetworkError(error);
    r.errorText = QStringLiteral("refused");
    r.timedOut = timedOut;
    r.tooLarge = tooLarge;
    const auto e = errorOf(r);
    // The row for 200 ends here, since there is no error object to look into.
    if (kind.isEmpty()) {
        QVERIFY(!e);
        return;
    }
    QVERIFY(e);
    QCOMPARE(e->kind(), kind);
    QCOMPARE(e->detail(), detail);
    QCOMPARE(e->text(), QStringLiteral("XtreamError(%1) %2").arg(kind, detail));
}

void TestXtreamValues::apiUrl()
{
    XtreamClient c(QStringLiteral("tv.example.com:8080/"), QStringLiteral("a b"), QStringLiteral("p+w&d=1"));
    // The query uses form encoding: a space becomes +, so a real + has to be %2B. Unescaped & and
    // = in the password would split it into further parameters.
    QCOMPARE(c.apiUrl().toString(QUrl::FullyEncoded),
             QStringLiteral("http://tv.example.com:8080/player_api.php?username=a+b&password=p%2Bw%26d%3D1"));
    // The action follows the account, and the extra parameters follow in the order given. Letters
    // outside ASCII are escaped byte by byte from UTF-8: Ä is C3 84, the dash E2 80 93.
    QCOMPARE(c.apiUrl(QStringLiteral("get_radio_cover"), {{QStringLiteral("q"), QStringLiteral("Ärzte – Schrei nach Liebe")}})
                 .toString(QUrl::FullyEncoded),
             QStringLiteral("http://tv.example.com:8080/player_api.php?username=a+b&password=p%2Bw%26d%3D1"
                            "&action=get_radio_cover&q=%C3%84rzte+%E2%80%93+Schrei+nach+Liebe"));
    XtreamClient path(QStringLiteral("https://h/sub"), QStringLiteral("u"), QStringLiteral("p"));
    QCOMPARE(path.apiUrl(QStringLiteral("get_short_epg"), {{QStringLiteral("stream_id"), QStringLiteral("7")},
                                                           {QStringLiteral("limit"), QStringLiteral("2")}})
                 .toString(QUrl::FullyEncoded),
             QStringLiteral("https://h/sub/player_api.php?username=u&password=p&action=get_short_epg&stream_id=7&limit=2"));
}

void TestXtreamValues::addresses()
{
    // In a path the rules differ from the query: a space is %20, because + would stand for itself,
    // and a slash in the password has to be %2F or it would add a path level. The marks !~*'()
    // stay as they are.
    XtreamClient c(QStringLiteral("http://h:80/"), QStringLiteral("john doe"), QStringLiteral("a+b/c!~*'()é"));
    const QString u = QStringLiteral("john%20doe");
    const QString p = QStringLiteral("a%2Bb%2Fc!~*'()%C3%A9");
    // Passing both values to one arg call replaces them in a single pass, so the %20 and %2B
    // inside them are not taken for place markers.
    QCOMPARE(c.liveUrl(8589934597), QStringLiteral("http://h:80/live/%1/%2/8589934597.ts").arg(u, p));
    Movie m;
    m.streamId = 12;
    m.ext = QStringLiteral("mkv");
    QCOMPARE(c.movieUrl(m), QStringLiteral("http://h:80/movie/%1/%2/12.mkv").arg(u, p));
    Episode e;
    e.id = QStringLiteral("5501");
    e.ext = QStringLiteral("mp4");
    QCOMPARE(c.episodeUrl(e), QStringLiteral("http://h:80/series/%1/%2/5501.mp4").arg(u, p));
    // The base ends after the password, without a slash; whoever uses it has to append the rest of
    // the path.
    QCOMPARE(c.timeshiftBase(), QStringLiteral("http://h:80/timeshift/%1/%2").arg(u, p));
}

void TestXtreamValues::passwordMaskedByPosition_data()
{
    QTest::addColumn<QString>("pass");
    // One letter and a common word: a mask that searched for the password's
    // text would cut into "time-out", "Error", "demo" and give it away.
    for (const char *p : {"e", "p", "a", "demo", "s3 cr+t"})
        QTest::newRow(p) << QString::fromUtf8(p);
}

void TestXtreamValues::passwordMaskedByPosition()
{
    QFETCH(QString, pass);
    XtreamClient c(QStringLiteral("http://demo.example:8080"), QStringLiteral("demo"), pass);
    const QString api = c.apiUrl(QStringLiteral("get_live_streams")).toString(QUrl::FullyEncoded);
    // The text holds the password in both places where the client writes it: as a query parameter
    // and as the path part after the user. "s3 cr+t" is s3+cr%2Bt in the first and s3%20cr%2Bt in
    // the second, and both have to become three stars.
    const QString text = QStringLiteral("Error transferring ") + api + QStringLiteral(" - server replied: time-out; ")
        + c.liveUrl(1003) + QStringLiteral(" played");
    // Host and user are "demo" in all rows and have to survive, even in the row where the password
    // is "demo" too.
    QCOMPARE(XtreamClient::mask(text),
             QStringLiteral("Error transferring http://demo.example:8080/player_api.php?username=demo&password=***"
                            "&action=get_live_streams - server replied: time-out; "
                            "http://demo.example:8080/live/demo/***/1003.ts played"));
}

void TestXtreamValues::panelTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("secs"); // -1: does not read
    // The time is read as UTC: 17768 days since 1970 make 1535155200 seconds, and 16:46:59 adds
    // 60419. A reader that used the computer's time zone would fail elsewhere.
    QTest::newRow("panel form") << "2018-08-25 16:46:59" << qint64(1535215619);
    QTest::newRow("no seconds") << "2018-08-25 16:46" << qint64(1535215560);
    // The fraction is cut off, not rounded; 59.9 stays at second 59.
    QTest::newRow("fraction dropped") << "2018-08-25 16:46:59.9" << qint64(1535215619);
    QTest::newRow("leap day") << "2024-02-29 00:00:00" << qint64(1709164800);
    // A date that does not exist has to be refused, not rolled over to the first of March.
    QTest::newRow("no leap day") << "2023-02-29 00:00:00" << qint64(-1);
    QTest::newRow("hour 24") << "2023-01-01 24:00:00" << qint64(-1);
    QTest::newRow("date") << "date" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    // 0 is a real time, so failure cannot be reported as 0; that is why the result is an optional.
    // The -1 is a mark of this test and would clash with the last second of 1969.
    QTest::newRow("epoch") << "1970-01-01 00:00:00" << qint64(0);
}

void TestXtreamValues::panelTime()
{
    QFETCH(QString, text);
    QFETCH(qint64, secs);
    const auto r = parsePanelTime(text);
    QCOMPARE(r.value_or(-1), secs);
}

QTEST_MAIN(TestXtreamValues)
#include "tst_xtream_values.moc"
