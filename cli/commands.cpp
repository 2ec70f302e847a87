#include "cli/commands.h"

#include "config/cfgfiles.h"
#include "config/drivers.h"
#include "config/enginekey.h"
#include "config/newodbcdriver.h"
#include "config/saveoptions.h"
#include "config/verinfo.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "databases/nodehelpers.h"

#include "framework/actions.h"
#include "framework/errors.h"
#include "framework/explorelist.h"
#include "framework/property.h"
#include "framework/texthelpers.h"
#include "framework/zavroot.h"
#include "shell/database.h"
#include "shell/dbengineerror.h"
#include "shell/session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>

namespace {

struct TModeName {
    TConfigMode Mode;
    const char *Name;
};
constexpr TModeName kModeNames[] = {{TConfigMode::Virtual, "virtual"},
                                    {TConfigMode::Persistent, "persistent"},
                                    {TConfigMode::Session, "session"}};

void Print(const QString &text)
{
    std::fputs(qUtf8Printable(text), stdout);
    std::fputc('\n', stdout);
}

void PrintJson(const QJsonObject &object)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

TDatabases *DatabasesNode()
{
    TDatabases *databases = FindDatabasesNode();
    if (!databases)
        throw EZaVError(QStringLiteral("The Databases tree is not available."));
    return databases;
}

// The alias node named by an alias name or by a path.
TDb *ResolveAlias(const QString &nameOrPath)
{
    TExploreObject *node = nameOrPath.contains(u'/')
                               ? ResolvePath(nameOrPath)
                               : DatabasesNode()->Children()->FindByName(nameOrPath);
    auto *alias = dynamic_cast<TDb *>(node);
    if (!alias)
        throw EZaVError(QStringLiteral("There is no database alias %1.").arg(nameOrPath));
    return alias;
}

bool IsReadOnly(TExploreObject *node, TEProperty *property)
{
    return !(node->EnabledOps() & ZaVOp::Edit) ||
           !HasPA(property->GetEffectiveAttributes(), paEditable);
}

// The properties the inspector shows: identity and detail rows.
QList<TEProperty *> ShownProperties(TExploreObject *node)
{
    QList<TEProperty *> shown;
    TEProperties *properties = node->Properties();
    for (int i = 0; i < properties->Count(); ++i) {
        TEProperty *property = properties->Property(i);
        const int level = property->GetLevel();
        if (level > 0 && level <= 2)
            shown.append(property);
    }
    return shown;
}

// NAME=VALUE arguments, split at the first "=".
QList<QPair<QString, QString>> Assignments(const QStringList &args)
{
    QList<QPair<QString, QString>> pairs;
    for (const QString &arg : args) {
        if (!arg.contains(u'='))
            throw EZaVError(QStringLiteral("\"%1\" is no NAME=VALUE setting.").arg(arg));
        pairs.append({NamePart(arg), ValuePart(arg)});
    }
    return pairs;
}

struct TChange {
    QString Name;
    QString Before;
    QString After;
};

// Hands each value to its property as the inspector does (the text shown, level 1); returns
// the settings whose value changed. A refused value raises the property's message.
QList<TChange> SetProperties(TExploreObject *node, const QList<QPair<QString, QString>> &pairs)
{
    QList<TChange> changes;
    for (const auto &[name, value] : pairs) {
        TEProperty *property = node->Properties()->GetPropertyByDisplayName(name);
        const QString before = property->GetText(1);
        const bool wasPending = property->PendingState() != ZaVEdit::Unchanged;
        property->SetText(1, value);
        if (property->PendingState() != ZaVEdit::Unchanged &&
            (!wasPending || before != property->GetText(1)))
            changes.append({property->GetDisplayName(), before, property->GetText(1)});
    }
    return changes;
}

// Runs every check of the node; their messages, all of them, when any refuses.
void RaiseCheckErrors(TExploreObject *node)
{
    TCheckCollector collector;
    node->RunCheck(&collector);
    if (collector.Count() > 0)
        throw EZaVError(collector.Messages().join(u'\n'));
}

// The pending edits of node are settled: with --check they are cancelled and the status says
// a change is needed; otherwise they are applied (one apply, one save).
TExitStatus Settle(TCommandContext &context, TExploreObject *node, const QString &what)
{
    RaiseCheckErrors(node);
    if (context.Check) {
        node->Cancel();
        Print(QStringLiteral("would %1").arg(what));
        return TExitStatus::ChangeNeeded;
    }
    node->Apply();
    Print(what);
    return TExitStatus::Ok;
}

void NothingToChange(const QString &what)
{
    Print(QStringLiteral("%1: nothing to change; nothing saved").arg(what));
}

// Ends the creation step of a new node (as the window does after New or a drop).
void EndCreation(TExploreObject *node)
{
    if (node->BusyMode() == ZaVBusy::Editing)
        node->EndEdit();
}

// The same while another failure is on its way: the check that ending the step runs could
// only repeat that failure.
void EndCreationQuietly(TExploreObject *node)
{
    try {
        EndCreation(node);
    } catch (const EZaVError &) {
    }
}

// ---- read commands

QJsonObject AliasJson(TDb *alias)
{
    return {{QStringLiteral("name"), alias->Name()},
            {QStringLiteral("path"), DisplayPath(alias)},
            {QStringLiteral("driver"), alias->DriverName()},
            {QStringLiteral("mode"), ModeName(alias->ConfigMode())}};
}

QJsonArray ListAliases()
{
    QJsonArray aliases;
    TExploreList *children = DatabasesNode()->Children();
    for (int i = 0; i < children->Count(); ++i) {
        if (auto *alias = dynamic_cast<TDb *>(children->Item(i)))
            aliases.append(AliasJson(alias));
    }
    return aliases;
}

QJsonArray ListDrivers()
{
    QJsonArray drivers;
    for (const QString &group : {QStringLiteral("Native"), QStringLiteral("ODBC")}) {
        TExploreObject *branch = ResolvePath(QStringLiteral("Configuration/Drivers/") + group);
        TExploreList *children = branch->Children();
        for (int i = 0; i < children->Count(); ++i) {
            TExploreObject *driver = children->Item(i);
            const TConfigMode mode = driver->InheritsFrom(ClassOf<TVirtualDriver>())
                                         ? TConfigMode::Virtual
                                         : TConfigMode::Persistent;
            drivers.append(QJsonObject{{QStringLiteral("name"), driver->Name()},
                                       {QStringLiteral("path"), DisplayPath(driver)},
                                       {QStringLiteral("group"), group.toLower()},
                                       {QStringLiteral("mode"), ModeName(mode)}});
        }
    }
    return drivers;
}

void CollectSections(TExploreObject *node, QJsonArray &sections)
{
    TExploreList *children = node->Children();
    if (children->Count() == 0) {
        sections.append(QJsonObject{{QStringLiteral("name"), node->Name()},
                                    {QStringLiteral("path"), DisplayPath(node)}});
        return;
    }
    for (int i = 0; i < children->Count(); ++i)
        CollectSections(children->Item(i), sections);
}

QJsonArray ListSystem()
{
    QJsonArray sections;
    CollectSections(ResolvePath(QStringLiteral("Configuration/System")), sections);
    return sections;
}

TExitStatus RunList(TCommandContext &context)
{
    const QString what = context.Args.value(0, QStringLiteral("all"));
    static const QStringList kinds = {QStringLiteral("all"), QStringLiteral("aliases"),
                                      QStringLiteral("drivers"), QStringLiteral("system")};
    if (!kinds.contains(what))
        throw EZaVError(
            QStringLiteral("Unknown list \"%1\"; say aliases, drivers, system or all.").arg(what));
    QJsonObject result;
    if (what == QLatin1String("all") || what == QLatin1String("aliases"))
        result.insert(QStringLiteral("aliases"), ListAliases());
    if (what == QLatin1String("all") || what == QLatin1String("drivers"))
        result.insert(QStringLiteral("drivers"), ListDrivers());
    if (what == QLatin1String("all") || what == QLatin1String("system"))
        result.insert(QStringLiteral("system"), ListSystem());
    if (context.Json) {
        PrintJson(result);
        return TExitStatus::Ok;
    }
    // One line per node: its path, then its driver or group, then its mode.
    QString text;
    for (const QString &key :
         {QStringLiteral("aliases"), QStringLiteral("drivers"), QStringLiteral("system")}) {
        for (const QJsonValue &value : result.value(key).toArray()) {
            const QJsonObject item = value.toObject();
            QStringList fields{item.value(QStringLiteral("path")).toString()};
            for (const char *field : {"driver", "group", "mode"}) {
                if (item.contains(QLatin1String(field)))
                    fields.append(item.value(QLatin1String(field)).toString());
            }
            text += fields.join(u'\t') + u'\n';
        }
    }
    std::fputs(qUtf8Printable(text), stdout);
    return TExitStatus::Ok;
}

TExitStatus RunShow(TCommandContext &context)
{
    TExploreObject *node = ResolvePath(context.Args.at(0));
    QJsonArray properties;
    for (TEProperty *property : ShownProperties(node)) {
        properties.append(QJsonObject{{QStringLiteral("name"), property->GetDisplayName()},
                                      {QStringLiteral("value"), property->GetText(1)},
                                      {QStringLiteral("readOnly"), IsReadOnly(node, property)},
                                      {QStringLiteral("description"), property->GetDescription()}});
    }
    QJsonObject result{{QStringLiteral("path"), DisplayPath(node)},
                       {QStringLiteral("name"), node->Name()},
                       {QStringLiteral("type"), node->GetTypeName()},
                       {QStringLiteral("properties"), properties}};
    if (auto *alias = dynamic_cast<TDb *>(node)) {
        result.insert(QStringLiteral("mode"), ModeName(alias->ConfigMode()));
        result.insert(QStringLiteral("open"), alias->IsOpen());
    }
    if (context.Json) {
        PrintJson(result);
        return TExitStatus::Ok;
    }
    Print(DisplayPath(node));
    for (const QJsonValue &value : properties) {
        const QJsonObject row = value.toObject();
        QString line = QStringLiteral("  %1=%2").arg(row.value(QStringLiteral("name")).toString(),
                                                     row.value(QStringLiteral("value")).toString());
        if (row.value(QStringLiteral("readOnly")).toBool())
            line += QStringLiteral("  [read-only]");
        Print(line);
        const QString description = row.value(QStringLiteral("description")).toString();
        if (!description.isEmpty())
            Print(QStringLiteral("      ") + description);
    }
    return TExitStatus::Ok;
}

TExitStatus RunValues(TCommandContext &context)
{
    TExploreObject *node = ResolvePath(context.Args.at(0));
    TEProperty *property = node->Properties()->GetPropertyByDisplayName(context.Args.at(1));
    QStringList values;
    property->GetValues([&values](const QString &text) { values.append(text); });
    if (context.Json) {
        PrintJson({{QStringLiteral("path"), DisplayPath(node)},
                   {QStringLiteral("name"), property->GetDisplayName()},
                   {QStringLiteral("values"), QJsonArray::fromStringList(values)}});
        return TExitStatus::Ok;
    }
    for (const QString &value : values)
        Print(value);
    return TExitStatus::Ok;
}

// The version window's grid: the engine libraries, the registered additional libraries and,
// for a node given by its path, its vendor's client libraries.
TExitStatus RunVersions(TCommandContext &context)
{
    TExploreObject *node = context.Args.isEmpty() ? nullptr : ResolvePath(context.Args.at(0));
    if (!node)
        DatabasesNode();  // starts the engine, whose directory the list needs
    const QList<QStringList> rows =
        TVerInfoForm::FillGrid(BuildVersionFileList(node), TVerInfoForm::EngineDirectory());
    if (context.Json) {
        static const char *const fields[] = {"name", "version", "date", "time", "size"};
        QJsonArray files;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            QJsonObject file;
            for (qsizetype c = 0; c < rows[i].size() && c < qsizetype(std::size(fields)); ++c)
                file.insert(QLatin1String(fields[c]), rows[i][c]);
            files.append(file);
        }
        PrintJson({{QStringLiteral("files"), files}});
        return TExitStatus::Ok;
    }
    for (const QStringList &row : rows)
        Print(row.join(QStringLiteral("  ")).trimmed());
    return TExitStatus::Ok;
}

