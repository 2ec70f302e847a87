/*
 * Builds the rows of the version-information form. BuildVersionFileList collects pairs of a
 * library name and a directory: the vendor client library for the node's driver type, the engine's
 * libraries, ROWCLNT and the extra libraries listed under "Additional DLLs" in the engine key,
 * each Windows name mapped by myr::MapLibraryName. The directory TPathObj::kEngineDir is a marker
 * that FillGrid replaces with the result of EngineDirectory, the folder of the loaded engine
 * library. FillGrid then turns each pair into a row of name, version, date, time and size, and
 * TRAVersionInfo hands the rows to the admin form.
 */
#include "config/verinfo.h"

#include "config/adminforms.h"
#include "config/drivers.h"
#include "config/enginekey.h"
#include "config/system.h"
#include "config/vendortools.h"

#include "databases/db.h"
#include "framework/stringtable.h"
#include "framework/context.h"
#include "framework/userinterface.h"
#include "platform/fileversion.h"
#include "platform/libload.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace {

const QString kOdbc = QStringLiteral("ODBC");
const QString kAdditionalDlls = QStringLiteral("Additional DLLs");

// The engine's libraries, after the engine library and its resource library.
const char *const kEngineLibraries[] = {
    "VKDBAS32.DLL", "VKPDX32.DLL",  "VKASCI32.DLL", "VKODBC32.DLL", "VKDAO32.DLL",  "VKDA3532.DLL",
    "VKDR32.DLL",   "VKBAT32.DLL",  "VKQBE32.DLL",  "VKSQL32.DLL",  "LNKORA32.DLL", "LNKORA8.DLL",
    "LNKINT32.DLL", "LNKINF32.DLL", "LNKINF9.DLL",  "LNKDB232.DLL", "LNKDB2V5.DLL", "LNKMSS32.DLL",
    "LNKSYB32.DLL", "LNKSSC32.DLL", "VKPROV32.DLL", "MOSSEL.DLL",   "KRW32.DLL",
};

QString PlatformName(const QString &windowsName)
{
    return QString::fromStdString(myr::MapLibraryName(windowsName.toStdString()));
}

// A library is listed only when the mapped file exists in dir, and it is listed under its mapped
// name.
void AddIfExists(TVerFileList &files, const QString &dir, const QString &windowsName)
{
    const QString name = PlatformName(windowsName);
    if (QFileInfo(JoinDir(dir, name)).isFile())
        files.append({name, {dir}});
}

// Loads a library through the system's search and adds it with the directory it was loaded
// from. True when it was added.
bool TryLibrary(TVerFileList &files, const QString &windowsName)
{
    // The module is freed right after its path is read; only its location is used.
    const myr::ModuleHandle module =
        myr::LoadModule(myr::MapLibraryName(windowsName.toStdString()));
    if (!module)
        return false;
    const QString path = QString::fromStdString(myr::ModulePath(module));
    myr::FreeModule(module);
    if (path.isEmpty())
        return false;
    // Success is judged by whether AddIfExists appended, since a library can load while its mapped
    // name is not a file in the loaded-from directory.
    const qsizetype before = files.size();
    AddIfExists(files, QFileInfo(path).absolutePath(), windowsName);
    return files.size() > before;
}

void AddRegisteredLibrary(TVerFileList &files, const QString &key, const QString &value,
                          const QString &below, const QString &windowsName)
{
    // A missing key or value adds nothing; an empty directory string is still joined, giving
    // "/bin" for below "bin".
    if (const std::optional<QString> dir = ReadRegString(myr::Hive::LocalMachine, key, value))
        AddIfExists(files, JoinDir(*dir, below), windowsName);
}

// Exact class identity, unlike the InheritsFrom test that TRAVersionInfo::GetState also uses.
bool IsExactly(const TExploreObject *node, std::initializer_list<TExploreClass> classes)
{
    for (TExploreClass cls : classes) {
        if (&node->ClassType() == cls)
            return true;
    }
    return false;
}

