/*
 * Parses myrcfg's command line in two passes, chooses a command from the table Commands gives,
 * runs it and turns the outcome into an exit status. RunCommandLine first parses with only the
 * global options to find the command. It then parses again with that command's arguments and
 * options, checks counts and option values, and builds a TCommandContext whose TCliUserInterface
 * answers conflict questions from --on-conflict. Commands that need the engine go through
 * RunCommand, which starts the administrator and the trees and holds a change command's report
 * until VerifyReport. Every failure lands in ReportFailure, and RunMyrCfg finally treats a failed
 * write to standard output as an error.
 */
#include "cli/program.h"

#include "cli/cliui.h"
#include "cli/commands.h"
#include "cli/configstate.h"
#include "cli/nodeops.h"

#include "config/adminstart.h"
#include "config/cfgfiles.h"
#include "databases/aliasclasses.h"
#include "databases/databases.h"
#include "framework/errors.h"
#include "framework/zavroot.h"
#include "shell/dbengineerror.h"
#include "shell/session.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The numbers listed here are what Status yields by casting TExitStatus, so they must stay in step
// with that enum's values.
const QString kExitStatuses = QStringLiteral(
    "Exit status:\n"
    "  0  done, or nothing to change (with --check: no change needed)\n"
    "  1  with --check: the command would change the configuration\n"
    "  2  error: unknown path, refused value, read-only property, bad name, engine error or\n"
    "     wrong use; nothing was saved\n"
    "  3  another program saved the configuration file meanwhile and changed the same\n"
    "     object (--on-conflict fail); nothing was saved; run the command again\n");

void Report(const QString &text)
{
    ReportMessage(text);
}

int Status(TExitStatus status)
{
    return static_cast<int>(status);
}

// These options are added before the first parse, so they are recognised whichever command follows
// them.
struct TGlobalOptions {
    QCommandLineOption Config{
        QStringList{QStringLiteral("config")},
        QStringLiteral("Acts on FILE instead of the registered default configuration file "
                       "(which stays registered)."),
        QStringLiteral("FILE")};
    QCommandLineOption Json{
        QStringList{QStringLiteral("json")},
        QStringLiteral("Writes one JSON document: what a read command shows, or what a change "
                       "command changed (changed, created, updated, renamed, deleted, other).")};
    QCommandLineOption Check{
        QStringList{QStringLiteral("check")},
        QStringLiteral("Reports whether the change would happen, without making it "
                       "(exit 0 no change, 1 change needed, 2 error).")};
    // The default "fail" means a value is always present; any value other than fail or overwrite
    // is refused in RunCommandLine.
    QCommandLineOption OnConflict{
        QStringList{QStringLiteral("on-conflict")},
        QStringLiteral("When another program saved the file meanwhile and changed the same "
                       "alias, driver or section: fail (the default; nothing is saved) or "
                       "overwrite (only those objects; its other changes are kept)."),
        QStringLiteral("fail|overwrite"), QStringLiteral("fail")};
    QCommandLineOption Quiet{
        QStringList{QStringLiteral("q"), QStringLiteral("quiet")},
        QStringLiteral("Change commands write nothing when they succeed (errors and warnings "
                       "still go to standard error).")};
    QCommandLineOption Help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Shows the help of the program or of a command.")};
    QCommandLineOption Version{QStringList{QStringLiteral("version")},
                               QStringLiteral("Shows the program's version.")};

    void AddTo(QCommandLineParser &parser) const
    {
        parser.addOptions({Config, Json, Check, OnConflict, Quiet, Help, Version});
    }
};

QString GeneralHelp(QCommandLineParser &parser)
{
    QString text = parser.helpText();
    text += QStringLiteral("\nCommands (myrcfg COMMAND --help for each):\n");
    for (const TCommandEntry &entry : Commands()) {
        // Trimming drops the trailing space of a command without arguments, e.g. Name "list" with
        // empty Arguments gives "list".
        const QString synopsis = (entry.Name + u' ' + entry.Arguments).trimmed();
        text += QStringLiteral("  %1\n      %2\n").arg(synopsis, entry.Description);
    }
    text += QStringLiteral("\nPaths are written as the trees show them: Databases/DEMO, "
                           "Configuration/Drivers/Native/PARADOX, Configuration/System/INIT.\n\n");
    return text + kExitStatuses;
}