TExitStatus RunTest(TCommandContext &context)
{
    TDb *alias = ResolveAlias(context.Args.at(0));
    const QString name = alias->Name();
    QElapsedTimer timer;
    timer.start();
    QJsonArray errors;
    try {
        alias->Open();
        alias->Close();
    } catch (const EDBEngineError &e) {
        for (int i = 0; i < e.ErrorCount(); ++i) {
            const TDBError &entry = e.Errors(i);
            errors.append(QJsonObject{{QStringLiteral("code"), int(entry.ErrorCode)},
                                      {QStringLiteral("nativeError"), int(entry.NativeError)},
                                      {QStringLiteral("message"), entry.Message}});
        }
    } catch (const EAbortOp &) {
        errors.append(QJsonObject{
            {QStringLiteral("code"), 0},
            {QStringLiteral("nativeError"), 0},
            {QStringLiteral("message"), QStringLiteral("The database could not be opened.")}});
    }
    const qint64 ms = timer.elapsed();
    const bool ok = errors.isEmpty();
    if (context.Json) {
        PrintJson({{QStringLiteral("alias"), name},
                   {QStringLiteral("ok"), ok},
                   {QStringLiteral("milliseconds"), ms},
                   {QStringLiteral("errors"), errors}});
    } else if (ok) {
        Print(QStringLiteral("%1: opened and closed in %2 ms").arg(name).arg(ms));
    } else {
        Print(QStringLiteral("%1: failed after %2 ms").arg(name).arg(ms));
        for (const QJsonValue &value : errors) {
            const QJsonObject entry = value.toObject();
            Print(QStringLiteral("  $%1 %2")
                      .arg(entry.value(QStringLiteral("code")).toInt(), 4, 16, QLatin1Char('0'))
                      .arg(entry.value(QStringLiteral("message")).toString()));
        }
    }
    return ok ? TExitStatus::Ok : TExitStatus::Error;
}

