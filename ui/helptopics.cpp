/*
 * Maps each help context number to a page and an anchor of the help embedded as Qt resources, and
 * serves those pages. kTopics is the one table behind the index list, HasHelpTopic, HelpTopicOf
 * and HelpUrl. HelpPages gives the order of the pages, and HelpPageText reads a page after making
 * sure the resources are registered.
 */
#include "ui/helptopics.h"

#include <QFile>

namespace {

// Each entry is a context, a page, an anchor and an index title, as Latin-1 texts. Lookups scan in
// order and stop at the first match, so a context listed twice resolves to its first entry.
// Several contexts may share one anchor, as the four show-as entries do. Context 0 comes first: it
// is the fallback for unknown contexts, and the index leaves it out.
const QList<THelpTopic> kTopics = {
    {0, "index.html", "contents", "Contents"},
    // Pages of the window.
    {1020, "pages.html", "definition", "Definition page"},
    {1030, "pages.html", "summary", "Summary page"},
    {1040, "pages.html", "text", "Text page"},
    {1060, "pages.html", "data", "Data page"},
    {1070, "pages.html", "sql", "Enter SQL page"},
    {2000, "blob.html", "blob", "Blob Explorer"},
    {2900, "blob.html", "ontop", "Always On Top (Blob Explorer)"},
    {2910, "blob.html", "showas", "Show as Default (Blob Explorer)"},
    {2920, "blob.html", "showas", "Show as Graphic (Blob Explorer)"},
    {2930, "blob.html", "showas", "Show as Text (Blob Explorer)"},
    {2940, "blob.html", "showas", "Show as Memory (Blob Explorer)"},
    {2030, "dialogs.html", "newalias", "New Database Alias dialog"},
    {2040, "dialogs.html", "saveas", "Save As dialog"},
    // Commands.
    {2300, "commands.html", "open", "Open command"},
    {2310, "commands.html", "close", "Close command"},
    {2320, "commands.html", "new", "New command"},
    {2330, "commands.html", "delete", "Delete command"},
    {2340, "commands.html", "rename", "Rename command"},
    {2350, "commands.html", "apply", "Apply command"},
    {2360, "commands.html", "cancel", "Cancel command"},
    {2370, "commands.html", "saveas", "Save As command"},
    {2380, "commands.html", "exit", "Exit command"},
    {2390, "commands.html", "savetext", "Save Text to File command"},
    {2395, "commands.html", "testconnection", "Test Connection command"},
    {2400, "commands.html", "cut", "Cut command"},
    {2410, "commands.html", "copy", "Copy command"},
    {2420, "commands.html", "paste", "Paste command"},
    {2430, "commands.html", "clear", "Delete text command"},
    {2440, "commands.html", "selectall", "Select All command"},
    {2450, "commands.html", "undo", "Undo command"},
    {2460, "commands.html", "text", "Text command"},
    {2500, "commands.html", "refresh", "Refresh command"},
    {2502, "commands.html", "previous", "Previous command"},
    {2510, "commands.html", "toolbar", "Toolbar command"},
    {2515, "commands.html", "statusbar", "Status Bar command"},
    {2720, "commands.html", "confirmations", "Show Confirmations option"},
    {2740, "commands.html", "warnings", "Show Warnings option"},
    {2750, "index.html", "contents", "Help contents"},
    {2760, "commands.html", "about", "About command"},
    // Messages.
    {4000, "messages.html", "m4000", "ODBC is not installed"},
    {4001, "messages.html", "m4001", "Apply current configuration changes"},
    {4002, "messages.html", "m4002", "Save changes to databases"},
    {4003, "messages.html", "m4003", "Databases must be closed"},
    {4004, "messages.html", "m4004", "Delete all database aliases of a driver"},
    {4005, "messages.html", "m4005", "Unable to close current configuration"},
    {4006, "messages.html", "m4006", "Invalid configuration file"},
    {4007, "messages.html", "m4007", "Other MYR applications must be closed"},
    {4008, "messages.html", "m4008", "Unable to apply new configuration"},
    {4009, "messages.html", "m4009", "Merge cannot be undone"},
    {4010, "messages.html", "m4010", "Merge failed"},
    {4011, "messages.html", "m4011", "Merge successful"},
    {4014, "messages.html", "m4014", "Cannot find a vendor utility"},
    {4040, "messages.html", "m4040", "Duplicate driver name"},
    {4041, "messages.html", "m4041", "Please specify driver name"},
    // Dialogs and configuration files.
    {4015, "dialogs.html", "newodbcdriver", "New ODBC Driver dialog"},
    {4016, "dialogs.html", "versioninfo", "MYR Version Information window"},
    {4046, "dialogs.html", "datasource", "New Data Source and Edit Data Source dialog"},
    {4017, "dialogs.html", "options", "Options dialog"},
    {4018, "dialogs.html", "findprogram", "Finding a vendor utility"},
    {4019, "dialogs.html", "choosedirectory", "Choosing a directory"},
    {4020, "configfiles.html", "opendialog", "Open configuration file dialog"},
    {4021, "configfiles.html", "mergedialog", "Merge configuration file dialog"},
    {4022, "configfiles.html", "saveasdialog", "Save configuration file as dialog"},
    {4023, "configfiles.html", "open", "Open Configuration command"},
    {4024, "configfiles.html", "merge", "Merge Configuration command"},
    {4025, "configfiles.html", "saveas", "Save As Configuration command"},
    {4026, "dialogs.html", "options", "Options command"},
    {4027, "tools.html", "odbcadmin", "ODBC Administrator"},
    {4029, "tools.html", "versioninfo", "Version Information command"},
    {4030, "tools.html", "vendortools", "Vendor utilities"},
    // Alias and driver types.
    {4031, "drivers.html", "dbase", "DBASE and FOXPRO"},
    {4032, "drivers.html", "paradox", "PARADOX"},
    {4033, "drivers.html", "sybase", "SYBASE"},
    {4034, "drivers.html", "oracle", "ORACLE"},
    {4035, "drivers.html", "informix", "INFORMIX"},
    {4036, "drivers.html", "mssql", "MSSQL"},
    {4037, "drivers.html", "fenwick", "FENWICK"},
    {4038, "drivers.html", "db2", "DB2"},
    {4039, "drivers.html", "odbc", "ODBC drivers and aliases"},
    {4042, "drivers.html", "msaccess", "MSACCESS"},
    {4045, "drivers.html", "standard", "STANDARD aliases"},
    // System settings.
    {4061, "system.html", "init", "INIT system settings"},
    {4062, "system.html", "date", "Date format"},
    {4063, "system.html", "time", "Time format"},
    {4064, "system.html", "number", "Number format"},
};

}  // namespace