void AddVendorLibraries(TVerFileList &files, TExploreObject *node)
{
    const QString type = node->GetTypeName();
    // An ODBC-type node or any of the four ODBC classes lists the driver manager from
    // SystemDirectory; other nodes pick a vendor library by their type name, and an unknown type
    // adds nothing.
    if (type == kOdbc || IsExactly(node, {ClassOf<TVirtualDriver>(), ClassOf<TODBCDrivers>(),
                                          ClassOf<TODBCDriver>(), ClassOf<TDbODBC>()})) {
        const QString dir = SystemDirectory();
        if (!dir.isEmpty())
            AddIfExists(files, dir, QStringLiteral("odbc32.dll"));
    } else if (type == QLatin1String("SYBASE")) {
        TryLibrary(files, QStringLiteral("LIBSYBDB.DLL"));
    } else if (type == QLatin1String("ORACLE")) {
        // Tried in this order, and only the first that loads and is found is listed.
        for (const char *name : {"OCI.DLL", "ORA73.DLL", "ORA72.DLL", "ORANT71.DLL"}) {
            if (TryLibrary(files, QString::fromLatin1(name)))
                break;
        }
    } else if (type == QLatin1String("MSSQL")) {
        TryLibrary(files, QStringLiteral("NTWDBLIB.DLL"));
    } else if (type == QLatin1String("INFORMIX")) {
        if (const std::optional<QString> product =
                ReadRegString(myr::Hive::LocalMachine, QStringLiteral("Software\\Informix\\ESQL/C"),
                              QStringLiteral("INFORMIX-Connect")))
            AddRegisteredLibrary(files,
                                 QStringLiteral("Software\\Informix\\Informix-Connect\\") +
                                     *product + QStringLiteral("\\Setup"),
                                 QStringLiteral("PathName"), QStringLiteral("bin"),
                                 QStringLiteral("ISQLT07C.DLL"));
    } else if (type == QLatin1String("FENWICK")) {
        TryLibrary(files, QStringLiteral("FWC32.DLL"));
    } else if (type == QLatin1String("DB2")) {
        AddRegisteredLibrary(files, QStringLiteral("Software\\IBM\\DB2"),
                             QStringLiteral("DB2 Path Name"), QStringLiteral("bin"),
                             QStringLiteral("DB2CLIW.DLL"));
    }
}

void AddAdditionalLibraries(TVerFileList &files)
{
    const auto key = OpenEngineKey(myr::RegAccess::Read, kAdditionalDlls);
    if (!key)
        return;
    // The value names are library names and their data is the directory; an unset value reads as
    // "".
    for (const std::string &value : key->ValueNames()) {
        const QString name = PlatformName(QString::fromStdString(value));
        QString dir = QString::fromStdString(key->ReadString(value).value_or(""));
        // The engine marker is listed without an existence check, since FillGrid resolves it
        // later.
        if (dir == TPathObj::kEngineDir) {
            files.append({name, {dir}});
            continue;
        }
        // Other directories get a trailing slash before the name is appended: "/opt/lib" with
        // "libx.so" tests "/opt/lib/libx.so".
        if (!dir.endsWith(u'/'))
            dir += u'/';
        if (QFileInfo(dir + name).isFile())
            files.append({name, {dir}});
    }
}

// The locale's long time format without the time zone, as a clock shows a file's time.
QString LongTimeFormat()
{
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Removing every 't' drops the zone field: "HH:mm:ss t" becomes "HH:mm:ss " and then
    // "HH:mm:ss" after trimming.
    format.remove(u't');
    return format.trimmed();
}

}  // namespace

TVerFileList BuildVersionFileList(TExploreObject *node)
{
    TVerFileList files;
    // A null node only skips the vendor library; every other entry is still listed.
    if (node)
        AddVendorLibraries(files, node);
    const TPathObj engine{TPathObj::kEngineDir};
    // Fixed order after the vendor library: the engine library, its resource library,
    // kEngineLibraries, ROWCLNT from SystemDirectory, then the additional libraries.
    files.append({PlatformName(QStringLiteral("VELKO32.DLL")), engine});
    files.append({PlatformName(LoadStr(StrId::EngineResourceLib)), engine});
    for (const char *name : kEngineLibraries)
        files.append({PlatformName(QString::fromLatin1(name)), engine});
    files.append({PlatformName(QStringLiteral("ROWCLNT.DLL")), {SystemDirectory()}});
    AddAdditionalLibraries(files);
    return files;
}

