/*
 * Defines the vendor-tool and ODBC-administrator actions and how their programs are found. Each
 * tool spec carries a function producing candidate pairs of a directory function and a program
 * name; the directory functions are lambdas that read the registry only when called, so the search
 * runs at Execute time rather than at registration. Execute passes the candidates to FindTool,
 * which tries them in order, then the path remembered under CFGUtils in the engine key, then asks
 * the user and remembers the choice; StartTool then launches the result. RegisterVendorActions
 * creates all actions with new in menu order.
 */
#include "config/vendortools.h"

#include "config/drivers.h"
#include "config/enginekey.h"
#include "config/verinfo.h"

#include "databases/databases.h"
#include "databases/db.h"
#include "framework/context.h"
#include "framework/userinterface.h"
#include "platform/libload.h"
#include "shell/processstart.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

namespace {

// Engine subkey where FindTool reads and writes remembered program paths, one value per tool such
// as "SybaseUtil1".
const QString kToolsKey = QStringLiteral("CFGUtils");
// The programs that stand in for the ODBC Control Panel applet, newest first.
// The graphical ODBC administrators of this platform: unixODBC's and iODBC's.
const QStringList kOdbcControlPanels = {QStringLiteral("ODBCManageDataSourcesQ5"),
                                        QStringLiteral("ODBCManageDataSourcesQ4"),
                                        QStringLiteral("iodbcadm-gtk")};

using TDirFn = std::function<std::optional<QString>()>;

// A directory below the one a registry value names.
TDirFn RegDir(myr::Hive hive, const QString &key, const QString &value, const QString &below)
{
    // Captures by value so the lambda can outlive its arguments; each call reads the registry
    // again. A missing or empty value gives nullopt, so FindTool skips that candidate; a value
    // "C:\sybase" with below "bin" gives "C:/sybase/bin".
    return [=]() -> std::optional<QString> {
        const std::optional<QString> dir = ReadRegString(hive, key, value);
        if (!dir || dir->isEmpty())
            return std::nullopt;
        return JoinDir(*dir, below);
    };
}

TDirFn MachineDir(const QString &key, const QString &value, const QString &below)
{
    return RegDir(myr::Hive::LocalMachine, key, value, below);
}

// A directory on the drive the system lives on.
TDirFn DriveDir(const QString &below)
{
    // Joined onto the root, so "sql10\bin" becomes "/sql10/bin".
    return [below]() -> std::optional<QString> { return JoinDir(QStringLiteral("/"), below); };
}

QList<TToolCandidate> Places(const QList<TDirFn> &dirs, const QStringList &programs)
{
    // Directory-major order: dirs D1, D2 and programs p, q give D1/p, D1/q, D2/p, D2/q, so every
    // program is tried in one directory before the next directory.
    QList<TToolCandidate> candidates;
    for (const TDirFn &dir : dirs) {
        for (const QString &program : programs)
            candidates.append({dir, program});
    }
    return candidates;
}

// These are std::function objects; defining them reads nothing until they are called.
const TDirFn kSybaseBin = MachineDir(QStringLiteral("Software\\SYBASE\\Setup"),
                                     QStringLiteral("SYBASE"), QStringLiteral("bin"));
const TDirFn kSql10Bin = DriveDir(QStringLiteral("sql10\\bin"));
const TDirFn kOracleBin = MachineDir(QStringLiteral("Software\\ORACLE"),
                                     QStringLiteral("ORACLE_HOME"), QStringLiteral("bin"));

QList<TDirFn> InformixDirs()
{
    // Two-step lookup: the ESQL/C key names the installed Connect product, whose own Setup key
    // holds PathName; a missing product value ends the search for this place with nullopt.
    const TDirFn connect = []() -> std::optional<QString> {
        const std::optional<QString> product =
            ReadRegString(myr::Hive::LocalMachine, QStringLiteral("Software\\Informix\\ESQL/C"),
                          QStringLiteral("INFORMIX-Connect"));
        if (!product)
            return std::nullopt;
        return MachineDir(QStringLiteral("Software\\Informix\\Informix-Connect\\") + *product +
                              QStringLiteral("\\Setup"),
                          QStringLiteral("PathName"), QStringLiteral("bin"))();
    };
    // Tried in this order: the machine's Connect install, then the current user's INFORMIXDIR,
    // then a fixed path on the system drive.
    return {connect,
            RegDir(myr::Hive::CurrentUser, QStringLiteral("Software\\Informix\\ENVIRONMENT"),
                   QStringLiteral("INFORMIXDIR"), QStringLiteral("bin")),
            DriveDir(QStringLiteral("win32app\\informix\\bin"))};
}

QList<TDirFn> FenwickDirs()
{
    return {MachineDir(QStringLiteral("Software\\Fenwick Corp\\Fenwick\\CurrentVersion"),
                       QStringLiteral("RootDirectory"), QStringLiteral("bin")),
            MachineDir(QStringLiteral("Software\\Tarvex\\Fenwick\\CurrentVersion"),
                       QStringLiteral("RootDirectory"), QStringLiteral("bin"))};
}

QList<TDirFn> MssqlDirs()
{
    return {MachineDir(QStringLiteral("Software\\Microsoft\\MSSQLServer\\ClientSetup"),
                       QStringLiteral("SQLPath"), QStringLiteral("binn")),
            MachineDir(QStringLiteral("Software\\Microsoft\\MSSQLServer"), QString(),
                       QStringLiteral("bin"))};
}

const QString kSybase = QStringLiteral("SYBASE");
const QString kInformix = QStringLiteral("INFORMIX");
const QString kFenwick = QStringLiteral("FENWICK");
const QString kOracle = QStringLiteral("ORACLE");
const QString kMssql = QStringLiteral("MSSQL");

}  // namespace

