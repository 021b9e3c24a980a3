#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <variant>

struct Category;
struct LiveChannel;
struct Movie;
struct Series;
struct Episode;
struct EpgItem;

// One JSON object per line, written by hand so that 64-bit ids stay exact
// (a JSON library would pass them through a double), straight in UTF-8: a
// list of 100 000 channels is printed without a text per field.
class JsonLine
{
public:
    JsonLine &add(const char *key, const QString &v);
    JsonLine &add(const char *key, const char *v) { return add(key, QString::fromUtf8(v)); }
    JsonLine &add(const char *key, qint64 v);
    JsonLine &add(const char *key, int v) { return add(key, qint64(v)); }
    JsonLine &add(const char *key, bool v);
    JsonLine &addNull(const char *key);
    // Appends the object and its line's end to `out`.
    void appendLine(QByteArray &out) const;

private:
    void key(const char *k);
    QByteArray _body;
};

JsonLine toJson(const Category &c);
JsonLine toJson(const LiveChannel &c);
JsonLine toJson(const Movie &m);
JsonLine toJson(const Series &s);
JsonLine toJson(const Episode &e);
JsonLine toJson(const EpgItem &e);
