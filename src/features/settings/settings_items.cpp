/*
 * Turns stored preferences into rows for the settings pane and serves them to QML as a list model.
 * sectionItems reads the store, the translated texts and the account facts and returns a new list
 * for one section, put together from the small helpers below. The rows are a snapshot, so a
 * changed preference appears once the caller builds the list again and hands it to SettingsItems.
 * There, reset replaces the whole list, while update compares row by row and signals the rows that
 * differ. A row's id and value are what the settings tab acts on when the row is activated.
 */
#include "features/settings/settings_items.h"

#include "core/i18n.h"
#include "core/store.h"
#include "ui/theme.h"

namespace settings {

namespace {

// Material Icons symbols.
const QString iconPerson = QStringLiteral("\ue7fd");
const QString iconLanguage = QStringLiteral("\ue894");
const QString iconAudio = QStringLiteral("\ue3a1");
const QString iconSubtitles = QStringLiteral("\ue048");
const QString iconPlayer = QStringLiteral("\uf06a");   // smart_display
const QString iconUpdate = QStringLiteral("\ue62a");   // system_update
const QString iconInsect = QStringLiteral("\ue868");   // bug_report
const QString iconLogout = QStringLiteral("\ue9ba");
const QString iconPlay = QStringLiteral("\ue1c4");     // play_circle
const QString iconLock = QStringLiteral("\ue897");
const QString iconHourglass = QStringLiteral("\ue88b"); // hourglass_empty

// markFirst passes over this kind, so a caption that heads a list does not become the section's
// first focusable item.
SettingsItem caption(const QString &text)
{
    SettingsItem i;
    i.kind = SettingsItem::Caption;
    i.label = text;
    return i;
}

// The type inside value matters: the tab's write stores an int as an integer and anything else as
// text. The caller works out current, because it knows how to compare its own preference.
SettingsItem option(const QString &pref, const QVariant &value, const QString &label, bool current)
{
    SettingsItem i;
    i.kind = SettingsItem::Option;
    i.id = pref;
    i.value = value;
    i.label = label;
    i.current = current;
    return i;
}

// The id has to match one of the strings SettingsTabState::activate compares with; an id it does
// not know does nothing. Rows with a switch are actions too, and the caller sets hasSwitch and
// switchOn afterwards.
SettingsItem action(const QString &id, const QString &icon, const QString &title, const QString &subtitle = {})
{
    SettingsItem i;
    i.kind = SettingsItem::Action;
    i.id = id;
    i.icon = icon;
    i.label = title;
    i.subtitle = subtitle;
    return i;
}

// "System default" / "Off" for "", then the ten languages by their own names.
void languageOptions(QList<SettingsItem> &out, const QString &pref, const QString &noneLabel, const QString &current)
{
    // The first row stores an empty text, so it is the current one while the preference is empty.
    // A stored code that I18n::codes() does not list leaves every row unmarked.
    out << option(pref, QString(), noneLabel, current.isEmpty());
    for (const QString &code : I18n::codes())
        out << option(pref, code, I18n::nameOf(code), current == code);
}

// The value stays an int and only the label is text: 125 is stored as 125 and shown as "125 %". A
// stored size that is not in the list marks no row.
void sizeOptions(QList<SettingsItem> &out, const QString &pref, const QList<int> &sizes, int current)
{
    for (int s : sizes)
        out << option(pref, s, QString::number(s) + QStringLiteral(" %"), s == current);
}

// Sets the flag on one row at most. In the audio section row 0 is a caption, so row 1 gets it; in
// the account section row 0 is the account row, so the update action in row 1 gets it.
void markFirst(QList<SettingsItem> &items)
{
    // Iterates by reference; on a copy the flag would be lost.
    for (SettingsItem &i : items) {
        if (i.kind == SettingsItem::Option || i.kind == SettingsItem::Action) {
            i.first = true;
            return;
        }
    }
}

} // namespace

// A number outside the Section values falls through the switch and gives a null string.
QString sectionIcon(int section)
{
    switch (section) {
    case AccountSection: return iconPerson;
    case LanguageSection: return iconLanguage;
    case AudioSection: return iconAudio;
    case SubtitlesSection: return iconSubtitles;
    case PlayerSection: return iconPlayer;
    }
    return {};
}

// Gives a text key, not the text itself, so the caller translates it in the language set at that
// moment.
QString sectionLabelKey(int section)
{
    switch (section) {
    case AccountSection: return QStringLiteral("sec_account");
    case LanguageSection: return QStringLiteral("language");
    case AudioSection: return QStringLiteral("audio");
    case SubtitlesSection: return QStringLiteral("sec_subs");
    case PlayerSection: return QStringLiteral("sec_player");
    }
    return {};
}

// Maps the stored font id to a family name, for example "cond" to "sans-serif-condensed". An id
// not listed here ends in the null string, which stands for the default family.
QString fontFamily(const QString &fontId)
{
    if (fontId == QLatin1String("sans"))
        return QStringLiteral("sans-serif");
    if (fontId == QLatin1String("serif"))
        return QStringLiteral("serif");
    if (fontId == QLatin1String("cond"))
        return QStringLiteral("sans-serif-condensed");
    if (fontId == QLatin1String("mono"))
        return QStringLiteral("monospace");
    return {};
}

// The order in which rows are appended is the order on screen, and the tab addresses a row by its
// index in this list. An unknown section yields an empty list.
QList<SettingsItem> sectionItems(int section, const Store &store, const I18n &texts, const AccountFacts &account)
{
    const auto t = [&texts](const char *key) { return texts.t(QString::fromLatin1(key)); };
    QList<SettingsItem> out;
    switch (section) {
    case AccountSection: {
        // Filled by hand, as the helpers cover the other three kinds. It has no id, and activate
        // ignores this kind, so the row just displays.
        SettingsItem who;
        who.kind = SettingsItem::Account;
        who.icon = iconPerson;
        who.label = account.user;
        // The line break puts the server on the first line and the expiry on the second, such as
        // "expires: 2030-01-31" with the label translated.
        who.subtitle = account.server + QLatin1Char('\n') + t("expires") + QStringLiteral(": ") + account.expiry;
        out << who;
        out << action(QStringLiteral("update"), iconUpdate, t("check_update"), t("version") + QLatin1Char(' ') + account.version);
        out << action(QStringLiteral("diag"), iconInsect, t("diag"));
        out << action(QStringLiteral("logout"), iconLogout, t("logout"));
        break;
    }
    case LanguageSection:
        languageOptions(out, QStringLiteral("lang"), t("auto"), store.lang());
        break;
    case AudioSection:
        out << caption(t("def_audio"));
        languageOptions(out, QStringLiteral("alang"), t("auto"), store.audioLang());
        break;
    case SubtitlesSection: {
        out << caption(t("def_subs"));
        languageOptions(out, QStringLiteral("slang"), t("off"), store.subLang());
        out << caption(t("sub_size_live"));
        // Live and VOD sizes are separate preferences with separate lists: 175 is offered for VOD
        // alone.
        sizeOptions(out, QStringLiteral("ssz_live"), {80, 100, 125, 150}, store.subLive());
        out << caption(t("sub_size_vod"));
        sizeOptions(out, QStringLiteral("ssz_vod"), {80, 100, 125, 150, 175}, store.subVod());
        out << caption(t("sub_pos"));
        // The key's number is not the stored number: "pos_3" stores 8, so a stored 8 marks the
        // third row.
        const QList<std::pair<const char *, int>> positions{{"pos_1", 2}, {"pos_2", 5}, {"pos_3", 8}, {"pos_4", 12}, {"pos_5", 16}};
        for (const auto &[key, value] : positions)
            out << option(QStringLiteral("spos"), value, t(key), store.subPos() == value);
        out << caption(t("sub_font"));
        const QList<std::pair<const char *, QString>> fonts{{"auto", QString()},
                                                            {"font_sans", QStringLiteral("sans")},
                                                            {"font_serif", QStringLiteral("serif")},
                                                            {"font_cond", QStringLiteral("cond")},
                                                            {"font_mono", QStringLiteral("mono")}};
        for (const auto &[key, value] : fonts) {
            // option() has no parameter for the family, so it is set on the finished row. Each
            // label is thereby drawn in the font it selects.
            SettingsItem o = option(QStringLiteral("sfont"), value, t(key), store.subFont() == value);
            o.family = fontFamily(value);
            out << o;
        }
        break;
    }
    case PlayerSection: {
        SettingsItem autostart = action(QStringLiteral("autostart"), iconPlay, t("autostart"));
        autostart.hasSwitch = true;
        // A snapshot of the store. The tab's toggle writes the opposite value and redraws, which
        // brings the new state here.
        autostart.switchOn = store.autostart();
        out << autostart;
        out << action(QStringLiteral("pin"), iconLock, t("pin_change"), t("pin_change_sub"));
        SettingsItem buffering = action(QStringLiteral("show_buf"), iconHourglass, t("show_buf"), t("show_buf_sub"));
        buffering.hasSwitch = true;
        buffering.switchOn = store.showBuf();
        out << buffering;
        out << caption(t("scheme"));
        for (const QzScheme &s : qzSchemes()) {
            SettingsItem o = option(QStringLiteral("scheme"), s.id, texts.t(s.label), store.scheme() == s.id);
            // fromRgba takes the alpha from the value as well, so an accent without alpha bits
            // would give an invisible dot.
            o.dot = QColor::fromRgba(s.accent);
            out << o;
        }
        out << caption(t("decoder"));
        // The right-hand strings are what gets stored, for example "no" for "dec_sw". If one is
        // changed, a choice saved under the old string no longer marks a row.
        const QList<std::pair<const char *, QString>> decoders{{"dec_native", QStringLiteral("native")},
                                                               {"dec_exo", QStringLiteral("exo")},
                                                               {"dec_auto", QStringLiteral("auto")},
                                                               {"dec_copy", QStringLiteral("mediacodec-copy")},
                                                               {"dec_sw", QStringLiteral("no")}};
        for (const auto &[key, value] : decoders)
            out << option(QStringLiteral("dec"), value, t(key), store.decoder() == value);
        break;
    }
    }
    // Has to run once the list is complete, since the result depends on the final order of rows.
    markFirst(out);
    return out;
}

} // namespace settings