QString TVerInfoForm::EngineDirectory()
{
    // The engine is found only when it is already loaded in the process; otherwise the result is
    // empty and engine-marker rows use the bare library name as their path.
    const myr::ModuleHandle engine = myr::FindLoadedModule("VELKO32.DLL");
    if (!engine)
        return {};
    const QString path = QString::fromStdString(myr::ModulePath(engine));
    // The trailing slash lets FillGrid append a file name directly.
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath() + u'/';
}

QString TVerInfoForm::VersionText(const QString &path)
{
    const QString notAvailable = QStringLiteral("N/A");
    const std::optional<myr::FileVersion> version = myr::ReadFileVersion(path.toStdString());
    // A version whose four parts are all zero counts as having none.
    if (!version || (version->part[0] == 0 && version->part[1] == 0 && version->part[2] == 0 &&
                     version->part[3] == 0))
        return notAvailable;
    const QString incr = QString::fromStdString(
        myr::ReadVersionString(path.toStdString(), "\\StringFileInfo\\040904E4\\Incr")
            .value_or(""));
    return QStringLiteral("%1.%2.%3.%4 (%5)")
        .arg(version->part[0])
        .arg(version->part[1])
        .arg(version->part[2])
        .arg(version->part[3])
        .arg(incr.isEmpty() ? notAvailable : incr.left(1));
}

QList<QStringList> TVerInfoForm::FillGrid(const TVerFileList &files, const QString &engineDir)
{
    // The wait cursor lasts for the whole scan of the files.
    TWaitCursor wait;
    QList<QStringList> rows;
    // The first row is the header; every file row has five cells in the same order.
    rows.append({LoadStr(StrId::VerColDllName), LoadStr(StrId::VerColVersion),
                 LoadStr(StrId::VerColDate), LoadStr(StrId::VerColTime),
                 LoadStr(StrId::VerColSize)});
    const QLocale locale = QLocale::system();
    const QString timeFormat = LongTimeFormat();
    for (const TVerFile &file : files) {
        const QString full = file.Dir.Path == TPathObj::kEngineDir
                                 ? engineDir + file.Name
                                 : JoinDir(file.Dir.Path, file.Name);
        QStringList row{file.Name, VersionText(full), QString(), QString(), QString()};
        const QFileInfo info(full);
        // A file that does not exist keeps date, time and size empty, while its version cell reads
        // N/A.
        if (info.isFile()) {
            const QDateTime modified = info.lastModified();
            row[2] = locale.toString(modified.date(), QLocale::ShortFormat);
            row[3] = locale.toString(modified.time(), timeFormat);
            row[4] = QString::number(info.size());
        }
        rows.append(row);
    }
    return rows;
}

TRAVersionInfo::TRAVersionInfo()
    : TERegisteredAction(nullptr, LoadStr(StrId::VersionInfoCaption), QString())
{
    SetHelpContext(VerInfoHelp::Action);
}

TActionState TRAVersionInfo::GetState(TExploreObject *object)
{
    // Offered on every TDb subclass and on exactly the listed configuration, driver and system
    // classes.
    const bool offered =
        object->InheritsFrom(ClassOf<TDb>()) ||
        IsExactly(object, {ClassOf<TConfig>(), ClassOf<TDrivers>(), ClassOf<TNatDrivers>(),
                           ClassOf<TODBCDrivers>(), ClassOf<TDriver>(), ClassOf<TODBCDriver>(),
                           ClassOf<TVirtualDriver>(), ClassOf<TSys>(), ClassOf<TFormats>(),
                           ClassOf<TSysInit>(), ClassOf<TSysDate>(), ClassOf<TSysTime>(),
                           ClassOf<TSysNumber>()});
    return offered ? ZaVAction::Enabled : ZaVAction::NotOffered;
}

void TRAVersionInfo::Execute(TExploreObject *object)
{
    TVersionInfoRequest request;
    // The rows are built each time the action runs, so they show the files as they are at that
    // moment.
    request.Rows =
        TVerInfoForm::FillGrid(BuildVersionFileList(object), TVerInfoForm::EngineDirectory());
    request.HelpContext = VerInfoHelp::Form;
    AdminForms(object->Context()).VersionInfo(request);
}
