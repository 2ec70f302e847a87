/*
 * Implements the three data-source actions on top of the ODBC helpers. GetState decides where each
 * action is offered from the node's class, and whether the alias's data source still exists.
 * Execute either fills a request for the user interface's form, whose Accept callback does the
 * write, or asks for confirmation before deleting. After every change, FollowDataSources makes the
 * engine reread its configuration so that the Databases tree can follow.
 */
#include "config/datasourceactions.h"

#include "config/datasources.h"
#include "config/drivers.h"

#include "databases/admincontext.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "databases/nodehelpers.h"
#include "framework/errors.h"
#include "framework/texthelpers.h"
#include "framework/userinterface.h"
#include "shell/session.h"

namespace {

QString ActionCaption(TRADataSource::TKind kind)
{
    switch (kind) {
    case TRADataSource::TKind::New:
        return QStringLiteral("Ne&w Data Source...");
    case TRADataSource::TKind::Edit:
        return QStringLiteral("&Edit Data Source...");
    case TRADataSource::TKind::Delete:
        return QStringLiteral("Delete Data So&urce");
    }
    return {};
}

// The value of NAME in NAME=VALUE lines; empty when none holds it.
QString LineValue(const QStringList &lines, const QString &name)
{
    // The first matching line wins; names are compared without regard to case.
    for (const QString &line : lines) {
        if (NamePart(line).compare(name, Qt::CaseInsensitive) == 0)
            return ValuePart(line);
    }
    return {};
}

// The data source an alias of an ODBC driver names: a virtual alias is its data source; any
// other alias names it in ODBC DSN.
QString AliasDataSource(TDb *alias)
{
    // A new or unnamed alias has no data source yet. Any engine failure during the lookup also
    // gives empty, which GetState turns into Disabled.
    if (alias->EditState() == ZaVEdit::New || alias->Name().isEmpty())
        return {};
    if (alias->ConfigMode() == TConfigMode::Virtual)
        return alias->Name();
    try {
        TSession &session = EngineSession(*alias);
        // TConfigModeScope puts the session into the alias's own configuration mode while its
        // parameters are read.
        TConfigModeScope mode(session, alias->ConfigMode());
        return LineValue(session.GetAliasParams(alias->Name()), QStringLiteral("ODBC DSN"));
    } catch (const std::exception &) {
        return {};
    }
}

// The ODBC driver an ODBC driver node stands for (its ODBC DRIVER setting).
QString NodeOdbcDriver(TExploreObject *node)
{
    try {
        TSession &session = EngineSession(*node);
        // Virtual driver nodes are read in virtual mode and all others in persistent mode.
        TConfigModeScope mode(session, node->InheritsFrom(ClassOf<TVirtualDriver>())
                                           ? TConfigMode::Virtual
                                           : TConfigMode::Persistent);
        return LineValue(
            session.GetConfigParams(QStringLiteral("\\DRIVERS\\%1\\INIT").arg(node->Name())),
            QStringLiteral("ODBC DRIVER"));
    } catch (const std::exception &) {
        return {};
    }
}

bool IsOdbcDriverNode(TExploreObject *object)
{
    return object->InheritsFrom(ClassOf<TODBCDriver>()) ||
           object->InheritsFrom(ClassOf<TVirtualDriver>());
}

// The engine reads the data sources again and the Databases tree follows: a new data source
// gets its virtual alias, a deleted one loses it. While the configuration file has changed on
// disk the file's reload (which makes them again too) is left to whoever watches it.
void FollowDataSources(TExploreObject *object)
{
    TAdminContext &context = TAdminContext::Of(*object);
    TSession &session = context.EngineSession();
    if (session.ConfigFileChangedOnDisk())
        return;
    session.ReloadConfigFile();
    if (TDatabases *databases = FindDatabasesNode(context))
        databases->FollowEngine();
}

TDataSourceRequest Request(const TDataSource &current, bool isNew)
{
    TDataSourceRequest request;
    request.New = isNew;
    request.Current = current;
    request.Drivers = InstalledOdbcDrivers();
    // The form offers the system scope only when DsnFileWriteFault finds that scope's file, or its
    // folder, writable.
    request.SystemOffered = DsnFileWriteFault(TDsnScope::System).isEmpty();
    request.Fields = DataSourceFields;
    request.HelpContext = kDataSourceHelp;
    return request;
}

}  // namespace