int SettingsItems::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_items.size());
}

QVariant SettingsItems::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _items.size())
        return {};
    const SettingsItem &i = _items.at(index.row());
    switch (role) {
    case KindRole:
        // The kind goes to QML as a word, so the view does not depend on the enum's numbers.
        switch (i.kind) {
        case SettingsItem::Caption: return QStringLiteral("caption");
        case SettingsItem::Option: return QStringLiteral("option");
        case SettingsItem::Action: return QStringLiteral("action");
        case SettingsItem::Account: return QStringLiteral("account");
        }
        return {};
    case ItemIdRole: return i.id;
    case LabelRole: return i.label;
    case SubtitleRole: return i.subtitle;
    case IconRole: return i.icon;
    case CurrentRole: return i.current;
    case HasSwitchRole: return i.hasSwitch;
    case SwitchOnRole: return i.switchOn;
    // An unset dot becomes transparent, so QML gets a valid colour for rows without one.
    case DotRole: return i.dot.isValid() ? i.dot : QColor(Qt::transparent);
    case FamilyRole: return i.family;
    case FirstRole: return i.first;
    }
    return {};
}

// The view's delegates bind to these names. A new role needs an entry here as well as a case in
// data(), otherwise QML cannot reach it by name.
QHash<int, QByteArray> SettingsItems::roleNames() const
{
    return {
        {KindRole, "kind"},         {ItemIdRole, "itemId"},       {LabelRole, "label"},
        {SubtitleRole, "subtitle"}, {IconRole, "icon"},           {CurrentRole, "current"},
        {HasSwitchRole, "hasSwitch"}, {SwitchOnRole, "switchOn"}, {DotRole, "dot"},
        {FamilyRole, "family"},     {FirstRole, "first"},
    };
}

void SettingsItems::reset(QList<SettingsItem> items)
{
    // The swap has to sit between these two calls; views then drop their rows and read the list
    // afresh.
    beginResetModel();
    _items = std::move(items);
    endResetModel();
}

void SettingsItems::update(QList<SettingsItem> items)
{
    // With a different number of rows, old and new cannot be paired by index, so the whole list is
    // replaced.
    if (items.size() != _items.size()) {
        reset(std::move(items));
        return;
    }
    for (qsizetype r = 0; r < items.size(); ++r) {
        // Compares every field through the defaulted operator==, so a field added to SettingsItem
        // is covered too. Changing the live size from 100 to 125 touches two rows: the one losing
        // the mark and the one gaining it.
        if (items.at(r) == _items.at(r))
            continue;
        // Stored before the signal, because views call data() in response to it. No roles are
        // named, so the whole row counts as changed.
        _items[r] = items.at(r);
        emit dataChanged(index(int(r)), index(int(r)));
    }
}