// ---- change commands

TExitStatus RunSet(TCommandContext &context)
{
    TExploreObject *node = ResolvePath(context.Args.at(0));
    const QString path = DisplayPath(node);
    const QList<TChange> changes = SetProperties(node, Assignments(context.Args.mid(1)));
    if (node->EditState() == ZaVEdit::Unchanged) {
        NothingToChange(path);
        return TExitStatus::Ok;
    }
    QStringList lines;
    for (const TChange &change : changes)
        lines.append(QStringLiteral("%1: %2 \"%3\" -> \"%4\"")
                         .arg(path, change.Name, change.Before, change.After));
    return Settle(context, node, QStringLiteral("set ") + lines.join(QStringLiteral("\n    set ")));
}

TExitStatus RunNewAlias(TCommandContext &context)
{
    QString name = context.Args.at(0);
    const QString driver = context.Values(QStringLiteral("driver")).value(0);
    if (driver.isEmpty())
        throw EZaVError(QStringLiteral("Name the new alias's driver with --driver."));
    // The drivers the new-alias form offers.
    const QStringList drivers = Session().GetDriverNames();
    const qsizetype known = drivers.indexOf(driver, 0);
    if (known < 0 && IndexOfText(driver, drivers, int(drivers.size()) - 1) < 0)
        throw EZaVError(QStringLiteral("There is no driver %1; the drivers are: %2.")
                            .arg(driver, drivers.join(QStringLiteral(", "))));
    const QString chosen =
        drivers.at(known >= 0 ? known : IndexOfText(driver, drivers, int(drivers.size()) - 1));

    TDatabases *databases = DatabasesNode();
    TExploreObject *child = databases->CreateChild(chosen);
    if (!child)
        throw EAbortOp();
    try {
        child->ValidateName(name);
        child->Rename(name);
        EndCreation(child);
        SetProperties(child, Assignments(context.Args.mid(1)));
    } catch (...) {
        EndCreationQuietly(child);
        throw;
    }
    return Settle(context, child,
                  QStringLiteral("new alias %1 (%2)").arg(DisplayPath(child), chosen));
}

