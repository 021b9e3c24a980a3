#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>

namespace qz {
class Services;
}

// Every text the app core shows: a key in, the text in the current language
// out. Ten languages; the table lives in i18n/<code>.json (compiled in), English
// being the reference. The current language changes at start-up and through
// the language choice of the settings tab (which then restarts the screens).
class I18n : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString lang READ lang NOTIFY langChanged)
    Q_PROPERTY(QStringList codes READ codes CONSTANT)
    Q_PROPERTY(QStringList keys READ keys CONSTANT)
public:
    static I18n &get();
    static I18n *create(QQmlEngine *, QJSEngine *);

    // The ten language codes, in the order of the language list.
    static const QStringList &codes();
    // A language's own name ("Deutsch"), or "" for an unknown code.
    Q_INVOKABLE static QString nameOf(const QString &code);
    // The language part of the operating system's locale ("de", "he", …).
    static QString systemLanguage();
    // The language that a stored code selects on a system of the given language:
    // the stored code when it is one of the ten, else the system's when it is,
    // else "en".
    static QString pick(const QString &stored, const QString &system);

    // Selects the current language from a stored code ("" or unknown: the
    // system's). Returns the selected code.
    Q_INVOKABLE QString setLang(const QString &code = {});
    QString lang() const { return _lang; }

    // The key's text in the current language, else in English, else the key.
    // Bindings that pass I18n.lang as the language are re-read when it changes:
    //   text: I18n.t("retry", I18n.lang)
    Q_INVOKABLE QString t(const QString &key) const { return t(key, _lang); }
    Q_INVOKABLE QString t(const QString &key, const QString &lang) const;

    // Whether the table has a text for the key in that language (no fallback).
    bool has(const QString &key, const QString &lang) const;
    // Every key of the table (from the English reference).
    QStringList keys() const;

signals:
    void langChanged();

private:
    friend class qz::Services;
    I18n();
    QString _lang = QStringLiteral("en");
    QHash<QString, QHash<QString, QString>> _table; // key -> language -> text
    QStringList _keys;
};

namespace qz {
// Short forms for C++ controllers.
inline QString t(const QString &key) { return I18n::get().t(key); }
inline QString setLang(const QString &code) { return I18n::get().setLang(code); }
} // namespace qz
