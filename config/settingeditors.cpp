/*
 * Supplies property editors that let the user pick a directory or a file through the user
 * interface of the property's tree and store the choice in the property, and registers them
 * alongside the value providers. The directory editors share EditDirectory, which can create the
 * chosen directory once the user confirms. The file editors share EditFile and differ in default
 * extension, filter string, initial pattern and whether long names are cut. RegisterAliasEditors
 * and RegisterDriverEditors create the registrations for alias nodes and driver nodes.
 */
#include "config/settingeditors.h"

#include "config/drivers.h"
#include "config/langdrivers.h"
#include "config/valueproviders.h"
#include "databases/db.h"

#include "framework/context.h"
#include "framework/property.h"
#include "framework/stringtable.h"
#include "framework/userinterface.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr THelpContext kDirectoryHelp{4019};

// The user interface of the tree the property's node belongs to.
TUserInterface &UIOf(const TEProperty *property)
{
    // A property without an owner node has no tree to show a dialog on, so it is reported as an
    // internal error instead of returning a reference.
    const TExploreObject *node = property->OwnerObject();
    if (!node)
        RaiseInternalError(property->Name() + QStringLiteral(" belongs to no node"));
    return node->Context().UI();
}

// The directory chooser, starting at the property's text. A directory that does not exist
// yet is created once the user agrees; on OK the property takes the chosen directory.
void EditDirectory(TEProperty *property)
{
    TDirectoryRequest request;
    request.Title = QStringLiteral("Select Directory");
    request.InitialDir = property->GetText(0);
    request.HelpContext = kDirectoryHelp;
    const std::optional<QString> chosen = UIOf(property).DirectoryName(request);
    // Cancelling the chooser leaves the property untouched.
    if (!chosen)
        return;
    // Confirmation is asked only when the chosen path is not an existing directory; any answer
    // other than Yes leaves the property unchanged.
    if (!QFileInfo(*chosen).isDir()) {
        if (ShowMessage(UIOf(property), QStringLiteral("Confirm"),
                        QStringLiteral("The specified directory does not exist. Create it?"),
                        TMsgButton::Yes | TMsgButton::No, TMsgIcon::Confirmation,
                        kDirectoryHelp) != TMsgButton::Yes)
            return;
        // mkpath also creates any missing parent directories. On failure it throws with the path
        // in native separators, and the property is left unchanged.
        if (!QDir().mkpath(*chosen))
            throw EZaVError(QStringLiteral("Could not create directory %1.")
                                .arg(QDir::toNativeSeparators(*chosen)));
    }
    property->SetText(1, *chosen);
}

// The first count characters of text, never half a character.
QString LeftChars(const QString &text, int count)
{
    qsizetype units = 0;
    // Counts characters rather than UTF-16 units: a high surrogate with a unit after it advances
    // two units as one character. For example, "a😀b" with count 2 stops after three units and
    // returns "a😀". A lone high surrogate at the end counts as one unit.
    for (int chars = 0; chars < count && units < text.size(); ++chars)
        units += text[units].isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return text.left(units);
}

enum class TLongName { Cut, Whole };

// The open-file chooser for an existing file, starting in the directory of the property's
// text; on OK the property takes the chosen file (cut to its first 127 characters, with a
// beep, where the rule says so).
void EditFile(TEProperty *property, const QString &defaultExt, int filterId,
              const QString &fileName, TLongName longName)
{
    const QString current = property->GetText(0);
    TFileRequest request;
    static const QRegularExpression separator(QStringLiteral("[/\\\\]"));
    // Keeps the text up to and including the last slash or backslash, so "C:\data\x.mdb" starts in
    // "C:\data\". Without a separator, lastIndexOf gives -1, and the initial directory is empty.
    request.InitialDir = current.left(current.lastIndexOf(separator) + 1);
    request.Filter = LoadStr(filterId);
    request.DefaultExt = defaultExt;
    request.FileName = fileName;
    request.FileMustExist = true;
    request.HideReadOnly = true;
    TUserInterface &ui = UIOf(property);
    std::optional<QString> chosen = ui.OpenFileName(request);
    if (!chosen)
        return;
    QString name = *chosen;
    // The length test counts UTF-16 units, but the cut counts characters. A 128-unit name holding
    // one surrogate pair is 127 characters, so LeftChars returns it whole, cut equals name, and it
    // is stored without a beep.
    if (longName == TLongName::Cut && name.size() > kMaxEditorFileName) {
        const QString cut = LeftChars(name, kMaxEditorFileName);
        if (cut != name) {
            name = cut;
            ui.Beep();
        }
    }
    property->SetText(1, name);
}

}  // namespace

// The PATH, SCHEMA CACHE DIR and NET DIR editors differ only in how they are registered; all three
// open the same directory chooser.
void TREPath::Edit(TEProperty *property)
{
    EditDirectory(property);
}