TExitStatus RunNewOdbcDriver(TCommandContext &context)
{
    TNewOdbcDriverAnswer answer;
    answer.DriverName = context.Args.at(0);
    answer.OdbcDriver = context.Values(QStringLiteral("odbc-driver")).value(0);
    answer.DataSources = context.Values(QStringLiteral("dsn"));
    if (answer.OdbcDriver.isEmpty())
        throw EZaVError(QStringLiteral("Name the ODBC driver with --odbc-driver."));
    // The form offers the installed ODBC drivers and their data sources only.
    const QList<TOdbcDriverEntry> installed = ReadOdbcDrivers();
    const TOdbcDriverEntry *entry = nullptr;
    QStringList names;
    for (const TOdbcDriverEntry &candidate : installed) {
        names.append(candidate.Name);
        if (candidate.Name == answer.OdbcDriver)
            entry = &candidate;
    }
    if (!entry)
        throw EZaVError(QStringLiteral("There is no ODBC driver %1; the installed ones are: %2.")
                            .arg(answer.OdbcDriver, names.join(QStringLiteral(", "))));
    for (const QString &dsn : answer.DataSources) {
        if (!entry->DataSources.contains(dsn))
            throw EZaVError(
                QStringLiteral("%1 is no data source of %2; its data sources are: %3.")
                    .arg(dsn, entry->Name, entry->DataSources.join(QStringLiteral(", "))));
    }
    const QString what =
        QStringLiteral("new ODBC driver %1 (%2)").arg(answer.DriverName, answer.OdbcDriver);
    if (context.Check) {
        if (!IsValidEngineName(answer.DriverName))
            throw EZaVError::Fmt(QString::fromLatin1(ZaVText::NotAValidName), {answer.DriverName});
        if (!AcceptNewOdbcDriver(answer))
            throw EAbortOp();
        Print(QStringLiteral("would ") + what);
        return TExitStatus::ChangeNeeded;
    }
    context.UI->PrepareNewOdbcDriver(answer);
    TExploreObject *odbc = ResolvePath(QStringLiteral("Configuration/Drivers/ODBC"));
    TExploreObject *driver = odbc->CreateChild();
    if (!driver)
        throw EAbortOp();
    EndCreation(driver);
    Print(what);
    return TExitStatus::Ok;
}

TExitStatus RunRename(TCommandContext &context)
{
    TExploreObject *node = ResolvePath(context.Args.at(0));
    const QString path = DisplayPath(node);
    if (!(node->EnabledOps() & ZaVOp::Rename))
        RaiseNotSupported();
    QString name = context.Args.at(1);
    if (name == node->Name()) {
        NothingToChange(path);
        return TExitStatus::Ok;
    }
    node->ValidateName(name);
    const QString what = QStringLiteral("rename %1 to %2").arg(path, name);
    if (context.Check) {
        Print(QStringLiteral("would ") + what);
        return TExitStatus::ChangeNeeded;
    }
    node->Rename(name);
    if (node->EditState() != ZaVEdit::Unchanged)
        node->Apply();
    Print(what);
    return TExitStatus::Ok;
}