QString SystemDirectory()
{
    // The directory is wherever the system's library loader finds the ODBC driver manager; the
    // module is freed at once because only its path is used.
    const myr::ModuleHandle odbc = myr::LoadModule(myr::MapLibraryName("odbc32.dll"));
    if (!odbc)
        return {};
    const QString path = QString::fromStdString(myr::ModulePath(odbc));
    myr::FreeModule(odbc);
    // An empty module path gives an empty result rather than whatever QFileInfo would make of "".
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

QString JoinDir(const QString &dir, const QString &relative)
{
    // JoinDir("/opt/ora", "net80\\admin") gives "/opt/ora/net80/admin"; cleanPath also folds the
    // doubled slash in JoinDir("/", "sql10\\bin") to "/sql10/bin".
    QString tail = relative;
    tail.replace(u'\\', u'/');
    return QDir::cleanPath(dir + u'/' + tail);
}

std::optional<QString> ExistingProgram(const QString &path)
{
    // An empty path, such as an unset CFGUtils value read through value_or(""), is never a
    // program.
    if (path.isEmpty())
        return std::nullopt;
    if (QFileInfo(path).isFile())
        return path;
    // The suffix test ignores case: ".../bin/SQLEDIT.EXE" that does not exist falls back to
    // ".../bin/SQLEDIT" when that file does.
    if (path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) &&
        QFileInfo(path.chopped(4)).isFile())
        return path.chopped(4);
    return std::nullopt;
}

std::optional<QString> FindTool(TUserInterface &ui, const QList<TToolCandidate> &candidates,
                                const QString &valueName, const QString &program,
                                const QString &question, const QStringList &alternatives)
{
    for (const TToolCandidate &candidate : candidates) {
        // A candidate whose directory function gives nullopt is skipped without any prompt.
        if (const std::optional<QString> dir = candidate.Directory()) {
            if (auto found = ExistingProgram(JoinDir(*dir, candidate.Program)))
                return found;
        }
    }
    // The remembered path is consulted only after every candidate fails, so a registered install
    // takes precedence over an earlier choice of the user.
    if (const auto key = OpenEngineKey(myr::RegAccess::Read, kToolsKey)) {
        if (auto found = ExistingProgram(
                QString::fromStdString(key->ReadString(valueName.toStdString()).value_or(""))))
            return found;
    }
    // Any answer but Ok ends the search with nullopt; an empty question falls back to the built-in
    // "Cannot find ..." text with program's name.
    if (ShowMessage(ui, QStringLiteral("Confirm"),
                    !question.isEmpty() ? question
                                        : QStringLiteral("Cannot find ") + program +
                                              QStringLiteral(".  Do you want to find it yourself?"),
                    TMsgButton::Ok | TMsgButton::Cancel | TMsgButton::Help, TMsgIcon::Confirmation,
                    VendorHelp::CannotFind) != TMsgButton::Ok)
        return std::nullopt;
    TDirectoryRequest request;
    request.HelpContext = VendorHelp::ChooseDirectory;
    request.CanCreate = false;
    const std::optional<QString> dir = ui.DirectoryName(request);
    if (!dir)
        return std::nullopt;
    std::optional<QString> found;
    // program is tried before the alternatives, in their order, and the first one found stops the
    // loop.
    for (const QString &name : QStringList{program} + alternatives) {
        if ((found = ExistingProgram(JoinDir(*dir, name))))
            break;
    }
    if (found) {
        // Only a successful find is remembered, and always as an absolute path; a key that cannot
        // be opened for writing just skips remembering.
        if (auto key = OpenEngineKey(myr::RegAccess::Write, kToolsKey, true))
            key->WriteString(valueName.toStdString(),
                             QFileInfo(*found).absoluteFilePath().toStdString());
    }
    return found;
}

