/*
 * Implements the node of one engine alias: it shows the alias's settings as editable property
 * rows, opens and closes its database with a login prompt when the ODBC data source needs one, and
 * writes adds, deletes, edits and renames back to the engine before saving the configuration file.
 * Engine calls run under TConfigModeScope with StepModes, so each step reaches the mode the node
 * belongs to. State read from the engine is kept in the lazily made TShownState: the attached
 * database, the catalog, the driver defaults, the lines last read and the login lines for the next
 * open. DiscardProperties clears the settings part of that state. TDbODBC and TDbOLEDB only fix
 * the type name.
 */
#include "databases/db.h"

#include "databases/admincontext.h"
#include "databases/databases.h"
#include "databases/dbobjects.h"
#include "databases/nodehelpers.h"
#include "databases/settingeditor.h"
#include "eobjects/simplevalues.h"

#include "framework/errors.h"
#include "framework/explorelist.h"
#include "framework/mdmanager.h"
#include "framework/texthelpers.h"
#include "framework/userinterface.h"
#include "shell/database.h"
#include "shell/dbengineerror.h"

#include "platform/odbcini.h"

namespace {

// Property levels: the driver identity row sits at level 1, the alias parameters at level 2.
constexpr int kIdentityLevel = 1;
constexpr int kParameterLevel = 2;
constexpr int kMaxDescriptionLength = 255;  // the longest description an alias parameter shows

// The value of the first NAME=VALUE line named name (letter case ignored), trimmed.
QString LineValue(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines) {
        if (NamePart(line).compare(name, Qt::CaseInsensitive) == 0)
            return ValuePart(line).trimmed();
    }
    // No line of that name gives an empty string, which LoginOfAlias treats as the setting being
    // absent.
    return {};
}

// Whether the ODBC data source takes no login from the user: it carries a password of its own,
// or it is an SQLite file, which has no users. Looked up as the driver manager looks it up:
// the user's data sources first, then the system's.
bool DataSourceNeedsNoLogin(const QString &dsn)
{
    // The user's file is read before the system's, and the first section whose name matches
    // decides alone, so a user data source hides a system one of the same name.
    for (const std::string &file : {myr::OdbcUserIniPath(), myr::OdbcSystemIniPath()}) {
        for (const myr::OdbcIniSection &section : myr::ReadOdbcIniFile(file)) {
            if (QString::fromStdString(section.name).compare(dsn, Qt::CaseInsensitive) != 0)
                continue;
            // Keys are trimmed and lower-cased, so "PWD", "Password" and "DB PASSWORD" all count,
            // but only when they hold a value.
            for (const auto &[key, value] : section.entries) {
                const QString k = QString::fromStdString(key).trimmed().toLower();
                if ((k == QLatin1String("pwd") || k.endsWith(QLatin1String("password"))) &&
                    !value.empty())
                    return true;
            }
            // With no password the answer rests on the Driver entry naming SQLite; the search
            // stops here, so the system file is not read for this name.
            return QString::fromStdString(section.Value("Driver"))
                .contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
        }
    }
    // A data source found in neither file is taken to need a login.
    return false;
}

}  // namespace

// Looks up "<driver>:HelpContext" first, for example "ODBC:HelpContext", then the general
// ":HelpContext"; text that is not a whole number gives no help context.
THelpContext AliasHelpContext(const QString &driver)
{
    TMDManager &manager = GetManager();
    QString text = manager.GetJoined(nullptr, driver + QStringLiteral(":HelpContext"));
    if (text.isEmpty())
        text = manager.GetJoined(nullptr, QStringLiteral(":HelpContext"));
    bool ok = false;
    const int context = text.toInt(&ok);
    return ok ? THelpContext{context} : THelpContext::None;
}

// ---- properties

bool IsSecretSetting(const QString &name)
{
    // Only a setting named exactly PASSWORD (ignoring spaces and case) is masked; "DB PASSWORD" is
    // shown as it is.
    return name.trimmed().compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) == 0;
}