TExitStatus RunDelete(TCommandContext &context)
{
    TExploreObject *node = ResolvePath(context.Args.at(0));
    const QString path = DisplayPath(node);
    if (!(node->EnabledOps() & ZaVOp::Delete))
        RaiseNotSupported();
    const QString what = QStringLiteral("delete ") + path;
    if (context.Check) {
        Print(QStringLiteral("would ") + what);
        return TExitStatus::ChangeNeeded;
    }
    // The command line is the confirmation the window would ask for.
    context.UI->PrepareAnswer(QStringLiteral("Delete %1?").arg(node->Name()), TMsgButton::Ok);
    if (context.IsSet(QStringLiteral("with-aliases")))
        context.UI->PrepareAnswer(
            QStringLiteral("Delete all %1 database aliases?").arg(node->Name()), TMsgButton::Yes);
    const qsizetype errorsBefore = context.UI->Errors().size();
    TExploreObject::TLifeGuard guard(node);
    node->Delete();
    if (guard.Alive() && node->EditState() == ZaVEdit::Deleted)
        node->Apply();
    if (context.UI->Errors().size() > errorsBefore)
        throw EAbortOp();
    Print(what);
    return TExitStatus::Ok;
}

TExitStatus RunCopy(TCommandContext &context)
{
    TExploreObject *source = ResolvePath(context.Args.at(0));
    TDatabases *databases = DatabasesNode();
    TExploreObject *copy = databases->LinkObject(source, 0);
    if (!copy)
        throw EAbortOp();
    try {
        // As a drop: a unique name made from the source's name; a name given must be free.
        QString name =
            context.Args.size() > 1 ? context.Args.at(1) : copy->MakeName(source->Name(), true);
        copy->ValidateName(name);
        copy->Rename(name);
        EndCreation(copy);
    } catch (...) {
        EndCreationQuietly(copy);
        throw;
    }
    return Settle(context, copy,
                  QStringLiteral("copy %1 to %2").arg(DisplayPath(source), DisplayPath(copy)));
}

// ---- configuration files and options

// The registered action of class T (Open, Merge, Save As Configuration, Options).
template<class T>
TEAction *RegisteredAction()
{
    for (TEAction *action : TERegisteredActions::Instance().Items()) {
        if (dynamic_cast<T *>(action))
            return action;
    }
    throw EZaVError(QStringLiteral("This command is not available in this build."));
}

// Runs a registered action on the root, as the window's menu does with the file chooser and
// the questions answered beforehand. The messages it shows are the command's output; an error
// among them fails the command.
void RunPreparedAction(TCommandContext &context, TEAction *action)
{
    const qsizetype errorsBefore = context.UI->Errors().size();
    RunAction(action, CurrentRoot());
    if (context.UI->Errors().size() > errorsBefore)
        throw EAbortOp();
}

bool SameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return ca.isEmpty() || cb.isEmpty()
               ? QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath()
               : ca == cb;
}

// A file name that the system can take: no name in it longer than NAME_MAX bytes, the whole
// no longer than PATH_MAX.
void RequireNameLength(const QString &file)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    bool tooLong = QFile::encodeName(path).size() >= PATH_MAX;
    for (const QString &name : path.split(u'/'))
        tooLong = tooLong || QFile::encodeName(name).size() > NAME_MAX;
    if (tooLong)
        throw EZaVError(QStringLiteral("The file name %1 is too long.").arg(file));
}

// The file argument of open and merge: it must exist, as the file chooser demands, and the
// engine must be able to read it (its refusal names the file and the line).
QString ReadableConfigFile(const QString &argument)
{
    RequireNameLength(argument);
    const QFileInfo info(argument);
    if (!info.isFile())
        throw EZaVError(QStringLiteral("The configuration file %1 does not exist.").arg(argument));
    const QString file = info.absoluteFilePath();
    TSession::CheckConfigFile(file);
    return file;
}

// The registry key that the registered default and the options live in; writes to a missing
// key would do nothing, so a command that must write refuses at once.
void RequireEngineKey(const QString &what)
{
    if (!OpenEngineKey(myr::RegAccess::Write))
        throw EZaVError(
            QStringLiteral("The engine's registry key is missing or cannot be written; %1.")
                .arg(what));
}

// Whether the file made active becomes the registered default (as when the window's question
// at exit is answered Yes). --config promises to leave the default alone.
bool RegistersDefault(TCommandContext &context)
{
    return !context.IsSet(QStringLiteral("config"));
}

TExitStatus RunOpen(TCommandContext &context)
{
    const QString file = ReadableConfigFile(context.Args.at(0));
    const bool registers = RegistersDefault(context);
    const QString what = QStringLiteral("open %1").arg(file);
    const bool active = SameFile(ActiveConfigFile(), file);
    if (active && (!registers || SameFile(ReadDefaultConfigFile(), file))) {
        NothingToChange(what);
        return TExitStatus::Ok;
    }
    if (registers)
        RequireEngineKey(QStringLiteral("%1 cannot be registered as the default").arg(file));
    if (context.Check) {
        Print(QStringLiteral("would ") + what);
        return TExitStatus::ChangeNeeded;
    }
    if (!active) {
        context.UI->PrepareFileName(file);
        RunPreparedAction(context, RegisteredAction<TRAOpenConfigFile>());
        if (!SameFile(ActiveConfigFile(), file))
            throw EZaVError(QStringLiteral("The engine did not take %1.").arg(file));
    }
    if (registers) {
        WriteDefaultConfigFile(ActiveConfigFile());
        Print(what + QStringLiteral(" (now the registered default)"));
    } else {
        Print(what);
    }
    return TExitStatus::Ok;
}

