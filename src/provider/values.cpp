#include "provider/values.h"

#include "core/memory.h"

#include <QLocale>

#include <atomic>
#include <cstring>

#include <cmath>
#include <limits>

namespace xt {

using namespace simdjson;

namespace {
std::atomic<int> g_inputCopies{0};
std::atomic<int> g_stoppedDecodes{0};
std::atomic<int> g_stopChecks{0};
thread_local const std::stop_token *t_stop = nullptr;
} // namespace

int inputCopies()
{
    return g_inputCopies.load();
}

bool stopRequested()
{
    if (!t_stop)
        return false;
    g_stopChecks.fetch_add(1, std::memory_order_relaxed);
    return t_stop->stop_requested();
}

StopScope::StopScope(std::stop_token stop) : _stop(std::move(stop)), _outer(t_stop)
{
    t_stop = &_stop;
}

StopScope::~StopScope()
{
    t_stop = _outer;
}

int stoppedDecodes()
{
    return g_stoppedDecodes.load();
}

int stopChecks()
{
    return g_stopChecks.load();
}

void countStoppedDecode()
{
    ++g_stoppedDecodes;
}

std::optional<Json> Json::parse(QByteArray bytes, QString *why)
{
    auto fail = [why](const QString &w) -> std::optional<Json> {
        if (why)
            *why = w;
        return std::nullopt;
    };
    if (bytes.size() > maxAnswerBytes)
        return fail(QStringLiteral("answer larger than %1 bytes").arg(maxAnswerBytes));
    // The parser reads a little past the end: zeroes go into the room after
    // the answer, and only the answer's own bytes are parsed.
    const qsizetype len = bytes.size();
    if (!bytes.isDetached() || bytes.capacity() - len < padding) {
        ++g_inputCopies;
        bytes.reserve(len + padding);
    }
    bytes.resize(len + padding);
    std::memset(bytes.data() + len, 0, size_t(padding));

    // Every answer gets a parser of its own, freed with the decoded answer:
    // a parser kept for the next big list would hold its memory (several
    // times the answer) for as long as its thread lives.
    Json j;
    j._parser = std::make_shared<dom::parser>();
    const size_t capacity = std::max<size_t>(size_t(len), 64);
    if (j._parser->allocate(capacity, maxDepth) != SUCCESS)
        return fail(QStringLiteral("out of memory"));
    // The parser's buffers are sized for the worst case and filled from the
    // start (lower bounds of their sizes here).
    qz::preferHugePages(j._parser->doc.tape.get(), (capacity + 3) * sizeof(uint64_t));
    qz::preferHugePages(j._parser->doc.string_buf.get(), 5 * capacity / 3);
    if (j._parser->implementation)
        qz::preferHugePages(j._parser->implementation->structural_indexes.get(), capacity * sizeof(uint32_t));
    auto res = j._parser->parse(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(len), false);
    if (res.error() != SUCCESS)
        return fail(QString::fromLatin1(error_message(res.error())));
    j._root = res.value_unsafe();
    return j;
}

namespace {

constexpr size_t npos = size_t(-1);

inline bool jsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Past the closing quote of the string whose opening quote is at i; npos when
// it does not end.
size_t skipString(const char *p, size_t n, size_t i)
{
    for (size_t from = i + 1;;) {
        const void *q = from < n ? std::memchr(p + from, '"', n - from) : nullptr;
        if (!q)
            return npos;
        const size_t at = size_t(static_cast<const char *>(q) - p);
        size_t slashes = 0;
        while (at - slashes > i + 1 && p[at - slashes - 1] == '\\')
            ++slashes;
        if (slashes % 2 == 0)
            return at + 1;
        from = at + 1;
    }
}

// Past the element that starts at i (after white space), as far as brackets
// and strings tell: its content is checked by the parser of its piece. npos
// when the brackets do not close.
size_t skipElement(const char *p, size_t n, size_t i)
{
    int depth = 0;
    while (i < n) {
        const char c = p[i];
        if (c == '"') {
            i = skipString(p, n, i);
            if (i == npos)
                return npos;
            if (depth == 0)
                return i;
        } else if (c == '{' || c == '[') {
            ++depth;
            ++i;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return i; // the end of the array (or a stray bracket: the parser says so)
            ++i;
            if (--depth == 0)
                return i;
        } else if (depth == 0 && (c == ',' || jsonSpace(c))) {
            return i;
        } else {
            ++i;
        }
    }
    return depth == 0 ? i : npos;
}

} // namespace

bool forEachElement(QByteArray bytes, const std::function<void(Element)> &each, QString *why, size_t pieceBytes)
{
    auto fail = [why](const QString &w) {
        if (why)
            *why = w;
        return false;
    };
    const char *p = bytes.constData();
    const size_t n = size_t(bytes.size());
    size_t i = 0;
    while (i < n && jsonSpace(p[i]))
        ++i;
    // The whole document through one parser: for what is no array (or no
    // JSON, or begins with a byte order mark), for the same verdict, and for
    // an array that is one piece anyway (parsed where it is, not copied).
    auto whole = [&]() {
        const auto j = Json::parse(std::move(bytes), why);
        if (!j)
            return false;
        if (j->root().is_array()) {
            for (Element e : arrayOf(j->root()))
                each(e);
        }
        return true;
    };
    if (i == n || p[i] != '[')
        return whole();
    if (bytes.size() > maxAnswerBytes)
        return fail(QStringLiteral("answer larger than %1 bytes").arg(maxAnswerBytes));
    ++i; // past "["
    dom::parser parser;
    QByteArray piece;
    piece.reserve(qsizetype(pieceBytes) * 2 + padding);
    auto skipSpace = [&] {
        while (i < n && jsonSpace(p[i]))
            ++i;
    };
    skipSpace();
    const size_t first = i;
    bool afterComma = false;
    if (i < n && p[i] == ']') {
        // An empty array.
    } else {
        for (;;) {
            // Elements from here up to about a piece's size, with the commas
            // between them, as one array of their own.
            const size_t from = i;
            size_t end = from;
            for (;;) {
                const size_t e = skipElement(p, n, i);
                if (e == npos)
                    return fail(QStringLiteral("unbalanced brackets or an open string"));
                if (e == i)
                    return fail(i == n ? QStringLiteral("the array does not end") : QStringLiteral("a missing element"));
                end = e;
                i = e;
                skipSpace();
                afterComma = i < n && p[i] == ',';
                if (!afterComma)
                    break;
                ++i;
                skipSpace();
                if (end - from >= pieceBytes)
                    break;
            }
            if (stopRequested())
                return fail(QStringLiteral("stopped"));
            if (!afterComma && from == first)
                return whole();
            piece.resize(0);
            piece.append('[').append(p + from, qsizetype(end - from)).append(']');
            const size_t len = size_t(piece.size());
            piece.resize(piece.size() + padding);
            std::memset(piece.data() + len, 0, size_t(padding));
            if (parser.capacity() < len || parser.max_depth() != maxDepth) {
                if (parser.allocate(std::max(len, pieceBytes * 2), maxDepth) != SUCCESS)
                    return fail(QStringLiteral("out of memory"));
            }
            Element root;
            const auto err = parser.parse(reinterpret_cast<const uint8_t *>(piece.constData()), len, false).get(root);
            if (err != SUCCESS)
                return fail(QString::fromLatin1(error_message(err)));
            for (Element e : arrayOf(root))
                each(e);
            if (!afterComma)
                break;
        }
        if (i >= n || p[i] != ']')
            return fail(i >= n ? QStringLiteral("the array does not end") : QStringLiteral("no comma between elements"));
    }
    // Only white space after the array.
    for (++i; i < n; ++i) {
        if (!jsonSpace(p[i]))
            return fail(QStringLiteral("content after the array"));
    }
    return true;
}

namespace {

QString doubleText(double d)
{
    if (!std::isfinite(d))
        return QString::number(d);
    if (d == std::floor(d) && std::fabs(d) < 1e21) {
        // Written as a whole number with ".0", so "1.0" stays distinguishable from "1".
        QString s = QString::number(d, 'f', 0);
        if (s == QLatin1String("-0"))
            s = QStringLiteral("-0");
        return s + QStringLiteral(".0");
    }
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace

bool isAbsent(Value v)
{
    return v.error() != SUCCESS || v.value_unsafe().is_null();
}

bool isObject(Value v)
{
    return v.error() == SUCCESS && v.value_unsafe().is_object();
}

bool isArray(Value v)
{
    return v.error() == SUCCESS && v.value_unsafe().is_array();
}

Value member(Value v, std::string_view key)
{
    if (!isObject(v))
        return Value(NO_SUCH_FIELD);
    Value last(NO_SUCH_FIELD);
    for (auto field : objectOf(v.value_unsafe())) {
        if (field.key == key)
            last = found(field.value);
    }
    return last;
}

QString _s(Value v)
{
    if (isAbsent(v))
        return {};
    const Element e = v.value_unsafe();
    switch (e.type()) {
    case dom::element_type::STRING:
        return text(e.get_string().value_unsafe());
    case dom::element_type::INT64:
        return QString::number(e.get_int64().value_unsafe());
    case dom::element_type::UINT64:
        return QString::number(e.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE:
        return doubleText(e.get_double().value_unsafe());
    case dom::element_type::BOOL:
        return e.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
    case dom::element_type::ARRAY:
    case dom::element_type::OBJECT:
        return QString::fromStdString(simdjson::minify(e));
    case dom::element_type::NULL_VALUE:
        break;
    }
    return {};
}

qint64 _i(Value v)
{
    if (isAbsent(v))
        return 0;
    const Element e = v.value_unsafe();
    switch (e.type()) {
    case dom::element_type::INT64:
        return e.get_int64().value_unsafe();
    case dom::element_type::STRING:
        return parseWhole(e.get_string().value_unsafe()).value_or(0);
    default:
        // Read as text: a fraction ("1.0"), true/false or a number beyond 64
        // bits is no whole number of this reader.
        return parseWhole(_s(v)).value_or(0);
    }
}

namespace {
inline bool asciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
} // namespace

std::optional<qint64> parseWhole(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && asciiSpace(s[b]))
        ++b;
    while (e > b && asciiSpace(s[e - 1]))
        --e;
    if (b == e)
        return std::nullopt;
    bool neg = false;
    if (s[b] == '+' || s[b] == '-') {
        neg = s[b] == '-';
        ++b;
    }
    if (b == e)
        return std::nullopt;
    // Accumulate negatively so that the smallest 64-bit number reads too.
    qint64 acc = 0;
    constexpr qint64 lo = std::numeric_limits<qint64>::min();
    for (size_t i = b; i < e; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int d = c - '0';
        if (acc < (lo + d) / 10)
            return std::nullopt;
        acc = acc * 10 - d;
    }
    if (!neg) {
        if (acc == lo)
            return std::nullopt;
        return -acc;
    }
    return acc;
}

std::optional<qint64> parseWhole(const QString &s)
{
    const QByteArray u = s.toUtf8();
    return parseWhole(std::string_view(u.constData(), size_t(u.size())));
}

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

bool leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

std::optional<qint64> parseUtc(const QString &iso)
{
    // YYYY-MM-DDTHH:MM[:SS[.f+]]Z
    const QStringView s(iso);
    auto digits = [&s](qsizetype at, int n) -> int {
        if (at + n > s.size())
            return -1;
        int v = 0;
        for (int i = 0; i < n; ++i) {
            const QChar c = s[at + i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
            v = v * 10 + (c.unicode() - '0');
        }
        return v;
    };
    auto at = [&s](qsizetype i, char c) { return i < s.size() && s[i] == QLatin1Char(c); };
    const int y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || !at(4, '-') || !at(7, '-') || !(at(10, 'T') || at(10, 't'))
        || !at(13, ':'))
        return std::nullopt;
    qsizetype i = 16;
    int sec = 0;
    if (at(i, ':')) {
        sec = digits(i + 1, 2);
        if (sec < 0)
            return std::nullopt;
        i += 3;
        if (at(i, '.') || at(i, ',')) {
            ++i;
            const qsizetype from = i;
            while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128)
                ++i;
            if (i == from)
                return std::nullopt;
        }
    }
    if (!(at(i, 'Z') || at(i, 'z')) || i + 1 != s.size())
        return std::nullopt;
    static constexpr int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    if (d > mdays[mo - 1] + (mo == 2 && leap(y) ? 1 : 0))
        return std::nullopt;
    return daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + sec;
}

std::optional<qint64> parsePanelTime(const QString &wall)
{
    QString s = wall;
    const qsizetype sp = s.indexOf(QLatin1Char(' '));
    if (sp >= 0)
        s[sp] = QLatin1Char('T');
    return parseUtc(s + QLatin1Char('Z'));
}

bool validUtf8(QByteArrayView bytes)
{
    return simdjson::validate_utf8(bytes.constData(), size_t(bytes.size()));
}

} // namespace xt