// Resources of a static library are registered by hand.
static void InitHelpResources()
{
    // The static is initialised once, on the first call, so the resource is registered a single
    // time however often pages are read. C++ makes that first initialisation thread-safe.
    static const bool done = [] {
        Q_INIT_RESOURCE(help);
        return true;
    }();
    Q_UNUSED(done);
}

const QList<THelpTopic> &HelpTopics()
{
    return kTopics;
}

bool HasHelpTopic(THelpContext context)
{
    // A linear scan comparing the context's integer value with each entry.
    return std::any_of(kTopics.begin(), kTopics.end(),
                       [context](const THelpTopic &t) { return t.Context == int(context); });
}

// Never fails: a context with no entry gets the first entry, the contents. Only HasHelpTopic tells
// such a context apart.
THelpTopic HelpTopicOf(THelpContext context)
{
    for (const THelpTopic &topic : kTopics) {
        if (topic.Context == int(context))
            return topic;
    }
    return kTopics.front();
}

QUrl HelpUrl(const THelpTopic &topic)
{
    // Example: the entry {1070, "pages.html", "sql"} gives qrc:/help/pages.html#sql. The URL
    // resolves only once InitHelpResources has run, which happens through HelpPageText.
    QUrl url(QStringLiteral("qrc:/help/") + QString::fromLatin1(topic.Page));
    url.setFragment(QString::fromLatin1(topic.Anchor));
    return url;
}

QStringList HelpPages()
{
    // Also lists pages with no topic, such as overview.html, so that they appear in the contents
    // tree and in the search. Both follow this order.
    return {QStringLiteral("index.html"),       QStringLiteral("overview.html"),
            QStringLiteral("commands.html"),    QStringLiteral("pages.html"),
            QStringLiteral("inspector.html"),   QStringLiteral("aliases.html"),
            QStringLiteral("drivers.html"),     QStringLiteral("system.html"),
            QStringLiteral("configfiles.html"), QStringLiteral("dialogs.html"),
            QStringLiteral("tools.html"),       QStringLiteral("blob.html"),
            QStringLiteral("messages.html")};
}

QString HelpPageText(const QString &page)
{
    // Registration must come first, since before it the ":/help/" paths do not exist. A page that
    // cannot be opened gives an empty string, which callers show as a page with no title or text.
    // The bytes are read as UTF-8.
    InitHelpResources();
    QFile file(QStringLiteral(":/help/") + page);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
