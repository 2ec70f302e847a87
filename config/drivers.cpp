/*
 * Builds the Drivers branch of the configuration tree from the engine session. TDrivers holds a
 * Native and an ODBC group. TNatDrivers lists the persistent driver types that name neither
 * bridge, and TODBCDrivers lists the ODBC ones, persistent first and then virtual. Each TDriver
 * reads its INIT section plus one second section into property rows, marks the INIT keys that only
 * the engine sets as read-only, and on apply sends the rows it added apart from those it changed.
 * A new ODBC driver copies the ODBC driver's INIT section with its ODBC DRIVER line replaced, is
 * saved to the config file, and gets one alias per chosen data source.
 */
#include "config/drivers.h"

#include "config/cfgfiles.h"
#include "config/cfgproperty.h"
#include "config/newodbcdriver.h"
#include "config/releaseconfig.h"
#include "databases/admincontext.h"
#include "databases/databases.h"
#include "databases/nodehelpers.h"

#include "framework/explorelist.h"
#include "framework/helpcontexts.h"
#include "framework/property.h"
#include "framework/stringtable.h"
#include "framework/texthelpers.h"
#include "framework/userinterface.h"
#include "platform/codepage.h"
#include "platform/libload.h"
#include "shell/dbengineerror.h"
#include "shell/enginestrings.h"
#include "shell/enginetable.h"
#include "shell/session.h"

#include <algorithm>
#include <vector>

namespace {

// Help context given to every ODBC and virtual driver node and to each new ODBC driver.
constexpr THelpContext kOdbcDriverHelp{4039};

QString InitPath(const QString &driver)
{
    return QStringLiteral("\\DRIVERS\\%1\\INIT").arg(driver);
}

// These drivers take TABLE CREATE as their second section instead of the driver parameters; the
// names match only in this exact letter case.
bool IsTableCreateDriver(const QString &driver)
{
    return driver == QLatin1String("DBASE") || driver == QLatin1String("PARADOX") ||
           driver == QLatin1String("FOXPRO");
}

// INIT settings that only the engine sets; DLL32 stays editable where a list of client
// libraries is offered.
bool IsReadOnlyInitSetting(const QString &driver, const QString &name)
{
    static const QStringList readOnly = {
        QStringLiteral("VERSION"), QStringLiteral("TYPE"),        QStringLiteral("DLL"),
        QStringLiteral("DLL32"),   QStringLiteral("ODBC DRIVER"), QStringLiteral("OLE DB PROVIDER"),
        QStringLiteral("CLSID")};
    static const QStringList dll32Editable = {QStringLiteral("SYBASE"), QStringLiteral("MSACCESS"),
                                              QStringLiteral("ORACLE"), QStringLiteral("DB2"),
                                              QStringLiteral("INFORMIX")};
    // A name outside readOnly is always editable. For example, DLL32 of ORACLE stays editable,
    // while DLL32 of PARADOX and VERSION of ORACLE are read-only.
    if (!readOnly.contains(name))
        return false;
    // Only DLL32 is exempted, and only for the drivers in dll32Editable; their DLL or TYPE stays
    // read-only.
    return !(name == QLatin1String("DLL32") && dll32Editable.contains(driver));
}

}  // namespace

THelpContext NativeDriverHelpContext(const QString &driver)
{
    static const QList<QPair<QString, int>> contexts = {
        {QStringLiteral("DBASE"), 4031},   {QStringLiteral("FOXPRO"), 4031},
        {QStringLiteral("PARADOX"), 4032}, {QStringLiteral("SYBASE"), 4033},
        {QStringLiteral("ORACLE"), 4034},  {QStringLiteral("INFORMIX"), 4035},
        {QStringLiteral("MSSQL"), 4036},   {QStringLiteral("FENWICK"), 4037},
        {QStringLiteral("DB2"), 4038},     {QStringLiteral("MSACCESS"), 4042}};
    // Names are compared with exact case; a driver missing from the table, such as an ODBC one,
    // falls through to THelpContext::None.
    for (const auto &[name, context] : contexts) {
        if (name == driver)
            return THelpContext{context};
    }
    return THelpContext::None;
}

// ---- TDrivers

TDrivers::TDrivers(TExploreObject *parent) : TCfgEO(parent)
{
    SetCapabilities(kCfgContainerOps);
    SetName(LoadStr(StrId::Drivers));
    // The engine's driver names ignore letter case, as its aliases do; so does finding one.
    Children()->SetCompare(&TExploreList::CompareNoCase, &TExploreList::FoldedKey);
}

