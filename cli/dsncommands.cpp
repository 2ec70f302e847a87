/*
 * Implements the dsn commands, which list, create, change and delete ODBC data sources in the
 * user's or the system scope. Each Run function takes its scope from --user or --system (or, for
 * set and delete, from where the data source is found) and builds its settings from KEY=VALUE
 * arguments plus, with --password-stdin, a password read from standard input. It then calls the
 * data-source layer with a flag that is false under --check and records what it did in
 * context.Report. It ends through Done, which words the message as done or as "would". DsnCommands
 * declares the four commands with their options and argument counts, none of them needing the
 * engine.
 */
#include "cli/dsncommands.h"

#include "cli/cliui.h"
#include "cli/nodeops.h"

#include "config/datasources.h"
#include "framework/errors.h"
#include "framework/texthelpers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

namespace {

// The option names, used both where DsnCommands declares the options and where the commands read
// them, so the two cannot drift apart.
const QString kSystem = QStringLiteral("system");
const QString kUser = QStringLiteral("user");
const QString kDriver = QStringLiteral("driver");
const QString kPasswordStdin = QStringLiteral("password-stdin");

// --user or --system; nullopt for neither (both is refused).
std::optional<TDsnScope> ScopeOption(TCommandContext &context)
{
    const bool user = context.IsSet(kUser);
    const bool system = context.IsSet(kSystem);
    if (user && system)
        throw EZaVError(QStringLiteral("Give --user or --system, not both."));
    if (user)
        return TDsnScope::User;
    if (system)
        return TDsnScope::System;
    return std::nullopt;
}

// Where a command finds the data source: the scope given, else where the driver manager finds
// it (the user's first).
TDsnScope ScopeOf(TCommandContext &context, const QString &name)
{
    // An explicit flag is returned without checking that the data source exists in that scope; the
    // lookup runs only when neither flag is given, and a name found nowhere is an error.
    if (const std::optional<TDsnScope> scope = ScopeOption(context))
        return *scope;
    if (const std::optional<TDataSource> found = FindDataSource(name))
        return found->Scope;
    throw EZaVError(QStringLiteral("There is no data source %1.").arg(Excerpt(name)));
}

// The NAME=VALUE arguments; a password among them is refused without its value: the command line
// is seen by other users. --password-stdin adds the password as the driver's password key.
TDsnSettings SettingsOf(TCommandContext &context, const QStringList &args, const QString &driver)
{
    // Every argument is checked before any setting is built, so one secret key refuses the whole
    // command; the message repeats only the key's name, never its value.
    for (const QString &arg : args) {
        if (IsSecretKey(NamePart(arg)))
            throw EZaVError(QStringLiteral("A password is not taken from the command line, where "
                                           "other users see it (%1); give it with "
                                           "--password-stdin.")
                                .arg(NamePart(arg)));
    }
    TDsnSettings settings;
    for (const auto &[name, value] : Assignments(args))
        settings.append({name, value});
    if (context.IsSet(kPasswordStdin)) {
        // Falls back to "Password" when the driver declares no secret field; with several secret
        // fields the last one listed wins.
        QString key = QStringLiteral("Password");
        for (const TDsnField &field : DataSourceFields(driver)) {
            if (field.Secret)
                key = field.Key;
        }
        // Only the first line of standard input is read, so a password cannot contain a line
        // break.
        QTextStream in(stdin);
        settings.append({key, in.readLine()});
    }
    return settings;
}

QString Described(TDsnScope scope, const QString &name)
{
    return QStringLiteral("%1 data source %2").arg(DsnScopeName(scope), name);
}

// The end of a change: what it did, or with --check what it would do.
TExitStatus Done(TCommandContext &context, const QString &what)
{
    // ChangeNeeded lets a caller of --check tell a pending change from none; the write itself was
    // already held back by passing !context.Check to the data-source call.
    if (context.Check) {
        Say(context, QStringLiteral("would ") + what);
        return TExitStatus::ChangeNeeded;
    }
    Say(context, what);
    return TExitStatus::Ok;
}

TExitStatus RunDsnNew(TCommandContext &context)
{
    TDataSource source;
    source.Name = context.Args.at(0);
    // With neither flag, a new data source is a user one.
    source.Scope = ScopeOption(context).value_or(TDsnScope::User);
    // Only the first --driver value counts; with none the value is empty and the command stops,
    // listing the installed drivers.
    source.Driver = context.Values(kDriver).value(0);
    if (source.Driver.isEmpty())
        throw EZaVError(QStringLiteral("Name the data source's ODBC driver with --driver; the "
                                       "installed drivers are: %1.")
                            .arg(InstalledOdbcDrivers().join(QStringLiteral(", "))));
    source.Settings = SettingsOf(context, context.Args.mid(1), source.Driver);
    // The last argument is false under --check. The report entry below is added in both modes, so
    // a check run reports what it would create.
    CreateDataSource(source, !context.Check);
    const QString what = Described(source.Scope, source.Name);
    context.Report.Created.append(what);
    return Done(context, QStringLiteral("create ") + what);
}

TExitStatus RunDsnSet(TCommandContext &context)
{
    const QString &name = context.Args.at(0);
    const TDsnScope scope = ScopeOf(context, name);
    const QString driver = context.Values(kDriver).value(0);
    const std::optional<TDataSource> before = FindDataSource(name, scope);
    // The secret key for --password-stdin is looked up on the new driver if one is given, else on
    // the existing source's driver; with neither, an empty driver name is passed.
    const TDsnSettings settings = SettingsOf(context, context.Args.mid(1),
                                             driver.isEmpty() && before ? before->Driver : driver);
    // Uses the stored name when the source is found, else the name as typed.
    const QString what = Described(scope, before ? before->Name : name);
    // When nothing would change, the command succeeds even under --check and adds nothing to the
    // report.
    if (!ChangeDataSource(scope, name, driver, settings, !context.Check)) {
        Say(context, what + QStringLiteral(": nothing to change"));
        return TExitStatus::Ok;
    }
    QList<TSettingChange> changes;
    // Each change pairs the old and new value as ShownValue gives them, so a password is reported
    // the way the listing shows it, not as plain text; a driver change comes last.
    for (const TDsnSetting &setting : settings)
        changes.append({setting.Name, ShownValue(setting.Name, before->Value(setting.Name)),
                        ShownValue(setting.Name, setting.Value)});
    if (!driver.isEmpty())
        changes.append({QStringLiteral("Driver"), before->Driver, driver});
    context.Report.Updated.append({what, changes});
    return Done(context, QStringLiteral("change ") + what);
}

TExitStatus RunDsnDelete(TCommandContext &context)
{
    const QString &name = context.Args.at(0);
    const TDsnScope scope = ScopeOf(context, name);
    // Like create, this receives false under --check and is still reported as deleted.
    DeleteDataSource(scope, name, !context.Check);
    const QString what = Described(scope, name);
    context.Report.Deleted.append(what);
    return Done(context, QStringLiteral("delete ") + what);
}

TExitStatus RunDsnList(TCommandContext &context)
{
    const std::optional<TDsnScope> scope = ScopeOption(context);
    QList<TDataSource> sources = ReadDataSources(scope);
    const QString only = context.Args.value(0);
    // The match ignores case and can keep several entries, e.g. "mydb" matches "MyDb" in both the
    // user and the system scope, giving two lines.
    if (!only.isEmpty()) {
        sources.removeIf([&only](const TDataSource &s) {
            return s.Name.compare(only, Qt::CaseInsensitive) != 0;
        });
        if (sources.isEmpty())
            throw EZaVError(QStringLiteral("There is no data source %1.").arg(Excerpt(only)));
    }
    if (context.Json) {
        QJsonArray list;
        for (const TDataSource &source : sources) {
            QJsonObject settings;
            for (const TDsnSetting &setting : source.Settings)
                settings.insert(setting.Name, ShownValue(setting.Name, setting.Value));
            list.append(QJsonObject{{QStringLiteral("name"), source.Name},
                                    {QStringLiteral("scope"), DsnScopeName(source.Scope)},
                                    {QStringLiteral("driver"), source.Driver},
                                    {QStringLiteral("settings"), settings}});
        }
        PrintJson({{QStringLiteral("dataSources"), list}});
        return TExitStatus::Ok;
    }
    // The width is measured on the escaped names, because escaping control characters lengthens a
    // name; the scope column is padded to 6, the length of "system".
    qsizetype width = 0;
    for (const TDataSource &source : sources)
        width = std::max(width, EscapeControls(source.Name).size());
    for (const TDataSource &source : sources) {
        Print(QStringLiteral("%1  %2  %3")
                  .arg(EscapeControls(source.Name).leftJustified(width),
                       DsnScopeName(source.Scope).leftJustified(6), EscapeControls(source.Driver)));
        // One data source named: its keys as well.
        if (!only.isEmpty()) {
            for (const TDsnSetting &setting : source.Settings)
                Print(QStringLiteral("  %1=%2").arg(
                    EscapeControls(setting.Name),
                    EscapeControls(ShownValue(setting.Name, setting.Value))));
        }
    }
    return TExitStatus::Ok;
}

// A name with no value name makes the option a switch, tested with IsSet.
QCommandLineOption Flag(const QString &name, const QString &description)
{
    return QCommandLineOption(QStringList{name}, description);
}

QCommandLineOption PasswordStdin()
{
    return Flag(kPasswordStdin, QStringLiteral("Reads the data source's password from the first "
                                               "line of standard input (never from the command "
                                               "line); kept only in a file other users cannot "
                                               "read."));
}

}  // namespace