QString ShownText(TEProperty &property)
{
    QString text = property.GetText(1);
    // An empty value stays empty, so the mask still tells whether a password is set.
    if (!text.isEmpty() && IsSecretSetting(property.Name()))
        text = QStringLiteral("********");
    return text;
}

// The row that shows the driver, displayed as "Type"; unlike a parameter row it is not given the
// Editable attribute here.
TDbAliasIdentity::TDbAliasIdentity(TEPropertyDefs *owner) : TEProperty(owner)
{
    SetName(QStringLiteral("Identity"));
    SetDisplayName(QStringLiteral("Type"));
    SetLevel(kIdentityLevel);
    SetValueType(ZaVType::String);
}

QString TDbAliasIdentity::GetDescription()
{
    return QStringLiteral("The type of database");
}

// Builds a row from one NAME=VALUE line: the name part names it and the value part is stored as
// its text.
TDbAliasProperty::TDbAliasProperty(TEPropertyDefs *owner, const QString &line) : TEProperty(owner)
{
    SetName(NamePart(line));
    SetLevel(kParameterLevel);
    SetValueType(ZaVType::String);
    SetAttributes(Attributes() | ZaVAttr::Editable);
    StoreText(ValuePart(line));
}

QString TDbAliasProperty::GetDescription()
{
    // Without a TDb owner there is no driver to ask, so no description.
    auto *node = dynamic_cast<TDb *>(OwnerObject());
    if (!node)
        return {};
    // A node of ODBC type looks under the ODBC driver whatever its driver name is, for example
    // "\DRIVERS\ODBC\DB OPEN".
    const QString driver =
        node->GetTypeName() == QLatin1String("ODBC") ? QStringLiteral("ODBC") : node->DriverName();
    QString text =
        EngineParamDescription(QStringLiteral("\\DRIVERS\\%1\\DB OPEN").arg(driver), Name())
            .value_or(QString());
    return text.left(kMaxDescriptionLength);
}

// ---- TDb

TDb::TDb(TExploreObject *parent) : TERoot(parent)
{
    // Rename and Delete are left to SetConfigMode; New is offered only when the parent offers it,
    // since DoCreateChild passes creation to the parent.
    TOperationSet ops = ZaVOp::Apply | ZaVOp::Cancel | ZaVOp::Edit | ZaVOp::OpenClose;
    if (parent && (parent->Capabilities() & ZaVOp::New))
        ops |= ZaVOp::New;
    ChangeCapabilities(ops, {});
}

QString TDb::DriverName()
{
    // The driver name is cached once found; an empty result is not kept, so the lookup is tried
    // again on the next call.
    if (m_driverName.isEmpty() && !Name().isEmpty()) {
        try {
            TSession &session = EngineSession(*this);
            const TConfigModes modes =
                m_configMode ? TConfigModes(*m_configMode) : session.ConfigMode();
            // The node's own mode is used once it has one; before that the session's current modes
            // are searched.
            TConfigModeScope mode(session, modes);
            m_driverName = session.GetAliasDriverName(Name());
        } catch (const EDatabaseError &) {
            // The engine does not know the alias (any more): no driver. Other failures are
            // faults of the program and go on to the caller.
            m_driverName.clear();
        }
    }
    return m_driverName;
}

// An alias without a mode, or a virtual one, is read and written in the persistent configuration.
TConfigModes TDb::StepModes() const
{
    if (!m_configMode || *m_configMode == TConfigMode::Virtual)
        return TConfigMode::Persistent;
    return *m_configMode;
}

void TDb::SetConfigMode(TConfigMode mode)
{
    if (mode == m_configMode)
        return;
    // An open alias is closed first, because the rows and the open database belong to the old
    // mode.
    if (IsOpen())
        Close();
    m_configMode = mode;
    DiscardProperties();
    // A virtual alias cannot be renamed or deleted; any other mode regains both.
    if (mode != TConfigMode::Virtual)
        ChangeCapabilities(ZaVOp::Rename | ZaVOp::Delete, {});
    else
        ChangeCapabilities({}, ZaVOp::Rename | ZaVOp::Delete);
}

