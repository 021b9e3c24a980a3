// The rules of the sign-in screens that need no window: playlist links, the
// pairing answers, the code and countdown texts and the input page's keys.
#include "features/signin/activate_screen.h"
#include "features/signin/input_page.h"
#include "features/signin/login_screen.h"
#include "features/signin/signin_rules.h"

#include <QTest>

// Qt Test pairs each slot with the function of the same name plus _data, runs it once for each row
// and skips the _data functions themselves. The name and type in a QFETCH must match an addColumn
// exactly, or the run aborts. The slots share no members, so their order does not matter.
class TestSignInRules : public QObject
{
    Q_OBJECT
private slots:
    // Rows that are no link leave server, user and pass empty; the test returns before it fetches
    // them, so those values are never compared.
    void playlistLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isLink");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        // The blanks around the text and the extra type parameter must not disturb the result. The
        // server part is scheme, host and port, without path or query.
        QTest::newRow("get.php") << " http://tv.example.com:8080/get.php?username=anna&password=s3cret&type=m3u_plus "
                                 << true << "http://tv.example.com:8080" << "anna" << "s3cret";
        // Port 80 is what http implies, so both ways of writing the address come out as one server
        // string.
        QTest::newRow("default http port dropped") << "http://tv.example.com:80/get.php?username=a&password=b" << true
                                                   << "http://tv.example.com" << "a" << "b";
        // This row also shows that the path need not be get.php and that the password may stand
        // before the user name.
        QTest::newRow("default https port dropped") << "https://tv.example.com:443/x?password=b&username=a" << true
                                                    << "https://tv.example.com" << "a" << "b";
        // 8443 is not the port https implies, so it has to stay or the server could not be
        // reached.
        QTest::newRow("https other port kept") << "https://tv.example.com:8443/get.php?username=a&password=b" << true
                                               << "https://tv.example.com:8443" << "a" << "b";
        // The query must be split at & before its values are decoded: p%26q%2Br holds an escaped &
        // and would otherwise be cut to p. A bare + has to become a space before %2B is decoded,
        // or the real plus in the password would turn into a space too. %C3%BC is the two-byte
        // UTF-8 form of ü.
        QTest::newRow("query values decoded") << "http://h.example/get.php?username=j%C3%BCrgen+k&password=p%26q%2Br"
                                              << true << "http://h.example" << QStringLiteral("jürgen k") << "p&q+r";
        QTest::newRow("upper-case host lowered") << "HTTP://TV.Example.COM:81/get.php?username=a&password=b" << true
                                                 << "http://tv.example.com:81" << "a" << "b";
        // The colons inside the brackets belong to the host; the port starts after the closing
        // bracket. The brackets stay in the server string.
        QTest::newRow("ipv6 host") << "http://[::1]:8080/get.php?username=a&password=b" << true
                                   << "http://[::1]:8080" << "a" << "b";
        // Pasted as they come: characters an address would escape are taken as they stand.
        QTest::newRow("caret and bar") << "http://h.example:8080/get.php?username=an^na&password=p|w" << true
                                       << "http://h.example:8080" << "an^na" << "p|w";
        QTest::newRow("braces") << "http://h.example/get.php?username={anna}&password=x}y{" << true
                                << "http://h.example" << "{anna}" << "x}y{";
        QTest::newRow("double quote") << "http://h.example/get.php?username=anna&password=say\"hi\"" << true
                                      << "http://h.example" << "anna" << "say\"hi\"";
        // A space does not end a value, the next & does: the password is "two words" and type=m3u
        // is left out of it.
        QTest::newRow("space inside") << "http://h.example/get.php?username=anna maria&password=two words&type=m3u"
                                      << true << "http://h.example" << "anna maria" << "two words";
        // %of is no escape because o is not a hex digit, so the percent sign stays as typed.
        QTest::newRow("lone percent") << "http://h.example/get.php?username=anna&password=50%off" << true
                                      << "http://h.example" << "anna" << "50%off";
        // Nothing follows the percent sign here, so a decoder that looks two characters ahead must
        // check the length first.
        QTest::newRow("percent at the end") << "http://h.example/get.php?username=anna&password=100%" << true
                                            << "http://h.example" << "anna" << "100%";
        // One bad escape must not switch off decoding for the rest: %20 becomes a space, %zz stays
        // and %41 becomes A, which gives "a b" and "%zzA".
        QTest::newRow("escapes beside a lone percent") << "http://h.example/get.php?username=a%20b&password=%zz%41"
                                                       << true << "http://h.example" << "a b" << "%zzA";
        QTest::newRow("unescaped non-ASCII") << QStringLiteral("http://h.example/get.php?username=jürgen&password=пароль")
                                             << true << "http://h.example" << QStringLiteral("jürgen")
                                             << QStringLiteral("пароль");
        // The fragment is cut off before the query is read, otherwise the password would be
        // "b#top".
        QTest::newRow("fragment dropped") << "http://h.example/get.php?username=a&password=b#top" << true
                                          << "http://h.example" << "a" << "b";
        // The login comes from the query alone; x:y before the @ is neither used as the login nor
        // kept in the server.
        QTest::newRow("user info dropped") << "http://x:y@h.example:8000/get.php?username=a&password=b" << true
                                           << "http://h.example:8000" << "a" << "b";
        QTest::newRow("first of a repeated name") << "http://h.example/get.php?username=a&username=c&password=b"
                                                  << true << "http://h.example" << "a" << "b";
        // Spaces are accepted in query values but not in the host, where they make the whole text
        // no link.
        QTest::newRow("space in the host") << "http://h example/get.php?username=a&password=b" << false << "" << ""
                                           << "";
        QTest::newRow("port not a number") << "http://h.example:80a/get.php?username=a&password=b" << false << ""
                                           << "" << "";
        // Ports end at 65535, so 70000 is refused rather than wrapped round to some other port.
        QTest::newRow("port too large") << "http://h.example:70000/get.php?username=a&password=b" << false << ""
                                        << "" << "";
        // Everything after # is fragment, so the ? in it starts no query and there is no user name
        // to find.
        QTest::newRow("query only after the fragment") << "http://h.example/#x?username=a&password=b" << false << ""
                                                       << "" << "";
        // Both the user name and the password are required, and the next two rows show that an
        // empty value counts the same as a missing one.
        QTest::newRow("no password") << "http://h.example/get.php?username=a&type=m3u" << false << "" << "" << "";
        QTest::newRow("empty password") << "http://h.example/get.php?username=a&password=" << false << "" << "" << "";
        QTest::newRow("empty username") << "http://h.example/get.php?username=&password=b" << false << "" << "" << "";
        QTest::newRow("no scheme") << "h.example/get.php?username=a&password=b" << false << "" << "" << "";
        // With no scheme in front, "h.example" before the colon can itself be read as a scheme,
        // which leaves the address without a host.
        QTest::newRow("no host") << "h.example:8080/get.php?username=a&password=b" << false << "" << "" << "";
        // A bare code and a plain server address are both ordinary input for a sign-in field, so
        // neither may be taken for a link.
        QTest::newRow("operator code") << "QZ7K2Q" << false << "" << "" << "";
        QTest::newRow("plain server") << "http://h.example:8080" << false << "" << "" << "";
    }
    // The leading :: is needed: inside the class the plain name finds this slot and not the
    // function under test.
    void playlistLink()
    {
        QFETCH(QString, text);
        QFETCH(bool, isLink);
        const auto link = ::playlistLink(text);
        QCOMPARE(link.has_value(), isLink);
        // A failed QCOMPARE returns from the slot, so below this point the optional is known to
        // hold a link.
        if (!link)
            return;
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QCOMPARE(link->server, server);
        QCOMPARE(link->user, user);
        QCOMPARE(link->pass, pass);
    }

    // A start answer needs a usable code, while expires may be absent and then becomes 900.
    // Refused rows carry fillers that are never compared.
    void readStart_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<qint64>("expires");
        QTest::newRow("full") << QByteArray(R"({"code":"ABC234","secret":"k9","expires":600})") << true << "ABC234"
                              << "k9" << qint64(600);
        QTest::newRow("no expires") << QByteArray(R"({"code":"ABC234","secret":"k9"})") << true << "ABC234" << "k9"
                                    << qint64(900);
        // null counts as absent and gives the default, unlike the string "900" further down, which
        // makes the whole answer unusable.
        QTest::newRow("null expires") << QByteArray(R"({"code":"ABC234","secret":"k9","expires":null})") << true
                                      << "ABC234" << "k9" << qint64(900);
        // The fraction is cut, not rounded: 59.9 gives 59, so the code is never taken to live
        // longer than the answer said.
        QTest::newRow("fraction cut") << QByteArray(R"({"code":"X","secret":"s","expires":59.9})") << true << "X"
                                      << "s" << qint64(59);
        // A number is accepted as a code and turned into its digits, so 482913 arrives as text.
        QTest::newRow("numeric code") << QByteArray(R"({"code":482913,"secret":"s"})") << true << "482913" << "s"
                                      << qint64(900);
        QTest::newRow("no code") << QByteArray(R"({"secret":"s","expires":900})") << false << "" << "" << qint64(0);
        QTest::newRow("empty code") << QByteArray(R"({"code":"","secret":"s"})") << false << "" << "" << qint64(0);
        // Two spaces are not an empty string, so the code has to be trimmed before it is tested
        // for emptiness.
        QTest::newRow("blank code") << QByteArray(R"({"code":"  ","secret":"s"})") << false << "" << "" << qint64(0);
        QTest::newRow("null code") << QByteArray(R"({"code":null,"secret":"s"})") << false << "" << "" << qint64(0);
        QTest::newRow("code of wrong type") << QByteArray(R"({"code":{"a":1},"secret":"s"})") << false << "" << ""
                                            << qint64(0);
        QTest::newRow("expires of wrong type") << QByteArray(R"({"code":"A","secret":"s","expires":"900"})") << false
                                               << "" << "" << qint64(0);
        // The top level must be an object; an array is refused even if an object with a code sits
        // inside it.
        QTest::newRow("array") << QByteArray(R"([{"code":"A"}])") << false << "" << "" << qint64(0);
        QTest::newRow("html") << QByteArray("<html>busy</html>") << false << "" << "" << qint64(0);
        // The byte FF never occurs in valid UTF-8. An ordinary literal is used because a raw one
        // would keep \xff as four characters and not as that byte.
        QTest::newRow("invalid utf-8") << QByteArray("{\"code\":\"A\xff\",\"secret\":\"s\"}") << false << "" << ""
                                       << qint64(0);
    }
    void readStart()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, usable);
        const auto s = pairing::readStart(body);
        QCOMPARE(s.has_value(), usable);
        if (!s)
            return;
        QFETCH(QString, code);
        QFETCH(QString, secret);
        QFETCH(qint64, expires);
        QCOMPARE(s->code, code);
        QCOMPARE(s->secret, secret);
        QCOMPARE(s->expires, expires);
    }

    // An answer that is not a JSON object gives an empty optional. A pending one needs no login
    // fields, and its status is handed on as text.
    void readPoll()
    {
        QVERIFY(!pairing::readPoll("[]"));
        QVERIFY(!pairing::readPoll("not json"));
        QCOMPARE(pairing::readPoll(R"({"status":"pending"})")->status, QStringLiteral("pending"));
        // A password sent as a JSON number must come back as its digits, as a numeric code does in
        // readStart.
        const auto ok = pairing::readPoll(R"({"status":"ok","username":"anna","password":12345})");
        QCOMPARE(ok->status, QStringLiteral("ok"));
        QCOMPARE(ok->user, QStringLiteral("anna"));
        QCOMPARE(ok->pass, QStringLiteral("12345"));
    }

    // Of these codes the one with six characters is split, into three and three; those with four
    // and seven stay whole. The countdown takes milliseconds and rounds up to full seconds:
    // 899'990 becomes 900 s and shows 15:00, and a single millisecond still shows 0:01. So 0:00
    // appears when the time is really up, and negative values stop there too. 845 s is 14 minutes
    // and 5 seconds, with the seconds padded to two digits and the minutes not.
    void codeAndCountdownTexts()
    {
        QCOMPARE(pairing::grouped(QStringLiteral("ABC234")), QStringLiteral("ABC 234"));
        QCOMPARE(pairing::grouped(QStringLiteral("ABC2345")), QStringLiteral("ABC2345"));
        QCOMPARE(pairing::grouped(QStringLiteral("AB12")), QStringLiteral("AB12"));
        QCOMPARE(pairing::countdown(900'000), QStringLiteral("15:00"));
        QCOMPARE(pairing::countdown(899'990), QStringLiteral("15:00"));
        QCOMPARE(pairing::countdown(845'000), QStringLiteral("14:05"));
        QCOMPARE(pairing::countdown(9'000), QStringLiteral("0:09"));
        QCOMPARE(pairing::countdown(1), QStringLiteral("0:01"));
        QCOMPARE(pairing::countdown(0), QStringLiteral("0:00"));
        QCOMPARE(pairing::countdown(-5'000), QStringLiteral("0:00"));
    }

    // key and original differ where several physical keys arrive as Key_Return; original then
    // tells them apart. atEnd says whether the cursor stands behind the last character.
    void inputPageKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("original");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("atEnd");
        QTest::addColumn<int>("action");
        const int none = Qt::NoModifier;
        QTest::newRow("enter") << int(Qt::Key_Return) << int(Qt::Key_Return) << none << false
                               << int(InputPageState::Submit);
        // The keypad's Enter carries KeypadModifier, so a test for "no modifiers at all" would
        // wrongly reject it.
        QTest::newRow("keypad enter") << int(Qt::Key_Return) << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                      << false << int(InputPageState::Submit);
        // key is the same as in the Enter rows, so the choice between Submit and Keyboard rests on
        // original.
        QTest::newRow("select asks for the keyboard") << int(Qt::Key_Return) << int(Qt::Key_Select) << none << true
                                                      << int(InputPageState::Keyboard);
        // Down leaves the field wherever the cursor is, here with atEnd false; Right does so at
        // the end of the text.
        QTest::newRow("down") << int(Qt::Key_Down) << int(Qt::Key_Down) << none << false
                              << int(InputPageState::ToButton);
        QTest::newRow("right at the end") << int(Qt::Key_Right) << int(Qt::Key_Right) << none << true
                                          << int(InputPageState::ToButton);
        QTest::newRow("right inside the text") << int(Qt::Key_Right) << int(Qt::Key_Right) << none << false
                                               << int(InputPageState::Edit);
        // Even at the end, Shift+Right belongs to selecting text, so it must not move the focus to
        // the button.
        QTest::newRow("shift right selects") << int(Qt::Key_Right) << int(Qt::Key_Right) << int(Qt::ShiftModifier)
                                             << true << int(InputPageState::Edit);
        QTest::newRow("left") << int(Qt::Key_Left) << int(Qt::Key_Left) << none << true << int(InputPageState::Edit);
        QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::Key_A) << none << true << int(InputPageState::Edit);
    }
    void inputPageKeys()
    {
        QFETCH(int, key);
        QFETCH(int, original);
        QFETCH(int, modifiers);
        QFETCH(bool, atEnd);
        QFETCH(int, action);
        // A fresh page for each row keeps one key from influencing the next.
        InputPageState page;
        QCOMPARE(page.fieldKey(key, original, modifiers, atEnd), action);
    }
};

// This main creates a QCoreApplication without a GUI, so what is tested here must work without a
// window system. The moc file has to be included below because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TestSignInRules)
#include "tst_signin_rules.moc"