// The help of a group of commands ("new"): the commands whose names start with its word; empty
// when the word is no group.
QString GroupHelp(const QString &group)
{
    QString text;
    for (const TCommandEntry &entry : Commands()) {
        // The group must be followed by a space, so "new" matches "new alias" but not "newer"; an
        // empty word matches nothing, and the empty result tells the caller the word is no group.
        if (!group.isEmpty() && entry.Name.startsWith(group + u' ')) {
            const QString synopsis = (entry.Name + u' ' + entry.Arguments).trimmed();
            text += QStringLiteral("  myrcfg %1\n      %2\n").arg(synopsis, entry.Description);
        }
    }
    if (text.isEmpty())
        return text;
    return QStringLiteral("Commands of %1 (myrcfg %1 WHAT --help for each):\n").arg(group) + text;
}

// What an argument of a command's synopsis is, for its --help.
QString ArgumentHelp(const QString &command, const QString &word)
{
    // Brackets are stripped so an optional "[PATH]" gets the same help as "PATH"; a word not
    // handled below gets empty help.
    const QString bare = QString(word).remove(u'[').remove(u']');
    if (bare == QLatin1String("PATH"))
        return command == QLatin1String("versions")
                   ? QStringLiteral("A driver whose vendor libraries are listed too.")
               : command == QLatin1String("export")
                   ? QStringLiteral("Only the objects under this path (Databases, "
                                    "Configuration/Drivers/ODBC, ...).")
                   : QStringLiteral("The node, by the path the trees show: Databases/DEMO, "
                                    "Configuration/Drivers/Native/PARADOX, "
                                    "Configuration/System/INIT.");
    if (bare == QLatin1String("NAME"))
        return command == QLatin1String("new alias") ? QStringLiteral("The new alias's name.")
               : command == QLatin1String("new odbc-driver")
                   ? QStringLiteral("The new ODBC-bridge "
                                    "driver's name.")
                   : QStringLiteral("The property's name.");
    if (bare == QLatin1String("NAME=VALUE..."))
        return command == QLatin1String("set")
                   ? QStringLiteral("A property and its new value (one or more).")
                   : QStringLiteral("A parameter of the new alias and its value (any number).");
    if (bare == QLatin1String("NEWNAME"))
        return command == QLatin1String("copy")
                   ? QStringLiteral("The copy's name (when left out, a "
                                    "unique name made from the alias's).")
                   : QStringLiteral("The alias's new name.");
    if (bare == QLatin1String("FILE"))
        return command == QLatin1String("init")
                   ? QStringLiteral("The configuration file to write (MYR.CFG beside the machine "
                                    "hive when left out); it must not exist.")
                   : QStringLiteral("A configuration file.");
    if (bare == QLatin1String("FILE|-"))
        return QStringLiteral("The document to import (from export, text or JSON); - reads "
                              "standard input.");
    if (bare == QLatin1String("FILE1") || bare == QLatin1String("FILE2"))
        return QStringLiteral("A configuration file to compare.");
    if (bare == QLatin1String("DSN"))
        return command == QLatin1String("dsn list")
                   ? QStringLiteral("Only this data source, with its keys.")
                   : QStringLiteral("The ODBC data source's name.");
    if (bare == QLatin1String("KEY=VALUE..."))
        return QStringLiteral("A key of the data source and its value (Servername=db.example, "
                              "Port=5432, ...); an empty value removes the key.");
    if (bare == QLatin1String("ALIAS"))
        return QStringLiteral("The alias, by name or path.");
    if (bare == QLatin1String("SQL"))
        return QStringLiteral("One SQL statement, run as given (quote it for the shell).");
    if (bare == QLatin1String("aliases|drivers|system|all"))
        return QStringLiteral("What to list (all when left out).");
    return {};
}