TExitStatus RunMerge(TCommandContext &context)
{
    const QString file = ReadableConfigFile(context.Args.at(0));
    const QString inUse = ActiveConfigFile();
    if (inUse.isEmpty())
        throw EZaVError(QStringLiteral(
            "No configuration file is in use (the built-in settings are); there is no file to "
            "merge into."));
    const QString what =
        QStringLiteral("merge %1 into %2 (backup %3)").arg(file, inUse, BackupFileName(inUse));
    if (SameFile(inUse, file)) {
        NothingToChange(QStringLiteral("merge %1 into itself").arg(file));
        return TExitStatus::Ok;
    }
    if (context.Check) {
        Print(QStringLiteral("would ") + what);
        return TExitStatus::ChangeNeeded;
    }
    // The command line is the confirmation the window asks for.
    context.UI->PrepareFileName(file);
    context.UI->PrepareAnswer(QStringLiteral("Merge cannot be undone.  Continue?"), TMsgButton::Ok);
    RunPreparedAction(context, RegisteredAction<TRAMergeConfigFile>());
    Print(what);
    return TExitStatus::Ok;
}

TExitStatus RunSaveAs(TCommandContext &context)
{
    const QFileInfo chosen(context.Args.at(0));
    const QString typed = chosen.absoluteFilePath();
    const QString file = WithCfgExtension(typed);
    RequireNameLength(file);
    if (!chosen.absoluteDir().exists())
        throw EZaVError(QStringLiteral("The folder %1 does not exist.").arg(chosen.absolutePath()));
    for (const QString &name : {typed, file}) {
        if (QFileInfo(name).isDir())
            throw EZaVError(QStringLiteral("%1 is a folder.").arg(name));
    }
    const bool registers = RegistersDefault(context);
    const QString what = QStringLiteral("save-as %1").arg(file);
    if (SameFile(file, ActiveConfigFile()) &&
        (!registers || SameFile(ReadDefaultConfigFile(), file))) {
        NothingToChange(QStringLiteral("%1 (it is the file in use)").arg(what));
        return TExitStatus::Ok;
    }
    const bool replace = context.IsSet(QStringLiteral("replace"));
    for (const QString &name : {typed, file}) {
        if (QFileInfo::exists(name) && !replace && !SameFile(name, ActiveConfigFile()))
            throw EZaVError(QStringLiteral("%1 already exists; --replace replaces it.").arg(name));
    }
    if (registers)
        RequireEngineKey(QStringLiteral("%1 cannot be registered as the default").arg(file));
    if (context.Check) {
        Print(QStringLiteral("would ") + what);
        return TExitStatus::ChangeNeeded;
    }
    context.UI->PrepareFileName(typed);
    context.UI->PrepareAnswer(QStringLiteral("%1 already exists.  Replace it?").arg(file),
                              TMsgButton::Ok);
    RunPreparedAction(context, RegisteredAction<TRASaveAsConfigFile>());
    if (!SameFile(ActiveConfigFile(), file))
        throw EZaVError(QStringLiteral("The engine did not take %1.").arg(file));
    if (registers) {
        WriteDefaultConfigFile(ActiveConfigFile());
        Print(what + QStringLiteral(" (now the file in use and the registered default)"));
    } else {
        Print(what + QStringLiteral(" (the registered default is unchanged)"));
    }
    return TExitStatus::Ok;
}

struct TOptions {
    bool Win31 = false;
    TConfigModes View;
    bool operator==(const TOptions &) const = default;
};

QString SaveForName(bool win31)
{
    return win31 ? QStringLiteral("win31") : QStringLiteral("win32");
}

void PrintOptions(const TCommandContext &context, const TOptions &options)
{
    if (context.Json) {
        QJsonArray modes;
        // In the order of the letters.
        for (const TConfigMode mode :
             {TConfigMode::Session, TConfigMode::Persistent, TConfigMode::Virtual}) {
            if (options.View.testFlag(mode))
                modes.append(ModeName(mode));
        }
        PrintJson({{QStringLiteral("saveFor"), SaveForName(options.Win31)},
                   {QStringLiteral("view"), ViewModeText(options.View)},
                   {QStringLiteral("modes"), modes}});
        return;
    }
    Print(QStringLiteral("save-for: ") + SaveForName(options.Win31));
    Print(QStringLiteral("view: ") + ViewModeText(options.View));
}