TDb::TShownState &TDb::Shown()
{
    if (!m_shown)
        m_shown = std::make_unique<TShownState>();
    return *m_shown;
}

// Clears only the settings state: the catalog, the attached database and the stored login lines
// stay.
void TDb::DiscardProperties()
{
    // A list never made holds nothing to discard.
    if (TEProperties *properties = MadeProperties(); properties && properties->Loaded())
        properties->Unload();
    if (m_shown) {
        m_shown->DriverDefaults.reset();
        m_shown->ReadLines.clear();
        m_shown->SettingsAdded = false;
    }
}

void TDb::FollowEngineSettings()
{
    TEProperties *properties = MadeProperties();
    // Does nothing while the rows are not loaded or hold edits, so a reread never overwrites the
    // user's work.
    if (!properties || !properties->Loaded() || properties->ChangedCount() > 0 ||
        EditState() != ZaVEdit::Unchanged)
        return;
    QStringList lines;
    if (!Name().isEmpty()) {
        TConfigModeScope mode(EngineSession(*this), StepModes());
        lines = EngineSession(*this).GetAliasParams(Name());
    }
    // The rows go when the engine now lists nothing (the alias is gone or unnamed), or its lines
    // differ from those LoadProperties read.
    if (lines.isEmpty() || !m_shown || lines != m_shown->ReadLines)
        DiscardProperties();
}

// Uses the base rename and then drops the rows so they are read under the new name, but a new node
// or one with changed rows keeps them.
void TDb::SetName(const QString &name)
{
    if (name == Name())
        return;
    TERoot::SetName(name);
    // The parameters are read again under the new name, unless they hold edits.
    if (EditState() != ZaVEdit::New && (!MadeProperties() || MadeProperties()->ChangedCount() == 0))
        DiscardProperties();
}

TObjectKind TDb::GetKind() const
{
    return ZaVKind::Database;
}

QString TDb::GetTypeName() const
{
    // Returns the cached field without a lookup, so it is empty until DriverName has run; the
    // subclasses return fixed names instead.
    return m_driverName;
}

// Returns true only when no transaction is left: Yes commits, No rolls back, and Cancel leaves the
// transaction open, so the result is false.
bool ConfirmEndTransaction(TUserInterface &ui, TDatabase &database)
{
    if (!database.InTransaction())
        return true;
    TMessageRequest ask;
    ask.Caption = QStringLiteral("Open Transaction");
    ask.Text = QStringLiteral("Changes in database %1 are not committed yet. Commit them?\n"
                              "Yes keeps them, No rolls them back.")
                   .arg(database.DatabaseName());
    ask.Buttons = TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel;
    ask.Icon = TMsgIcon::Confirmation;
    const TMsgButton answer = ui.MessageBox(ask);
    if (answer == TMsgButton::Yes)
        database.Commit();
    else if (answer == TMsgButton::No)
        database.Rollback();
    return !database.InTransaction();
}

bool TDb::IsOpen() const
{
    // The node counts as open exactly while a database is attached to it.
    return Database() != nullptr;
}

