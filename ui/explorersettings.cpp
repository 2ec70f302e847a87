/*
 * Reads and writes the main window's settings in one section of the settings store through
 * TSettingsSection. Read starts from a copy of the caller's defaults and replaces each value the
 * section supplies, while Write stores the fields back and logs a warning on failure. The
 * kCarriedSettings table gives the names and fallback texts of values that are only passed
 * through: Read, CarriedValue and Write all use it, so each carried name is written once the
 * section opens, even if it was never read.
 */
#include "ui/explorersettings.h"

namespace {

// Settings of pages and viewers that this program does not show: read and written back as
// they are, or with their defaults.
const struct {
    // The setting's name in the section, and the text used when the section gives no value.
    const char *Name;
    const char *Default;
} kCarriedSettings[] = {
    {"ZaV.QuerySplit", "120"},          {"ZaV.ViewStyle", "3"},
    {"ZaV.AutoArrange", "0"},           {"ZaV.Query.RequestLive", "0"},
    {"ZaV.Query.LineDelimit", "---"},   {"ZaV.Query.StmtDelimit", "#0"},
    {"ZaV.Query.Escape", "#0"},         {"ZaV.Query.EscapeQuote", "0"},
    {"ZaV.Query.Comments", "--;/*,*/"}, {"ZaV.ViewEditText", "1"},
    {"ZaV.ViewCompleteText", "0"},      {"ZaV.KeepTreeSync", "1"},
};

// The names are Latin-1 literals, turned into the QString keys the section takes.
QString Name(const char *name)
{
    return QString::fromLatin1(name);
}

const QString kSection = QStringLiteral("ZaVForm");

}  // namespace

TExplorerSettings TExplorerSettings::Read(const QString &key, const TExplorerSettings &defaults)
{
    const TSettingsSection s(key, kSection, false);
    TExplorerSettings out = defaults;
    const QRect &b = defaults.Bounds;
    // Each coordinate falls back on its own, so a section holding only Left keeps the default top,
    // width and height.
    out.Bounds =
        QRect(s.ReadInt(Name("ZaV.Left"), b.left()), s.ReadInt(Name("ZaV.Top"), b.top()),
              s.ReadInt(Name("ZaV.Width"), b.width()), s.ReadInt(Name("ZaV.Height"), b.height()));
    // Only width and height decide HasBounds; with both stored but no Left or Top, the place still
    // comes from defaults.
    out.HasBounds =
        s.ReadText(Name("ZaV.Width")).has_value() && s.ReadText(Name("ZaV.Height")).has_value();
    out.WindowState = s.ReadInt(Name("ZaV.WindowState"), defaults.WindowState);
    out.MainSplit = s.ReadInt(Name("ZaV.MainSplit"), defaults.MainSplit);
    out.EditsSplit = s.ReadInt(Name("ZaV.EditsSplit"), defaults.EditsSplit);
    // These fields use fixed fallbacks rather than defaults, so whatever defaults holds for them
    // is replaced, e.g. PropertySplit becomes 0 when nothing is stored.
    out.PropertySplit = s.ReadInt(Name("ZaV.PropertySplit"), 0);
    out.ToolBar = s.ReadBool(Name("ZaV.ToolBar"), true);
    out.StatusBar = s.ReadBool(Name("ZaV.StatusBar"), true);
    out.TextFont = s.ReadFont(Name("ZaV.TextFont"), TFontSetting());
    out.WordWrap = s.ReadBool(Name("ZaV.WordWrap"), false);
    out.ShowConfirms = s.ReadBool(Name("ZaV.ShowConfirms"), true);
    out.ShowWarnings = s.ReadBool(Name("ZaV.ShowWarnings"), true);
    // Every table name gets an entry in Carried, holding the stored text or the table default.
    for (const auto &c : kCarriedSettings)
        out.Carried.insert(Name(c.Name), s.ReadText(Name(c.Name), Name(c.Default)));
    out.ViewingBlobs = s.ReadBool(Name("ZaV.ViewingBlobs"), false);
    // With an empty optional in defaults, a stored value is ignored and ShowSystemData stays
    // empty.
    if (defaults.ShowSystemData)
        out.ShowSystemData = s.ReadBool(Name("ZaV.ViewSystemData"), *defaults.ShowSystemData);
    out.ViewRoot = s.ReadText(Name("ZaV.ViewRoot"), defaults.ViewRoot);
    return out;
}

// A table name missing from Carried gives its table default; any other name gives Carried's value
// or an empty string.
QString TExplorerSettings::CarriedValue(const QString &name) const
{
    for (const auto &c : kCarriedSettings) {
        if (name == QLatin1String(c.Name))
            return Carried.value(name, Name(c.Default));
    }
    return Carried.value(name);
}

void TExplorerSettings::Write(const QString &key) const
{
    if (key.isEmpty())
        return;
    TSettingsSection s(key, kSection, true);
    // When the section cannot be opened for writing, nothing is written and the reason is logged.
    if (!s.IsOpen()) {
        qWarning("The window settings could not be stored: %s", qPrintable(s.Error()));
        return;
    }
    s.WriteInt(Name("ZaV.WindowState"), WindowState);
    // Bounds are written only in state 0, so this call leaves the stored bounds of the normal
    // window alone when it is maximized or minimized.
    if (WindowState == 0) {
        s.WriteInt(Name("ZaV.Left"), Bounds.left());
        s.WriteInt(Name("ZaV.Top"), Bounds.top());
        s.WriteInt(Name("ZaV.Width"), Bounds.width());
        s.WriteInt(Name("ZaV.Height"), Bounds.height());
    }
    s.WriteInt(Name("ZaV.MainSplit"), MainSplit);
    // A zero EditsSplit writes nothing, leaving any stored value as it is.
    if (EditsSplit > 0)
        s.WriteInt(Name("ZaV.EditsSplit"), EditsSplit);
    s.WriteInt(Name("ZaV.PropertySplit"), PropertySplit);
    s.WriteBool(Name("ZaV.ToolBar"), ToolBar);
    s.WriteBool(Name("ZaV.StatusBar"), StatusBar);
    s.WriteFont(Name("ZaV.TextFont"), TextFont);
    s.WriteBool(Name("ZaV.WordWrap"), WordWrap);
    s.WriteBool(Name("ZaV.ShowConfirms"), ShowConfirms);
    s.WriteBool(Name("ZaV.ShowWarnings"), ShowWarnings);
    s.WriteBool(Name("ZaV.ViewingBlobs"), ViewingBlobs);
    // Going through CarriedValue writes the table default for any name missing from Carried.
    for (const auto &c : kCarriedSettings)
        s.WriteText(Name(c.Name), CarriedValue(Name(c.Name)));
    if (ShowSystemData)
        s.WriteBool(Name("ZaV.ViewSystemData"), *ShowSystemData);
    if (!ViewRoot.isEmpty())
        s.WriteText(Name("ZaV.ViewRoot"), ViewRoot);
    // Errors from the single writes are checked once at the end, giving one warning for all of
    // them.
    if (!s.Error().isEmpty())
        qWarning("The window settings could not be stored: %s", qPrintable(s.Error()));
}
