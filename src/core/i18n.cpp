/*
 * Loads one JSON text table per language from the Qt resources at construction, then answers
 * lookups from memory. The table is keyed by text key first and language second, so the fallback
 * to English needs no second key search. The language list decides both which tables are loaded
 * and which codes pick() accepts, so a new language needs an entry there and a JSON resource of
 * the same code.
 */
#include "core/i18n.h"

#include "core/services.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

struct Language {
    const char *code;
    const char *name;
};

// In the order of the language list of the settings tab.
constexpr Language kLanguages[] = {
    {"bg", "Български"}, {"en", "English"}, {"ru", "Русский"}, {"de", "Deutsch"},   {"fr", "Français"},
    {"es", "Español"},   {"cs", "Čeština"}, {"tr", "Türkçe"},  {"sr", "Srpski"},     {"pt", "Português"},
};

} // namespace

I18n &I18n::get()
{
    return qz::Services::current().texts();
}

I18n *I18n::create(QQmlEngine *, QJSEngine *)
{
    // The engine would otherwise own the object this factory returns and delete it at its own end,
    // while C++ code still reaches it through get().
    QJSEngine::setObjectOwnership(&get(), QJSEngine::CppOwnership);
    return &get();
}

I18n::I18n()
{
    for (const QString &code : codes()) {
        QFile f(QStringLiteral(":/qz/i18n/%1.json").arg(code));
        if (!f.open(QIODevice::ReadOnly)) {
            qWarning("i18n: no text table for %s", qPrintable(code));
            continue;
        }
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString text = it.value().toString();
            // An empty text is left out, so t() falls back to English instead of showing nothing.
            if (!text.isEmpty())
                _table[it.key()].insert(code, text);
        }
        if (code == QLatin1String("en"))
            _keys = o.keys();
    }
}

const QStringList &I18n::codes()
{
    static const QStringList c = [] {
        QStringList l;
        for (const auto &lang : kLanguages)
            l << QString::fromLatin1(lang.code);
        return l;
    }();
    return c;
}

QString I18n::nameOf(const QString &code)
{
    for (const auto &lang : kLanguages) {
        if (code == QLatin1String(lang.code))
            return QString::fromUtf8(lang.name);
    }
    return {};
}

QString I18n::systemLanguage()
{
    // Qt reports obsolete codes under their current names ("iw" as "he").
    return QLocale::languageToCode(QLocale::system().language()).toLower();
}

QString I18n::pick(const QString &stored, const QString &system)
{
    if (codes().contains(stored))
        return stored;
    // Keeps the part before the first "_" or "-": "pt_BR" and "pt-BR" both give "pt".
    const QString sys = system.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    if (codes().contains(sys))
        return sys;
    return QStringLiteral("en");
}

QString I18n::setLang(const QString &code)
{
    const QString next = pick(code, codes().contains(code) ? QString() : systemLanguage());
    if (next != _lang) {
        // Set before the signal, so that slots reading lang() get the new code.
        _lang = next;
        emit langChanged();
    }
    return _lang;
}

QString I18n::t(const QString &key, const QString &lang) const
{
    const auto it = _table.constFind(key);
    if (it == _table.constEnd())
        return key;
    const auto text = it->constFind(lang);
    if (text != it->constEnd())
        return *text;
    // A key without an English text either comes back as itself.
    return it->value(QStringLiteral("en"), key);
}

bool I18n::has(const QString &key, const QString &lang) const
{
    const auto it = _table.constFind(key);
    return it != _table.constEnd() && it->contains(lang);
}

QStringList I18n::keys() const
{
    return _keys;
}