void StartTool(const QString &path)
{
    myr::StartProgram(path, QFileInfo(path).absolutePath());
}

const QList<TVendorToolSpec> &VendorTools()
{
    // Wraps Places so that it runs only when a spec's Candidates() is called; dirs and programs
    // are copied into the closure.
    const auto in = [](const QList<TDirFn> &dirs, const QStringList &programs) {
        return [dirs, programs] { return Places(dirs, programs); };
    };
    // Built once on the first call and kept as a function-local static; each ValueName here is
    // distinct, so every tool remembers its own path under CFGUtils.
    static const QList<TVendorToolSpec> tools = {
        {QStringLiteral("SQLEdit..."), kSybase,
         [] {
             // Listed by hand because the programs differ per directory: sqledit.exe and
             // dsedit.exe in the Sybase bin, only dsedit.exe in sql10\bin; the user is asked for
             // dsedit.exe.
             return QList<TToolCandidate>{{kSybaseBin, QStringLiteral("sqledit.exe")},
                                          {kSybaseBin, QStringLiteral("dsedit.exe")},
                                          {kSql10Bin, QStringLiteral("dsedit.exe")}};
         },
         QStringLiteral("SybaseUtil1"), QStringLiteral("dsedit.exe")},
        {QStringLiteral("Ping..."), kSybase,
         in({kSybaseBin, kSql10Bin},
            {QStringLiteral("wsybping.exe"), QStringLiteral("sybping.exe")}),
         QStringLiteral("SybaseUtil2"), QStringLiteral("wsybping.exe")},
        {QStringLiteral("SQL Advantage..."), kSybase,
         in({kSybaseBin, kSql10Bin}, {QStringLiteral("sqladv.exe")}), QStringLiteral("SybaseUtil3"),
         QStringLiteral("sqladv.exe")},
        {QStringLiteral("Client Setup..."), QStringLiteral("DB2"),
         in({MachineDir(QStringLiteral("Software\\IBM\\DB2"), QStringLiteral("DB2 Path Name"),
                        QStringLiteral("bin")),
             DriveDir(QStringLiteral("sqllib\\bin"))},
            {QStringLiteral("db2cls.exe")}),
         QStringLiteral("DB2Util1"), QStringLiteral("db2cls.exe"), TToolStart::FromItsDirectory},
        {QStringLiteral("SetNet32..."), kInformix,
         in(InformixDirs(), {QStringLiteral("setnet32.exe")}), QStringLiteral("InformixUtil1"),
         QStringLiteral("setnet32.exe")},
        {QStringLiteral("Login..."), kInformix, in(InformixDirs(), {QStringLiteral("ilogin.exe")}),
         QStringLiteral("InformixUtil2"), QStringLiteral("ilogin.exe")},
        {QStringLiteral("Server Manager..."), kFenwick,
         in(FenwickDirs(), {QStringLiteral("fwmgr32.exe")}), QStringLiteral("FenwickUtil1"),
         QStringLiteral("fwmgr32.exe")},
        {QStringLiteral("Diagnostics..."), kFenwick,
         in(FenwickDirs(), {QStringLiteral("fwcdg32.exe")}), QStringLiteral("FenwickUtil2"),
         QStringLiteral("fwcdg32.exe")},
        {QStringLiteral("ISQL..."), kFenwick, in(FenwickDirs(), {QStringLiteral("wfsql32.exe")}),
         QStringLiteral("FenwickUtil3"), QStringLiteral("wfsql32.exe")},
        {QStringLiteral("Installer..."), kOracle, in({kOracleBin}, {QStringLiteral("orainst.exe")}),
         QStringLiteral("OracleUtil1"), QStringLiteral("orainst.exe")},
        {QStringLiteral("SQL Plus..."), kOracle,
         in({kOracleBin}, {QStringLiteral("plus32.exe"), QStringLiteral("plus80w.exe")}),
         QStringLiteral("OracleUtil2"), QStringLiteral("plus80w.exe")},
        {QStringLiteral("ISQL..."), kMssql, in(MssqlDirs(), {QStringLiteral("isqlw.exe")}),
         QStringLiteral("MSSQLUtil1"), QStringLiteral("isqlw.exe")},
        {QStringLiteral("dbVer..."), kMssql, in(MssqlDirs(), {QStringLiteral("windbver.exe")}),
         QStringLiteral("MSSQLUtil2"), QStringLiteral("windbver.exe")},
    };
    return tools;
}