void TDb::DoSetOpen(bool open)
{
    const QString name = Name();
    if (open) {
        try {
            // Login lines stored for one open are used once, so a later open asks again.
            QStringList params = m_shown ? std::exchange(m_shown->OpenParams, {}) : QStringList();
            // AskLogin returns no lines when no login is needed and throws EAbortOp on Cancel,
            // which leaves the alias closed.
            if (params.isEmpty())
                params = AskLogin();
            TDatabase *database = EngineSession(*this).OpenDatabase(name, params);
            database->SetKeepConnection(true);
        } catch (const EDBEngineError &) {
            throw;
        } catch (const EDatabaseError &) {
            // The alias stays closed.
        }
    } else if (TDatabase *database = Database()) {
        // A Cancel in the transaction question keeps the database open and aborts the close.
        if (!ConfirmEndTransaction(Context().UI(), *database))
            throw EAbortOp();
        // The session's close notification may reach the tree only after this step (when the
        // close happens inside another notification's handler), so the node lets go of the
        // database itself. A temporary database is the session's to free, and the node lets
        // go of it first; the program's own is only closed.
        if (database->Temporary()) {
            AttachDatabase(nullptr);
            EngineSession(*this).CloseDatabase(database);
        } else {
            database->Close();
            AttachDatabase(nullptr);
        }
    }
    TDatabases *databases = dynamic_cast<TDatabases *>(Parent());
    // The step fails unless, afterwards, the node is still the parent's alias of that name and is
    // in the state asked for; this also catches a node replaced while the open or close ran.
    if (!databases || databases->FindAlias(name) != this || IsOpen() != open)
        throw EAbortOp();
}

// An open, connected database of that name is attached without asking for a login.
std::optional<TLoginRequest> TDb::LoginToAsk()
{
    const QString name = Name();
    // The program holds the database open already: it is attached without a new login.
    if (const TDatabase *open = EngineSession(*this).FindDatabase(name); open && open->Connected())
        return std::nullopt;
    return LoginOfAlias();
}

// A login is asked only when the alias names both a user and an ODBC data source that has no
// password of its own and is not SQLite; the user name is filled in for the dialog.
std::optional<TLoginRequest> TDb::LoginOfAlias()
{
    const QString name = Name();
    QStringList lines;
    {
        TConfigModeScope mode(EngineSession(*this), StepModes());
        lines = EngineSession(*this).GetAliasParams(name);
    }
    const QString user = LineValue(lines, QStringLiteral("USER NAME"));
    const QString dsn = LineValue(lines, QStringLiteral("ODBC DSN"));
    if (user.isEmpty() || dsn.isEmpty() || DataSourceNeedsNoLogin(dsn))
        return std::nullopt;
    TLoginRequest request;
    request.Alias = name;
    request.UserName = user;
    request.HelpContext = AliasHelpContext(DriverName());
    return request;
}

// Returns the USER NAME and PASSWORD lines the engine open takes, or none when no login is needed.
QStringList TDb::AskLogin()
{
    const std::optional<TLoginRequest> request = LoginToAsk();
    if (!request)
        return {};
    const std::optional<TLoginAnswer> login = AskFor(*request);
    if (!login)
        throw EAbortOp();  // Cancel: the alias stays closed
    return {QStringLiteral("USER NAME=") + login->UserName,
            QStringLiteral("PASSWORD=") + login->Password};
}

std::optional<TLoginAnswer> TDb::AskFor(const TLoginRequest &request)
{
    std::optional<TLoginAnswer> login = CurrentUI().Login(request);
    // The answers become NAME=VALUE lines, and a line break would split such a line, so the whole
    // login is refused.
    const auto hasBreak = [](const QString &text) {
        return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    };
    if (login && (hasBreak(login->UserName) || hasBreak(login->Password)))
        throw EZaVError(QStringLiteral("A user name or password cannot hold a line break."));
    return login;
}

// Unlike AskLogin it always checks the alias settings, ignoring an open database, and reports
// Cancel as false instead of throwing.
bool TDb::AskTestLogin(TConnectionTest &test)
{
    const std::optional<TLoginRequest> request = LoginOfAlias();
    if (!request)
        return true;
    const std::optional<TLoginAnswer> login = AskFor(*request);
    if (!login)
        return false;
    test.SetLogin(login->UserName, login->Password);
    return true;
}

void TDb::AttachDatabase(TDatabase *database)
{
    if (database == Database())
        return;
    // The pointer is stored before the check below runs.
    Shown().Database = database;
    if (!database)
        DropCatalog();
    // A program-owned database must be the one the session returns for its name.
    if (database && !database->Temporary() &&
        EngineSession(*this).OpenDatabase(database->DatabaseName()) != database)
        RaiseInternalError(QStringLiteral("Session could not find ") + Name());
    // While the node is loading, the rows are only dropped; otherwise the node refreshes when
    // Refresh is enabled.
    if (BusyMode() == ZaVBusy::Loading)
        DiscardProperties();
    else if (EnabledOps() & ZaVOp::Refresh)
        Refresh();
    TERoot::DoSetOpen(database != nullptr);
}