// The options the command line asks for, starting from the current ones.
TOptions WantedOptions(TCommandContext &context, TOptions options)
{
    if (context.IsSet(QStringLiteral("save-for"))) {
        const QString form = context.Values(QStringLiteral("save-for")).constLast().toLower();
        if (form != QLatin1String("win31") && form != QLatin1String("win32"))
            throw EZaVError(QStringLiteral("--save-for takes win31 or win32, not \"%1\".")
                                .arg(context.Values(QStringLiteral("save-for")).constLast()));
        options.Win31 = form == QLatin1String("win31");
    }
    if (context.IsSet(QStringLiteral("view"))) {
        const QString letters = context.Values(QStringLiteral("view")).constLast().toUpper();
        for (const QChar letter : letters) {
            if (!QStringLiteral("SPV").contains(letter))
                throw EZaVError(QStringLiteral("--view takes the letters S, P and V (or nothing), "
                                               "not \"%1\".")
                                    .arg(context.Values(QStringLiteral("view")).constLast()));
        }
        options.View = TSaveOptionForm::MaskOf(letters.contains(u'S'), letters.contains(u'P'),
                                               letters.contains(u'V'));
    }
    return options;
}

TExitStatus RunOptions(TCommandContext &context)
{
    const TOptions current{ReadSaveConfig(), ReadViewMode()};
    const bool changing =
        context.IsSet(QStringLiteral("save-for")) || context.IsSet(QStringLiteral("view"));
    if (!changing) {
        if (context.Check)
            throw EZaVError(QStringLiteral("--check needs --save-for or --view."));
        PrintOptions(context, current);
        return TExitStatus::Ok;
    }
    if (context.Json)
        throw EZaVError(QStringLiteral("--json is for showing the options, not for setting them."));
    const TOptions wanted = WantedOptions(context, current);
    const QString what = QStringLiteral("options: save-for %1, view \"%2\"")
                             .arg(SaveForName(wanted.Win31), ViewModeText(wanted.View));
    if (wanted == current) {
        NothingToChange(what);
        return TExitStatus::Ok;
    }
    RequireEngineKey(QStringLiteral("the options cannot be stored"));
    if (context.Check) {
        Print(QStringLiteral("would set ") + what);
        return TExitStatus::ChangeNeeded;
    }
    context.UI->PrepareSaveOptions({wanted.Win31, int(wanted.View.toInt())});
    RunPreparedAction(context, RegisteredAction<TRASaveOption>());
    if (!(TOptions{ReadSaveConfig(), ReadViewMode()} == wanted))
        throw EZaVError(QStringLiteral("The options were not stored."));
    Print(QStringLiteral("set ") + what);
    return TExitStatus::Ok;
}

QCommandLineOption ValueOption(const QString &name, const QString &description,
                               const QString &valueName)
{
    return QCommandLineOption(QStringList{name}, description, valueName);
}

}  // namespace

QString DisplayPath(TExploreObject *node)
{
    QString path = node->GetPath();
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return path;
}

TExploreObject *ResolvePath(const QString &path)
{
    TZaVRoot *root = CurrentRoot();
    TExploreObject *node = root && !path.isEmpty() ? root->FindByPath(path) : nullptr;
    if (!node || node == root) {
        QString hint;
        if (ContainsAny(path, 1, TCharSet::Of(QStringLiteral("!\"#%&'()*+,-:;<=>?@"))))
            hint = QStringLiteral(
                " (a name with a character such as - : or # is written in double quotes: "
                "Databases/\"MY-DB\")");
        throw EZaVError(QStringLiteral("There is no object at %1%2.").arg(path, hint));
    }
    return node;
}

QString ModeName(TConfigMode mode)
{
    for (const TModeName &entry : kModeNames) {
        if (entry.Mode == mode)
            return QString::fromLatin1(entry.Name);
    }
    return QStringLiteral("unknown");
}

std::optional<TConfigModes> ParseModes(const QStringList &names)
{
    TConfigModes mask;
    for (const QString &list : names) {
        for (const QString &name : list.split(u',', Qt::SkipEmptyParts)) {
            const QString word = name.trimmed().toLower();
            if (word == QLatin1String("all")) {
                mask |= kAllConfigModes;
                continue;
            }
            const auto found = std::find_if(
                std::begin(kModeNames), std::end(kModeNames),
                [&word](const TModeName &entry) { return word == QLatin1String(entry.Name); });
            if (found == std::end(kModeNames))
                return std::nullopt;
            mask |= found->Mode;
        }
    }
    return mask;
}

