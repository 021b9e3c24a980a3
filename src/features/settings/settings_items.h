#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

class I18n;
class Store;

// One item of the settings pane.
struct SettingsItem {
    enum Kind { Caption, Option, Action, Account };
    Kind kind = Caption;
    // An option: the preference it writes; an action: what it does
    // ("update", "diag", "logout", "autostart", "pin", "show_buf").
    QString id;
    QVariant value;       // an option's stored value
    QString label;        // caption text, option label, action or account title
    QString subtitle;     // action and account rows; may hold a line break
    QString icon;         // a Material Icons symbol
    bool current = false; // an option that is the stored value
    bool hasSwitch = false;
    bool switchOn = false;
    QColor dot;           // an option's colour dot; invalid: none
    QString family;       // the font family an option's label is drawn in; "" the default
    bool first = false;   // the first focusable item of its section

    bool operator==(const SettingsItem &) const = default;
};

// What the account section shows besides the store's values.
struct AccountFacts {
    QString user;
    QString server;
    QString expiry;   // "…", "unlimited" (in the current language) or YYYY-MM-DD
    QString version;  // the version name, "…" until known
};

// The sections of the settings tab, in menu order.
namespace settings {
enum Section { AccountSection = 0, LanguageSection, AudioSection, SubtitlesSection, PlayerSection };
constexpr int sectionCount = 5;

// The items of one section as the store and the texts have them now.
QList<SettingsItem> sectionItems(int section, const Store &store, const I18n &texts, const AccountFacts &account);
// The menu row of a section: its symbol and the key of its label.
QString sectionIcon(int section);
QString sectionLabelKey(int section);
// The family a subtitle font's label is drawn in ("" the default family).
QString fontFamily(const QString &fontId);
} // namespace settings

// The items of the shown section. Changing sections resets it (the pane is
// made anew); a redraw after a write changes rows in place, so the control
// with the focus stays.
class SettingsItems : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings tab")
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        ItemIdRole,
        LabelRole,
        SubtitleRole,
        IconRole,
        CurrentRole,
        HasSwitchRole,
        SwitchOnRole,
        DotRole,
        FamilyRole,
        FirstRole,
    };

    explicit SettingsItems(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<SettingsItem> &items() const { return _items; }
    // A new list (another section).
    void reset(QList<SettingsItem> items);
    // The same section drawn again: rows that differ are changed in place.
    void update(QList<SettingsItem> items);

private:
    QList<SettingsItem> _items;
};