bool TDbAliasProperty::DiffersFromDefault()
{
    auto *node = dynamic_cast<TDb *>(OwnerObject());
    const std::optional<QString> fallback = node ? node->DriverDefault(Name()) : std::nullopt;
    // A setting the driver gives no default for never counts as differing.
    return fallback && *fallback != ValueToText(GetValue());
}

std::optional<QString> TDb::DriverDefault(const QString &name)
{
    // The driver's defaults are read once and kept until DiscardProperties clears them.
    std::optional<QStringList> &defaults = Shown().DriverDefaults;
    if (!defaults)
        defaults = EngineSession(*this).GetDriverParams(DriverName());
    for (const QString &line : *defaults) {
        if (NamePart(line).compare(name, Qt::CaseInsensitive) == 0)
            return ValuePart(line);
    }
    return std::nullopt;
}

// The row starts empty. SettingsAdded makes DoApply rewrite the whole alias through RenameInEngine
// rather than ModifyAlias.
TEProperty *TDb::AddSetting(const QString &name)
{
    auto *row = new TDbAliasProperty(Properties(), name + u'=');
    Shown().SettingsAdded = true;
    // A setting the alias lacks is a change even with an empty value.
    row->SetPendingState(ZaVEdit::Modified);
    return row;
}

TConnectionTest TDb::ConnectionTest()
{
    const QString name = Name();
    TConfigModeScope mode(EngineSession(*this), StepModes());
    // Tests the settings as the engine holds them, not the edited rows.
    return TConnectionTest(name, EngineSession(*this).GetAliasDriverName(name),
                           EngineSession(*this).GetAliasParams(name));
}

// Collects parameter rows as NAME=VALUE lines, skipping the identity row; with keepEmpty an
// emptied value goes out as, for example, "PATH=".
QStringList TDb::ParameterLines(bool keepEmpty)
{
    QStringList lines;
    TEProperties *properties = Properties();
    for (int i = 0; i < properties->Count(); ++i) {
        auto *parameter = dynamic_cast<TDbAliasProperty *>(properties->Property(i));
        if (!parameter)
            continue;
        const QString value = ValueToText(parameter->GetValue());
        if (!value.isEmpty() || keepEmpty)
            lines.append(parameter->Name() + u'=' + value);
    }
    return lines;
}

void TDb::LoadProperties()
{
    auto *identity = new TDbAliasIdentity(Properties());
    const QString driver = DriverName();
    QStringList lines;
    {
        TConfigModeScope mode(EngineSession(*this), StepModes());
        // A stored, named alias shows its own settings and remembers them for
        // FollowEngineSettings; a new or unnamed one starts from the driver's defaults.
        if (EditState() != ZaVEdit::New && !Name().isEmpty())
            Shown().ReadLines = lines = EngineSession(*this).GetAliasParams(Name());
        else
            lines = EngineSession(*this).GetDriverParams(driver);
    }
    // Rows are made in the sorted order of their lines.
    for (const QString &line : SortedByText(lines))
        new TDbAliasProperty(Properties(), line);
    identity->StoreText(driver);
    SetHelpContext(AliasHelpContext(driver));
}

void TDb::FillObjectRefs(TEObjectRefs &refs)
{
    // Object kinds the manager lists for the type come first; an open alias then always adds
    // tables and views, and adds procedures only when its catalog holds one.
    for (const QString &name :
         GetManager().GetList(this, GetTypeName() + QStringLiteral(":Objects")))
        refs.Add({name, GetTypeName()});
    if (!IsOpen())
        return;
    bool procedures = false;
    for (const TCatalogEntry &entry : Catalog())
        procedures |= TDbObjectSet::SetKindOf(entry.Kind) == QLatin1String("PROCEDURE");
    QStringList kinds{QStringLiteral("TABLE"), QStringLiteral("VIEW")};
    if (procedures)
        kinds << QStringLiteral("PROCEDURE");
    for (const QString &kind : kinds)
        refs.Add({TDbObjectSet::NameOfKind(kind), kind});
}