// The whole run once the command line is understood: units, root, engine, command.
TExitStatus RunCommand(const TCommandEntry &entry, TCommandContext &context,
                       const QString &configFile, std::optional<TConfigModes> viewMask)
{
    // Set before StartAdministrator so the engine starts on this file; the string is empty when
    // --config was not given.
    TSession::SetStartConfigFile(configFile);
    // Ending the context releases the root, closes the session and finalises the units.
    const std::unique_ptr<TAdminContext> admin = StartAdministrator(*context.UI);
    context.Admin = admin.get();
    // Declared after admin, so it runs first when the function leaves and clears the pointer
    // before the administrator is released.
    const auto forget = qScopeGuard([&context] { context.Admin = nullptr; });
    admin->CreateRoot();
    // The first access builds the trees and starts the engine.
    TDatabases *databases = FindDatabasesNode(*admin);
    // The view mask is set only when --mode was given and a Databases tree exists.
    if (databases && viewMask)
        databases->SetViewMask(*viewMask);
    // A command makes the aliases its paths name, not every alias of a long list.
    if (databases)
        databases->SetLookupsMakeOneAlias(true);

    TSession &session = admin->EngineSession();
    const QString active = session.ActiveConfigFile();
    // Paths are compared in canonical form, so another spelling of the same file passes.
    // CheckConfigFile is there to raise the engine's own reason; the generic error follows when it
    // raises none.
    if (!configFile.isEmpty() &&
        QFileInfo(active).canonicalFilePath() != QFileInfo(configFile).canonicalFilePath()) {
        // The engine keeps its built-in settings when it cannot read the file; its reason names
        // the file and line.
        TSession::CheckConfigFile(configFile);
        throw EZaVError(QStringLiteral("The engine did not take %1 as its configuration file.")
                            .arg(configFile));
    }
    // Without an active file the command still runs, after a warning; init is left out because it
    // is the command that writes the file.
    if (active.isEmpty() && entry.Name != QLatin1String("init"))
        Report(QStringLiteral("No configuration file is in use: the engine's built-in settings "
                              "are shown, and changes cannot be saved. %1")
                   .arg(MissingConfigFileAdvice()));
    MarkOleDbDrivers(session);
    // Read commands and --check runs go straight to Run, their output not held.
    if (!entry.Changes || context.Check)
        return entry.Run(context);
    // What a change command reports is what the file on disk holds afterwards.
    context.HoldSaid = true;
    TExitStatus status = TExitStatus::Ok;
    try {
        status = entry.Run(context);
    } catch (...) {
        // A failure part way: of what was reported before it, only what was saved is told.
        try {
            // Passing true reports only what was saved; if VerifyReport itself fails, the held
            // lines are dropped. Either way the original exception is rethrown.
            VerifyReport(context, TExitStatus::Error, true);
        } catch (...) {
            context.Said.clear();
        }
        throw;
    }
    return VerifyReport(context, status);
}