TRADataSource::TRADataSource(TKind kind)
    : TERegisteredAction(nullptr, ActionCaption(kind), QString()), m_kind(kind)
{
    SetHelpContext(kDataSourceHelp);
}

TActionState TRADataSource::GetState(TExploreObject *object)
{
    auto *alias = dynamic_cast<TDbODBC *>(object);
    // New is offered on ODBC aliases, ODBC driver nodes, the ODBC drivers node and the Databases
    // node. Edit and Delete are offered only on ODBC aliases, and enabled when the alias names a
    // data source that FindDataSource still finds.
    if (m_kind == TKind::New) {
        const bool offered = alias || IsOdbcDriverNode(object) ||
                             object->InheritsFrom(ClassOf<TODBCDrivers>()) ||
                             object->InheritsFrom(ClassOf<TDatabases>());
        return offered ? ZaVAction::Enabled : ZaVAction::NotOffered;
    }
    if (!alias)
        return ZaVAction::NotOffered;
    const QString dsn = AliasDataSource(alias);
    return !dsn.isEmpty() && FindDataSource(dsn) ? ZaVAction::Enabled : ZaVAction::Disabled;
}

void TRADataSource::Execute(TExploreObject *object)
{
    TUserInterface &ui = object->Context().UI();
    auto *alias = dynamic_cast<TDbODBC *>(object);
    if (m_kind == TKind::New) {
        TDataSource current;
        // The form starts with a driver already chosen: the driver of the alias's data source, or
        // the ODBC DRIVER setting of the driver node. On any other node it starts empty.
        if (alias) {
            if (const auto source = FindDataSource(AliasDataSource(alias)))
                current.Driver = source->Driver;
        } else if (IsOdbcDriverNode(object)) {
            current.Driver = NodeOdbcDriver(object);
        }
        TDataSourceRequest request = Request(current, true);
        // Accept does the write and returns true once CreateDataSource has not thrown.
        request.Accept = [](const TDataSource &source) {
            CreateDataSource(source);
            return true;
        };
        if (ui.DataSource(request))
            FollowDataSources(object);
        return;
    }
    const QString dsn = alias ? AliasDataSource(alias) : QString();
    const std::optional<TDataSource> before = FindDataSource(dsn);
    // The data source may have been deleted since GetState enabled the action, so it is looked up
    // again and its absence is reported.
    if (!before)
        throw EZaVError(QStringLiteral("There is no data source \"%1\" any more.").arg(dsn));
    if (m_kind == TKind::Edit) {
        TDataSourceRequest request = Request(*before, false);
        // The lambda holds before by reference; before outlives it because ui.DataSource is called
        // within this block.
        request.Accept = [&before](const TDataSource &after) {
            ChangeDataSourceTo(*before, after);
            return true;
        };
        if (ui.DataSource(request))
            FollowDataSources(object);
        return;
    }
    // Any answer but OK cancels. The message names the scope and the name as the file stores it,
    // which may differ in case from the alias's spelling.
    if (ShowMessage(ui, QStringLiteral("Confirm"),
                    QStringLiteral("Delete the %1 data source %2? Aliases that name it cannot "
                                   "connect without it.")
                        .arg(DsnScopeName(before->Scope), before->Name),
                    TMsgButton::Ok | TMsgButton::Cancel, TMsgIcon::Confirmation) != TMsgButton::Ok)
        return;
    DeleteDataSource(before->Scope, before->Name);
    FollowDataSources(object);
}

void RegisterDataSourceActions()
{
    // The pointers are not kept; constructing each action is what registers it.
    new TRADataSource(TRADataSource::TKind::New);
    new TRADataSource(TRADataSource::TKind::Edit);
    new TRADataSource(TRADataSource::TKind::Delete);
}