void TDb::LoadChildren()
{
    TERoot::LoadChildren();
    for (const TEObjectRef &ref : ObjectRefs().Entries()) {
        // Makes one object set for each entry that names a set kind.
        if (TDbObjectSet::SetKindOf(ref.Kind) == ref.Kind)
            TExploreObject::New<TDbObjectSet>(this, ref.Kind);
    }
}

void TDb::DoRefresh()
{
    // Dropping the catalog makes the next Catalog call list the tables again.
    if (m_shown)
        m_shown->Catalog.reset();
    TERoot::DoRefresh();
}

// Throws when no database is attached; the table list is read once and kept until reread is asked
// for or the catalog is dropped.
const QList<TCatalogEntry> &TDb::Catalog(bool reread)
{
    TDatabase *database = Database();
    if (!database)
        throw EDatabaseError(QStringLiteral("The database %1 is not open.").arg(Name()));
    std::optional<QList<TCatalogEntry>> &catalog = Shown().Catalog;
    if (reread || !catalog)
        catalog = ListTables(*database, true);
    return *catalog;
}

void TDb::DropCatalog()
{
    if (m_shown)
        m_shown->Catalog.reset();
    ObjectRefs().Clear();
    // Closed while loading (the open of a load failed half-way): the load itself ends with
    // what it made.
    if (Children()->Loaded() && BusyMode() != ZaVBusy::Loading)
        Children()->Unload();
}

TZaVErrorPtr TDb::CheckName(const QString &name)
{
    // The engine's naming rule is checked before the base class's own checks.
    if (!IsValidEngineName(name))
        return MakeZaVErrorFmt(QString::fromLatin1(ZaVText::NotAValidName), {name});
    return TERoot::CheckName(name);
}

void TDb::AttachEditor(TEProperty *property)
{
    // Only parameter rows get editors here; a number editor is added whether or not a list of
    // values was found.
    if (!dynamic_cast<TDbAliasProperty *>(property))
        return;
    if (TEPropertyEditor *values = GetSimpleValues(property->Name()))
        property->SetEditor(values);
    else
        TERoot::AttachEditor(property);
    AttachNumberEditor(property);
}

void TDb::DoCreateChild(TExploreObject *&child, const QVariant &argument)
{
    // Creating from an alias node creates a sibling alias through the parent.
    if (Parent())
        Parent()->DoCreateChild(child, argument);
}

void TDb::SaveConfig()
{
    // Session-mode aliases live only in the session; every other mode, and a node with no mode
    // yet, writes the file.
    if (m_configMode != TConfigMode::Session)
        EngineSession(*this).SaveConfigFile();
}

void TDb::DoRename(const QString &name)
{
    // Rename raised the state to modified before this hook runs; a node that has nothing
    // else pending is renamed in the engine at once.
    const bool pending =
        EditState() == ZaVEdit::New || !OldName().isEmpty() || Properties()->ChangedCount() > 0;
    if (pending) {
        TERoot::DoRename(name);
        return;
    }
    RaiseIfError(CheckName(name));
    // Renames in the engine at once and marks the node applied, leaving nothing pending.
    RenameInEngine(Name(), name);
    MarkApplied();
}