// The message of a failure and the exit status it gives.
TExitStatus ReportFailure(std::exception_ptr error, const QString &prefix,
                          const TCliUserInterface &ui, qsizetype errorsBefore)
{
    try {
        // Rethrowing lets the handlers below sort the failure by type; the first handler that
        // matches wins.
        std::rethrow_exception(error);
    } catch (const EAbortOp &) {
        // The messages that led to it have been written; a silent abort alone still says so.
        if (ui.Errors().size() == errorsBefore)
            Report(prefix + QStringLiteral("abandoned; nothing was changed"));
    } catch (const EDBEngineError &e) {
        for (int i = 0; i < e.ErrorCount(); ++i) {
            const TDBError &entry = e.Errors(i);
            // Each engine error is written with its code in four lowercase hex digits, e.g. code
            // 0x2A gives "[$002a]".
            Report(prefix + QStringLiteral("%1 [$%2]")
                                .arg(entry.Message)
                                .arg(entry.ErrorCode, 4, 16, QLatin1Char('0')));
        }
        // Only DBIERR_CFGCHANGED gives Conflict (exit 3); every other failure falls through to
        // Error.
        if (e.ErrorCode() == DBIERR_CFGCHANGED)
            return TExitStatus::Conflict;
    } catch (const EDatabaseError &e) {
        Report(prefix + e.Message());
    } catch (const EZaVError &e) {
        // A message of several lines, such as RaiseCheckErrors's, becomes one prefixed line each.
        for (const QString &line : e.Message().split(u'\n'))
            Report(prefix + line);
    } catch (const std::exception &e) {
        Report(prefix + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Report(prefix + QStringLiteral("unknown error"));
    }
    return TExitStatus::Error;
}

int RunCommandLine(const QStringList &arguments)
{
    // Help and usage texts name the program, not the path it was started by.
    QStringList args = arguments;
    if (!args.isEmpty())
        args[0] = QStringLiteral("myrcfg");
    TGlobalOptions global;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Administers the MYR engine's configuration from the command line."));
    global.AddTo(parser);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("The command and its arguments."),
                                 QStringLiteral("COMMAND [ARGUMENTS...]"));
    // A first look finds the command, whose own options the second parse knows.
    const bool understood = parser.parse(args);
    // --version is answered before anything else, even when the command is unknown.
    if (parser.isSet(global.Version)) {
        std::printf("myrcfg %s\n", MYR_VERSION);
        return Status(TExitStatus::Ok);
    }
    int wordCount = 0;
    // wordCount is later used to drop the words of the command's name (two for "new alias") from
    // the positional arguments.
    const TCommandEntry *entry = FindCommand(parser.positionalArguments(), &wordCount);
    if (!entry) {
        // An unknown option before the command is what is wrong, not the word after it.
        if (!understood) {
            Report(parser.errorText() + QStringLiteral("; myrcfg --help lists the options."));
            return Status(TExitStatus::Error);
        }
        const QString group = parser.positionalArguments().value(0);
        const QString groupHelp = GroupHelp(group);
        if (!groupHelp.isEmpty()) {
            // A group word shows its help on standard output with exit 0 under --help, otherwise
            // on standard error with an error status.
            std::fputs(qUtf8Printable(groupHelp), parser.isSet(global.Help) ? stdout : stderr);
            return Status(parser.isSet(global.Help) ? TExitStatus::Ok : TExitStatus::Error);
        }
        // With no words at all, the general help goes to standard error and the run fails.
        if (parser.isSet(global.Help) || parser.positionalArguments().isEmpty()) {
            std::fputs(qUtf8Printable(GeneralHelp(parser)),
                       parser.isSet(global.Help) ? stdout : stderr);
            return Status(parser.isSet(global.Help) ? TExitStatus::Ok : TExitStatus::Error);
        }
        Report(QStringLiteral("unknown command \"%1\"; myrcfg --help lists the commands.")
                   .arg(parser.positionalArguments().join(u' ')));
        return Status(TExitStatus::Error);
    }

    // The second parse declares the command's arguments for its help text and adds its options, so
    // any unknown option is now a real error.
    parser.clearPositionalArguments();
    parser.setApplicationDescription(entry->Description);
    parser.addPositionalArgument(entry->Name, QStringLiteral("The command."));
    for (const QString &word : entry->Arguments.split(u' ', Qt::SkipEmptyParts))
        parser.addPositionalArgument(word, ArgumentHelp(entry->Name, word));
    parser.addOptions(entry->Options);
    if (!parser.parse(args)) {
        Report(parser.errorText());
        return Status(TExitStatus::Error);
    }
    if (parser.isSet(global.Help)) {
        // Coming after the second parse, the help shown is the command's own, with its arguments
        // and options.
        std::fputs(qUtf8Printable(parser.helpText() + u'\n' + kExitStatuses), stdout);
        return Status(TExitStatus::Ok);
    }

    TCommandContext context;
    context.Args = parser.positionalArguments().mid(wordCount);
    context.Json = parser.isSet(global.Json);
    context.Check = parser.isSet(global.Check);
    const QString usage =
        QStringLiteral("usage: myrcfg %1 %2").arg(entry->Name, entry->Arguments).trimmed();
    // A negative MaxArgs means no upper limit.
    if (context.Args.size() < entry->MinArgs ||
        (entry->MaxArgs >= 0 && context.Args.size() > entry->MaxArgs)) {
        Report(usage);
        return Status(TExitStatus::Error);
    }
    context.Quiet = parser.isSet(global.Quiet);
    if (context.Check && !entry->Changes) {
        Report(QStringLiteral("--check is for commands that change the configuration."));
        return Status(TExitStatus::Error);
    }
    const QString onConflict = parser.value(global.OnConflict);
    if (onConflict != QLatin1String("fail") && onConflict != QLatin1String("overwrite")) {
        Report(
            QStringLiteral("--on-conflict takes fail or overwrite, not \"%1\".").arg(onConflict));
        return Status(TExitStatus::Error);
    }
    std::optional<TConfigModes> viewMask;
    // The option is looked up only when the command declares it, since isSet on a name the parser
    // does not know makes QCommandLineParser print a warning.
    if (parser.optionNames().contains(QStringLiteral("mode")) &&
        parser.isSet(QStringLiteral("mode"))) {
        viewMask = ParseModes(parser.values(QStringLiteral("mode")));
        // Both a value ParseModes cannot read and an empty set of modes are refused.
        if (!viewMask || !*viewMask) {
            Report(QStringLiteral("--mode takes session, persistent, virtual or all."));
            return Status(TExitStatus::Error);
        }
    }
    QString configFile;
    if (parser.isSet(global.Config)) {
        const QFileInfo file(parser.value(global.Config));
        // The file's kind is checked before the engine starts; the absolute path is what
        // RunCommand compares with the engine's active file.
        if (const QString why = ConfigFileKindFault(file.filePath()); !why.isEmpty()) {
            Report(QStringLiteral("The configuration file %1 %2.")
                       .arg(EscapeControls(parser.value(global.Config)), why));
            return Status(TExitStatus::Error);
        }
        configFile = file.absoluteFilePath();
    }

    // The engine's questions (another program saved the file) reach the user interface below,
    // which answers them from --on-conflict.
    TCliUserInterface ui;
    ui.SetConflictAnswer(onConflict == QLatin1String("overwrite") ? TConflictAnswer::Overwrite
                                                                  : TConflictAnswer::Fail);
    context.UI = &ui;
    // The lambdas capture parser by reference, so they are valid only while RunCommandLine runs,
    // which covers the command's whole run.
    context.IsSet = [&parser](const QString &name) { return parser.isSet(name); };
    context.Values = [&parser](const QString &name) { return parser.values(name); };
    // Messages name the command and its first argument escaped, e.g. "set Databases/DEMO: ".
    const QString prefix =
        context.Args.isEmpty()
            ? entry->Name + QStringLiteral(": ")
            : QStringLiteral("%1 %2: ").arg(entry->Name, EscapeControls(context.Args.first()));
    try {
        // A command that does not need the engine runs with context.Admin left null.
        const TExitStatus status = entry->NeedsEngine
                                       ? RunCommand(*entry, context, configFile, viewMask)
                                       : entry->Run(context);
        // A change command's --json document: what it changed (or, with --check, would).
        if (context.Json && entry->Changes && !entry->Reads)
            PrintJson(context.Report.Json(context.Check));
        return Status(status);
    } catch (...) {
        const TExitStatus status = ReportFailure(std::current_exception(), prefix, ui, 0);
        // A change that could not be saved into the machine's file says what the user can do.
        if (entry->Changes && entry->Name != QLatin1String("init") && configFile.isEmpty())
            if (const QString advice = UnwritableConfigFileAdvice(); !advice.isEmpty())
                Report(advice);
        return Status(status);
    }
}

}  // namespace

int RunMyrCfg(const QStringList &arguments)
{
    int status = RunCommandLine(arguments);
    // Output that could not be written (a full disk, a closed pipe) is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Report(QStringLiteral("the output could not be written: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
        // Only a success status is turned into Error; a Conflict or an Error keeps its own status.
        if (status == Status(TExitStatus::Ok) || status == Status(TExitStatus::ChangeNeeded))
            status = Status(TExitStatus::Error);
    }
    return status;
}