void TRESchemaCacheDir::Edit(TEProperty *property)
{
    EditDirectory(property);
}

void TRENetDir::Edit(TEProperty *property)
{
    EditDirectory(property);
}

void TREFwServerName::Edit(TEProperty *property)
{
    EditFile(property, QStringLiteral("fwb"), StrId::FilterFwServer, QStringLiteral("*.fwb"),
             TLongName::Cut);
}

void TREAccessDbName::Edit(TEProperty *property)
{
    EditFile(property, QStringLiteral("mdb"), StrId::FilterAccessDb, QStringLiteral("*.mdb"),
             TLongName::Cut);
}

void TREAccessSystemDB::Edit(TEProperty *property)
{
    // The workgroup file name is stored at its full length and is never cut.
    EditFile(property, QStringLiteral("mdw"), StrId::FilterAccessSystemDb, QStringLiteral("*.mdw"),
             TLongName::Whole);
}

void TREODBCDbName::Edit(TEProperty *property)
{
    // With no default extension and the all-files filter, any existing file can be chosen.
    EditFile(property, QString(), StrId::FilterAllFiles, QStringLiteral("*.*"), TLongName::Cut);
}

void RegisterAliasEditors()
{
    const TExploreClass db = ClassOf<TDb>();
    const QString any;
    // Each registration is created with new and not kept here; its arguments give a node class (or
    // none), a driver type and a property name.
    new TREPath(db, QStringLiteral("STANDARD"), QStringLiteral("PATH"));
    new TREFwServerName(db, QStringLiteral("FENWICK"), QStringLiteral("SERVER NAME"));
    new TRESchemaCacheDir(nullptr, any, QStringLiteral("SCHEMA CACHE DIR"));
    new TREAccessDbName(db, QStringLiteral("MSACCESS"), QStringLiteral("DATABASE NAME"));
    new TREAccessSystemDB(db, QStringLiteral("MSACCESS"), QStringLiteral("SYSTEM DATABASE"));
    new TREODBCDbName(db, any, QStringLiteral("DATABASE NAME"));
    new TRVLangDriver(nullptr, any, QStringLiteral("LANGDRIVER"));
    new TRVODBCDSN(db, any, QStringLiteral("ODBC DSN"));
    new TRVOLEDBProvider(db, any, QStringLiteral("OLE DB PROVIDER"));
    new TRVORAServerName(db, QStringLiteral("ORACLE"), QStringLiteral("SERVER NAME"));
    new TRVSYBServerName(db, QStringLiteral("SYBASE"), QStringLiteral("SERVER NAME"));
    new TRVMSSServerName(db, QStringLiteral("MSSQL"), QStringLiteral("SERVER NAME"));
    new TRVINFServerName(db, QStringLiteral("INFORMIX"), QStringLiteral("SERVER NAME"));
    new TRVDb2DSN(db, QStringLiteral("DB2"), QStringLiteral("DB2 DSN"));
    new TRVVendorInit(nullptr, QStringLiteral("ORACLE"), QStringLiteral("VENDOR INIT"));
}

void RegisterDriverEditors()
{
    const TExploreClass driver = ClassOf<TDriver>();
    const QString any;
    new TRENetDir(driver, QStringLiteral("PARADOX"), QStringLiteral("NET DIR"));
    // The Access editors are registered again for driver nodes, with the same driver type and
    // property names as for aliases.
    new TREAccessDbName(driver, QStringLiteral("MSACCESS"), QStringLiteral("DATABASE NAME"));
    new TREAccessSystemDB(driver, QStringLiteral("MSACCESS"), QStringLiteral("SYSTEM DATABASE"));
    new TRVdBaseLangDriver(driver, QStringLiteral("DBASE"), QStringLiteral("LANGDRIVER"));
    new TRVFoxProLangDriver(driver, QStringLiteral("FOXPRO"), QStringLiteral("LANGDRIVER"));
    new TRVLevel(driver, any, QStringLiteral("LEVEL"));
    new TRVBlockSize(driver, QStringLiteral("PARADOX"), QStringLiteral("BLOCK SIZE"));
    new TRVSybaseDll32(driver, QStringLiteral("SYBASE"), QStringLiteral("DLL32"));
    new TRVAccessDll32(driver, QStringLiteral("MSACCESS"), QStringLiteral("DLL32"));
    new TRVOracleDll32(driver, QStringLiteral("ORACLE"), QStringLiteral("DLL32"));
    new TRVInformixDll32(driver, QStringLiteral("INFORMIX"), QStringLiteral("DLL32"));
    new TRVDB2Dll32(driver, QStringLiteral("DB2"), QStringLiteral("DLL32"));
}