// Both groups are created fresh each load, and Sort orders them by name rather than by the order
// of these calls.
void TDrivers::LoadChildren()
{
    New<TNatDrivers>(this);
    New<TODBCDrivers>(this);
    Children()->Sort();
}

TNatDrivers::TNatDrivers(TExploreObject *parent) : TDrivers(parent)
{
    SetName(QStringLiteral("Native"));
}

void TNatDrivers::LoadChildren()
{
    TWaitCursor wait(Context().UI());
    // Native driver types are read only in persistent mode; a view whose mask lacks it shows no
    // native drivers at all.
    if (!CurrentViewMask(Context()).testFlag(TConfigMode::Persistent))
        return;
    TSession &session = EngineSession(*this);
    session.Handle();
    TConfigModeScope persistent(session, TConfigMode::Persistent);
    const QStringList names = EngineDriverTypes();
    // A list of one name or none yields no nodes, not even for that one name.
    if (names.size() <= 1)
        return;
    for (const QString &name : names) {
        // Drivers that load the ODBC or OLE DB bridge are left out here; ODBC ones appear under
        // the ODBC group.
        if (IsOdbcDriver(session, name) || IsOleDbDriver(session, name))
            continue;
        New<TDriver>(this, name, NativeDriverHelpContext(name));
    }
    Children()->Sort();
}

TODBCDrivers::TODBCDrivers(TExploreObject *parent) : TDrivers(parent)
{
    SetName(QStringLiteral("ODBC"));
    ChangeCapabilities(ZaVOp::New, {});
}

void TODBCDrivers::LoadChildren()
{
    TWaitCursor wait(Context().UI());
    const TConfigModes mask = CurrentViewMask(Context());
    TSession &session = EngineSession(*this);
    session.Handle();
    TConfigModeScope restore(session, session.ConfigMode());
    // The lambda runs once per mode, because both the driver names and the INIT test for the ODBC
    // bridge are read in the session's current mode; STANDARD is skipped by name.
    const auto odbcDrivers = [&session] {
        QStringList names;
        for (const QString &name : session.GetDriverNames()) {
            if (name != QLatin1String("STANDARD") && IsOdbcDriver(session, name))
                names.append(name);
        }
        return names;
    };
    if (mask.testFlag(TConfigMode::Persistent)) {
        session.SetConfigMode(TConfigMode::Persistent);
        for (const QString &name : odbcDrivers())
            New<TODBCDriver>(this, name);
    }
    if (mask.testFlag(TConfigMode::Virtual)) {
        session.SetConfigMode(TConfigMode::Virtual);
        for (const QString &name : odbcDrivers()) {
            // A driver present in both modes gets only its persistent node; the lookup ignores
            // letter case through the comparison set in the TDrivers constructor.
            if (!Children()->FindByName(name))
                New<TVirtualDriver>(this, name);
        }
    }
    Children()->Sort();
}