// Rewrites the alias as delete then add with notifications off; DoApply also calls it with the
// same name to store settings that were added.
void TDb::RenameInEngine(const QString &oldName, const QString &newName)
{
    TSession &session = EngineSession(*this);
    // Emptied values travel as NAME= so that the new alias keeps them empty instead of
    // taking the driver's defaults.
    const QStringList lines = ParameterLines(true);
    const QString driver = DriverName();
    {
        TConfigModeScope mode(session, StepModes());
        TNotifyOff quiet(session);
        // Kept to put the alias back as it was should the new one be refused.
        const QStringList original = session.GetAliasParams(oldName);
        session.DeleteAlias(oldName);
        try {
            // When the add is refused, the old alias is put back with its original settings and
            // the refusal is thrown again.
            session.AddAlias(newName, driver, lines);
        } catch (const std::exception &refused) {
            try {
                session.AddAlias(oldName, driver, original);
            } catch (const EDatabaseError &restore) {
                // Both failed: the alias is gone from the engine, and the user must hear so.
                throw EZaVError(QString::fromUtf8(refused.what()) + u'\n' +
                                QStringLiteral("The alias \"%1\" could not be put back: %2")
                                    .arg(oldName, restore.Message()));
            }
            throw;
        }
    }
    // The base rename skips TDb::SetName's checks; the rows are dropped without condition and read
    // again under the new name.
    TERoot::SetName(newName);
    DiscardProperties();
    SaveConfig();
}

void TDb::DoDelete()
{
    // A node with pending edits is only marked by the base class; an unchanged one is deleted in
    // the engine at once.
    if (EditState() != ZaVEdit::Unchanged) {
        TERoot::DoDelete();
        return;
    }
    // Taken before the call: the session's notification may move the node to another mode.
    const bool save = m_configMode != TConfigMode::Session;
    {
        TConfigModeScope mode(EngineSession(*this), StepModes());
        EngineSession(*this).DeleteAlias(Name());
    }
    if (save)
        EngineSession(*this).SaveConfigFile();
}

void TDb::DoApply()
{
    TSession &session = EngineSession(*this);
    // Notifications stay off for the whole apply, so the engine's changes do not reshape the tree
    // halfway.
    TNotifyOff quiet(session);
    switch (EditState()) {
    case ZaVEdit::New: {
        RaiseIfError(CheckName(Name()));
        {
            TConfigModeScope mode(session, StepModes());
            // Emptied values are sent only when KeepEmptied is set; otherwise an empty setting
            // takes the driver's default.
            session.AddAlias(Name(), DriverName(), ParameterLines(m_shown && m_shown->KeepEmptied));
        }
        SaveConfig();
        break;
    }
    case ZaVEdit::Deleted: {
        {
            TConfigModeScope mode(session, StepModes());
            session.DeleteAlias(Name());
        }
        SaveConfig();
        break;
    }
    // A rename also carries the edited rows; otherwise added settings need a full rewrite, and
    // plain edits go through ModifyAlias with emptied values kept.
    case ZaVEdit::Modified:
        if (!OldName().isEmpty()) {
            RaiseIfError(CheckName(Name()));
            RenameInEngine(OldName(), Name());
        } else if (m_shown && m_shown->SettingsAdded && Properties()->ChangedCount() > 0) {
            RenameInEngine(Name(), Name());
        } else if (Properties()->ChangedCount() > 0) {
            {
                TConfigModeScope mode(session, StepModes());
                session.ModifyAlias(Name(), ParameterLines(true));
            }
            SaveConfig();
        }
        break;
    default:
        break;
    }
    // The base step runs last, once the engine has taken every change.
    TERoot::DoApply();
}

void TDb::DoCancel()
{
    // Drops the edited rows so the next use reads the engine's settings again.
    DiscardProperties();
    TERoot::DoCancel();
}

TDbODBC::TDbODBC(TExploreObject *parent) : TDb(parent)
{
}

QString TDbODBC::GetTypeName() const
{
    // A fixed type name, so the parameter descriptions and the manager's object list use ODBC
    // whatever the driver.
    return QStringLiteral("ODBC");
}

TDbOLEDB::TDbOLEDB(TExploreObject *parent) : TDb(parent)
{
}

QString TDbOLEDB::GetTypeName() const
{
    // A fixed type name, used for the manager's object list whatever the driver.
    return QStringLiteral("OLEDB");
}