QList<TCommandEntry> DsnCommands()
{
    // Builds a fresh list on each call, because new and set append --driver and --password-stdin
    // to their own copy.
    const auto scopes = [] {
        return QList<QCommandLineOption>{
            Flag(kUser, QStringLiteral("The user's data source (their odbc.ini).")),
            Flag(kSystem, QStringLiteral("A system data source, for every user (the system "
                                         "odbc.ini; the user must be allowed to write it)."))};
    };
    const QCommandLineOption driver(QStringList{kDriver}, QStringLiteral("The ODBC driver."),
                                    QStringLiteral("DRIVER"));
    return {
        {.Name = QStringLiteral("dsn list"),
         .Arguments = QStringLiteral("[DSN]"),
         .Description = QStringLiteral(
             "Lists the ODBC data sources with their scope and driver (and, for DSN, its keys; "
             "passwords as ********)."),
         .MinArgs = 0,
         .MaxArgs = 1,
         .Reads = true,
         .Options = scopes(),
         .Run = RunDsnList,
         .NeedsEngine = false},
        {.Name = QStringLiteral("dsn new"),
         .Arguments = QStringLiteral("DSN [KEY=VALUE...]"),
         .Description = QStringLiteral(
             "Creates an ODBC data source of a driver, with keys (a user data source unless "
             "--system is given)."),
         .MinArgs = 1,
         .MaxArgs = -1,
         .Changes = true,
         .Options = scopes() << driver << PasswordStdin(),
         .Run = RunDsnNew,
         .NeedsEngine = false},
        {.Name = QStringLiteral("dsn set"),
         .Arguments = QStringLiteral("DSN [KEY=VALUE...]"),
         .Description = QStringLiteral(
             "Changes keys of an ODBC data source (KEY= removes one) or, with --driver, its "
             "driver."),
         .MinArgs = 1,
         .MaxArgs = -1,
         .Changes = true,
         .Options = scopes() << driver << PasswordStdin(),
         .Run = RunDsnSet,
         .NeedsEngine = false},
        {.Name = QStringLiteral("dsn delete"),
         .Arguments = QStringLiteral("DSN"),
         .Description = QStringLiteral("Deletes an ODBC data source with its keys."),
         .MinArgs = 1,
         .MaxArgs = 1,
         .Changes = true,
         .Options = scopes(),
         .Run = RunDsnDelete,
         .NeedsEngine = false},
    };
}
