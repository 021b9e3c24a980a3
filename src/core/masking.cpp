#include "core/masking.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace {

// Names whose values are secrets wherever they appear as a query parameter
// or a JSON member. "password=" is masked even without a separator before it.
const QString secretNames = QStringLiteral("password|passwd|pass|pwd|secret|pin|parent_pin|upin|ppin|token|key");

struct Masker {
    // The password segment of /live/, /movie/, /series/ and /timeshift/
    // addresses: type, user, password.
    QRegularExpression stream{QStringLiteral("(/(?:live|movie|series|timeshift)/[^/?#\\s]+/)[^/?#\\s]+"),
                              QRegularExpression::CaseInsensitiveOption};
    QRegularExpression password{QStringLiteral("(password=)[^&#\\s\"'<>]*"), QRegularExpression::CaseInsensitiveOption};
    QRegularExpression query{QStringLiteral("([?&;](?:%1)=)[^&#\\s\"'<>]*").arg(secretNames),
                             QRegularExpression::CaseInsensitiveOption};
    QRegularExpression json{QStringLiteral("(\"(?:%1)\"\\s*:\\s*)(?:\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)").arg(secretNames),
                            QRegularExpression::CaseInsensitiveOption};
    QRegularExpression userInfo{QStringLiteral("(\\b[a-z][a-z0-9+.-]*://[^/?#@\\s:]*:)[^/?#@\\s]*@"),
                                QRegularExpression::CaseInsensitiveOption};
};

const Masker &masker()
{
    static const Masker m;
    return m;
}

} // namespace

namespace qz {

namespace {

QString maskOnce(const QString &text, const QString &literal)
{
    const Masker &m = masker();
    QString s = text;
    // Most lines hold none of what the patterns look for: the cheap tests
    // first keep them from running the patterns at all.
    if (s.contains(QLatin1Char('/'))) {
        static const QLatin1String kinds[] = {QLatin1String("/live/"), QLatin1String("/movie/"),
                                              QLatin1String("/series/"), QLatin1String("/timeshift/")};
        if (std::any_of(std::begin(kinds), std::end(kinds),
                        [&s](QLatin1String k) { return s.contains(k, Qt::CaseInsensitive); }))
            s.replace(m.stream, QStringLiteral("\\1***"));
    }
    if (s.contains(QLatin1Char('='))) {
        s.replace(m.password, QStringLiteral("\\1***"));
        s.replace(m.query, QStringLiteral("\\1***"));
    }
    if (s.contains(QLatin1Char('"')))
        s.replace(m.json, QStringLiteral("\\1\"***\""));
    if (s.contains(QLatin1Char('@')))
        s.replace(m.userInfo, QStringLiteral("\\1***@"));
    if (literal.size() >= 8)
        s.replace(literal, QStringLiteral("***"));
    return s;
}

} // namespace

QString maskSecrets(const QString &text, const QString &literal)
{
    // One pattern's mask can make another match where it did not before (a
    // JSON member's value masked inside what looked like a stream address):
    // mask until nothing changes, so a masked line masks to itself.
    QString s = maskOnce(text, literal);
    for (int pass = 0; pass < 4; ++pass) {
        QString again = maskOnce(s, literal);
        if (again == s)
            break;
        s = std::move(again);
    }
    return s;
}

} // namespace qz