// The base is built from spec's caption and type name before m_spec takes spec by move, since a
// base class is always initialized before the members.
TRAVendorTool::TRAVendorTool(TVendorToolSpec spec)
    : TERegisteredAction(nullptr, spec.Caption, spec.TypeName), m_spec(std::move(spec))
{
    SetHelpContext(VendorHelp::Tool);
}

TActionState TRAVendorTool::GetState(TExploreObject *object)
{
    // Pending edits do not matter to an outside program.
    const TActionState state = TERegisteredAction::GetState(object);
    // Any state the base reports other than NotOffered, including a disabled one, is turned into
    // Enabled.
    return state == ZaVAction::NotOffered ? state : ZaVAction::Enabled;
}

void TRAVendorTool::Execute(TExploreObject *object)
{
    const std::optional<QString> path =
        FindTool(object->Context().UI(), m_spec.Candidates(), m_spec.ValueName, m_spec.Program);
    if (!path)
        return;
    // InItsDirectory tools start directly; the remaining steps apply only to FromItsDirectory.
    if (m_spec.Start == TToolStart::InItsDirectory) {
        StartTool(*path);
        return;
    }
    const QString previous = QDir::currentPath();
    // The scope guard restores the previous current directory on every exit from here, including
    // an exception out of StartTool.
    const auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    QDir::setCurrent(QFileInfo(*path).absolutePath());
    StartTool(*path);
}

TRAODBCAdmin::TRAODBCAdmin()
    : TERegisteredAction(nullptr, QStringLiteral("ODBC Adm&inistrator..."), QString())
{
    SetHelpContext(VendorHelp::OdbcAdmin);
}

TActionState TRAODBCAdmin::GetState(TExploreObject *object)
{
    // Compared by exact class identity, so subclasses of the listed classes are not offered the
    // action.
    const TExploreClass cls = &object->ClassType();
    for (TExploreClass offered :
         {ClassOf<TODBCDrivers>(), ClassOf<TDatabases>(), ClassOf<TODBCDriver>(),
          ClassOf<TVirtualDriver>(), ClassOf<TDbODBC>()}) {
        if (cls == offered)
            return ZaVAction::Enabled;
    }
    return ZaVAction::NotOffered;
}

void TRAODBCAdmin::Execute(TExploreObject *object)
{
    const std::optional<QString> registered =
        ReadRegString(myr::Hive::LocalMachine,
                      QStringLiteral("Software\\ODBC\\ODBCINST.INI\\ODBC Core\\FileList"),
                      QStringLiteral("ODBCAD32.EXE"));
    // The registered ODBCAD32.EXE path is tried first; without that value ExistingProgram gets ""
    // and yields nullopt.
    std::optional<QString> program = ExistingProgram(registered.value_or(QString()));
    if (!program) {
        // The first graphical administrator found on PATH starts at once with SystemDirectory as
        // working directory; FindTool and its prompt are not reached.
        for (const QString &panel : kOdbcControlPanels) {
            const QString found = QStandardPaths::findExecutable(panel);
            if (!found.isEmpty()) {
                myr::StartProgram(found, SystemDirectory());
                return;
            }
        }
        // With no candidates FindTool goes straight to the remembered ODBCUtil1 value and then to
        // the question; in the chosen directory ODBCManageDataSourcesQ5 is tried first, then the
        // two others.
        program = FindTool(
            object->Context().UI(), {}, QStringLiteral("ODBCUtil1"), kOdbcControlPanels.first(),
            QStringLiteral("No ODBC administrator is installed: neither unixODBC's "
                           "ODBCManageDataSourcesQ5 (or ODBCManageDataSourcesQ4) nor iODBC's "
                           "iodbcadm-gtk was found.  The Debian package \"iodbc\" provides "
                           "iodbcadm-gtk.  Do you want to find one yourself?"),
            kOdbcControlPanels.mid(1));
    }
    if (program)
        StartTool(*program);
}

void RegisterVendorActions()
{
    // The created actions are not kept here; the header states the registry owns them, and this
    // order is the menu order.
    new TRAODBCAdmin;
    new TRAVersionInfo;
    for (const TVendorToolSpec &tool : VendorTools())
        new TRAVendorTool(tool);
}