void TODBCDrivers::DoCreateChild(TExploreObject *&child, const QVariant &argument)
{
    Q_UNUSED(argument);
    // The command needs the ODBC driver manager; it is only probed here.
    if (myr::ModuleHandle odbc = myr::LoadModule(myr::MapLibraryName("odbc32.dll"))) {
        myr::FreeModule(odbc);
    } else {
        ShowMessage(Context().UI(), QStringLiteral("Error"),
                    QStringLiteral("ODBC is not installed."), TMsgButton::Ok | TMsgButton::Help,
                    TMsgIcon::Error, HelpContext::OdbcNotInstalled);
        throw EAbortOp();
    }

    TAdminContext &context = TAdminContext::Of(*this);
    const std::optional<TNewOdbcDriverAnswer> answer =
        AskNewOdbcDriver(context, HelpContext::NewOdbcDriver);
    // A dialog that gives no answer aborts with nothing created.
    if (!answer)
        throw EAbortOp();

    // The node exists and has passed through the base DoCreateChild before its name is checked, so
    // a bad name must discard it and clear child.
    auto *driver = New<TODBCDriver>(this);
    child = driver;
    TExploreObject::DoCreateChild(child, argument);

    if (!IsValidEngineName(answer->DriverName)) {
        child = nullptr;
        DiscardNewObject(driver);
        throw EZaVError::Fmt(QString::fromLatin1(ZaVText::NotAValidName), {answer->DriverName});
    }
    driver->SetName(answer->DriverName);
    driver->SetHelpContext(kOdbcDriverHelp);
    driver->MarkApplied();

    TSession &session = context.EngineSession();
    try {
        // The new driver's INIT starts as a copy of the ODBC driver's section, with only the ODBC
        // DRIVER line replaced. For example, ODBC DRIVER=A becomes ODBC DRIVER= followed by the
        // chosen driver, and every other line stays. A section with no such line gets none added.
        QStringList params = session.GetConfigParams(InitPath(QStringLiteral("ODBC")));
        for (QString &line : params) {
            if (NamePart(line) == QLatin1String("ODBC DRIVER"))
                line = QStringLiteral("ODBC DRIVER=") + answer->OdbcDriver;
        }
        session.AddDriver(answer->DriverName, params);
    } catch (...) {
        // A driver the engine did not take leaves no node behind that claims it exists.
        child = nullptr;
        DiscardNewObject(driver);
        throw;
    }
    // The file is saved only after AddDriver succeeded; a failure above has already rethrown.
    session.SaveConfigFile();

    TDatabases *databases = FindDatabasesNode(context);
    // Without a Databases node the driver stays, but no aliases are made.
    if (!databases)
        return;
    // An alias takes its data source's name unless that is taken; the user hears of each
    // other name.
    QStringList renamed;
    for (const QString &dataSource : answer->DataSources) {
        TExploreObject *alias = databases->CreateChild(answer->DriverName);
        // A data source whose alias the Databases node does not create is skipped without notice.
        if (!alias)
            continue;
        const QString name = alias->MakeName(dataSource, true);
        alias->Rename(name);
        alias->SetPropertyChecked(QStringLiteral("ODBC DSN"), dataSource);
        alias->EndEdit();
        alias->Apply();
        // Only an alias name that differs from its data source in more than letter case is
        // reported.
        if (name.compare(dataSource, Qt::CaseInsensitive) != 0)
            renamed.append(QStringLiteral("The alias for data source %1 is named %2: an alias %1 "
                                          "already exists.")
                               .arg(dataSource, name));
    }
    // All renamed aliases are reported together in one message, one per line.
    if (!renamed.isEmpty())
        ShowMessage(context.UI(), QStringLiteral("Information"), renamed.join(u'\n'),
                    TMsgButton::Ok, TMsgIcon::Information);
}

// ---- TDriver

TDriver::TDriver(TExploreObject *parent, const QString &name, THelpContext helpContext)
    : TExploreObject(parent)
{
    TOperationSet ops = ZaVOp::Apply | ZaVOp::Cancel | ZaVOp::Edit;
    // New is offered only when the parent offers it at the time the node is built.
    if (parent && (parent->Capabilities() & ZaVOp::New))
        ops |= ZaVOp::New;
    SetCapabilities(ops);
    SetName(name);
    SetHelpContext(helpContext);
    Children()->Load();
}

QString TDriver::GetTypeName() const
{
    return Name();
}

void TDriver::LoadProperties()
{
    new TDriverIdentity(Properties());
    const QString driver = Name();
    TSession &session = EngineSession(*this);
    QStringList init;
    QStringList second;
    // Cleared so that rows added before a reload are not applied as additions.
    m_added.clear();
    // OLE DB drivers use their name unconverted and DB OPEN as the second section. Other drivers
    // read INIT under the converted name from SectionName. Their second section is TABLE CREATE
    // for the table drivers and the driver's parameters otherwise, looked up by the unconverted
    // name.
    if (IsOleDbDriver(session, driver)) {
        init = session.GetConfigParams(InitPath(driver));
        second = session.GetConfigParams(QStringLiteral("\\DRIVERS\\%1\\DB OPEN").arg(driver));
    } else {
        const QString engineName = SectionName();
        init = session.GetConfigParams(InitPath(engineName));
        if (IsTableCreateDriver(driver))
            second = session.GetConfigParams(
                QStringLiteral("\\DRIVERS\\%1\\TABLE CREATE").arg(engineName));
        else
            second = session.GetDriverParams(driver);
    }
    for (const QString &entry : init) {
        auto *setting = new TDriverProperty(Properties(), entry);
        if (IsReadOnlyInitSetting(driver, setting->Name()))
            setting->SetAttributes(setting->Attributes() &
                                   ~TEPropertyAttributes(ZaVAttr::Editable));
    }
    // The second section's rows come after INIT and are sorted by text, while INIT rows keep the
    // engine's order.
    for (const QString &entry : SortedByText(second))
        new TDriverProperty(Properties(), entry);
}