const QList<TCommandSpec> &Commands()
{
    static const QList<TCommandSpec> commands = {
        {QStringLiteral("list"),
         QStringLiteral("[aliases|drivers|system|all]"),
         QStringLiteral("Lists the aliases, drivers and system sections with their paths."),
         0,
         1,
         true,
         false,
         {ValueOption(
             QStringLiteral("mode"),
             QStringLiteral("Configuration modes to list: session, persistent, virtual or all "
                            "(comma-separated or repeated; default all)."),
             QStringLiteral("MODES"))},
         RunList},
        {QStringLiteral("show"),
         QStringLiteral("PATH"),
         QStringLiteral(
             "Shows every property of a node with its value, read-only state and description."),
         1,
         1,
         true,
         false,
         {},
         RunShow},
        {QStringLiteral("values"),
         QStringLiteral("PATH NAME"),
         QStringLiteral("Lists the values the property NAME offers (its value list or provider)."),
         2,
         2,
         true,
         false,
         {},
         RunValues},
        {QStringLiteral("versions"),
         QStringLiteral("[PATH]"),
         QStringLiteral("Lists the version information of the engine libraries (and of PATH's "
                        "vendor libraries)."),
         0,
         1,
         true,
         false,
         {},
         RunVersions},
        {QStringLiteral("test"),
         QStringLiteral("ALIAS"),
         QStringLiteral("Opens the alias's database and closes it again; reports the time or the "
                        "engine's errors."),
         1,
         1,
         true,
         false,
         {},
         RunTest},
        {QStringLiteral("set"),
         QStringLiteral("PATH NAME=VALUE..."),
         QStringLiteral("Sets properties of a node: checked, applied and saved together."),
         2,
         -1,
         false,
         true,
         {},
         RunSet},
        {QStringLiteral("new alias"),
         QStringLiteral("NAME [NAME=VALUE...]"),
         QStringLiteral("Creates a database alias of a driver, with parameters."),
         1,
         -1,
         false,
         true,
         {ValueOption(QStringLiteral("driver"), QStringLiteral("The alias's driver."),
                      QStringLiteral("DRIVER"))},
         RunNewAlias},
        {QStringLiteral("new odbc-driver"),
         QStringLiteral("NAME"),
         QStringLiteral(
             "Creates an ODBC-bridge driver for an installed ODBC driver, with an alias for each "
             "data source named."),
         1,
         1,
         false,
         true,
         {ValueOption(QStringLiteral("odbc-driver"), QStringLiteral("The installed ODBC driver."),
                      QStringLiteral("ODBCDRIVER")),
          ValueOption(QStringLiteral("dsn"),
                      QStringLiteral("A data source to make an alias for (repeatable)."),
                      QStringLiteral("DSN"))},
         RunNewOdbcDriver},
        {QStringLiteral("rename"),
         QStringLiteral("PATH NEWNAME"),
         QStringLiteral("Renames an alias."),
         2,
         2,
         false,
         true,
         {},
         RunRename},
        {QStringLiteral("delete"),
         QStringLiteral("PATH"),
         QStringLiteral("Deletes an alias or an ODBC-bridge driver."),
         1,
         1,
         false,
         true,
         {QCommandLineOption(
             QStringList{QStringLiteral("with-aliases")},
             QStringLiteral("Deleting an ODBC-bridge driver also deletes its aliases."))},
         RunDelete},
        {QStringLiteral("copy"),
         QStringLiteral("PATH [NEWNAME]"),
         QStringLiteral(
             "Copies an alias, as dragging it onto Databases does; without NEWNAME the copy gets a "
             "unique name made from the alias's name."),
         1,
         2,
         false,
         true,
         {},
         RunCopy},
        {QStringLiteral("open"),
         QStringLiteral("FILE"),
         QStringLiteral(
             "Makes FILE the configuration file in use and the registered default (after "
             "saving the file in use); with --config the default stays."),
         1,
         1,
         false,
         true,
         {},
         RunOpen},
        {QStringLiteral("merge"),
         QStringLiteral("FILE"),
         QStringLiteral("Merges FILE into the configuration file in use, after copying that file "
                        "to the same name with the extension .bak."),
         1,
         1,
         false,
         true,
         {},
         RunMerge},
        {QStringLiteral("save-as"),
         QStringLiteral("FILE"),
         QStringLiteral("Saves the configuration into FILE (.CFG is appended unless FILE ends in "
                        ".cfg), which becomes the file in use and the registered default; with "
                        "--config the default stays."),
         1,
         1,
         false,
         true,
         {QCommandLineOption(QStringList{QStringLiteral("replace")},
                             QStringLiteral("An existing FILE is replaced (otherwise refused)."))},
         RunSaveAs},
        {QStringLiteral("options"),
         QString(),
         QStringLiteral("Shows the save form and the configuration modes shown, or sets them."),
         0,
         0,
         true,
         true,
         {ValueOption(QStringLiteral("save-for"),
                      QStringLiteral("win31: configuration files are saved for use with Windows "
                                     "3.1 and Windows 95/NT; win32: for Windows 95/NT only."),
                      QStringLiteral("win31|win32")),
          ValueOption(QStringLiteral("view"),
                      QStringLiteral("The configuration modes the trees show, as letters: S "
                                     "session, P persistent, V virtual (\"\" for none)."),
                      QStringLiteral("SPV"))},
         RunOptions},
    };
    return commands;
}

const TCommandSpec *FindCommand(const QStringList &words, int *wordCount)
{
    for (const TCommandSpec &spec : Commands()) {
        const QStringList name = spec.Name.split(u' ');
        if (words.size() >= name.size() && words.mid(0, name.size()) == name) {
            *wordCount = int(name.size());
            return &spec;
        }
    }
    return nullptr;
}