void TDriver::AttachEditor(TEProperty *property)
{
    // Only setting rows get an editor; the identity row gets none.
    if (dynamic_cast<TDriverProperty *>(property))
        AttachSettingEditor(this, property);
}

QString TDriver::SectionName()
{
    // An OLE DB name is used as given, and any other is converted to the engine's code page,
    // matching how LoadProperties reads INIT.
    return IsOleDbDriver(EngineSession(*this), Name())
               ? Name()
               : QString::fromStdString(myr::AnsiToOem(Name().toStdString()));
}

TEProperty *TDriver::AddSetting(const QString &name)
{
    // Stored in upper case so DoApply matches the row whatever letter case its line has.
    m_added.insert(name.toUpper());
    auto *row = new TDriverProperty(Properties(), name + u'=');
    // A setting the driver lacks is a change even with an empty value.
    row->SetPendingState(ZaVEdit::Modified);
    return row;
}

void TDriver::DoApply()
{
    TSession &session = EngineSession(*this);
    ApplySettingsNode(
        this,
        [this, &session] {
            QStringList lines = CollectChangedValues(this);
            QStringList added;
            // Changed lines whose name was added go to the INIT section through AddConfigParams,
            // and the rest go to ModifyDriver, which runs even when none remain. For example, with
            // m_added={TIMEOUT} and changed lines TIMEOUT=5 and LANGDRIVER=x, ModifyDriver gets
            // LANGDRIVER=x and INIT gets TIMEOUT=5.
            lines.removeIf([this, &added](const QString &line) {
                if (!m_added.contains(line.section(u'=', 0, 0).toUpper()))
                    return false;
                added.append(line);
                return true;
            });
            session.ModifyDriver(Name(), lines);
            if (!added.isEmpty())
                session.AddConfigParams(InitPath(SectionName()), added);
        },
        [this, &session] { session.DeleteDriver(Name()); });
    TExploreObject::DoApply();
}

void TDriver::DoCancel()
{
    // Rows are reverted before the base cancel runs.
    RevertSettings(this);
    TExploreObject::DoCancel();
}

// ---- TODBCDriver, TVirtualDriver

TODBCDriver::TODBCDriver(TExploreObject *parent, const QString &name)
    : TDriver(parent, name, kOdbcDriverHelp)
{
    ChangeCapabilities(ZaVOp::Delete, {});
}

void TODBCDriver::DoCreateChild(TExploreObject *&child, const QVariant &argument)
{
    // A new object asked of a driver is made by its parent group, so it becomes a sibling; with no
    // parent, child is left as it was.
    if (Parent())
        child = Parent()->CreateChild(argument);
}

void TODBCDriver::DoDelete()
{
    // A node with pending edits goes through the base delete. Only a stored, unchanged driver is
    // confirmed with the user and removed from the engine at once.
    if (EditState() != ZaVEdit::Unchanged) {
        TDriver::DoDelete();
        return;
    }
    const QString driver = Name();
    if (ShowMessage(Context().UI(), QStringLiteral("Confirm"),
                    QStringLiteral("Delete %1?").arg(driver), TMsgButton::Ok | TMsgButton::Cancel,
                    TMsgIcon::Confirmation) != TMsgButton::Ok)
        return;
    TAdminContext &context = TAdminContext::Of(*this);
    // A true result means the configuration could not be released, and nothing is deleted.
    if (ReleaseConfiguration(context, true, driver)) {
        ShowMessage(Context().UI(), QStringLiteral("Error"),
                    QStringLiteral("Unable to close current configuration.  Operation canceled."),
                    TMsgButton::Ok | TMsgButton::Help, TMsgIcon::Error, CfgFileHelp::UnableToClose);
        return;
    }
    TSession &session = context.EngineSession();
    // The driver is deleted and the file saved right away; the node then leaves its parent and
    // releases itself, so it must not be used after this.
    session.DeleteDriver(driver);
    session.SaveConfigFile();
    SetParent(nullptr);
    Release();
}

TVirtualDriver::TVirtualDriver(TExploreObject *parent, const QString &name)
    : TDriver(parent, name, kOdbcDriverHelp)
{
}

void TVirtualDriver::DoCreateChild(TExploreObject *&child, const QVariant &argument)
{
    // Hands creation to the parent group, the same way TODBCDriver does.
    if (Parent())
        child = Parent()->CreateChild(argument);
}
