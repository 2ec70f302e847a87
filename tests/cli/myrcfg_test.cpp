// myrcfg as a script runs it: a process against temporary hives, configuration files and
// odbc.ini, with the real engine, unixODBC and the SQLite ODBC driver. What it changed is read
// back from the file on disk through the engine's own file reader.
#include "tests/databases/treetestenv.h"
#include "tests/support/dbservers.h"
#include "tests/support/defaultsession.h"
#include "tests/support/testenv.h"

#include "config/enginekey.h"
#include "shell/session.h"
#include "tests/cli/randomconfig.h"
#include "tests/leaksuppressions.h"
#include "tests/otheruser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Outcome of one finished myrcfg process, filled in by Finish. Exit keeps -1 unless the process
// exited normally, so a crash can never pass for the 0, 1, 2 or 3 the tests compare against. Both
// streams are decoded as UTF-8.
struct TRun {
    int Exit = -1;
    QString Out;
    QString Err;
};

// Lets any gtest expectation stream a whole run with `<< run`, so a failure shows the exit status
// and both output streams at once.
std::ostream &operator<<(std::ostream &os, const TRun &run)
{
    return os << "exit " << run.Exit << "\nstdout:\n"
              << run.Out.toStdString() << "\nstderr:\n"
              << run.Err.toStdString();
}

// Fixture for every myrcfg test. Each test gets its own temporary folder holding the machine hive,
// MYR.CFG, a data folder and an odbc.ini with two SQLite3 data sources. SetUp writes the starting
// configuration through the engine in this process. The helpers then start myrcfg as separate
// processes and read the results back from disk.
class MyrCfgTest : public ::testing::Test {
protected:
    // Members are built in their declaration order (m_dir, m_hives, m_runtime, m_lsan, m_odbc),
    // whatever the order of this list. Every initializer here uses m_dir, which is declared first;
    // moved below them, it would be used before it exists. The two variables set here reach every
    // child through systemEnvironment(), which points the leak checker at the suppression file
    // written into the folder.
    MyrCfgTest()
        : m_runtime("XDG_RUNTIME_DIR", m_dir.Path()),
          m_lsan("LSAN_OPTIONS",
                 QStringLiteral("suppressions=") +
                     m_dir.WriteFile(QStringLiteral("lsan.supp"), myr::test::kLeakSuppressions)),
          m_odbc({QStringLiteral("SQLite3")}, {{QStringLiteral("Orders"),
                                                QStringLiteral("SQLite3"),
                                                m_dir.FilePath(QStringLiteral("orders.db")),
                                                {}},
                                               {QStringLiteral("Stock"),
                                                QStringLiteral("SQLite3"),
                                                m_dir.FilePath(QStringLiteral("stock.db")),
                                                {}}})
    {
    }

    // Builds the state every test starts from: two persistent STANDARD aliases, DEMO and SALES,
    // both on the data folder, with AUTO ODBC off. The engine writes the file, so later byte
    // comparisons are against the engine's own format.
    void SetUp() override
    {
        // The data folder must exist, because DEMO is opened by "test" and README examples and is
        // expected to succeed.
        QDir().mkpath(DataDir());
        // MYR.CFG is registered as CONFIGFILE01 before the session starts, so the save below lands
        // in it and not in some other registered file.
        WriteMachineHive({});
        // The starting file, written by the engine itself.
        TSession &session = Session();
        // AUTO ODBC starts FALSE. The odbc.ini data sources are then not virtual aliases. The
        // --check and idempotency cases that expect "AUTO ODBC=FALSE" to change nothing depend on
        // this value.
        session.ModifyConfigParams(QStringLiteral("\\SYSTEM\\INIT"),
                                   {QStringLiteral("AUTO ODBC=FALSE")});
        // Both aliases point at DataDir(). That is why "PATH=" + DataDir() is their current value,
        // and setting it again must report nothing to change.
        session.AddAlias(QStringLiteral("DEMO"), QStringLiteral("STANDARD"),
                         {QStringLiteral("PATH=") + DataDir()});
        session.AddAlias(QStringLiteral("SALES"), QStringLiteral("STANDARD"),
                         {QStringLiteral("PATH=") + DataDir()});
        session.SaveConfigFile();
        // This process must let go of the engine before any myrcfg runs. While it holds a session,
        // open and save-as are refused as if another application were running.
        CloseDefaultSession();
    }

    // Also closes here, because an ASSERT that fails after Session() returns before the test's own
    // CloseDefaultSession.
    void TearDown() override { CloseDefaultSession(); }

    void WriteMachineHive(const QString &extra)
    {
        // Rewrites the whole hive on each call, so extra lines from an earlier call are dropped.
        // The extra text goes right after CONFIGFILE01 and must end in a newline. For example,
        // "\"SaveConfig\"=\"WIN31\"\n" adds a SaveConfig value.
        m_hives.WriteMachine(
            QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"
                           "\"DLLPATH\"=\"%1\"\n\"CONFIGFILE01\"=\"%2\"\n%3")
                .arg(QStringLiteral(MYR_ENGINE_DIR), ConfigFile(), extra));
    }

    // The default configuration file. It is written by SetUp, and every command without --config
    // acts on it.
    QString ConfigFile() const { return m_dir.FilePath(QStringLiteral("MYR.CFG")); }
    // A configuration file as the engine writes it from its built-in settings: no alias, no
    // bridge driver, every System section with its defaults.
    QString EmptyConfigFile(const QString &name)
    {
        // The new file is registered for the length of one save. Per the comment above, the fresh
        // session then starts from the engine's built-in settings and writes them. Example:
        // EmptyConfigFile("EMPTY.CFG") returns <folder>/EMPTY.CFG.
        const QString file = m_dir.FilePath(name);
        m_hives.WriteMachine(
            QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"
                           "\"DLLPATH\"=\"%1\"\n\"CONFIGFILE01\"=\"%2\"\n")
                .arg(QStringLiteral(MYR_ENGINE_DIR), file));
        Session().SaveConfigFile();
        // The session is closed before MYR.CFG is registered again. Otherwise the next session
        // could go on using the temporary file.
        CloseDefaultSession();
        // Restores the plain hive. Any extra values a test added to it earlier, such as
        // SaveConfig, are gone after this call.
        WriteMachineHive({});
        return file;
    }
    // OTHER.CFG: a copy of the starting file with one alias more.
    QString OtherFileWithAlias(const char *alias, const char *path)
    {
        // The name is fixed. QFile::copy does not overwrite an existing file, so a second call in
        // one test fails the copy's expectation.
        const QString other = m_dir.FilePath(QStringLiteral("OTHER.CFG"));
        // EXPECT, not ASSERT: gtest's ASSERT macros return from the enclosing function and so
        // compile only in functions returning void.
        EXPECT_TRUE(QFile::copy(ConfigFile(), other));
        // The alias is added by myrcfg itself with --config. MYR.CFG and the registered default
        // stay as they were, and the copy differs from MYR.CFG by exactly this alias.
        const TRun run = Run({"--config", other, "new", "alias", alias, "--driver", "STANDARD",
                              QStringLiteral("PATH=") + path});
        EXPECT_EQ(run.Exit, 0) << run;
        return other;
    }
    QString DataDir() const { return m_dir.FilePath(QStringLiteral("data")); }
    // Reads a whole file for byte comparisons. A file that cannot be opened gives an empty array,
    // so a missing file and an empty one compare equal.
    QByteArray Bytes(const QString &file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Starts myrcfg without waiting and hands the caller the process, which Finish later takes
    // over. Keeping start and finish apart is what lets the race tests run several programs at
    // once.
    static QProcess *Start(const QStringList &args)
    {
        auto *process = new QProcess;
        // The driver manager is unloaded when the engine ends; preloaded, it stays mapped, so
        // that the leak checker can name it as the owner of what it keeps for the process.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LD_PRELOAD is used for the reason given above.
        environment.insert(QStringLiteral("LD_PRELOAD"),
                           QStringLiteral("libodbcinst.so.2 libodbc.so.2"));
        // With libraries preloaded ahead of the sanitizer runtime, the address sanitizer's
        // link-order check would stop the program at start. This option turns that check off.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("verify_asan_link_order=0"));
        process->setProcessEnvironment(environment);
        // MYR_CLI_PROGRAM is the path of the built myrcfg, given to the build as a macro. The
        // child inherits this process's environment plus the two values above.
        process->start(QStringLiteral(MYR_CLI_PROGRAM), args);
        return process;
    }
    // Takes ownership. The unique_ptr deletes the process on every return, and QProcess's
    // destructor ends a process still running after the wait, so a hung program cannot outlive the
    // test.
    static TRun Finish(QProcess *process)
    {
        std::unique_ptr<QProcess> owned(process);
        // Waits at most 60000 ms (60 s). If the wait times out, the failure is recorded and
        // whatever output exists is still collected.
        EXPECT_TRUE(process->waitForFinished(60000)) << "myrcfg did not finish";
        TRun run;
        // A process that crashed (CrashExit) reports -1 instead of its meaningless exit code.
        run.Exit = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        // Stdout and stderr are read separately. The tests rely on results going to one stream and
        // messages to the other.
        run.Out = QString::fromUtf8(process->readAllStandardOutput());
        run.Err = QString::fromUtf8(process->readAllStandardError());
        return run;
    }
    static TRun Run(const QStringList &args) { return Finish(Start(args)); }
    // Feeds a password or document on standard input. Closing the write channel gives the program
    // end of file, so a command reading stdin to its end does not hang. Example input:
    // "s3cret-Pw\n".
    static TRun RunWithInput(const QStringList &args, const QByteArray &input)
    {
        QProcess *process = Start(args);
        process->write(input);
        process->closeWriteChannel();
        return Finish(process);
    }
    // A bash script with myrcfg on PATH, run in folder (as a user's shell would run it).
    static TRun RunShell(const QString &script, const QString &folder = QString())
    {
        // Runs a bash script rather than myrcfg directly. It is used where the shell must make the
        // arguments (raw bytes through $'...', pipes, redirections) or run README and completion
        // code.
        auto *process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("verify_asan_link_order=0"));
        environment.insert(QStringLiteral("LD_PRELOAD"),
                           QStringLiteral("libodbcinst.so.2 libodbc.so.2"));
        // The folder of the built myrcfg goes first on PATH, so a bare "myrcfg" in a script finds
        // the program under test before any installed one.
        environment.insert(QStringLiteral("PATH"),
                           QFileInfo(QStringLiteral(MYR_CLI_PROGRAM)).absolutePath() + u':' +
                               environment.value(QStringLiteral("PATH")));
        process->setProcessEnvironment(environment);
        // With an empty folder the child keeps this process's working directory. README examples
        // get a fresh temporary folder, and completion runs in m_dir so that relative file names
        // resolve.
        if (!folder.isEmpty())
            process->setWorkingDirectory(folder);
        process->start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        return Finish(process);
    }

    // A value of the file on disk (the engine's reader, not the running program's memory).
    std::optional<QString> FileValue(const QString &section, const QString &name,
                                     const QString &file = {})
    {
        // An empty file argument means MYR.CFG. The value comes from the file through
        // TCfgFileView, and an absent section or setting gives std::nullopt. The session is closed
        // afterwards, for the reason SetUp closes it.
        const auto value = TCfgFileView(file.isEmpty() ? ConfigFile() : file).Value(section, name);
        CloseDefaultSession();
        return value;
    }
    // Always reads MYR.CFG, and closes the session afterwards like FileValue.
    bool FileHasSection(const QString &section)
    {
        const bool found = TCfgFileView(ConfigFile()).Section(section).has_value();
        CloseDefaultSession();
        return found;
    }
    // Parses stdout as one JSON document. On a parse error the expectation fails and the result is
    // an empty object, so later lookups give undefined values (false, "" or 0) and not a crash.
    static QJsonObject Json(const TRun &run)
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.Out.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << run;
        return document.object();
    }

    // Temporary root folder. The configuration, hives, data, lock and backup files of a test all
    // live in it.
    TTempDir m_dir;
    // The machine hive. WriteMachine rewrites it and MachineFile names its file.
    TTempHives m_hives;
    TScopedEnv m_runtime;
    TScopedEnv m_lsan;
    // odbc.ini with the user data sources Orders and Stock on the SQLite3 driver. They become
    // virtual aliases when AUTO ODBC is TRUE.
    TOdbcIni m_odbc;
};

QString DbInfo(const QString &alias)
{
    // Section name of an alias's DB INFO. Example: DbInfo("DEMO") gives \DATABASES\DEMO\DB INFO,
    // where TYPE and PATH are stored; the other alias settings go under DB OPEN.
    return QStringLiteral("\\DATABASES\\%1\\DB INFO").arg(alias);
}

// ---- changes reach the file; the file's state reaches the program

TEST_F(MyrCfgTest, EachChangeCommandIsSavedToTheFile)
{
    // A real folder, so the PATH written below names something that exists.
    const QString other = m_dir.FilePath(QStringLiteral("other"));
    QDir().mkpath(other);

    // One set with two settings stored in two sections: PATH under DB INFO and ENABLE BCD under DB
    // OPEN. Both are checked just below.
    TRun run = Run({"set", "Databases/DEMO", "PATH=" + other, "ENABLE BCD=TRUE"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue(DbInfo("DEMO"), "PATH"), other);
    EXPECT_EQ(FileValue("\\DATABASES\\DEMO\\DB OPEN", "ENABLE BCD"), "TRUE");

    run = Run({"new", "alias", "NEWONE", "--driver", "STANDARD", "PATH=" + other});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue(DbInfo("NEWONE"), "PATH"), other);

    // A copy without a name gets the source's name plus a number. NEWONE gives NEWONE1 here, since
    // no alias of that name exists yet.
    run = Run({"copy", "Databases/NEWONE"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue(DbInfo("NEWONE1"), "PATH"), other) << "a drop names the copy uniquely";

    run = Run({"copy", "Databases/NEWONE", "THIRD"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue(DbInfo("THIRD"), "PATH"), other);

    // Rename must remove the old sections as well as write the new ones; both are checked.
    run = Run({"rename", "Databases/THIRD", "FOURTH"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_FALSE(FileHasSection(DbInfo("THIRD")));
    EXPECT_EQ(FileValue(DbInfo("FOURTH"), "PATH"), other);

    run = Run({"delete", "Databases/FOURTH"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_FALSE(FileHasSection(DbInfo("FOURTH")));

    // A System INIT change is saved with exit 0, and the restart warning goes to standard error.
    run = Run({"set", "Configuration/System/INIT", "LOCAL SHARE=TRUE"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue("\\SYSTEM\\INIT", "LOCAL SHARE"), "TRUE");
    EXPECT_TRUE(run.Err.contains("must be restarted"))
        << "the window's warning reaches the script: " << run;

    // A native driver's settings go to \DRIVERS\<name>\INIT. For PARADOX that is
    // \DRIVERS\PARADOX\INIT.
    run = Run({"set", "Configuration/Drivers/Native/PARADOX", "NET DIR=" + other});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue("\\DRIVERS\\PARADOX\\INIT", "NET DIR"), other);
}

// Each myrcfg run must read the file anew. An alias saved by another program between two runs
// shows up in list and show.
TEST_F(MyrCfgTest, ReadCommandsShowWhatAnotherProgramSaved)
{
    // Another engine application changes the file after myrcfg read it once.
    ASSERT_EQ(Run({"list", "aliases"}).Exit, 0);
    {
        // This process plays the other application. It adds FROMELSEWHERE through its own session
        // and closes it before the next run.
        TSession &session = Session();
        session.AddAlias(QStringLiteral("FROMELSEWHERE"), QStringLiteral("STANDARD"),
                         {"PATH=/elsewhere"});
        session.SaveConfigFile();
        CloseDefaultSession();
    }
    TRun run = Run({"list", "aliases", "--json"});
    ASSERT_EQ(run.Exit, 0) << run;
    const QJsonArray aliases = Json(run).value("aliases").toArray();
    QStringList names;
    for (const QJsonValue &alias : aliases)
        names << alias.toObject().value("name").toString();
    // The expected order is alphabetical, with the new alias between DEMO and SALES.
    EXPECT_EQ(names, (QStringList{"DEMO", "FROMELSEWHERE", "SALES"}));

    run = Run({"show", "Databases/FROMELSEWHERE", "--json"});
    ASSERT_EQ(run.Exit, 0) << run;
    const QJsonObject shown = Json(run);
    EXPECT_EQ(shown.value("path").toString(), "Databases/FROMELSEWHERE");
    EXPECT_EQ(shown.value("type").toString(), "STANDARD");
    EXPECT_EQ(shown.value("mode").toString(), "persistent");
    bool sawPath = false;
    // Each property row must carry all four fields. The Type row is read-only, and PATH is
    // editable, has a description and holds the value just saved.
    for (const QJsonValue &value : shown.value("properties").toArray()) {
        const QJsonObject row = value.toObject();
        for (const char *field : {"name", "value", "readOnly", "description"})
            EXPECT_TRUE(row.contains(field)) << field;
        if (row.value("name") == "Type") {
            EXPECT_TRUE(row.value("readOnly").toBool());
        }
        if (row.value("name") == "PATH") {
            sawPath = true;
            EXPECT_EQ(row.value("value").toString(), "/elsewhere");
            EXPECT_FALSE(row.value("readOnly").toBool());
            EXPECT_FALSE(row.value("description").toString().isEmpty());
        }
    }
    EXPECT_TRUE(sawPath) << run;

    // values lists what a setting may take. AUTO ODBC allows exactly FALSE and TRUE.
    run = Run({"values", "Configuration/System/INIT", "AUTO ODBC", "--json"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(Json(run).value("values").toArray(), (QJsonArray{"FALSE", "TRUE"}));
}

// list --json gives aliases, drivers and System sections, each with the fields named below. The
// paths it prints are the ones other commands accept.
TEST_F(MyrCfgTest, ListNamesEveryTreeWithStableFields)
{
    const TRun run = Run({"list", "--json"});
    ASSERT_EQ(run.Exit, 0) << run;
    const QJsonObject list = Json(run);
    // Takes the first alias. DEMO is expected there because aliases are listed in name order.
    const QJsonObject demo = list.value("aliases").toArray().at(0).toObject();
    EXPECT_EQ(demo, (QJsonObject{{"name", "DEMO"},
                                 {"path", "Databases/DEMO"},
                                 {"driver", "STANDARD"},
                                 {"mode", "persistent"}}));
    // Each driver becomes "path group", e.g. "Configuration/Drivers/Native/PARADOX native".
    QStringList drivers, system;
    for (const QJsonValue &value : list.value("drivers").toArray())
        drivers << value.toObject().value("path").toString() + ' ' +
                       value.toObject().value("group").toString();
    for (const QJsonValue &value : list.value("system").toArray())
        system << value.toObject().value("path").toString();
    EXPECT_TRUE(drivers.contains("Configuration/Drivers/Native/PARADOX native"))
        << drivers.join(", ").toStdString();
    // Exactly these four System paths, in this order. Another System section would fail the
    // comparison.
    EXPECT_EQ(
        system,
        (QStringList{"Configuration/System/Formats/Date", "Configuration/System/Formats/Number",
                     "Configuration/System/Formats/Time", "Configuration/System/INIT"}));
    // The paths listed are the paths the other commands take.
    EXPECT_EQ(Run({"show", "Configuration/System/Formats/Date"}).Exit, 0);
}

TEST_F(MyrCfgTest, ModeOptionListsTheAliasesOfThoseModes)
{
    // With AUTO ODBC on, the data sources of odbc.ini are the virtual aliases.
    ASSERT_EQ(Run({"set", "Configuration/System/INIT", "AUTO ODBC=TRUE"}).Exit, 0);
    // Collects "name mode" for the given --mode list, e.g. "Orders virtual".
    const auto listed = [this](const QString &modes) {
        const TRun run = Run({"list", "aliases", "--json", "--mode", modes});
        EXPECT_EQ(run.Exit, 0) << run;
        QStringList lines;
        for (const QJsonValue &alias : Json(run).value("aliases").toArray())
            lines << alias.toObject().value("name").toString() + ' ' +
                         alias.toObject().value("mode").toString();
        return lines;
    };
    // Only the aliases stored in MYR.CFG are persistent; the odbc.ini sources are not among them.
    EXPECT_EQ(listed("persistent"), (QStringList{"DEMO persistent", "SALES persistent"}));
    EXPECT_EQ(listed("virtual"), (QStringList{"Orders virtual", "Stock virtual"}));
    // There are no session aliases, since every alias made so far is stored in the file. Adding
    // session therefore changes nothing.
    EXPECT_EQ(listed("session,virtual"), (QStringList{"Orders virtual", "Stock virtual"}));
    // all is the two persistent plus the two virtual aliases: 4.
    EXPECT_EQ(listed("all").size(), 4);
}

// ---- errors: message, exit status, the file's bytes unchanged

TEST_F(MyrCfgTest, EveryRefusalSaysWhyExitsTwoAndLeavesTheFileAsItWas)
{
    // A 40-character name, refused as an alias name by new, rename and copy in the cases below.
    const QString tooLong = QString(40, u'N');
    // One refused command line and a text its standard error must contain.
    struct TCase {
        QStringList Args;
        QString Message;
    };
    // Each case must exit 2 with its reason. Cases mixing good and bad settings prove that a
    // refusal saves none of them. For new, the first refused setting in argument order is
    // reported.
    const std::vector<TCase> cases = {
        {{"show", "Databases/NOPE"}, "There is no object at Databases/NOPE."},
        {{"set", "Databases/NOPE", "PATH=/x"}, "There is no object at Databases/NOPE."},
        {{"rename", "Databases/NOPE", "X"}, "There is no object at Databases/NOPE."},
        {{"delete", "Databases/NOPE"}, "There is no object at Databases/NOPE."},
        {{"copy", "Databases/NOPE"}, "There is no object at Databases/NOPE."},
        {{"test", "NOPE"}, "There is no database alias NOPE."},
        {{"values", "Databases/DEMO", "NOPE"}, "Property NOPE does not exist"},
        {{"set", "Databases/DEMO", "NOPE=1"}, "Property NOPE does not exist"},
        {{"set", "Configuration/System/INIT", "AUTO ODBC=MAYBE"},
         "AUTO ODBC cannot have a value of MAYBE"},
        // a refused value among good ones: none of them is saved
        {{"set", "Databases/DEMO", "PATH=/good", "DEFAULT DRIVER=SOMETIMES"},
         "DEFAULT DRIVER cannot have a value of SOMETIMES"},
        // a new alias: the first refused setting is the one reported, whatever follows it
        {{"new", "alias", "X", "--driver", "STANDARD", "DEFAULT DRIVER=SOMETIMES", "NOPE=1"},
         "DEFAULT DRIVER cannot have a value of SOMETIMES"},
        {{"new", "alias", "X", "--driver", "STANDARD", "NOPE=1", "DEFAULT DRIVER=SOMETIMES"},
         "Property NOPE does not exist"},
        {{"set", "Configuration/System/INIT", "MAXFILEHANDLES=-5"},
         "MAXFILEHANDLES takes a whole number from 1 to 65535; \"-5\" is not one"},
        {{"set", "Databases/DEMO", "Type=PARADOX"}, "Cannot edit Type"},
        {{"set", "Configuration/Drivers/Native/PARADOX", "TYPE=SERVER"}, "Cannot edit TYPE"},
        {{"new", "alias", tooLong, "--driver", "STANDARD"},
         QStringLiteral("\"%1\" is not a valid name").arg(tooLong)},
        {{"rename", "Databases/DEMO", tooLong},
         QStringLiteral("\"%1\" is not a valid name").arg(tooLong)},
        {{"copy", "Databases/DEMO", tooLong},
         QStringLiteral("\"%1\" is not a valid name").arg(tooLong)},
        {{"new", "alias", "SALES", "--driver", "STANDARD"}, "\"SALES\" is not a unique name"},
        {{"rename", "Databases/DEMO", "sales"}, "\"sales\" is not a unique name"},
        {{"new", "alias", "X", "--driver", "NODRIVER"}, "There is no driver NODRIVER"},
        {{"delete", "Configuration/Drivers/Native/PARADOX"}, "Operation not supported"},
        {{"rename", "Configuration/System/INIT", "X"}, "Operation not supported"},
        {{"copy", "Configuration/System/INIT"}, "Operation not supported"},
        {{"new", "odbc-driver", "BRIDGE", "--odbc-driver", "NoSuchDriver"},
         "There is no ODBC driver NoSuchDriver"},
        {{"new", "odbc-driver", "PARADOX", "--odbc-driver", "SQLite3"}, "Duplicate driver name."},
        {{"new", "odbc-driver", tooLong, "--odbc-driver", "SQLite3", "--check"},
         QStringLiteral("\"%1\" is not a valid name").arg(tooLong)},
        {{"set", "Databases/DEMO", "PATH"}, "\"PATH\" is no NAME=VALUE setting."},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"set", "Databases/DEMO"}, "usage: myrcfg set PATH NAME=VALUE..."},
        {{"set", "Databases/DEMO", "PATH=/a", "path=/b"}, "PATH is given twice"},
        {{"--configx", "x", "list"}, "Unknown option 'configx'"},
        {{"get", "Databases/DEMO", "NOPE"}, "Property NOPE does not exist"},
        {{"show", "Databases/[X]"}, "There is no object at Databases/[X]"},
        {{"list", "--mode", "sometimes"}, "--mode takes session, persistent, virtual or all."},
    };
    // Taken once. A case that wrote to the file fails its own comparison and every later one.
    const QByteArray before = Bytes(ConfigFile());
    for (const TCase &c : cases) {
        const TRun run = Run(c.Args);
        // 2 is the exit status for every refusal, whether it comes from argument parsing, path
        // lookup or the engine.
        EXPECT_EQ(run.Exit, 2) << c.Args.join(' ').toStdString() << '\n' << run;
        EXPECT_TRUE(run.Err.contains(c.Message)) << c.Args.join(' ').toStdString() << '\n' << run;
        EXPECT_EQ(Bytes(ConfigFile()), before) << c.Args.join(' ').toStdString();
    }
}

// The hive selects the legacy WIN31 save form, which cannot hold the path below. The refusal comes
// from the engine at save time, not from myrcfg's own checks.
TEST_F(MyrCfgTest, AnEngineRefusalAtSaveReachesTheScriptAndTheFileStays)
{
    // The legacy form cannot hold this path; the engine refuses the save with its reason.
    WriteMachineHive(QStringLiteral("\"SaveConfig\"=\"WIN31\"\n"));
    const QByteArray before = Bytes(ConfigFile());
    // A path with characters outside ASCII, which the comment says the legacy form cannot store.
    const TRun run = Run({"set", "Databases/DEMO", QStringLiteral("PATH=/data/\u6F22\u5B57")});
    EXPECT_EQ(run.Exit, 2) << run;
    // The message must name the form, WIN31, and carry the engine's bracketed code.
    EXPECT_TRUE(run.Err.contains("WIN31")) << run;
    EXPECT_TRUE(run.Err.contains("[$2b02]")) << "the engine's code: " << run;
    EXPECT_EQ(Bytes(ConfigFile()), before);
}

// ---- --check and idempotency

TEST_F(MyrCfgTest, CheckReportsTheChangeWithoutMakingIt)
{
    // One --check case: the arguments, the expected exit and a text stdout must contain.
    struct TCase {
        QStringList Args;
        int Exit;
        QString Out;
    };
    // 1 means a change would be made and 0 means nothing to change; the plan is printed on stdout.
    // DataDir() and FALSE are the values SetUp gave, so setting them again changes nothing.
    const std::vector<TCase> cases = {
        {{"set", "Databases/DEMO", "PATH=/elsewhere"}, 1, "would set Databases/DEMO: PATH"},
        {{"set", "Databases/DEMO", "PATH=" + DataDir()}, 0, "nothing to change"},
        {{"set", "Configuration/System/INIT", "AUTO ODBC=FALSE"}, 0, "nothing to change"},
        {{"set", "Configuration/System/INIT", "AUTO ODBC=TRUE"}, 1, "would set"},
        {{"new", "alias", "NEWONE", "--driver", "STANDARD", "PATH=/x"},
         1,
         "would new alias Databases/NEWONE"},
        {{"copy", "Databases/DEMO"}, 1, "would copy Databases/DEMO to Databases/DEMO1"},
        {{"rename", "Databases/DEMO", "DEMO9"}, 1, "would rename"},
        {{"rename", "Databases/DEMO", "DEMO"}, 0, "nothing to change"},
        {{"delete", "Databases/DEMO"}, 1, "would delete Databases/DEMO"},
        {{"new", "odbc-driver", "BRIDGE", "--odbc-driver", "SQLite3", "--dsn", "Orders"},
         1,
         "would new ODBC driver BRIDGE"},
    };
    // --check must never write, whatever the case reports.
    const QByteArray before = Bytes(ConfigFile());
    for (const TCase &c : cases) {
        // The copy keeps c.Args intact, so the failure messages show the arguments without
        // --check.
        const TRun run = Run(QStringList(c.Args) << "--check");
        EXPECT_EQ(run.Exit, c.Exit) << c.Args.join(' ').toStdString() << '\n' << run;
        EXPECT_TRUE(run.Out.contains(c.Out)) << c.Args.join(' ').toStdString() << '\n' << run;
        EXPECT_EQ(Bytes(ConfigFile()), before) << c.Args.join(' ').toStdString();
    }
    // A refused value is an error under --check as well.
    EXPECT_EQ(Run({"set", "Configuration/System/INIT", "AUTO ODBC=MAYBE", "--check"}).Exit, 2);
}

// A set or rename to the value already held must not save at all. Identical bytes are not enough,
// so the modification time is checked too.
TEST_F(MyrCfgTest, SettingAValueItAlreadyHasSavesNothing)
{
    const QFileInfo before(ConfigFile());
    const QByteArray bytes = Bytes(ConfigFile());
    // The file's time would move with any save, even of the same bytes.
    QFile(ConfigFile())
        .setFileTime(before.lastModified().addSecs(-100), QFileDevice::FileModificationTime);
    // The time is moved back 100 seconds so that any save now would show as a change even within
    // the same second. It is read back rather than computed, since the file system may store it at
    // a coarser precision.
    const QDateTime stamp = QFileInfo(ConfigFile()).lastModified();
    // One case of each kind: an alias setting, a System setting and a rename to the same name.
    for (const QStringList &args :
         {QStringList{"set", "Databases/DEMO", "PATH=" + DataDir()},
          QStringList{"set", "Configuration/System/INIT", "AUTO ODBC=FALSE"},
          QStringList{"rename", "Databases/DEMO", "DEMO"}}) {
        const TRun run = Run(args);
        EXPECT_EQ(run.Exit, 0) << run;
        EXPECT_TRUE(run.Out.contains("nothing to change; nothing saved")) << run;
    }
    EXPECT_EQ(Bytes(ConfigFile()), bytes);
    // Equal times prove no save happened; equal bytes could also come from rewriting the same
    // content.
    EXPECT_EQ(QFileInfo(ConfigFile()).lastModified(), stamp);
}

// ---- other files, races

TEST_F(MyrCfgTest, ConfigOptionActsOnAnotherFileAndKeepsTheRegisteredDefault)
{
    // A copy of MYR.CFG that only --config names. Later checks prove the default file and the hive
    // are never touched.
    const QString other = m_dir.FilePath(QStringLiteral("OTHER.CFG"));
    ASSERT_TRUE(QFile::copy(ConfigFile(), other));
    // The hive bytes are kept too: --config must not register the other file.
    const QByteArray defaultBytes = Bytes(ConfigFile());
    const QByteArray hiveBytes = Bytes(m_hives.MachineFile());

    TRun run = Run(
        {"--config", other, "new", "alias", "ONLYTHERE", "--driver", "STANDARD", "PATH=/there"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue(DbInfo("ONLYTHERE"), "PATH", other), "/there");
    EXPECT_EQ(Bytes(ConfigFile()), defaultBytes);
    EXPECT_EQ(Bytes(m_hives.MachineFile()), hiveBytes);
    // The alias exists only in OTHER.CFG, so showing it from the default file fails with 2.
    EXPECT_EQ(Run({"show", "Databases/ONLYTHERE"}).Exit, 2) << "the default file does not have it";

    // A file the engine cannot read is refused with its reason, never shown as defaults.
    const QString broken = m_dir.WriteFile(QStringLiteral("BROKEN.CFG"),
                                           "[\\DATABASES\\X\\DB INFO]\nno equals sign\n");
    // A line without "=" makes the file unreadable for the engine. The command must fail naming
    // the file and print nothing on stdout, instead of falling back to built-in settings.
    run = Run({"--config", broken, "list"});
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_TRUE(run.Err.contains("BROKEN.CFG")) << run;
    EXPECT_TRUE(run.Out.isEmpty()) << run;
    // A missing file named by --config is refused too; nothing treats it as an empty
    // configuration.
    run = Run({"--config", m_dir.FilePath("MISSING.CFG"), "list"});
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_TRUE(run.Err.contains("does not exist")) << run;
}

TEST_F(MyrCfgTest, TwoRacingSetsWithOnConflictFailLoseNothing)
{
    // Each round two programs change two aliases of one file at once. A program whose save
    // would overwrite the other's reports the conflict (exit 3) and saves nothing; run again,
    // it succeeds. No change is ever lost silently.
    for (int round = 0; round < 8; ++round) {
        // Values differ per round, so a value left from an earlier round cannot satisfy the final
        // checks.
        const QString demoPath = QStringLiteral("/demo/%1").arg(round);
        const QString salesPath = QStringLiteral("/sales/%1").arg(round);
        QStringList demo{"set", "Databases/DEMO", "PATH=" + demoPath, "--on-conflict", "fail"};
        QStringList sales{"set", "Databases/SALES", "PATH=" + salesPath, "--on-conflict", "fail"};
        // Both processes are started before either is waited on, so their reads and saves overlap.
        QProcess *a = Start(demo);
        QProcess *b = Start(sales);
        TRun runs[2] = {Finish(a), Finish(b)};
        for (int i = 0; i < 2; ++i) {
            const QStringList &args = i == 0 ? demo : sales;
            // A program that met the conflict (3) is run again alone, up to 5 times. Each refused
            // attempt must carry the engine's bracketed code, and the last attempt must succeed.
            for (int attempt = 0; runs[i].Exit == 3 && attempt < 5; ++attempt) {
                EXPECT_TRUE(runs[i].Err.contains("[$2b01]")) << runs[i];
                runs[i] = Run(args);
            }
            EXPECT_EQ(runs[i].Exit, 0) << "round " << round << '\n' << runs[i];
        }
        // Both values must be in the file after the round: a save that met the other's either
        // reported it or kept it.
        EXPECT_EQ(FileValue(DbInfo("DEMO"), "PATH"), demoPath) << "round " << round;
        EXPECT_EQ(FileValue(DbInfo("SALES"), "PATH"), salesPath) << "round " << round;
    }
}

// ---- configuration files and options

QString EngineValue(const QString &name)
{
    // "<missing>" stands for an absent value. It is kept apart from "", which the Options test
    // stores on purpose.
    return ReadRegString(myr::Hive::LocalMachine,
                         QStringLiteral("Software\\Tarvex\\Database Engine"), name)
        .value_or(QStringLiteral("<missing>"));
}

// open makes another file the one in use and registers it as CONFIGFILE01. --check only reports,
// repeating it changes nothing, and under --config the registration stays.
TEST_F(MyrCfgTest, OpenMakesTheFileTheOneInUseAndTheRegisteredDefault)
{
    // OTHER.CFG is MYR.CFG plus alias ONLYTHERE, so a later show of it proves which file is in
    // use.
    const QString other = OtherFileWithAlias("ONLYTHERE", "/there");
    const QByteArray defaultBytes = Bytes(ConfigFile());

    // Exit 1 means open would change something; CONFIGFILE01 must still name MYR.CFG.
    TRun run = Run({"open", other, "--check"});
    EXPECT_EQ(run.Exit, 1) << run;
    EXPECT_EQ(EngineValue("CONFIGFILE01"), ConfigFile()) << "--check changes nothing";

    run = Run({"open", other});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(EngineValue("CONFIGFILE01"), other);
    // Opening another file must leave the bytes of the one in use before exactly as they were.
    EXPECT_EQ(Bytes(ConfigFile()), defaultBytes) << "the file in use before is saved unchanged";
    // Every later run (and the window) starts on it.
    run = Run({"show", "Databases/ONLYTHERE", "--json"});
    // These later runs have no --config, so they find the alias and save into OTHER.CFG only
    // through the new registration.
    ASSERT_EQ(run.Exit, 0) << run;
    ASSERT_EQ(Run({"set", "Databases/DEMO", "PATH=/moved"}).Exit, 0);
    EXPECT_EQ(FileValue(DbInfo("DEMO"), "PATH", other), "/moved");
    EXPECT_EQ(Bytes(ConfigFile()), defaultBytes);

    // Opening the file already in use is nothing to change, and --check exits 0 as well.
    for (const QStringList &args :
         {QStringList{"open", other}, QStringList{"open", other, "--check"}}) {
        run = Run(args);
        EXPECT_EQ(run.Exit, 0) << run;
        EXPECT_TRUE(run.Out.contains("nothing to change")) << run;
    }

    // With --config the registered default stays, as that option promises.
    run = Run({"--config", other, "open", ConfigFile()});
    // open under --config acts on the file named by open, but the registered default stays
    // OTHER.CFG.
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(EngineValue("CONFIGFILE01"), other);
}

// merge brings the other file's aliases into the file in use after backing it up as <name>.bak.
// Aliases found in both take the other file's values, and aliases only the file in use had are
// kept.
TEST_F(MyrCfgTest, MergeBringsInTheFilesAliasesAfterABackupOfTheFileInUse)
{
    const QString other = m_dir.FilePath(QStringLiteral("OTHER.CFG"));
    ASSERT_TRUE(QFile::copy(ConfigFile(), other));
    // The two files are made to differ three ways: SALES is changed in OTHER.CFG, FROMOTHER exists
    // only there, and ONLYHERE (below) exists only in MYR.CFG.
    ASSERT_EQ(Run({"--config", other, "set", "Databases/SALES", "PATH=/merged"}).Exit, 0);
    ASSERT_EQ(
        Run({"--config", other, "new", "alias", "FROMOTHER", "--driver", "STANDARD", "PATH=/other"})
            .Exit,
        0);
    ASSERT_EQ(Run({"new", "alias", "ONLYHERE", "--driver", "STANDARD", "PATH=/here"}).Exit, 0);
    const QByteArray before = Bytes(ConfigFile());
    // The backup takes the name of the file in use with .bak: MYR.CFG gives MYR.bak.
    const QString backup = m_dir.FilePath(QStringLiteral("MYR.bak"));

    // --check reports the merge without making it, so no backup may appear either.
    TRun run = Run({"merge", other, "--check"});
    EXPECT_EQ(run.Exit, 1) << run;
    EXPECT_FALSE(QFileInfo::exists(backup));

    run = Run({"merge", other});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Err.contains("Merge successful.")) << run;
    // The merge is confirmed by the command itself; no "answered" line may appear.
    EXPECT_FALSE(run.Err.contains("answered")) << "the command line confirms the merge: " << run;
    // The backup holds the file exactly as it was before the merge.
    EXPECT_EQ(Bytes(backup), before);
    EXPECT_EQ(FileValue(DbInfo("FROMOTHER"), "PATH"), "/other");
    // SALES exists in both files, and the merged file's value wins.
    EXPECT_EQ(FileValue(DbInfo("SALES"), "PATH"), "/merged");
    EXPECT_EQ(FileValue(DbInfo("ONLYHERE"), "PATH"), "/here") << "what only the file had stays";
    EXPECT_EQ(EngineValue("CONFIGFILE01"), ConfigFile()) << "the file in use stays in use";
}

// A link planted under the backup's name, in a folder anyone may write (not sticky, so the
// system's own protection of links does not step in): the merge is refused naming it, and
// neither the link's target nor the file in use changes.
TEST_F(MyrCfgTest, MergeNeverWritesThroughALinkPlantedAsTheBackup)
{
    // A folder anyone may write, without the sticky bit, as the comment above this test explains.
    const QString shared = m_dir.FilePath(QStringLiteral("shared"));
    ASSERT_TRUE(myr::test::MakeOpenFolder(shared.toStdString()));
    // The file in use lives in that folder, so the merge's backup a.bak lands there too.
    const QString inUse = shared + QStringLiteral("/a.cfg");
    ASSERT_TRUE(QFile::copy(ConfigFile(), inUse));
    const QString other = OtherFileWithAlias("FROMOTHER", "/other");
    const QString victim = m_dir.FilePath(QStringLiteral("victim"));
    m_dir.WriteFile(QStringLiteral("victim"), "root's data\n");
    const QString backup = shared + QStringLiteral("/a.bak");
    // Another user makes a.bak a symbolic link to a file of this user before the merge runs.
    ASSERT_TRUE(myr::test::AsOtherUser([&] {
        return symlink(QFile::encodeName(victim).constData(),
                       QFile::encodeName(backup).constData()) == 0;
    }));
    const QByteArray before = Bytes(inUse);

    // --config points the merge at the file in the shared folder; OTHER.CFG comes from
    // OtherFileWithAlias.
    const TRun run = Run({"--config", inUse, "merge", other});
    // Only failure is required here; the exact exit status is not.
    EXPECT_NE(run.Exit, 0) << run;
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Unable to make the backup copy ") + backup))
        << run;
    EXPECT_TRUE(run.Err.contains(backup + QStringLiteral(" is a symbolic link"))) << run;
    // The link's target keeps its content: the backup did not write through the link.
    EXPECT_EQ(Bytes(victim), QByteArray("root's data\n"));
    EXPECT_EQ(Bytes(inUse), before);
    // QDir lists in name order by default. Exactly the lock file, the planted link and the
    // configuration must be there; a leftover temporary or a second backup would show here.
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot),
              (QStringList{".a.cfg.lock", "a.bak", "a.cfg"}))
        << "nothing else made where others can write";
}

// Root's configuration in a folder anyone may write (not sticky), its name made by another user
// into a link to root's own 0600 file: a save never follows that link. The command fails
// naming the link, and the link and the file it leads to stay as they were.
TEST_F(MyrCfgTest, ASaveNeverFollowsALinkAnotherUserPlacedAsTheFile)
{
    // Making a link owned by another user needs root, so other users skip this test.
    if (!myr::test::RunningAsRoot())
        GTEST_SKIP() << "a link of another user can be made only when the tests run as root";
    const QString shared = m_dir.FilePath(QStringLiteral("shared"));
    ASSERT_TRUE(myr::test::MakeOpenFolder(shared.toStdString()));
    const QString inUse = shared + QStringLiteral("/a.cfg");
    ASSERT_TRUE(QDir().mkpath(m_dir.FilePath(QStringLiteral("private"))));
    const QString secret = m_dir.FilePath(QStringLiteral("private/secret.cfg"));
    ASSERT_TRUE(QFile::copy(ConfigFile(), secret));
    // 0600: only the owner may read or write the file the link will lead to.
    ASSERT_EQ(chmod(QFile::encodeName(secret).constData(), 0600), 0);
    // The other user makes a.cfg, the path the save will use, a link to that private file.
    ASSERT_TRUE(myr::test::AsOtherUser([&] {
        return symlink(QFile::encodeName(secret).constData(),
                       QFile::encodeName(inUse).constData()) == 0;
    }));
    const QByteArray before = Bytes(secret);

    // The save targets the link's path; without the check it would write into the private file.
    const TRun run = Run({"--config", inUse, "set", "Databases/DEMO", "PATH=/attacker"});
    EXPECT_EQ(run.Exit, 2) << run;
    // The message must name the link, its owner's uid and the folder's mode, and say nothing was
    // written.
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Cannot save ") + inUse +
                                 QStringLiteral(": the symbolic link ") + inUse +
                                 QStringLiteral(" belongs to user 65534 and its folder is writable "
                                                "by others (mode 0777); it is not followed; "
                                                "nothing was written")))
        << run;
    EXPECT_EQ(Bytes(secret), before);
    // The link still exists and still leads to the same file.
    EXPECT_EQ(QFileInfo(inUse).symLinkTarget(), secret);
}

// Another user holds a shared lock on the configuration's lock file, opened while an earlier
// save had left it readable to all: a save no longer waits for ever but gives up after
// MYR_LOCK_WAIT seconds naming the lock file and the process that holds it, the file as it was;
// the lock file is closed to others again.
TEST_F(MyrCfgTest, ASaveGivesUpOnALockAnotherUserHoldsNamingTheHolder)
{
    // The lock file beside MYR.CFG. The chmod below must succeed, so the file has to exist already
    // from the earlier saves.
    const QString lock = m_dir.FilePath(QStringLiteral(".MYR.CFG.lock"));
    // 0755 lets the other user reach files in the folder.
    ASSERT_EQ(chmod(QFile::encodeName(m_dir.Path()).constData(), 0755), 0);
    // 0644 makes the lock file readable to all, the state the comment above describes, so another
    // user can open it and take a shared lock.
    ASSERT_EQ(chmod(QFile::encodeName(lock).constData(), 0644), 0);
    // The holder keeps a lock on the file as another user for as long as it lives.
    const myr::test::ForeignLockHolder holder(lock.toStdString());
    ASSERT_TRUE(holder.Holds());
    const QByteArray before = Bytes(ConfigFile());
    // Set in this process and so inherited by the child. The save gives up after 1 second instead
    // of waiting without end.
    const TScopedEnv wait("MYR_LOCK_WAIT", QStringLiteral("1"));

    const TRun run = Run({"set", "Databases/DEMO", "PATH=/waited"});
    EXPECT_EQ(run.Exit, 2) << run;
    // The message must name the lock file, the holding process's pid, program name and user, and
    // the waiting time with the variable that set it.
    EXPECT_TRUE(
        run.Err.contains(QStringLiteral("the lock file %1 is held by process %2 (cli_tests, user "
                                        "%3); gave up after 1 s (MYR_LOCK_WAIT)")
                             .arg(lock)
                             .arg(holder.Pid())
                             .arg(QString::fromStdString(myr::test::OtherUserName()))))
        << run;
    EXPECT_EQ(Bytes(ConfigFile()), before);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(lock).constData(), &st), 0);
    // After the failed save the lock file is back to 0600, closed to other users again.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Every way a save fails, through myrcfg: the command fails with the reason and reports no
// change, the file keeps its bytes, and the next command, once the obstacle is gone, changes
// only what it names (nothing of the failed change comes back).
TEST_F(MyrCfgTest, EveryFailedSaveLeavesTheFileAndTheNextSetWritesOnlyItsOwn)
{
    // Names shared by the failure cases: the lock file and the configuration file they obstruct.
    const QString lock = m_dir.FilePath(QStringLiteral(".MYR.CFG.lock"));
    const QString file = ConfigFile();
    // One way a save can fail: a label, a text the error must contain, and a function that sets
    // the obstacle up and returns the function that removes it.
    struct TFailure {
        const char *Point;
        const char *Error;
        std::function<std::function<void()>()> Plant;  // returns the undo
    };
    // Makes the save fail at the named step by setting MYR_FAIL_REPLACE for the next child. The
    // shared_ptr keeps the variable set until undo resets it, and it makes the lambda copyable, as
    // std::function needs.
    const auto failStep = [](const char *step) {
        auto env = std::make_shared<TScopedEnv>("MYR_FAIL_REPLACE", QString::fromLatin1(step));
        return std::function<void()>([env]() mutable { env.reset(); });
    };
    const TFailure failures[] = {
        {"lock file is a directory", "is not a regular file: it is a directory",
         [&] {
             // The lock file is replaced by a directory of the same name. Undo removes the
             // directory, and a later save makes the file again.
             QFile::remove(lock);
             EXPECT_TRUE(QDir().mkdir(lock));
             return std::function<void()>([lock] { QDir(lock).removeRecursively(); });
         }},
        {"lock held by another process", "gave up after 1 s (MYR_LOCK_WAIT)",
         [&] {
             // This process takes an exclusive lock. The child sees it held by another process and
             // gives up after MYR_LOCK_WAIT, here 1 second. Undo resets the variable first and
             // then closes the descriptor, which releases the lock.
             const int fd = open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT, 0600);
             EXPECT_GE(fd, 0);
             EXPECT_EQ(flock(fd, LOCK_EX), 0);
             auto wait = std::make_shared<TScopedEnv>("MYR_LOCK_WAIT", QStringLiteral("1"));
             return std::function<void()>([fd, wait]() mutable {
                 wait.reset();
                 close(fd);
             });
         }},
        {"write-protected file", "is write-protected",
         [&] {
             // Only read permissions remain, so writing the file is refused. Undo gives back the
             // owner's write bit.
             QFile(file).setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
             return std::function<void()>([file] {
                 QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                                            QFile::ReadGroup | QFile::ReadOther);
             });
         }},
        {"write of the temporary", "Input/output error", [&] { return failStep("write"); }},
        {"rename", "Input/output error", [&] { return failStep("rename"); }},
    };
    const QString notice =
        QStringLiteral("All MYR applications must be restarted for changes to take effect.");
    for (const TFailure &failure : failures) {
        SCOPED_TRACE(failure.Point);
        const QByteArray before = Bytes(file);
        const std::function<void()> undo = failure.Plant();
        // Two settings in two sections, so a failure that kept either one would show in the byte
        // check.
        TRun run = Run({"set", "Databases/DEMO", "PATH=/failed", "ENABLE BCD=TRUE"});
        // The obstacle goes away before the checks and before the next set, which must then
        // succeed.
        undo();
        EXPECT_EQ(run.Exit, 2) << run;
        EXPECT_TRUE(run.Err.contains(QString::fromLatin1(failure.Error))) << run;
        // A change that was not saved must not print the restart notice.
        EXPECT_FALSE(run.Err.contains(notice)) << run;
        EXPECT_EQ(run.Out, QString()) << "no change is reported";
        EXPECT_EQ(Bytes(file), before);

        // The value is different in every case, e.g. "/sales/rename".
        const QString sales = QStringLiteral("/sales/") + failure.Point;
        run = Run({"set", "Databases/SALES", "PATH=" + sales});
        EXPECT_EQ(run.Exit, 0) << run;
        // The expected file is the bytes from before this case with one line swapped. The failed
        // DEMO change must not come back with the next save.
        QByteArray expected = before;
        const QByteArray salesInfo = "[\\DATABASES\\SALES\\DB INFO]\n";
        // The first "\nPATH=" after SALES's DB INFO header is SALES's PATH line; +1 skips the
        // newline.
        const qsizetype at = expected.indexOf("\nPATH=", expected.indexOf(salesInfo)) + 1;
        // Replaces from the start of that line up to, not including, its newline, e.g. "PATH=<data
        // folder>" becomes "PATH=/sales/rename".
        expected.replace(at, expected.indexOf('\n', at) - at, "PATH=" + sales.toUtf8());
        EXPECT_EQ(Bytes(file).toStdString(), expected.toStdString());
    }
}

// Each merge keeps the file as it was before it: the backup of an earlier merge is never
// replaced, the next one is numbered.
TEST_F(MyrCfgTest, EachMergeKeepsItsOwnBackup)
{
    // OTHER.CFG is MYR.CFG plus FROMOTHER at /one.
    const QString other = OtherFileWithAlias("FROMOTHER", "/one");
    const QByteArray first = Bytes(ConfigFile());
    // The first merge writes MYR.bak with the file's first state.
    ASSERT_EQ(Run({"merge", other}).Exit, 0);
    const QByteArray second = Bytes(ConfigFile());
    ASSERT_NE(first, second);
    // OTHER.CFG changes again, so the second merge has something to bring in.
    ASSERT_EQ(Run({"--config", other, "set", "Databases/FROMOTHER", "PATH=/two"}).Exit, 0);

    // MYR.bak is taken, so the next backup is numbered: MYR.1.bak.
    const QString backup1 = m_dir.FilePath(QStringLiteral("MYR.1.bak"));
    // --check already names the backup the real run will use.
    TRun run = Run({"merge", other, "--check"});
    EXPECT_TRUE(run.Out.contains(QStringLiteral("(backup ") + backup1 + QStringLiteral(")")))
        << run;
    run = Run({"merge", other});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Out.contains(QStringLiteral("(backup ") + backup1 + QStringLiteral(")")))
        << run;
    // The earlier backup is still the first state; the second merge did not replace it.
    EXPECT_EQ(Bytes(m_dir.FilePath(QStringLiteral("MYR.bak"))), first);
    EXPECT_EQ(Bytes(backup1), second);
    EXPECT_EQ(FileValue(DbInfo("FROMOTHER"), "PATH"), "/two");
}

// save-as writes the configuration under a new name and makes the copy the file in use and the
// registered default. A name without a .cfg ending gets ".CFG", an existing target is replaced
// only with --replace, and under --config the default stays.
TEST_F(MyrCfgTest, SaveAsWritesTheCopyWhichBecomesTheFileInUse)
{
    const QByteArray before = Bytes(ConfigFile());
    const QString copy = m_dir.FilePath(QStringLiteral("copy"));
    TRun run = Run({"save-as", copy});
    ASSERT_EQ(run.Exit, 0) << run;
    // "copy" has no .cfg ending, so ".CFG" is appended: copy.CFG.
    const QString stored = copy + ".CFG";
    EXPECT_EQ(FileValue(DbInfo("DEMO"), "PATH", stored), DataDir());
    EXPECT_EQ(EngineValue("CONFIGFILE01"), stored);
    // The file in use before keeps its bytes.
    EXPECT_EQ(Bytes(ConfigFile()), before);

    // Later changes go to the copy.
    ASSERT_EQ(Run({"set", "Databases/DEMO", "PATH=/incopy"}).Exit, 0);
    // A set without --config now saves into the copy, because of the new registration.
    EXPECT_EQ(FileValue(DbInfo("DEMO"), "PATH", stored), "/incopy");
    EXPECT_EQ(Bytes(ConfigFile()), before);

    // A name ending in .cfg in any letter case is used as it is; an existing one is replaced
    // only when asked to.
    const QString lower = m_dir.FilePath(QStringLiteral("lower.cfg"));
    // "lower.cfg" already ends in .cfg, so it is used as given, with no ".CFG" added.
    ASSERT_EQ(Run({"save-as", lower}).Exit, 0);
    EXPECT_TRUE(QFileInfo::exists(lower));
    EXPECT_FALSE(QFileInfo::exists(lower + ".CFG"));
    // copy.CFG exists, so the save needs --replace. --config makes the default stay lower.cfg,
    // which the previous save-as registered.
    run = Run({"--config", lower, "save-as", stored, "--replace"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Out.contains("registered default is unchanged")) << run;
    EXPECT_EQ(EngineValue("CONFIGFILE01"), lower) << "--config leaves the default alone";

    // Saving onto the file already in use changes nothing.
    run = Run({"save-as", lower});
    EXPECT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Out.contains("nothing to change")) << run;
}

TEST_F(MyrCfgTest, OptionsAreShownSetOnceAndChangeWhatALaterSaveWrites)
{
    // With nothing given, options prints the current values: save-for win32 and view SPV.
    TRun run = Run({"options"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(run.Out, "save-for: win32\nview: SPV\n");

    // --check reports but must not write SaveConfig, which stays absent from the hive.
    run = Run({"options", "--save-for", "win31", "--view", "pv", "--check"});
    EXPECT_EQ(run.Exit, 1) << run;
    EXPECT_EQ(EngineValue("SaveConfig"), "<missing>");

    run = Run({"options", "--save-for", "win31", "--view", "pv"});
    ASSERT_EQ(run.Exit, 0) << run;
    // The form given in lower case is stored in upper case, WIN31; the view is stored as PV.
    EXPECT_EQ(EngineValue("SaveConfig"), "WIN31");
    EXPECT_EQ(EngineValue("ViewMode"), "PV");
    run = Run({"options", "--json"});
    ASSERT_EQ(run.Exit, 0) << run;
    // In JSON the view's letters are also spelled out as modes: PV gives persistent and virtual.
    // format is 1.
    EXPECT_EQ(Json(run), (QJsonObject{{"format", 1},
                                      {"saveFor", "win31"},
                                      {"view", "PV"},
                                      {"modes", QJsonArray{"persistent", "virtual"}}}))
        << run;

    // The engine saves in the form chosen.
    ASSERT_EQ(Run({"set", "Databases/DEMO", "PATH=/legacy"}).Exit, 0);
    // With WIN31 chosen, the next save writes the file in that form, as its header line shows.
    EXPECT_TRUE(Bytes(ConfigFile()).startsWith(";MYRCFG 1 WIN31"))
        << Bytes(ConfigFile()).left(40).toStdString();

    // The hive is kept to prove the two commands below leave it untouched.
    const QByteArray hive = Bytes(m_hives.MachineFile());
    // WIN31 equals the stored form, and VP has the same letters as PV, so both are nothing to
    // change. The second also carries --check and still exits 0.
    for (const QStringList &args : {QStringList{"options", "--save-for", "WIN31"},
                                    QStringList{"options", "--view", "VP", "--check"}}) {
        run = Run(args);
        EXPECT_EQ(run.Exit, 0) << run;
        EXPECT_TRUE(run.Out.contains("nothing to change")) << run;
    }
    EXPECT_EQ(Bytes(m_hives.MachineFile()), hive);

    // No mode at all is stored as an empty value.
    ASSERT_EQ(Run({"options", "--view="}).Exit, 0);
    // "--view=" stores an empty value, not an absent one.
    EXPECT_EQ(EngineValue("ViewMode"), "");
    ASSERT_EQ(Run({"options", "--save-for", "win32"}).Exit, 0);
    EXPECT_EQ(EngineValue("SaveConfig"), "WIN32");
}

// Refusals of the file commands (open, merge, save-as, options) exit 2 with the reason. Four files
// keep their bytes and no file appears in the folder.
TEST_F(MyrCfgTest, FileCommandRefusalsSayWhyAndLeaveEveryFileAsItWas)
{
    const QString broken =
        m_dir.WriteFile(QStringLiteral("BROKEN.CFG"),
                        ";MYRCFG 1 UTF-8\n[\\DATABASES\\X\\DB INFO]\nno equals sign\n");
    const QString existing = m_dir.WriteFile(QStringLiteral("EXISTING.CFG"), "keep me\n");
    // A 300-character file name, refused as too long by open and save-as.
    const QString longName = m_dir.FilePath(QString(300, u'L'));
    struct TCase {
        QStringList Args;
        QString Message;
    };
    // Each case needs exit 2 and the text. The folder check also catches a backup or temporary
    // file left behind by a failed merge or save-as.
    const std::vector<TCase> cases = {
        {{"open", m_dir.FilePath("MISSING.CFG")}, "MISSING.CFG does not exist"},
        {{"open", broken}, "BROKEN.CFG, line 3"},
        {{"open", broken, "--check"}, "BROKEN.CFG, line 3"},
        {{"merge", broken}, "BROKEN.CFG, line 3"},
        {{"merge", m_dir.FilePath("MISSING.CFG")}, "MISSING.CFG does not exist"},
        {{"open", longName}, "is too long"},
        {{"save-as", longName}, "is too long"},
        {{"save-as", m_dir.FilePath("nofolder/NEW.CFG")}, "nofolder does not exist"},
        {{"save-as", existing}, "EXISTING.CFG already exists; --replace replaces it."},
        {{"save-as", m_dir.FilePath("EXISTING")}, "EXISTING.CFG already exists"},
        {{"save-as", m_dir.Path()}, "is a folder"},
        {{"save-as", "/proc/MYR.CFG"}, "Cannot save /proc/MYR.CFG"},
        {{"options", "--save-for", "win16"}, "--save-for takes win31 or win32, not \"win16\"."},
        {{"options", "--view", "SPQ"}, "--view takes the letters S, P and V"},
        {{"options", "--check"}, "--check needs --save-for or --view."},
        {{"options", "--view", "S", "--json"}, "--json is for showing the options"},
        {{"open"}, "usage: myrcfg open FILE"},
    };
    // The configuration, the two hand-written files and the machine hive are all checked after
    // every case.
    const QStringList files = {ConfigFile(), broken, existing, m_hives.MachineFile()};
    QList<QByteArray> before;
    for (const QString &file : files)
        before << Bytes(file);
    const QStringList entries =
        QDir(m_dir.Path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const TCase &c : cases) {
        const TRun run = Run(c.Args);
        // Arguments cut to 80 characters, since some hold 300-character names.
        const std::string what = c.Args.join(' ').left(80).toStdString();
        EXPECT_EQ(run.Exit, 2) << what << '\n' << run;
        EXPECT_TRUE(run.Err.contains(c.Message)) << what << '\n' << run;
        for (int i = 0; i < files.size(); ++i)
            EXPECT_EQ(Bytes(files[i]), before[i]) << what << ": " << files[i].toStdString();
        // The folder's entries must be the same set after each case.
        EXPECT_EQ(QDir(m_dir.Path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                  entries)
            << what << ": no backup or other file appears";
    }
}

// While another process holds the engine, open is refused by the engine and the registration
// stays.
TEST_F(MyrCfgTest, OpenWhileAnotherEngineApplicationRunsIsRefusedByTheEngine)
{
    const QString other = m_dir.FilePath(QStringLiteral("OTHER.CFG"));
    ASSERT_TRUE(QFile::copy(ConfigFile(), other));
    // This test program holds the engine, as a running application would.
    ASSERT_FALSE(Session().ActiveConfigFile().isEmpty());
    // The session from the ASSERT above is still open in this process, and it is what makes the
    // engine refuse.
    const TRun run = Run({"open", other});
    // Closed before the checks, so later engine use in this test is not blocked.
    CloseDefaultSession();
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_TRUE(run.Err.contains(
        "Unable to open configuration file until all other MYR applications are closed."))
        << run;
    EXPECT_EQ(EngineValue("CONFIGFILE01"), ConfigFile());
}

// save-as decides before it writes: while another engine application runs, the engine would not
// take the copy, so neither a new target nor one replaced with --replace is touched.
TEST_F(MyrCfgTest, SaveAsRefusedWhileAnotherEngineApplicationRunsLeavesTheTargetAsItWas)
{
    // An existing target with content the refusal must keep, and a target that must not come into
    // being.
    const QString existing = m_dir.WriteFile(QStringLiteral("EXISTING.CFG"), "keep me\n");
    const QString fresh = m_dir.FilePath(QStringLiteral("FRESH.CFG"));
    // This test program holds the engine, as a running application would.
    ASSERT_FALSE(Session().ActiveConfigFile().isEmpty());
    // Both forms: replacing an existing file, and writing a new one.
    for (const QStringList &args :
         {QStringList{"save-as", existing, "--replace"}, QStringList{"save-as", fresh}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const TRun run = Run(args);
        EXPECT_EQ(run.Exit, 2) << run;
        EXPECT_TRUE(run.Err.contains(
            "Unable to open configuration file until all other MYR applications are closed."))
            << run;
        // Besides the engine's message, the target must be named as not written.
        EXPECT_TRUE(run.Err.contains(QStringLiteral(" was not written: The active configuration "
                                                    "cannot change while other MYR engine "
                                                    "applications are running.")))
            << run;
    }
    // The session opened in the ASSERT above is closed only after both runs; the checks then read
    // the files.
    CloseDefaultSession();
    EXPECT_EQ(Bytes(existing), QByteArray("keep me\n"));
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(EngineValue("CONFIGFILE01"), ConfigFile());
}

// ---- ODBC bridge drivers and opening databases

TEST_F(MyrCfgTest, NewOdbcDriverCreatesTheDriverAndAnAliasThatOpens)
{
    // Makes bridge driver BRIDGE on the SQLite3 ODBC driver, and alias Orders for the data source
    // of that name.
    TRun run = Run({"new", "odbc-driver", "BRIDGE", "--odbc-driver", "SQLite3", "--dsn", "Orders"});
    ASSERT_EQ(run.Exit, 0) << run;
    // The driver's INIT names the ODBC driver, and the alias's TYPE is the new driver.
    EXPECT_EQ(FileValue("\\DRIVERS\\BRIDGE\\INIT", "ODBC DRIVER"), "SQLite3");
    EXPECT_EQ(FileValue("\\DATABASES\\Orders\\DB INFO", "TYPE"), "BRIDGE");

    // The new alias opens through the bridge, the driver manager and SQLite.
    run = Run({"test", "Orders", "--json"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(Json(run).value("ok").toBool()) << run;

    // A data source the ODBC driver does not have is refused, and nothing is made.
    run = Run({"new", "odbc-driver", "BRIDGE2", "--odbc-driver", "SQLite3", "--dsn", "Nowhere"});
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_TRUE(run.Err.contains("Nowhere is no data source of SQLite3")) << run;
}

// A bridge driver that aliases still name is never deleted from under them: delete and
// import --prune refuse it (also with --check) unless --with-aliases takes the aliases along,
// and the plan names them.
TEST_F(MyrCfgTest, DeletingABridgeDriverWithAliasesNeedsWithAliases)
{
    // BRIDGE with alias Orders: the driver that delete and prune must protect.
    ASSERT_EQ(
        Run({"new", "odbc-driver", "BRIDGE", "--odbc-driver", "SQLite3", "--dsn", "Orders"}).Exit,
        0);
    const QByteArray before = Bytes(ConfigFile());
    // A document whose only content is its root. With --prune, everything under
    // Configuration/Drivers/ODBC that it does not list, BRIDGE included, would be deleted.
    const QString prune = m_dir.WriteFile(
        "drivers.txt", "@root=Configuration/Drivers/ODBC\n");  // no bridge: prune deletes it
    // Delete and prune, each with and without --check. Each must refuse while Orders still names
    // BRIDGE.
    const std::vector<QStringList> refused = {
        {"delete", "Configuration/Drivers/ODBC/BRIDGE"},
        {"delete", "--check", "Configuration/Drivers/ODBC/BRIDGE"},
        {"import", "--prune", prune},
        {"import", "--prune", "--check", prune},
    };
    for (const QStringList &args : refused) {
        const TRun run = Run(args);
        EXPECT_EQ(run.Exit, 2) << args.join(' ').toStdString() << '\n' << run;
        EXPECT_TRUE(run.Err.contains("Configuration/Drivers/ODBC/BRIDGE is the driver of "
                                     "Databases/Orders; deleting it would leave that alias "
                                     "without a driver. Give --with-aliases"))
            << run;
        // The refusal comes from myrcfg's own check, not from a question answered No.
        EXPECT_FALSE(run.Err.contains("answered No")) << run;
        EXPECT_EQ(Bytes(ConfigFile()), before) << args.join(' ').toStdString();
    }
    // --with-aliases without --prune is a usage error.
    TRun run = Run({"import", "--with-aliases", prune});
    EXPECT_EQ(run.Exit, 2) << "--with-aliases goes with --prune: " << run;

    // With --with-aliases the plan lists the driver and, after it, its alias.
    run =
        Run({"delete", "--check", "--json", "--with-aliases", "Configuration/Drivers/ODBC/BRIDGE"});
    EXPECT_EQ(run.Exit, 1) << run;
    EXPECT_EQ(Json(run).value("deleted").toArray(),
              (QJsonArray{"Configuration/Drivers/ODBC/BRIDGE", "Databases/Orders"}));
    run = Run({"import", "--prune", "--check", "--with-aliases", prune});
    EXPECT_EQ(run.Exit, 1) << run;
    EXPECT_TRUE(run.Out.contains("would delete Databases/Orders (an alias of "
                                 "Configuration/Drivers/ODBC/BRIDGE)"))
        << run;
    EXPECT_EQ(Bytes(ConfigFile()), before);

    // The real run deletes both. The aliases of other drivers stay, as the next check shows.
    run = Run({"import", "--prune", "--with-aliases", prune});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_FALSE(FileHasSection("\\DRIVERS\\BRIDGE\\INIT"));
    EXPECT_FALSE(FileHasSection("\\DATABASES\\Orders\\DB INFO"));
    EXPECT_TRUE(FileHasSection(DbInfo("DEMO"))) << "aliases of other drivers stay";

    // A prune that deletes the aliases as well as their driver needs nothing more.
    ASSERT_EQ(
        Run({"new", "odbc-driver", "BRIDGE", "--odbc-driver", "SQLite3", "--dsn", "Orders"}).Exit,
        0);
    // The document lists only DEMO and SALES, so the prune also deletes Orders. The bridge then
    // leaves no alias behind, and --with-aliases is not needed.
    const QString all = m_dir.WriteFile(
        "all.txt", "[Databases/DEMO]\n@driver=STANDARD\n[Databases/SALES]\n@driver=STANDARD\n");
    run = Run({"import", "--prune", all});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_FALSE(FileHasSection("\\DRIVERS\\BRIDGE\\INIT"));
    EXPECT_FALSE(FileHasSection("\\DATABASES\\Orders\\DB INFO"));
}

// With --on-conflict overwrite the engine's question is answered Overwrite: a program whose
// save meets the other's never fails with exit 3, and says which answer it gave.
TEST_F(MyrCfgTest, RacingSetsWithOnConflictOverwriteAnswerTheEngineAndSave)
{
    // Two programs change different aliases at once, with overwrite answering the engine's
    // question. Both must exit 0 in every round.
    for (int round = 0; round < 8; ++round) {
        QProcess *a = Start({"set", "Databases/DEMO", QStringLiteral("PATH=/demo/%1").arg(round),
                             "--on-conflict", "overwrite"});
        QProcess *b = Start({"set", "Databases/SALES", QStringLiteral("PATH=/sales/%1").arg(round),
                             "--on-conflict", "overwrite"});
        for (const TRun &run : {Finish(a), Finish(b)}) {
            EXPECT_EQ(run.Exit, 0) << "round " << round << '\n' << run;
            // "not available" must not appear in the messages.
            EXPECT_FALSE(run.Err.contains("not available")) << run;
            // An answer line may or may not appear, depending on whether the saves met. When it
            // does, it must name the answer given and the option that chose it.
            if (run.Err.contains("[answered")) {
                EXPECT_TRUE(run.Err.contains("[answered Overwrite mine: --on-conflict overwrite]"))
                    << run;
            }
        }
    }
}

// Programs that change different settings of one section at once, with --on-conflict
// overwrite: a conflict is a setting both changed, so none meets one, and every value lands.
TEST_F(MyrCfgTest, ParallelSetsOfThreeInitSettingsAllKeepTheirValues)
{
    // Three INIT settings that three programs change at the same time.
    const char *const names[] = {"MEMSIZE", "MAXFILEHANDLES", "MINBUFSIZE"};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<QProcess *> running;
        for (const char *name : names)
            running.push_back(Start({"set", "Configuration/System/INIT",
                                     QStringLiteral("%1=%2").arg(name).arg(100 + round),
                                     "--on-conflict", "overwrite"}));
        for (QProcess *process : running) {
            const TRun run = Finish(process);
            EXPECT_EQ(run.Exit, 0) << run;
            // Different settings of one section are not a conflict, so no question is answered.
            EXPECT_FALSE(run.Err.contains("[answered")) << "no question: " << run;
        }
        // All three values must be in the file, none overwritten by another program's save.
        for (const char *name : names)
            EXPECT_EQ(FileValue("\\SYSTEM\\INIT", name), QString::number(100 + round)) << name;
    }
}

// Programs that change different aliases of one file at once never meet a conflict: each
// save merges the others', with no retry, and every change is in the file.
TEST_F(MyrCfgTest, TwentyParallelSetsOnTwentyAliasesAllSaveAndAllLand)
{
    // Twenty aliases PAR0 to PAR19, made in this process first, each then changed by its own
    // program.
    constexpr int kAliases = 20;
    TSession &session = Session();
    for (int i = 0; i < kAliases; ++i)
        session.AddAlias(QStringLiteral("PAR%1").arg(i), QStringLiteral("STANDARD"),
                         {QStringLiteral("PATH=/start")});
    session.SaveConfigFile();
    // Closed before the 20 programs start, so none of them finds the engine held.
    CloseDefaultSession();
    std::vector<QProcess *> running;
    // All twenty start before any is waited on, without --on-conflict: the test expects them never
    // to meet a conflict.
    for (int i = 0; i < kAliases; ++i)
        running.push_back(Start({"set", QStringLiteral("Databases/PAR%1").arg(i),
                                 QStringLiteral("PATH=/set/%1").arg(i)}));
    for (int i = 0; i < kAliases; ++i) {
        const TRun run = Finish(running[size_t(i)]);
        EXPECT_EQ(run.Exit, 0) << "PAR" << i << '\n' << run;
        EXPECT_FALSE(run.Err.contains("[answered")) << "no question: " << run;
    }
    // Every program's value must be in the file, e.g. PAR7 at "/set/7".
    for (int i = 0; i < kAliases; ++i)
        EXPECT_EQ(FileValue(DbInfo(QStringLiteral("PAR%1").arg(i)), "PATH"),
                  QStringLiteral("/set/%1").arg(i));
}

// Programs that change the same alias at once: each either saves (0) or meets the conflict and
// saves nothing (3); the file holds the value of one that saved. With --on-conflict overwrite
// only that alias is overwritten: the changes of other aliases saved meanwhile all stay.
TEST_F(MyrCfgTest, ParallelSetsOnTheSameAliasSaveOrReportTheConflict)
{
    // Ten programs set DEMO at once while five set SALES, once with fail and once with overwrite.
    for (const char *onConflict : {"fail", "overwrite"}) {
        SCOPED_TRACE(onConflict);
        std::vector<std::pair<QString, QProcess *>> demo;
        std::vector<QProcess *> others;
        for (int i = 0; i < 10; ++i) {
            // Each value is unique per pass and program, e.g. "/same/fail/3", so the file's value
            // tells which program saved.
            const QString value = QStringLiteral("/same/%1/%2").arg(onConflict).arg(i);
            demo.emplace_back(value, Start({"set", "Databases/DEMO", "PATH=" + value,
                                            "--on-conflict", onConflict}));
            // Even i only: five SALES programs per pass, so DEMO's saves meet saves of another
            // alias too.
            if (i % 2 == 0)
                others.push_back(
                    Start({"set", "Databases/SALES", QStringLiteral("PATH=/sales/%1").arg(i),
                           "--on-conflict", onConflict}));
        }
        QStringList saved;
        for (auto &[value, process] : demo) {
            const TRun run = Finish(process);
            EXPECT_TRUE(run.Exit == 0 || run.Exit == 3) << run;
            // Only programs that exit 0 go into saved; a 3 must name the alias that met the
            // conflict.
            if (run.Exit == 0) {
                saved << value;
            } else {
                EXPECT_TRUE(run.Err.contains("alias DEMO")) << "the conflict is named: " << run;
            }
            // With overwrite, every DEMO program must exit 0.
            if (QLatin1String(onConflict) == QLatin1String("overwrite")) {
                EXPECT_EQ(run.Exit, 0) << run;
            }
        }
        // The SALES programs are waited for so none still runs into the next pass; their results
        // are not checked here.
        for (QProcess *process : others)
            Finish(process);
        const auto path = FileValue(DbInfo("DEMO"), "PATH");
        ASSERT_TRUE(path.has_value());
        // The value in the file must come from a program that reported a save; one that reported 3
        // must not have written.
        EXPECT_TRUE(saved.contains(*path)) << path->toStdString() << " was not saved by any";
    }
    // Other aliases changed while DEMO is overwritten stay changed.
    TSession &session = Session();
    // Six more aliases, KEEP0 to KEEP5, for the second half of the test.
    for (int i = 0; i < 6; ++i)
        session.AddAlias(QStringLiteral("KEEP%1").arg(i), QStringLiteral("STANDARD"),
                         {QStringLiteral("PATH=/start")});
    session.SaveConfigFile();
    CloseDefaultSession();
    std::vector<QProcess *> running;
    for (int i = 0; i < 6; ++i) {
        // Each overwriting DEMO program runs beside a program changing its own KEEP alias.
        running.push_back(Start({"set", "Databases/DEMO", QStringLiteral("PATH=/over/%1").arg(i),
                                 "--on-conflict", "overwrite"}));
        running.push_back(
            Start({"set", QStringLiteral("Databases/KEEP%1").arg(i),
                   QStringLiteral("PATH=/kept/%1").arg(i), "--on-conflict", "overwrite"}));
    }
    for (QProcess *process : running)
        EXPECT_EQ(Finish(process).Exit, 0);
    // Every KEEP value must survive: overwrite replaced only DEMO, not the other aliases saved
    // meanwhile.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(FileValue(DbInfo(QStringLiteral("KEEP%1").arg(i)), "PATH"),
                  QStringLiteral("/kept/%1").arg(i));
}

// The version list names the engine library with the version it carries.
TEST_F(MyrCfgTest, VersionsListTheEngineLibraryWithItsVersion)
{
    // versions lists files with name, version and size. Only the engine library is checked.
    const TRun run = Run({"versions", "--json"});
    ASSERT_EQ(run.Exit, 0) << run;
    bool engine = false;
    for (const QJsonValue &file : Json(run).value("files").toArray()) {
        if (file.toObject().value("name").toString() != "libvelko32.so.4")
            continue;
        engine = true;
        EXPECT_TRUE(file.toObject().value("version").toString().startsWith("4.0.0.1")) << run;
        EXPECT_TRUE(file.toObject().value("size").isDouble()) << run;
        EXPECT_GT(file.toObject().value("size").toDouble(), 10000) << run;
    }
    EXPECT_TRUE(engine) << run;
}

// test of an alias that cannot open exits 2 with the engine's errors and the time taken; a good
// alias prints the opened message on stdout.
TEST_F(MyrCfgTest, TestReportsTheEngineErrorStackAndTheTime)
{
    // SALES points at a folder that is never made, so opening it fails.
    ASSERT_EQ(Run({"set", "Databases/SALES", "PATH=" + m_dir.FilePath("gone")}).Exit, 0);
    TRun run = Run({"test", "SALES", "--json"});
    EXPECT_EQ(run.Exit, 2) << run;
    const QJsonObject result = Json(run);
    EXPECT_FALSE(result.value("ok").toBool());
    EXPECT_TRUE(result.contains("milliseconds"));
    const QJsonObject first = result.value("errors").toArray().at(0).toObject();
    // The first error must carry a nonzero code and a message saying the folder does not exist.
    EXPECT_NE(first.value("code").toInt(), 0) << run;
    EXPECT_TRUE(first.value("message").toString().contains("does not exist")) << run;

    // test also accepts a full path, Databases/DEMO, as well as an alias name.
    run = Run({"test", "Databases/DEMO"});
    EXPECT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Out.contains("DEMO: opened and closed in")) << run;
}

// myrcfg on real servers through their Debian ODBC drivers: a new ODBC driver from the server's
// driver with an alias for each chosen data source; test with the password read from standard
// input gives the time; a wrong password, a database that does not exist and a stopped server
// (a port nobody listens on) fail with the server's or the driver's own message; a bad
// --timeout is refused.
class MyrCfgServersTest : public MyrCfgTest,
                          public ::testing::WithParamInterface<myr::test::TDbKind> {
protected:
    // Data source names per server kind: Dsn("Good") is "PgGood" for PostgreSQL and "MariaGood"
    // otherwise.
    static QString Dsn(const char *name)
    {
        // GetParam is static in gtest's WithParamInterface, so this helper can be static too.
        return QString::fromLatin1(GetParam() == myr::test::TDbKind::PostgreSql ? "Pg" : "Maria") +
               QString::fromLatin1(name);
    }
    // Runs test with --password-stdin, writing the password and a newline, then closing input.
    // Extra options go after.
    static TRun Test(const QString &alias, const QString &password, QStringList more = {})
    {
        QProcess *process = Start(
            QStringList{QStringLiteral("test"), alias, QStringLiteral("--password-stdin")} + more);
        process->write(password.toUtf8() + '\n');
        process->closeWriteChannel();
        return Finish(process);
    }
};

TEST_P(MyrCfgServersTest, TestConnectionGivesTheTimeOrTheServersOwnRefusal)
{
    using myr::test::TDbServer;
    // Skips the test when the server kind is not available and otherwise names it server.
    MYR_DB_SERVER_OR_SKIP(server, GetParam());
    const bool pg = GetParam() == myr::test::TDbKind::PostgreSql;
    // An odbc.ini for this test: the SQLite3 driver, the server's driver section, and three data
    // sources. Good is the working one, NoDb names a database "nosuchdb", and Gone points at a
    // local port nobody listens on.
    const TOdbcIni odbc(
        {QStringLiteral("SQLite3")}, {},
        QString::fromStdString(myr::test::OdbcInstSection(GetParam())),
        QString::fromStdString(server->DataSourceSection(Dsn("Good").toStdString()) +
                               server->DataSourceSection(Dsn("NoDb").toStdString(), "nosuchdb") +
                               myr::test::DataSourceSection(GetParam(), Dsn("Gone").toStdString(),
                                                            myr::test::UnusedLocalPort(), {})));
    // One bridge driver with an alias for each of the three data sources.
    TRun run = Run({"new", "odbc-driver", "SERVER", "--odbc-driver",
                    QString::fromLatin1(myr::test::DbDriverName(GetParam())), "--dsn", Dsn("Good"),
                    "--dsn", Dsn("NoDb"), "--dsn", Dsn("Gone")});
    ASSERT_EQ(run.Exit, 0) << run;
    // Every alias logs in as user myr; only the password varies below.
    for (const char *name : {"Good", "NoDb", "Gone"})
        ASSERT_EQ(Run({"set", "Databases/" + Dsn(name), "USER NAME=myr"}).Exit, 0);

    run = Test(Dsn("Good"), QString::fromLatin1(TDbServer::kPassword));
    EXPECT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Out.contains(Dsn("Good") + ": opened and closed in ")) << run;
    // The password must appear in neither output stream.
    EXPECT_FALSE(run.Out.contains(QString::fromLatin1(TDbServer::kPassword)) ||
                 run.Err.contains(QString::fromLatin1(TDbServer::kPassword)))
        << "the password is never shown";

    // A failing login per case, with the server's or driver's message. Native holds the native
    // error text expected from MariaDB; it is null for PostgreSQL, which is not checked for one.
    const struct {
        const char *Dsn;
        const char *Password;
        const char *Message;
        const char *Native;  // "(native N)" when the driver gives one we know
    } cases[] = {
        {"Good", "wrong", pg ? "password authentication failed for user \"myr\"" : "Access denied",
         pg ? nullptr : "(native 1045)"},
        {"NoDb", TDbServer::kPassword,
         pg ? "database \"nosuchdb\" does not exist" : "Unknown database 'nosuchdb'",
         pg ? nullptr : "(native 1049)"},
        {"Gone", TDbServer::kPassword, pg ? "Connection refused" : "Can't connect",
         pg ? nullptr : "(native 2002)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Dsn);
        run = Test(Dsn(c.Dsn), QString::fromLatin1(c.Password));
        EXPECT_EQ(run.Exit, 2) << run;
        // Each failure is reported as "<dsn>: failed after ..." on stderr, followed by the
        // driver's text.
        EXPECT_TRUE(run.Err.contains(Dsn(c.Dsn) + ": failed after ")) << run;
        EXPECT_TRUE(run.Err.contains(QString::fromLatin1(c.Message))) << run;
        if (c.Native) {
            EXPECT_TRUE(run.Err.contains(QString::fromLatin1(c.Native))) << run;
        }
    }

    // A --timeout that is not a whole number is refused with exit 2.
    run = Test(Dsn("Good"), QString::fromLatin1(TDbServer::kPassword), {"--timeout", "soon"});
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_TRUE(run.Err.contains("--timeout takes whole seconds")) << run;
}

// A server that accepts and never answers: test --timeout ends the attempt after that long.
TEST_F(MyrCfgTest, TestTimeoutEndsALoginThatGetsNoAnswer)
{
    using myr::test::TDbKind;
    // Skips when the PostgreSQL ODBC driver is not installed. The server itself is not needed,
    // since the listener below stands in for it.
    if (const std::string missing = myr::test::DbServerMissing(TDbKind::PostgreSql);
        !missing.empty())
        GTEST_SKIP() << "the PostgreSQL ODBC driver is not installed: " << missing;
    // Accepts connections on its own port and never answers, so a login waits until the timeout
    // ends it.
    myr::test::TStalledListener listener;
    const TOdbcIni odbc({QStringLiteral("SQLite3")}, {},
                        QString::fromStdString(myr::test::OdbcInstSection(TDbKind::PostgreSql)),
                        QString::fromStdString(myr::test::DataSourceSection(
                            TDbKind::PostgreSql, "Silent", listener.Port(), {})));
    ASSERT_EQ(
        Run({"new", "odbc-driver", "SERVER", "--odbc-driver",
             QString::fromLatin1(myr::test::DbDriverName(TDbKind::PostgreSql)), "--dsn", "Silent"})
            .Exit,
        0);
    // The test is bounded by a 1-second timeout.
    const TRun run = Run({"test", "Silent", "--timeout", "1", "--json"});
    EXPECT_EQ(run.Exit, 2) << run;
    const QJsonObject result = Json(run);
    EXPECT_FALSE(result.value("ok").toBool()) << run;
    // At least 900 ms: the attempt really waited for the timeout and was not refused at once.
    EXPECT_GE(result.value("milliseconds").toInt(), 900) << run;
    // The listener must have accepted at least once, which shows the driver reached it and the
    // failure came from the timeout.
    EXPECT_GE(listener.Accepted(), 1) << "the driver reached the server";
}

// Runs the server test once per kind in kDbKinds, naming each run PostgreSql or MariaDb after its
// parameter.
INSTANTIATE_TEST_SUITE_P(Kinds, MyrCfgServersTest, ::testing::ValuesIn(myr::test::kDbKinds),
                         [](const auto &kind) {
                             return kind.param == myr::test::TDbKind::PostgreSql ? "PostgreSql"
                                                                                 : "MariaDb";
                         });

// ---- ODBC data sources

// myrcfg dsn against the test's own odbc.ini (user: Orders and Stock of SQLite3) and system
// odbc.ini (empty), as the driver manager reads them.
class MyrCfgDsnTest : public MyrCfgTest {
protected:
    // The system odbc.ini, kept in the "sys" folder under the fixture's ODBC folder.
    QString SystemIni() const { return m_odbc.Dir().FilePath(QStringLiteral("sys/odbc.ini")); }
    // The data sources as dsn list --json gives them, by name.
    QMap<QString, QJsonObject> Listed()
    {
        // The data sources from "dsn list --json", keyed by name. A name listed twice keeps only
        // one entry.
        const TRun run = Run({"dsn", "list", "--json"});
        EXPECT_EQ(run.Exit, 0) << run;
        QMap<QString, QJsonObject> sources;
        for (const QJsonValue &source : Json(run).value("dataSources").toArray())
            sources.insert(source.toObject().value("name").toString(), source.toObject());
        return sources;
    }
    // The names listed with --mode virtual, which are the data sources as aliases when AUTO ODBC
    // is on.
    QStringList VirtualAliases()
    {
        const TRun run = Run({"list", "aliases", "--json", "--mode", "virtual"});
        EXPECT_EQ(run.Exit, 0) << run;
        QStringList names;
        for (const QJsonValue &alias : Json(run).value("aliases").toArray())
            names << alias.toObject().value("name").toString();
        return names;
    }
};

TEST_F(MyrCfgDsnTest, NewSetAndDeleteWriteTheDriverManagersFilesAndTheAliasesFollow)
{
    // AUTO ODBC on, so new data sources show up as virtual aliases.
    ASSERT_EQ(Run({"set", "Configuration/System/INIT", "AUTO ODBC=TRUE"}).Exit, 0);
    const QString shopDb = m_dir.FilePath(QStringLiteral("shop.db"));
    // The driver is given in lower case, and the list below shows the installed name, SQLite3.
    TRun run = Run({"dsn", "new", "Shop", "--driver", "sqlite3", "Database=" + shopDb,
                    "Description=The shop"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(run.Out, "create user data source Shop\n") << run;
    run = Run({"dsn", "new", "Depot", "--system", "--driver", "SQLite3",
               "Database=" + m_dir.FilePath(QStringLiteral("depot.db"))});
    ASSERT_EQ(run.Exit, 0) << run;

    QMap<QString, QJsonObject> sources = Listed();
    ASSERT_TRUE(sources.contains("Shop") && sources.contains("Depot")) << run;
    EXPECT_EQ(sources["Shop"].value("scope").toString(), "user");
    // The driver is stored under its installed spelling, not the one typed.
    EXPECT_EQ(sources["Shop"].value("driver").toString(), "SQLite3") << "the installed name";
    EXPECT_EQ(sources["Shop"].value("settings").toObject().value("Database").toString(), shopDb);
    EXPECT_EQ(sources["Depot"].value("scope").toString(), "system");
    EXPECT_TRUE(sources.contains("Orders")) << "the sources that were there stay";
    // The driver manager reads the system file the installer wrote.
    EXPECT_TRUE(QString::fromUtf8(Bytes(SystemIni())).contains("[Depot]\nDriver=SQLite3\n"))
        << Bytes(SystemIni()).toStdString();

    // Both new data sources are virtual aliases at once, and Shop opens.
    const QStringList aliases = VirtualAliases();
    EXPECT_TRUE(aliases.contains("Shop") && aliases.contains("Depot"))
        << aliases.join(',').toStdString();
    run = Run({"test", "Shop"});
    EXPECT_EQ(run.Exit, 0) << run;

    // set: a key changed, one removed; the same values again change nothing; --check changes
    // nothing but says so.
    const QString otherDb = m_dir.FilePath(QStringLiteral("other.db"));
    // An empty value, as in "Description=", removes the key; only Database is left.
    run = Run({"dsn", "set", "Shop", "Database=" + otherDb, "Description="});
    ASSERT_EQ(run.Exit, 0) << run;
    sources = Listed();
    EXPECT_EQ(sources["Shop"].value("settings").toObject(), QJsonObject({{"Database", otherDb}}));
    run = Run({"dsn", "set", "Shop", "Database=" + otherDb});
    EXPECT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Out.contains("nothing to change")) << run;
    const QByteArray before = Bytes(m_odbc.OdbcIni());
    // --check reports a change with exit 1 and leaves the user file's bytes alone.
    run = Run({"dsn", "set", "Shop", "--check", "Database=" + shopDb});
    EXPECT_EQ(run.Exit, 1) << run;
    EXPECT_EQ(Bytes(m_odbc.OdbcIni()), before);

    // delete finds the system source without --system; the alias goes with it.
    run = Run({"dsn", "delete", "Depot"});
    // Depot is found in the system file without --system, and the output names its scope.
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(run.Out, "delete system data source Depot\n") << run;
    EXPECT_FALSE(Listed().contains("Depot"));
    EXPECT_FALSE(VirtualAliases().contains("Depot"));
}

// Each dsn refusal exits 2 with its reason and leaves both the user and the system odbc.ini as
// they were.
TEST_F(MyrCfgDsnTest, RefusalsSayWhyAndLeaveBothFilesAlone)
{
    const QByteArray user = Bytes(m_odbc.OdbcIni());
    const QByteArray system = Bytes(SystemIni());
    // The refused arguments and a text stderr must contain.
    const struct {
        QStringList Args;
        const char *Message;
    } cases[] = {
        {{"dsn", "new", "bad]name", "--driver", "SQLite3"}, "holds \"]\", which the driver"},
        {{"dsn", "new", "a[b", "--driver", "SQLite3"}, "holds \"[\""},
        {{"dsn", "new", "a=b", "--driver", "SQLite3"}, "holds \"=\""},
        {{"dsn", "new", "two\nlines", "--driver", "SQLite3"}, "\"two\\nlines\" holds a control"},
        {{"dsn", "new", QString(33, u'L'), "--driver", "SQLite3"}, "is 33 bytes long"},
        {{"dsn", "new", "ODBC Data Sources", "--driver", "SQLite3"}, "keeps for itself"},
        {{"dsn", "new", "X", "--driver", "NoSuchDriver"},
         "There is no installed ODBC driver \"NoSuchDriver\". The installed drivers are: SQLite3."},
        {{"dsn", "new", "X"}, "with --driver"},
        {{"dsn", "new", "orders", "--driver", "SQLite3"},
         "A user data source \"Orders\" already exists."},
        {{"dsn", "new", "X", "--driver", "SQLite3", "Driver=Other"}, "chosen as its driver"},
        {{"dsn", "new", "X", "--driver", "SQLite3", "Note=a\tb"}, "holds a control character"},
        {{"dsn", "new", "X", "--driver", "SQLite3", "NoValue"}, "is no NAME=VALUE setting"},
        {{"dsn", "set", "Nowhere", "A=1"}, "There is no data source \"Nowhere\"."},
        {{"dsn", "set", "Orders", "--driver", "Gone"}, "There is no installed ODBC driver"},
        {{"dsn", "delete", "Orders", "--system"}, "There is no system data source \"Orders\"."},
        {{"dsn", "list", "--user", "--system"}, "not both"},
    };
    // Every case is checked against both files' starting bytes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        const TRun run = Run(c.Args);
        EXPECT_EQ(run.Exit, 2) << run;
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Message))) << run;
        EXPECT_EQ(Bytes(m_odbc.OdbcIni()), user);
        EXPECT_EQ(Bytes(SystemIni()), system);
    }
}

// A password is taken only from stdin. The user file holding it becomes 0600, a listing masks it,
// a system data source with a password is refused while that file is readable to others, and no
// run prints it.
TEST_F(MyrCfgDsnTest, APasswordComesFromStandardInputIsKeptPrivateAndIsNeverShown)
{
    const QByteArray secret = "s3cret-Pw";
    const QByteArray next = "n3xt-Pw";
    // A password on the command line is refused without being repeated.
    TRun run = Run({"dsn", "new", "X", "--driver", "SQLite3", "PWD=" + secret});
    // A password given on the command line is refused, and the message points to --password-stdin.
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_TRUE(run.Err.contains("--password-stdin")) << run;

    // The user file starts readable to all, so the 0600 check below shows myrcfg narrowing it.
    ASSERT_EQ(::chmod(QFile::encodeName(m_odbc.OdbcIni()).constData(), 0644), 0);
    QList<TRun> runs;
    runs << RunWithInput({"dsn", "new", "Vault", "--driver", "SQLite3", "--password-stdin",
                          "Database=" + m_dir.FilePath(QStringLiteral("vault.db"))},
                         secret + '\n');
    ASSERT_EQ(runs.last().Exit, 0) << runs.last();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_odbc.OdbcIni()).constData(), &st), 0);
    // Only the permission bits 0777 are compared.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the user's file holds a password: only they read it";
    EXPECT_TRUE(Bytes(m_odbc.OdbcIni()).contains("Password=" + secret));

    // Every run's output is kept for the final check that neither password appears in any of them.
    runs << Run({"dsn", "list", "Vault"});
    EXPECT_TRUE(runs.last().Out.contains("  Password=********\n")) << runs.last();
    runs << Run({"dsn", "list", "--json"});
    runs << RunWithInput({"dsn", "set", "Vault", "--password-stdin", "--json", "--check"},
                         next + '\n');
    // --check with a new password reports a change (1), and the real run then stores it.
    EXPECT_EQ(runs.last().Exit, 1) << runs.last();
    runs << RunWithInput({"dsn", "set", "Vault", "--password-stdin", "--json"}, next + '\n');
    EXPECT_EQ(runs.last().Exit, 0) << runs.last();
    EXPECT_TRUE(Bytes(m_odbc.OdbcIni()).contains("Password=" + next));
    // A system data source would show it to every user: refused while that file is readable.
    runs << RunWithInput(
        {"dsn", "new", "Shared", "--system", "--driver", "SQLite3", "--password-stdin"},
        secret + '\n');
    // Refused, and the system file gains no section for Shared.
    EXPECT_EQ(runs.last().Exit, 2) << runs.last();
    EXPECT_TRUE(runs.last().Err.contains("readable by other users")) << runs.last();
    EXPECT_FALSE(Bytes(SystemIni()).contains("Shared"));
    for (const TRun &r : runs) {
        EXPECT_FALSE(r.Out.toUtf8().contains(secret) || r.Err.toUtf8().contains(secret)) << r;
        EXPECT_FALSE(r.Out.toUtf8().contains(next) || r.Err.toUtf8().contains(next)) << r;
    }
}

// A data source made by dsn new with the server's own keys and a password from standard input
// connects as it stands: the engine's virtual alias for it opens without a login of its own.
class MyrCfgDsnServerTest : public MyrCfgDsnTest,
                            public ::testing::WithParamInterface<myr::test::TDbKind> {};

// A data source made with dsn new and the server's own keys connects as made: the virtual alias
// for it opens without a login of its own.
TEST_P(MyrCfgDsnServerTest, ADataSourceMadeHereConnectsToTheServer)
{
    using myr::test::TDbServer;
    // Skips when the server kind is not available and otherwise names it server.
    MYR_DB_SERVER_OR_SKIP(server, GetParam());
    // The server kind's key names for host, port, database and user, used to build the NAME=VALUE
    // settings.
    const myr::test::TDsnKeys keys = myr::test::DsnKeys(GetParam());
    const QString dsn = GetParam() == myr::test::TDbKind::PostgreSql ? QStringLiteral("PgMade")
                                                                     : QStringLiteral("MariaMade");
    // An odbc.ini whose only data source will be the one made here, with the server's driver
    // installed.
    const TOdbcIni odbc({QStringLiteral("SQLite3")}, {},
                        QString::fromStdString(myr::test::OdbcInstSection(GetParam())));
    ASSERT_EQ(Run({"set", "Configuration/System/INIT", "AUTO ODBC=TRUE"}).Exit, 0);
    QStringList args{
        "dsn",
        "new",
        dsn,
        "--driver",
        QString::fromLatin1(myr::test::DbDriverName(GetParam())),
        "--password-stdin",
        QStringLiteral("%1=%2").arg(keys.Host, TDbServer::kHost),
        QStringLiteral("%1=%2").arg(keys.Port).arg(server->Port()),
        QStringLiteral("%1=%2").arg(keys.Database, QString::fromStdString(server->Database())),
        QStringLiteral("%1=%2").arg(keys.User, TDbServer::kUser)};
    // Some kinds need further keys. An empty text, whose first character is the terminator, adds
    // no argument.
    if (*myr::test::DsnOtherKeys(GetParam()))
        args << QString::fromLatin1(myr::test::DsnOtherKeys(GetParam()));
    // The password comes on stdin, as --password-stdin requires.
    TRun run = RunWithInput(args, QByteArray(TDbServer::kPassword) + '\n');
    ASSERT_EQ(run.Exit, 0) << run;

    run = Run({"test", dsn});
    EXPECT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Out.contains(dsn + ": opened and closed in ")) << run;
}

// Same naming as for the other server suite.
INSTANTIATE_TEST_SUITE_P(Kinds, MyrCfgDsnServerTest, ::testing::ValuesIn(myr::test::kDbKinds),
                         [](const auto &kind) {
                             return kind.param == myr::test::TDbKind::PostgreSql ? "PostgreSql"
                                                                                 : "MariaDb";
                         });

// Every command named in the main help has its own --help, whose Arguments section gives each
// argument a description.
TEST_F(MyrCfgTest, HelpForEachCommandNamesItsOptionsAndTheExitStatuses)
{
    TRun run = Run({"--help"});
    ASSERT_EQ(run.Exit, 0) << run;
    for (const char *text : {"new odbc-driver NAME", "Exit status:", "3  another program saved",
                             "save-as FILE", "options"})
        EXPECT_TRUE(run.Out.contains(text)) << text;
    // Every command's help describes each of its arguments.
    QStringList commands;
    // A command line in the main help starts with exactly two blanks and not with "-". Three
    // blanks mark a continued description.
    for (const QString &line : run.Out.split(u'\n')) {
        if (line.startsWith(QLatin1String("  ")) && !line.startsWith(QLatin1String("   ")) &&
            !line.trimmed().startsWith(u'-'))
            commands << line.trimmed();
    }
    // At least 20 commands must be found, so a change in the help's layout cannot pass by finding
    // none.
    ASSERT_GE(commands.size(), 20) << run;
    for (const QString &synopsis : commands) {
        SCOPED_TRACE(synopsis.toStdString());
        QStringList words;
        // Keeps the leading lower-case words as the command. "new alias NAME --driver DRIVER"
        // gives "new alias", which stops at NAME.
        for (const QString &word : synopsis.split(u' ', Qt::SkipEmptyParts)) {
            if (!word.at(0).isLower())
                break;
            words << word;
        }
        // A synopsis starting with a placeholder word "command" is not a real command and is
        // skipped.
        if (words.isEmpty() || words.first() == QLatin1String("command"))
            continue;
        const TRun help = Run(words << QStringLiteral("--help"));
        ASSERT_EQ(help.Exit, 0) << help;
        // The text after "Arguments:\n" up to the next blank line.
        const QString arguments = help.Out.section(QStringLiteral("Arguments:\n"), 1)
                                      .section(QStringLiteral("\n\n"), 0, 0);
        ASSERT_FALSE(arguments.isEmpty()) << help;
        for (const QString &line : arguments.split(u'\n')) {
            if (line.startsWith(QLatin1String("   ")))
                continue;  // a description's next line
            // Each argument line must hold at least two words after its blanks are collapsed: the
            // argument and its description.
            EXPECT_GE(line.simplified().count(u' '), 1) << "no description: " << help;
        }
    }
    run = Run({"new", "alias", "--help"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Out.contains("--driver <DRIVER>")) << run;
    EXPECT_TRUE(run.Out.contains("Exit status:")) << run;
}

// ---- names that need quoting, text that is not UTF-8, the conventions of a command-line tool

TEST_F(MyrCfgTest, EveryPathListPrintsWorksAsAnArgument)
{
    // Names that need quotes in a path: a double quote, brackets, a hyphen and a leading blank. A
    // name with only inner blanks does not.
    for (const QString &name :
         {QStringLiteral("A\"B"), QStringLiteral("[X]"), QStringLiteral("My DB"),
          QStringLiteral("MY-DB"), QStringLiteral(" lead")}) {
        const TRun run = Run({"new", "alias", name, "--driver", "STANDARD", "PATH=/p"});
        ASSERT_EQ(run.Exit, 0) << run;
    }
    const TRun list = Run({"list", "aliases"});
    ASSERT_EQ(list.Exit, 0) << list;
    QStringList paths;
    for (const QString &line : list.Out.split('\n', Qt::SkipEmptyParts))
        paths << line.section('\t', 0, 0);
    EXPECT_TRUE(paths.contains("Databases/\"A\"\"B\"")) << list;
    EXPECT_TRUE(paths.contains("Databases/\"[X]\"")) << list;
    EXPECT_TRUE(paths.contains("Databases/My DB")) << list;
    EXPECT_TRUE(paths.contains("Databases/\" lead\"")) << list;
    // 7 = DEMO and SALES plus the five made above. Each printed path must work as an argument to
    // show and get.
    ASSERT_EQ(paths.size(), 7) << list;
    for (const QString &path : paths) {
        TRun run = Run({"show", path});
        EXPECT_EQ(run.Exit, 0) << path.toStdString() << '\n' << run;
        run = Run({"get", path, "PATH"});
        EXPECT_EQ(run.Exit, 0) << run;
    }
    // Renamed and deleted by the path list printed; driver paths ignore case as alias paths do.
    TRun run = Run({"rename", "Databases/\"A\"\"B\"", "C\"D"});
    // The quoted path addresses "A\"B", and the new name is given plain. A quote inside a quoted
    // path is doubled, so "A""B" is A"B.
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue(DbInfo("C\"D"), "PATH"), "/p");
    run = Run({"delete", "Databases/\"C\"\"D\""});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_FALSE(FileHasSection(DbInfo("C\"D")));
    // Driver paths ignore case like alias paths: "paradox" finds PARADOX.
    EXPECT_EQ(Run({"show", "Configuration/Drivers/Native/paradox"}).Exit, 0);
    // Without its quotes, a name with "-" is not found, even in lower case.
    EXPECT_EQ(Run({"show", "databases/my-db"}).Exit, 2) << "a name with - needs its quotes";
}

// Arguments that are not valid UTF-8 are refused with exit 2 and nothing is saved; UTF-8 text goes
// through unchanged.
TEST_F(MyrCfgTest, TextThatIsNotUtf8IsRefusedAndNothingIsStored)
{
    const QByteArray before = Bytes(ConfigFile());
    // bash's $'...' turns the escapes into raw bytes in the arguments. QProcess takes QString
    // arguments and could not pass invalid UTF-8, which is why these run through RunShell.
    for (const QString &script :
         {QStringLiteral("myrcfg new alias $'A\\xffB' --driver STANDARD"),
          QStringLiteral("myrcfg set Databases/DEMO $'PATH=/d\\xc3'"),
          QStringLiteral("myrcfg rename Databases/DEMO $'D\\xe9MO'"),
          QStringLiteral("myrcfg copy Databases/DEMO $'\\xff'"),
          QStringLiteral("myrcfg new odbc-driver $'B\\xffR' --odbc-driver SQLite3")}) {
        const TRun run = RunShell(script);
        EXPECT_EQ(run.Exit, 2) << script.toStdString() << '\n' << run;
        EXPECT_TRUE(run.Err.contains("is not valid text")) << script.toStdString() << '\n' << run;
        EXPECT_EQ(Bytes(ConfigFile()), before) << script.toStdString();
    }
    // Text that is UTF-8 goes through as it is.
    const TRun run = Run({"set", "Databases/DEMO", QStringLiteral("PATH=/d\u00e9j\u00e0")});
    // Accented letters in valid UTF-8 are stored and read back exactly.
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue(DbInfo("DEMO"), "PATH"), QStringLiteral("/d\u00e9j\u00e0"));
}

// --version, per-command help, failure to write output, failures on stderr, escapes in messages,
// command-line words as types in JSON, and get printing the value alone.
TEST_F(MyrCfgTest, ConventionsOfACommandLineTool)
{
    TRun run = Run({"--version"});
    EXPECT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Out.startsWith("myrcfg ")) << run;

    // Help for the word "new" lists only the new subcommands, not every command.
    run = Run({"new", "--help"});
    EXPECT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Out.contains("myrcfg new alias NAME")) << run;
    EXPECT_TRUE(run.Out.contains("myrcfg new odbc-driver NAME")) << run;
    EXPECT_FALSE(run.Out.contains("save-as")) << "only the new commands: " << run;

    // Output that cannot be written fails the command.
    run = RunShell("myrcfg list --json >/dev/full");
    // /dev/full refuses every write, so the command must notice and fail instead of exiting 0.
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_TRUE(run.Err.contains("could not be written")) << run;

    // A failed test is a message on standard error.
    ASSERT_EQ(Run({"set", "Databases/SALES", "PATH=" + m_dir.FilePath("gone")}).Exit, 0);
    // SALES now points at a missing folder: stdout stays empty and the failure goes to stderr.
    run = Run({"test", "SALES"});
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_TRUE(run.Out.isEmpty()) << run;
    EXPECT_TRUE(run.Err.contains("SALES: failed after")) << run;

    // Control characters in a message are written as escapes.
    run = Run({"show", QStringLiteral("Databases/\x1b[2J\nX")});
    // The path holds ESC and a newline. The message shows them as \x1b and \n, and the raw ESC
    // byte never reaches stderr.
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_FALSE(run.Err.contains(QChar(0x1b))) << run;
    EXPECT_TRUE(run.Err.contains("Databases/\\x1b[2J\\nX")) << run;

    // Types are the command line's words, not class names.
    run = Run({"show", "--json", "Configuration/System/INIT"});
    // Types are the command line's words: "settings" for a System section and "folder" for a
    // branch.
    EXPECT_EQ(Json(run).value("type").toString(), "settings") << run;
    run = Run({"show", "--json", "Configuration/Drivers"});
    EXPECT_EQ(Json(run).value("type").toString(), "folder") << run;

    // get writes the value alone.
    run = Run({"get", "Databases/DEMO", "PATH"});
    // get prints only the value and a newline, usable in a script's $(...).
    EXPECT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(run.Out, DataDir() + '\n');
}

// set, new and copy report their changes as JSON with --json, and -q prints nothing on success.
TEST_F(MyrCfgTest, ChangeCommandsReportWhatChangedAsJsonAndQuietSaysNothing)
{
    TRun run = Run({"set", "--json", "Databases/DEMO", "PATH=/one"});
    ASSERT_EQ(run.Exit, 0) << run;
    QJsonObject report = Json(run);
    // The report gives each setting's value before and after, e.g. PATH from DataDir() to "/one".
    EXPECT_TRUE(report.value("changed").toBool());
    const QJsonObject updated = report.value("updated").toArray().at(0).toObject();
    EXPECT_EQ(updated.value("path").toString(), "Databases/DEMO");
    EXPECT_EQ(updated.value("settings").toArray().at(0).toObject(),
              (QJsonObject{{"name", "PATH"}, {"before", DataDir()}, {"after", "/one"}}));

    // The same set again reports changed false, with exit 0.
    run = Run({"set", "--json", "Databases/DEMO", "PATH=/one"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_FALSE(Json(run).value("changed").toBool()) << run;

    // With --check, the plan says changed and check, and lists what would be created.
    run = Run({"new", "alias", "NEWONE", "--driver", "STANDARD", "--json", "--check"});
    EXPECT_EQ(run.Exit, 1) << run;
    report = Json(run);
    EXPECT_TRUE(report.value("changed").toBool());
    EXPECT_TRUE(report.value("check").toBool());
    EXPECT_EQ(report.value("created").toArray(), QJsonArray{"Databases/NEWONE"});

    // -q comes before the command. The copy happens anyway, with stdout empty.
    run = Run({"-q", "copy", "Databases/DEMO", "COPIED"});
    EXPECT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Out.isEmpty()) << run;
    EXPECT_EQ(FileValue(DbInfo("COPIED"), "PATH"), "/one");
}

// Run twice, each "ensure" step changes once and then exits 0 with nothing to do.
TEST_F(MyrCfgTest, EnsureFormsAreIdempotent)
{
    // Only reserves the name OTHER.CFG. It is removed below because QFile::copy will not
    // overwrite.
    const QString other = m_dir.WriteFile(QStringLiteral("OTHER.CFG"), {});
    {
        // A file to merge, written by the engine: one alias more than the file in use.
        ASSERT_TRUE(QFile::remove(other));
        // OTHER.CFG is MYR.CFG plus MERGED and minus SALES. The merge step then has work to do,
        // and the rename of SALES comes first in the steps.
        ASSERT_TRUE(QFile::copy(ConfigFile(), other));
        ASSERT_EQ(Run({"--config", other, "new", "alias", "MERGED", "--driver", "STANDARD"}).Exit,
                  0);
        ASSERT_EQ(Run({"--config", other, "delete", "Databases/SALES"}).Exit, 0);
    }
    // Each "ensure" form: --if-missing and --if-exists make a second run nothing to change instead
    // of a refusal. Steps run in order, so the delete removes the alias the first step made.
    const std::vector<QStringList> steps = {
        {"new", "alias", "ENSURED", "--driver", "STANDARD", "--if-missing"},
        {"new", "odbc-driver", "BRIDGE", "--odbc-driver", "SQLite3", "--if-missing"},
        {"copy", "Databases/DEMO", "DEMOCOPY", "--if-missing"},
        {"rename", "Databases/SALES", "SALES2", "--if-exists"},
        {"delete", "Databases/ENSURED", "--if-exists"},
        {"merge", other},
    };
    // Per step: --check (1), the real run (0), the run again (0, "nothing to change", same bytes),
    // then --check again (0).
    for (const QStringList &step : steps) {
        TRun run = Run(QStringList(step) << "--check");
        EXPECT_EQ(run.Exit, 1) << step.join(' ').toStdString() << '\n' << run;
        run = Run(step);
        EXPECT_EQ(run.Exit, 0) << step.join(' ').toStdString() << '\n' << run;
        const QByteArray after = Bytes(ConfigFile());
        run = Run(step);
        EXPECT_EQ(run.Exit, 0) << step.join(' ').toStdString() << '\n' << run;
        EXPECT_TRUE(run.Out.contains("nothing to change")) << step.join(' ').toStdString() << run;
        EXPECT_EQ(Bytes(ConfigFile()), after) << step.join(' ').toStdString();
        run = Run(QStringList(step) << "--check");
        EXPECT_EQ(run.Exit, 0) << step.join(' ').toStdString() << '\n' << run;
    }
    // After all steps: MERGED came with the merge, SALES became SALES2, and SALES was not brought
    // back by the merge.
    EXPECT_TRUE(FileHasSection(DbInfo("MERGED")));
    EXPECT_TRUE(FileHasSection(DbInfo("SALES2")));
    EXPECT_FALSE(FileHasSection(DbInfo("SALES")));
}

// When a data source's name is taken by an alias of another driver, new odbc-driver makes the
// alias under another name and says which one, for each data source in the order given.
TEST_F(MyrCfgTest, NewOdbcDriverSaysWhichAliasNamesItMade)
{
    // "Orders" is taken by an alias of another driver: its data source's alias gets another name.
    ASSERT_EQ(Run({"new", "alias", "Orders", "--driver", "STANDARD"}).Exit, 0);
    // "Orders" is taken by a STANDARD alias made above, so that data source's alias is renamed.
    TRun run = Run({"new", "odbc-driver", "BRIDGE", "--odbc-driver", "SQLite3", "--dsn", "Orders",
                    "--dsn", "Stock", "--json"});
    ASSERT_EQ(run.Exit, 0) << run;
    QStringList created;
    for (const QJsonValue &path : Json(run).value("created").toArray())
        created << path.toString();
    // 3 = the driver, Stock, and the renamed alias for Orders. The driver comes first.
    ASSERT_EQ(created.size(), 3) << run;
    EXPECT_EQ(created.at(0), "Configuration/Drivers/ODBC/BRIDGE");
    EXPECT_TRUE(created.contains("Databases/Stock")) << run;
    // The renamed alias starts with "Orders" and has at least one more character.
    const QString renamed = created.filter(QRegularExpression("^Databases/Orders.")).value(0);
    ASSERT_FALSE(renamed.isEmpty()) << run;
    // mid(10) drops "Databases/", which is 10 characters, leaving the alias name. Its DB OPEN must
    // name the data source Orders.
    EXPECT_EQ(
        FileValue(QStringLiteral("\\DATABASES\\%1\\DB OPEN").arg(renamed.mid(10)), "ODBC DSN"),
        "Orders");

    // Deletes the driver and its aliases so the next run starts without them.
    ASSERT_EQ(Run({"delete", "Configuration/Drivers/ODBC/BRIDGE", "--with-aliases"}).Exit, 0);
    // The text output says why the name differs.
    run = Run({"new", "odbc-driver", "BRIDGE", "--odbc-driver", "SQLite3", "--dsn", "Orders"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Out.contains("for data source \"Orders\", whose name is taken")) << run;

    // Both names taken, the data sources given out of the names' order: each line names the
    // alias made for its own data source, in the order given.
    ASSERT_EQ(Run({"delete", "Configuration/Drivers/ODBC/BRIDGE", "--with-aliases"}).Exit, 0);
    // Now Stock is taken as well, and the data sources are given Stock first.
    ASSERT_EQ(Run({"new", "alias", "Stock", "--driver", "STANDARD"}).Exit, 0);
    // The output is the driver line and then one line per data source, in the order given.
    run = Run({"new", "odbc-driver", "BRIDGE", "--odbc-driver", "SQLite3", "--dsn", "Stock",
               "--dsn", "Orders"});
    ASSERT_EQ(run.Exit, 0) << run;
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run;
    for (int i = 1; i < 3; ++i) {
        const QString dataSource = i == 1 ? "Stock" : "Orders";
        // The alias name captured from the line must belong to the data source that line names.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^new alias Databases/(\\S+) \\(for data source "
                                              "\"%1\", whose name is taken\\)$")
                                   .arg(dataSource))
                .match(lines.at(i));
        ASSERT_TRUE(match.hasMatch()) << run;
        EXPECT_EQ(FileValue(QStringLiteral("\\DATABASES\\%1\\DB OPEN").arg(match.captured(1)),
                            "ODBC DSN"),
                  dataSource)
            << run;
    }
}

// ---- export, import, diff

TEST_F(MyrCfgTest, ExportImportIntoAnEmptyFileReproducesTheConfiguration)
{
    // The state to reproduce: an alias with quotes in its name, a bridge driver with its alias, a
    // changed System setting and a changed native driver setting.
    ASSERT_EQ(Run({"new", "alias", "My \"DB\"", "--driver", "STANDARD", "PATH=/x"}).Exit, 0);
    ASSERT_EQ(
        Run({"new", "odbc-driver", "BRIDGE", "--odbc-driver", "SQLite3", "--dsn", "Orders"}).Exit,
        0);
    ASSERT_EQ(Run({"set", "Configuration/System/INIT", "LOCAL SHARE=TRUE"}).Exit, 0);
    ASSERT_EQ(Run({"set", "Configuration/Drivers/Native/PARADOX", "NET DIR=/net"}).Exit, 0);

    // The round trip is run once in the text form and once in JSON.
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        QStringList exportArgs{"export"};
        if (json)
            exportArgs << "--json";
        // The export of MYR.CFG is both the document imported below and the output the copy must
        // reproduce.
        const TRun original = Run(exportArgs);
        ASSERT_EQ(original.Exit, 0) << original;
        const QString state =
            m_dir.WriteFile(json ? "state.json" : "state.txt", original.Out.toUtf8());
        // A separate file per pass, holding only the engine's built-in settings.
        const QString copy = EmptyConfigFile(json ? "copyj.cfg" : "copyt.cfg");
        const QByteArray empty = Bytes(copy);

        TRun run = Run({"--config", copy, "import", "--check", state});
        EXPECT_EQ(run.Exit, 1) << run;
        // The plan quotes the name: My "DB" becomes "My ""DB""".
        EXPECT_TRUE(run.Out.contains("would create Databases/\"My \"\"DB\"\"\"")) << run;
        EXPECT_EQ(Bytes(copy), empty) << "--check writes nothing";

        run = Run({"--config", copy, "import", state});
        ASSERT_EQ(run.Exit, 0) << run;
        // The copy's export must equal the original's byte for byte.
        run = Run(QStringList{"--config", copy} << exportArgs);
        EXPECT_EQ(run.Out, original.Out);
        EXPECT_EQ(FileValue("\\SYSTEM\\INIT", "LOCAL SHARE", copy), "TRUE");
        EXPECT_EQ(FileValue("\\DRIVERS\\BRIDGE\\INIT", "ODBC DRIVER", copy), "SQLite3");

        // Applied again it changes nothing; diff finds the files equal.
        const QByteArray bytes = Bytes(copy);
        // Importing the same document again changes nothing, including under --check, and diff
        // finds the two files equal.
        run = Run({"--config", copy, "import", state});
        EXPECT_EQ(run.Exit, 0) << run;
        EXPECT_TRUE(run.Out.contains("nothing to change")) << run;
        EXPECT_EQ(Bytes(copy), bytes);
        EXPECT_EQ(Run({"--config", copy, "import", "--check", state}).Exit, 0);
        run = Run({"diff", ConfigFile(), copy});
        EXPECT_EQ(run.Exit, 0) << run;
    }
}

// Random files the engine loads (System sections, ODBC-bridge drivers and aliases, each with
// settings beyond the engine's list) go through export, import into a file of the header line
// only, and export again: the same bytes, and diff finds the files equal. bench/cli/roundtrip_bench
// runs many more.
TEST_F(MyrCfgTest, EveryFileTheEngineLoadsSurvivesExportAndImport)
{
    // The same environment Start gives myrcfg, passed to the round-trip helpers, which start it
    // themselves.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", "libodbcinst.so.2 libodbc.so.2");
    environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    // A bridge driver template made with myrcfg in the test folder. It must not be empty, or the
    // random files below would have no bridge.
    const roundtrip::TBridgeTemplate bridge =
        roundtrip::BridgeTemplate(MYR_CLI_PROGRAM, environment, m_dir.Path(), "SQLite3");
    ASSERT_FALSE(bridge.isEmpty());
    // A fixed seed, so every run tests the same 12 files.
    std::mt19937 rng(20261213);
    for (int i = 0; i < 12; ++i) {
        // A random file the engine loads, with System sections, bridge drivers and aliases.
        const QByteArray file = roundtrip::ConfigFile(rng, bridge);
        const roundtrip::TOutcome outcome =
            roundtrip::RoundTrip(MYR_CLI_PROGRAM, environment, m_dir.Path(), file, i % 2 == 1);
        // An empty Failure means both exports matched and diff found the files equal. Otherwise
        // the message carries the file and both exports.
        EXPECT_TRUE(outcome.Failure.isEmpty())
            << "case " << i << ": " << outcome.Failure.toStdString() << "\nfile:\n"
            << file.toStdString() << "\nfirst export:\n"
            << outcome.First.toStdString() << "\nsecond export:\n"
            << outcome.Second.toStdString();
    }
}

// What the engine reads from a file and the text form would have read as something else: a
// "/" in an alias name, setting names starting with "@" or "#" or a blank, settings the driver
// does not list, and System sections left out (the built-in defaults).
TEST_F(MyrCfgTest, ExportedNamesAndSettingsReadBackAsThemselves)
{
    // By hand: an alias with "/" in its name, setting names starting with "@", "#" and blanks,
    // settings outside the driver's list, and TIME as the only System section.
    const QString file = m_dir.WriteFile(
        "HAND.CFG", ";MYRCFG 1 UTF-8\n\n[\\DATABASES\\sl/ash\\DB INFO]\nTYPE=STANDARD\n"
                    "PATH=/x\n\n[\\DATABASES\\sl/ash\\DB OPEN]\nDEFAULT DRIVER=PARADOX\n"
                    "ENABLE BCD=FALSE\n@driver=ORACLE\n#HIDDEN=1\n  PAD =\t v \nBATCH COUNT=5\n"
                    "\n[\\SYSTEM\\FORMATS\\TIME]\nAMSTRING=vorm\n");
    TRun run = Run({"--config", file, "export"});
    ASSERT_EQ(run.Exit, 0) << run;
    // The "/" name is quoted in the path, and @driver names the alias's real driver.
    EXPECT_TRUE(run.Out.contains("[Databases/\"sl/ash\"]\n@driver=STANDARD\n")) << run;
    // Setting names that would read as directives or comments are quoted.
    EXPECT_TRUE(run.Out.contains("\n\"#HIDDEN\"=1\n\"@driver\"=ORACLE\n")) << run;
    // Blanks and a tab around the name and value are kept inside the quotes.
    EXPECT_TRUE(run.Out.contains("\n\"  PAD \"=\t v \n")) << run;
    // INIT is missing from the file, so export gives its built-in values, AUTO ODBC=TRUE among
    // them.
    EXPECT_TRUE(run.Out.contains("[Configuration/System/INIT]\nAUTO ODBC=TRUE\n")) << run;

    // Every command takes the System section, or setting, the file leaves out as its default.
    run = Run({"--config", file, "get", "Configuration/System/Formats/Date", "SEPARATOR"});
    // The DATE section is missing too; get gives its default separator, "/".
    EXPECT_EQ(run.Out, "/\n") << run;
    run = Run({"--config", file, "set", "Configuration/System/Formats/Time", "PMSTRING=nachm"});
    ASSERT_EQ(run.Exit, 0) << run;
    // PMSTRING came from the default "PM"; the AMSTRING the file held stays.
    EXPECT_TRUE(run.Out.contains("PMSTRING \"PM\" -> \"nachm\"")) << run;
    EXPECT_EQ(FileValue("\\SYSTEM\\FORMATS\\TIME", "PMSTRING", file), "nachm");
    EXPECT_EQ(FileValue("\\SYSTEM\\FORMATS\\TIME", "AMSTRING", file), "vorm");
    run = Run({"--config", file, "set", "Configuration/System/Formats/Date", "SEPARATOR=-"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue("\\SYSTEM\\FORMATS\\DATE", "SEPARATOR", file), "-");
    // Setting one DATE value writes the section, with MODE at its default "0".
    EXPECT_EQ(FileValue("\\SYSTEM\\FORMATS\\DATE", "MODE", file), "0");
    run = Run({"diff", file, EmptyConfigFile("EMPTY.CFG")});
    EXPECT_EQ(run.Exit, 1) << run;
    // INIT must not be listed as different, since the built-in values match what the empty file
    // holds.
    EXPECT_FALSE(run.Out.contains("System/INIT")) << "the defaults equal the file's: " << run;

    // An alias of the file in use gets the settings its driver does not list, beside its own.
    run = Run({"--config", file, "export", "Databases"});
    // The aliases of HAND.CFG as a document, imported into MYR.CFG.
    const QString document = m_dir.WriteFile("aliases.txt", run.Out.toUtf8());
    run = Run({"import", document});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue(DbInfo("sl/ash"), "TYPE"), "STANDARD");
    // The unlisted "@driver" setting is stored as given.
    EXPECT_EQ(FileValue("\\DATABASES\\sl/ash\\DB OPEN", "@driver"), "ORACLE");
    const QString demo = m_dir.WriteFile("demo.txt", "[Databases/DEMO]\nBATCH COUNT=7\n");
    run = Run({"import", demo});
    ASSERT_EQ(run.Exit, 0) << run;
    // An unlisted setting through import works for an existing alias too.
    EXPECT_EQ(FileValue("\\DATABASES\\DEMO\\DB OPEN", "BATCH COUNT"), "7");
    run = Run({"set", "Databases/DEMO", "NO SUCH SETTING=1"});
    // set still checks the driver's list, unlike import.
    EXPECT_EQ(run.Exit, 2) << "set still refuses a name the alias does not have: " << run;
}

// A hand-written alias whose settings stand in the other section (a STANDARD alias's PATH under
// DB OPEN, a DB OPEN setting under DB INFO, or none at all) shows one row per setting, with the
// value opening uses; set writes the setting into its own section, the stray line gone, and
// reports what the file then holds. Another alias of the file keeps its lines.
TEST_F(MyrCfgTest, MisplacedAliasSettingsShowOneRowAndASetPutsThemInTheirSection)
{
    // Another alias, stored the usual way. Its lines must stay, moved ahead of ONLY in the saved
    // file.
    const QByteArray keep =
        "[\\DATABASES\\KEEP\\DB INFO]\nTYPE=STANDARD\n\n[\\DATABASES\\KEEP\\DB OPEN]\nPATH=/k\n";
    const QByteArray info = "[\\DATABASES\\ONLY\\DB INFO]\nTYPE=STANDARD\n";
    const QByteArray open = "\n[\\DATABASES\\ONLY\\DB OPEN]\n";
    // One hand-written layout of ONLY: the rows show gives, the setting given to set, the line it
    // prints, and ONLY as the file holds it afterwards.
    struct TCase {
        const char *Name;
        QByteArray Only;      // the alias ONLY as written by hand
        QStringList Shown;    // its rows
        const char *Setting;  // given to set
        const char *Said;
        QByteArray After;  // ONLY as the file holds it afterwards
    };
    // Each case puts a setting in the wrong section, or in both, or nowhere. After set it stands
    // once, in its own section.
    const TCase cases[] = {
        {"PATH only under DB OPEN",
         info + open + "DEFAULT DRIVER=PARADOX\nPATH=/x\n",
         {"Type=STANDARD", "DEFAULT DRIVER=PARADOX", "PATH=/x"},
         "PATH=/y",
         R"(set Databases/ONLY: PATH "/x" -> "/y")",
         info + "PATH=/y\n" + open + "DEFAULT DRIVER=PARADOX\n"},
        {"PATH in both sections",
         info + "PATH=/a\n" + open + "PATH=/b\nENABLE BCD=FALSE\n",
         {"Type=STANDARD", "ENABLE BCD=FALSE", "PATH=/a"},
         "PATH=/y",
         R"(set Databases/ONLY: PATH "/a" -> "/y")",
         info + "PATH=/y\n" + open + "ENABLE BCD=FALSE\n"},
        {"no PATH at all",
         info + open + "ENABLE BCD=FALSE\n",
         {"Type=STANDARD", "ENABLE BCD=FALSE", "PATH="},
         "PATH=/y",
         R"(set Databases/ONLY: PATH "" -> "/y")",
         info + "PATH=/y\n" + open + "ENABLE BCD=FALSE\n"},
        {"DEFAULT DRIVER under DB INFO",
         info + "PATH=/a\nDEFAULT DRIVER=PARADOX\n" + open + "ENABLE BCD=FALSE\n",
         {"Type=STANDARD", "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE", "PATH=/a"},
         "DEFAULT DRIVER=DBASE",
         R"(set Databases/ONLY: DEFAULT DRIVER "PARADOX" -> "DBASE")",
         info + "PATH=/a\n" + open + "ENABLE BCD=FALSE\nDEFAULT DRIVER=DBASE\n"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The same file name is rewritten for each case.
        const QString file =
            m_dir.WriteFile("HAND.CFG", ";MYRCFG 1 UTF-8\n\n" + c.Only + '\n' + keep);
        TRun run = Run({"--config", file, "show", "--json", "Databases/ONLY"});
        ASSERT_EQ(run.Exit, 0) << run;
        QStringList shown;
        for (const QJsonValue &row : Json(run).value("properties").toArray())
            shown << row.toObject().value("name").toString() + '=' +
                         row.toObject().value("value").toString();
        // One row per setting, in the order given. Where PATH is in both sections, the DB INFO
        // value "/a" is shown.
        EXPECT_EQ(shown, c.Shown);

        run = Run({"--config", file, "set", "Databases/ONLY", c.Setting});
        EXPECT_EQ(run.Exit, 0) << run;
        EXPECT_EQ(run.Out, QString::fromUtf8(c.Said) + '\n');
        // The saved file puts KEEP first and ONLY after it; KEEP's bytes are unchanged.
        EXPECT_EQ(Bytes(file).toStdString(),
                  (";MYRCFG 1 UTF-8\n\n" + keep + '\n' + c.After).toStdString());
    }
}

// A change the file does not take (a password, which the engine never stores, in a hand-written
// file) is not reported as made: the command names it on standard error and fails; the change
// saved beside it is reported, in text and in JSON.
TEST_F(MyrCfgTest, AChangeTheFileDoesNotHoldIsNotReportedAsMade)
{
    // A hand-written file with a PASSWORD under DB OPEN. As the comment above says, the engine
    // never stores one.
    const QByteArray hand =
        ";MYRCFG 1 UTF-8\n\n[\\DATABASES\\P\\DB INFO]\nTYPE=STANDARD\nPATH=/p\n\n"
        "[\\DATABASES\\P\\DB OPEN]\nPASSWORD=old\n";
    // The same two changes as the set case, as an import document.
    const QString document = m_dir.WriteFile("p.txt", "[Databases/P]\nPASSWORD=new\nPATH=/pp\n");
    const struct {
        const char *Name;
        QStringList Args;
    } cases[] = {
        {"set", {"set", "Databases/P", "PASSWORD=new", "PATH=/pp"}},
        {"import", {"import", document}},
    };
    // Each way, set and import, in text and in JSON.
    for (const auto &c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (json ? " --json" : ""));
            const QString file = m_dir.WriteFile("P.CFG", hand);
            QStringList args = QStringList{"--config", file} << c.Args;
            if (json)
                args << "--json";
            const TRun run = Run(args);
            // The stored change is reported and the one not stored is named on stderr; the command
            // still exits 2.
            EXPECT_EQ(run.Exit, 2) << run;
            EXPECT_TRUE(run.Err.contains(
                R"(Databases/P: PASSWORD was set to "new", but the file holds "old")"))
                << run;
            if (json) {
                const QJsonArray updated = Json(run).value("updated").toArray();
                ASSERT_EQ(updated.size(), 1) << run;
                // JSON lists only PATH as updated.
                EXPECT_EQ(updated.at(0).toObject().value("settings").toArray(),
                          (QJsonArray{
                              QJsonObject{{"name", "PATH"}, {"before", "/p"}, {"after", "/pp"}}}));
            } else {
                EXPECT_EQ(run.Out, "set Databases/P: PATH \"/p\" -> \"/pp\"\n");
            }
            EXPECT_EQ(FileValue("\\DATABASES\\P\\DB INFO", "PATH", file), "/pp");
            // The file has PATH changed and the old password unchanged.
            EXPECT_EQ(FileValue("\\DATABASES\\P\\DB OPEN", "PASSWORD", file), "old");
        }
    }
}

// The check of a change counts only what the file stores: deleting a stored alias named as a data
// source is reported done, though the data source of that name stays listed.
TEST_F(MyrCfgTest, AStoredAliasNamedAsADataSourceIsCheckedInTheFileAlone)
{
    // A stored alias with the name of an odbc.ini data source.
    TRun run = Run({"new", "alias", "Orders", "--driver", "STANDARD", "PATH=/orders"});
    ASSERT_EQ(run.Exit, 0) << run;
    ASSERT_EQ(Run({"set", "Configuration/System/INIT", "AUTO ODBC=TRUE"}).Exit, 0);
    // With AUTO ODBC on, the data source's virtual alias shares the name. The delete is judged by
    // the file alone and reported done.
    run = Run({"delete", "Databases/Orders"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(run.Out, "delete Databases/Orders\n");
    // Absent from the file: std::nullopt converts to false.
    EXPECT_FALSE(FileValue(DbInfo(QStringLiteral("Orders")), QStringLiteral("PATH")));
    run = Run({"list", "aliases"});
    // The virtual alias of the data source is still listed.
    EXPECT_TRUE(run.Out.contains("Orders")) << "the data source is listed still: " << run;
}

// Settings beyond the engine's list in System sections and driver sections, as another
// program's file may hold them, are imported (into the section, or the driver's INIT), and
// read back as they were given.
TEST_F(MyrCfgTest, ImportStoresSettingsBeyondTheListOfSystemAndDriverSections)
{
    // Unlisted settings for INIT, the DATE format, PARADOX and a new bridge BRIDGE, one of them
    // quoted, with blanks kept in its value.
    const QString document = m_dir.WriteFile(
        "extra.txt", "[Configuration/System/INIT]\nMY EXTRA=1\n\n"
                     "[Configuration/System/Formats/Date]\n\"#ODD\"= two \n\n"
                     "[Configuration/Drivers/Native/PARADOX]\nPARA EXTRA=3\nNET DIR=/net\n\n"
                     "[Configuration/Drivers/ODBC/BRIDGE]\n@driver=SQLite3\nBR EXTRA=4\n");
    TRun run = Run({"import", document});
    ASSERT_EQ(run.Exit, 0) << run;
    // A setting the section did not have is reported from "" to its value.
    EXPECT_TRUE(run.Out.contains(R"(set Configuration/System/INIT: MY EXTRA "" -> "1")")) << run;
    // Each value is read back as given, blanks included.
    EXPECT_EQ(FileValue("\\SYSTEM\\INIT", "MY EXTRA"), "1");
    EXPECT_EQ(FileValue("\\SYSTEM\\FORMATS\\DATE", "#ODD"), " two ");
    EXPECT_EQ(FileValue("\\DRIVERS\\PARADOX\\INIT", "PARA EXTRA"), "3");
    EXPECT_EQ(FileValue("\\DRIVERS\\PARADOX\\INIT", "NET DIR"), "/net");
    EXPECT_EQ(FileValue("\\DRIVERS\\BRIDGE\\INIT", "BR EXTRA"), "4");

    run = Run({"export"});
    for (const char *line :
         {"\nMY EXTRA=1\n", "\n\"#ODD\"= two \n", "\nPARA EXTRA=3\n", "\nBR EXTRA=4\n"})
        EXPECT_TRUE(run.Out.contains(line)) << line << '\n' << run;
    const QByteArray bytes = Bytes(ConfigFile());
    // The same document again changes nothing, and the bytes stay.
    run = Run({"import", document});
    EXPECT_TRUE(run.Out.contains("nothing to change")) << run;
    EXPECT_EQ(Bytes(ConfigFile()), bytes);
    // set still refuses names outside the section's list.
    run = Run({"set", "Configuration/System/INIT", "NO SUCH SETTING=1"});
    EXPECT_EQ(run.Exit, 2) << "set still refuses a name the section does not have: " << run;
}

TEST_F(MyrCfgTest, ImportChangesWhatDiffersPrunesOnRequestAndDiffNamesIt)
{
    // A document rooted at Databases: DEMO with a new PATH, NEWONE new, SALES not listed.
    const QString state = m_dir.WriteFile(
        "state.txt", "# the aliases wanted\n@root=Databases\n\n[Databases/DEMO]\n@driver=STANDARD\n"
                     "PATH=/wanted\n\n[Databases/NEWONE]\n@driver=STANDARD\nPATH=/new\n");
    const QString before = m_dir.FilePath("BEFORE.CFG");
    // A copy of the starting file, for the comparisons and diff below.
    ASSERT_TRUE(QFile::copy(ConfigFile(), before));

    // The plan creates NEWONE, deletes SALES and updates DEMO, all with --prune, and nothing is
    // written.
    TRun run = Run({"import", "--check", "--prune", "--json", state});
    EXPECT_EQ(run.Exit, 1) << run;
    QJsonObject plan = Json(run);
    EXPECT_EQ(plan.value("created").toArray(), QJsonArray{"Databases/NEWONE"});
    EXPECT_EQ(plan.value("deleted").toArray(), QJsonArray{"Databases/SALES"});
    EXPECT_EQ(plan.value("updated").toArray().at(0).toObject().value("path"), "Databases/DEMO");
    EXPECT_EQ(Bytes(ConfigFile()), Bytes(before));

    run = Run({"import", state});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue(DbInfo("DEMO"), "PATH"), "/wanted");
    // Without --prune, SALES stays.
    EXPECT_TRUE(FileHasSection(DbInfo("SALES"))) << "without --prune nothing is deleted";
    run = Run({"import", "--prune", state});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_FALSE(FileHasSection(DbInfo("SALES")));
    // The prune acts only under @root; INIT stays.
    EXPECT_TRUE(FileHasSection("\\SYSTEM\\INIT")) << "nothing outside the root is pruned";

    // The JSON diff of the starting file and the result, with one entry per path.
    run = Run({"diff", "--json", before, ConfigFile()});
    EXPECT_EQ(run.Exit, 1) << run;
    QStringList differences;
    for (const QJsonValue &value : Json(run).value("differences").toArray()) {
        const QJsonObject item = value.toObject();
        differences << item.value("path").toString() + ' ' + item.value("kind").toString();
        if (item.value("path") == "Databases/DEMO") {
            // For DEMO the PATH change appears as first and second values.
            EXPECT_EQ(item.value("settings").toArray().at(0).toObject(),
                      (QJsonObject{{"name", "PATH"}, {"first", DataDir()}, {"second", "/wanted"}}));
        }
    }
    // The order expected is DEMO, SALES, NEWONE.
    EXPECT_EQ(differences, (QStringList{"Databases/DEMO differs", "Databases/SALES only-in-first",
                                        "Databases/NEWONE only-in-second"}));
    run = Run({"diff", before, ConfigFile()});
    EXPECT_TRUE(run.Out.contains("- Databases/SALES (only in")) << run;
    EXPECT_TRUE(run.Out.contains("~ Databases/DEMO: PATH \"" + DataDir() + "\" -> \"/wanted\""))
        << run;
}

// Each bad import document exits 2 with its line or object in the message, and saves nothing.
TEST_F(MyrCfgTest, ImportRefusalsNameTheLineAndSaveNothing)
{
    // A document and a text stderr must contain.
    struct TCase {
        QByteArray Document;
        QString Message;
    };
    // Text and JSON documents. The cases with a refusal after a valid change prove the whole
    // import is refused, not just the bad part.
    const std::vector<TCase> cases = {
        {"[Databases/DEMO]\nno equals sign\n", "line 2: \"no equals sign\" is no NAME=VALUE"},
        {"PATH=/x\n", "line 1: a setting before the first [PATH]"},
        {"[Databases/DEMO]\nPATH=/a\nPATH=/b\n", "line 3: \"PATH\" is given twice"},
        {"[Databases/DEMO]\nPATH=/\xff\n", "line 2: the text is not UTF-8"},
        {"[Nowhere/X]\n", "\"Nowhere/X\" is no alias, driver or System section"},
        {"[Configuration/Drivers/Native/NOSUCH]\n", "import makes aliases and ODBC-bridge"},
        {"[Databases/FRESH]\nPATH=/x\n", "names no driver (@driver)"},
        // A refusal at the last object: the changes before it are not saved either.
        {"[Databases/DEMO]\nPATH=/changed\n[Databases/SALES]\nDEFAULT DRIVER=SOMETIMES\n",
         "DEFAULT DRIVER cannot have a value of SOMETIMES"},
        {"[Databases/FRESH]\n@driver=STANDARD\nDEFAULT DRIVER=SOMETIMES\nNOPE=1\n",
         "DEFAULT DRIVER cannot have a value of SOMETIMES"},
        {"{\"objects\": [{\"settings\": {}}]}", "object 0 has no \"path\""},
        {"{\"objects\": [{\"path\": \"Databases/DEMO\"}, {}]}", "object 1 has no \"path\""},
        {"{\"objects\": 3", "not a configuration document"},
    };
    // Taken once: no case may change the file.
    const QByteArray before = Bytes(ConfigFile());
    for (const TCase &c : cases) {
        // The same file name for each document.
        const QString file = m_dir.WriteFile("bad.txt", c.Document);
        const TRun run = Run({"import", file});
        EXPECT_EQ(run.Exit, 2) << c.Document.toStdString() << '\n' << run;
        EXPECT_TRUE(run.Err.contains(c.Message)) << c.Document.toStdString() << '\n' << run;
        EXPECT_EQ(Bytes(ConfigFile()), before) << c.Document.toStdString();
    }
}

// A change that is not saved (refused part way, or its save failed) prints no restart notice;
// the same change saved prints it.
TEST_F(MyrCfgTest, NoRestartNoticeAfterAFailedChange)
{
    // The notice a saved System change prints on stderr.
    const QString notice =
        QStringLiteral("All MYR applications must be restarted for changes to take effect.");
    // One INIT setting, which a saved import reports with the notice.
    const QString init = m_dir.WriteFile("init.txt", "[Configuration/System/INIT]\nMEMSIZE=30\n");
    // The same setting, then a refused value for SALES. The import is refused after the INIT
    // change is planned.
    const QString refused = m_dir.WriteFile(
        "refused.txt", "[Configuration/System/INIT]\nMEMSIZE=30\n[Databases/SALES]\n"
                       "DEFAULT DRIVER=SOMETIMES\n");
    // Each failed change: its arguments and the save step made to fail, or null when the import
    // itself is refused.
    const struct {
        const char *Name;
        QStringList Args;
        const char *FailStep;  // of the save, or nullptr
    } cases[] = {
        {"import, save fails", {"import", init}, "rename"},
        {"set, save fails", {"set", "Configuration/System/INIT", "MEMSIZE=31"}, "write"},
        {"import refused after a system setting", {"import", refused}, nullptr},
    };
    const QByteArray before = Bytes(ConfigFile());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A null value gives an empty optional, for a case with no save failure.
        TScopedEnv fail("MYR_FAIL_REPLACE",
                        c.FailStep ? std::optional<QString>(c.FailStep) : std::optional<QString>());
        const TRun run = Run(c.Args);
        EXPECT_NE(run.Exit, 0) << run;
        EXPECT_FALSE(run.Err.contains(notice)) << run;
        EXPECT_EQ(Bytes(ConfigFile()), before);
    }
    // The same import with nothing in its way is saved and prints the notice.
    const TRun run = Run({"import", init});
    EXPECT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Err.contains(notice)) << run;
}

// Hostile import documents: control characters, lone surrogates, names the engine refuses and
// values over its limit are refused with where they stand, by --check as by the real run; the
// message quotes a short excerpt with escapes, so no input reaches standard error as a line of
// its own; a document over the size limit is refused before it is read whole.
TEST_F(MyrCfgTest, HostileImportDocumentsAreRefusedWithThePositionAlsoByCheck)
{
    // A hostile document and a text stderr must contain.
    struct TCase {
        QByteArray Document;
        QString Message;
    };
    // A 1025-byte PATH value, "/" plus 1023 "v", one byte over the limit named in the expected
    // message.
    const QByteArray longValue = "[Databases/DEMO]\nPATH=/" + QByteArray(1023, 'v') + '\n';
    // Control characters, a lone surrogate, "=" in a name, a null value, a too-long value and a
    // long bad line. The long line's excerpt in the message is cut to 48 characters.
    const std::vector<TCase> cases = {
        {R"({"objects": [{"path": "Databases/NU\u0000LX", "driver": "STANDARD"}]})",
         R"(object 0 ("Databases/NU\x00LX"): the path holds the control character \x00 at )"
         "character 13"},
        {R"({"objects": [{"path": "Databases/DEMO", "settings": {"PATH": "/a\u0000b"}}]})",
         R"(the value of "PATH" holds the control character \x00 at character 3)"},
        {R"({"objects": [{"path": "Databases/DEMO", "settings": {"A\nB": "1"}}]})",
         R"(the setting name "A\nB" holds the control character \n at character 2)"},
        {R"({"objects": [{"path": "Databases/DEMO", "settings": {"A=B": "1"}}]})",
         R"(the setting name "A=B" holds "=" at character 2)"},
        {R"({"objects": [{"path": "Databases/DEMO", "settings": {"PATH": "\ud800"}}]})",
         "the value of \"PATH\" holds a lone surrogate (U+d800) at character 1"},
        {R"({"objects": [{"path": "Databases/DEMO", "settings": {"PATH": null}}]})",
         "the value of \"PATH\" is a string"},
        {"[Databases/DEMO]\nPATH=/a\x01"
         "b\n",
         R"(line 2: the value of "PATH" holds the control character \x01 at character 3)"},
        {QByteArray("[Databases/DEMO]\nPA\0TH=/x\n", 25),
         R"(line 2: the setting name "PA\x00TH" holds the control character \x00 at character 3)"},
        {"[Databases/NEW\x1b[31m]\n@driver=STANDARD\n",
         R"(line 1: the path "Databases/NEW\x1b[31m" holds the control character \x1b)"},
        {longValue, "line 2: the value of \"PATH\" is 1024 bytes long; the most is 1,023"},
        {"[Databases/DEMO]\n" + QByteArray(200, 'x') + "\n",
         "line 2: \"" + QString(48, u'x') + "\"... is no NAME=VALUE setting"},
        // The alias's own checks, which --check once left to the real run.
        {"[Databases/FRESH]\n@driver=STANDARD\nENABLE BCD=MAYBE\n", "ENABLE BCD"},
    };
    const QByteArray before = Bytes(ConfigFile());
    for (const TCase &c : cases) {
        // The same file for every case.
        const QString file = m_dir.WriteFile("hostile.doc", c.Document);
        // Each case runs for real and with --check, and both must refuse the same way.
        for (const bool check : {false, true}) {
            QStringList args{"import", file};
            if (check)
                args << "--check";
            const TRun run = Run(args);
            const std::string what = c.Document.left(60).toStdString() + (check ? " --check" : "");
            EXPECT_EQ(run.Exit, 2) << what << '\n' << run;
            EXPECT_TRUE(run.Err.contains(c.Message)) << what << '\n' << run;
            // Every stderr line starts with "myrcfg: ", so no part of the document reaches stderr
            // as a line of its own.
            for (const QString &line : run.Err.split('\n', Qt::SkipEmptyParts))
                EXPECT_TRUE(line.startsWith("myrcfg: ")) << what << ": a line of its own\n" << run;
            // Fewer than 400 characters: the excerpt is short.
            EXPECT_LT(run.Err.size(), 400) << what << '\n' << run;
            EXPECT_EQ(Bytes(ConfigFile()), before) << what;
        }
    }

    // Over the limit: a file by its size, standard input once the limit has come.
    const QString big = m_dir.WriteFile("big.doc", QByteArray(5 * 1024 * 1024, '\0'));
    // 5 MiB (5242880 bytes) is over the 4 MiB (4194304 bytes) limit, and is refused by the file's
    // size before reading.
    TRun run = Run({"import", big});
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_TRUE(run.Err.contains("is 5242880 bytes, more than the 4194304 bytes import reads"))
        << run;
    // 100 MB of zeros on stdin is refused once more than the limit has been read.
    run = RunShell(QStringLiteral("head -c 100000000 /dev/zero | myrcfg import -"));
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_TRUE(run.Err.contains("standard input is larger, more than the 4194304 bytes")) << run;
    const QString small = m_dir.WriteFile("small.doc", "[Databases/DEMO]\nPATH=/limit\n");
    // --max-size 16 lowers the limit below the 31-byte document; "1K" gives 1024, which allows it.
    run = Run({"import", "--max-size", "16", small});
    EXPECT_TRUE(run.Err.contains("more than the 16 bytes import reads (--max-size)")) << run;
    EXPECT_EQ(Bytes(ConfigFile()), before);
    run = Run({"import", "--max-size", "1K", small});
    EXPECT_EQ(run.Exit, 0) << run;
}

// --check runs the checks of the real run: where the real run refuses, --check exits 2 too.
TEST_F(MyrCfgTest, CheckRefusesWhatTheRealRunRefuses)
{
    // Each case is refused by the real run, and --check must refuse it with 2 as well, not report
    // it as a change.
    const std::vector<QStringList> cases = {
        {"set", "Databases/DEMO", "PATH=/" + QString(1100, u'p')},
        {"set", "Databases/DEMO", QStringLiteral("PATH=/a\u0001b")},
        {"set", "Configuration/System/INIT", "MAXFILEHANDLES=1000000000000"},
        {"new", "alias", QStringLiteral("BAD\u0007NAME"), "--driver", "STANDARD"},
        {"new", "alias", "FRESH", "--driver", "STANDARD", "ENABLE BCD=MAYBE"},
    };
    const QByteArray before = Bytes(ConfigFile());
    for (const QStringList &args : cases) {
        const std::string what = args.join(' ').left(80).toStdString();
        // --check goes first, so a real run saving by mistake would not affect its check.
        const TRun check = Run(QStringList(args) << "--check");
        const TRun real = Run(args);
        EXPECT_EQ(real.Exit, 2) << what << '\n' << real;
        EXPECT_EQ(check.Exit, 2) << what << '\n' << check;
        EXPECT_EQ(Bytes(ConfigFile()), before) << what;
    }
}

// A file that cannot be a configuration file is named with the reason, whether --config names
// it or the machine hive registers it.
TEST_F(MyrCfgTest, MessagesGiveTheRealReasonAFileIsNotTaken)
{
    // A named pipe in the folder, a kind of file a configuration file cannot be.
    const QString fifo = m_dir.FilePath("pipe.cfg");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct TCase {
        QString File;
        QString Message;
    };
    // The pipe, two devices, the folder itself and a missing file, each with its reason.
    const std::vector<TCase> cases = {
        {fifo, "pipe.cfg is a named pipe (FIFO), not a file"},
        {"/dev/null", "/dev/null is a device, not a file"},
        {"/dev/zero", "/dev/zero is a device, not a file"},
        {m_dir.Path(), "is a folder, not a file"},
        {m_dir.FilePath("MISSING.CFG"), "MISSING.CFG does not exist"},
    };
    for (const TCase &c : cases) {
        // Both ways a file is named, --config and diff, must give the same reason.
        TRun run = Run({"--config", c.File, "list"});
        EXPECT_EQ(run.Exit, 2) << c.File.toStdString() << '\n' << run;
        EXPECT_TRUE(run.Err.contains("The configuration file " + c.File)) << run;
        EXPECT_TRUE(run.Err.contains(c.Message)) << run;
        run = Run({"diff", c.File, ConfigFile()});
        EXPECT_EQ(run.Exit, 2) << run;
        EXPECT_TRUE(run.Err.contains(c.Message)) << run;
    }

    // The hive registers the pipe. The message must say it is registered and why it is not taken.
    m_hives.WriteMachine(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"
                                        "\"DLLPATH\"=\"%1\"\n\"CONFIGFILE01\"=\"%2\"\n")
                             .arg(QStringLiteral(MYR_ENGINE_DIR), fifo));
    TRun run = Run({"list"});
    EXPECT_TRUE(run.Err.contains("pipe.cfg (registered in")) << run;
    EXPECT_TRUE(run.Err.contains("is a named pipe (FIFO), not a file")) << run;

    // Emptied by another program: the engine's reason, not only that no file is in use.
    WriteMachineHive({});
    // MYR.CFG, registered again, is made empty. The engine refuses it, and the message gives the
    // engine's reason.
    ASSERT_TRUE(QFile(ConfigFile()).resize(0));
    run = Run({"set", "Databases/DEMO", "PATH=/x"});
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_TRUE(run.Err.contains("MYR.CFG (registered in")) << run;
    EXPECT_TRUE(run.Err.contains("was refused: ")) << run;
    EXPECT_TRUE(run.Err.contains("empty file")) << run;
}

// ---- bash completion

// A word for a bash script, in single quotes.
QString ShellQuote(const QString &word)
{
    // Wraps a word in single quotes for bash, writing each single quote as '\''. Example: it's
    // becomes 'it'\''s'.
    QString quoted = word;
    return u'\'' + quoted.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// bash completion quotes what it inserts, so the completed word works as an argument.
TEST_F(MyrCfgTest, CompletionQuotesWhatItInserts)
{
    // Names that need quoting: a hyphen, which needs quotes in a path, and a blank.
    ASSERT_EQ(Run({"new", "alias", "MY-DB", "--driver", "STANDARD"}).Exit, 0);
    ASSERT_EQ(Run({"new", "alias", "My Files", "--driver", "STANDARD"}).Exit, 0);
    // A file name with a blank, completed below as a --config argument.
    ASSERT_TRUE(QFile::copy(ConfigFile(), m_dir.FilePath("with blank.cfg")));
    // The words typed and the replies expected, with a backslash before each quote and blank as
    // bash inserts them.
    struct TCase {
        QStringList Words;  // as typed on the command line; the last one is completed
        QStringList Expected;
    };
    // Cases include lower-case paths, a word already quoted, setting names with their "=", driver
    // and ODBC driver names, and file names.
    const std::vector<TCase> cases = {
        {{"show", "Databases/MY-"}, {"Databases/\\\"MY-DB\\\""}},
        {{"show", "Databases/My\\ F"}, {"Databases/My\\ Files"}},
        {{"show", "databases/my-"}, {"Databases/\\\"MY-DB\\\""}},
        {{"show", "'Databases/\"MY"}, {"Databases/\\\"MY-DB\\\""}},
        {{"set", "Configuration/System/INIT", "DEF"}, {"DEFAULT\\ DRIVER="}},
        {{"--config", "with\\ blank.cfg", "show", "Databases/MY-"}, {"Databases/\\\"MY-DB\\\""}},
        {{"new", "alias", "X", "--driver", "PARA"}, {"PARADOX"}},
        {{"new", "odbc-driver", "X", "--odbc-driver", "SQL"}, {"SQLite3"}},
        // File names are quoted by bash itself (-o filenames).
        {{"--config", "with\\ bl"}, {"with blank.cfg"}},
    };
    for (const TCase &c : cases) {
        QStringList words{"myrcfg"};
        for (const QString &word : c.Words)
            words << ShellQuote(word);
        // Sources the completion script, sets COMP_WORDS with the last word as COMP_CWORD, calls
        // _myrcfg and prints COMPREPLY one per line. It runs in m_dir so relative file names
        // complete.
        const TRun run =
            RunShell(QStringLiteral("source %1\nCOMP_WORDS=(%2)\n"
                                    "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_myrcfg\n"
                                    "printf '%s\\n' \"${COMPREPLY[@]}\"")
                         .arg(ShellQuote(QStringLiteral(MYR_CLI_COMPLETION)), words.join(u' ')),
                     m_dir.Path());
        EXPECT_EQ(run.Exit, 0) << run;
        EXPECT_EQ(run.Out.split('\n', Qt::SkipEmptyParts), c.Expected)
            << c.Words.join(' ').toStdString() << '\n'
            << run;
    }
}

// ---- the README's examples, as written

// A machine with the Debian package of the SQLite ODBC driver: two ODBC drivers, SQLite and
// SQLite3, and data sources whose names hold blanks.
class MyrCfgReadmeTest : public MyrCfgTest {
protected:
    // Two ODBC drivers and three data sources, two of whose names hold blanks; "old one" is on
    // SQLite, not SQLite3.
    MyrCfgReadmeTest()
        : m_debianOdbc({QStringLiteral("SQLite"), QStringLiteral("SQLite3")},
                       {{QStringLiteral("sales"),
                         QStringLiteral("SQLite3"),
                         m_dir.FilePath(QStringLiteral("sales.db")),
                         {}},
                        {QStringLiteral("Inventory 2024"),
                         QStringLiteral("SQLite3"),
                         m_dir.FilePath(QStringLiteral("inventory.db")),
                         {}},
                        {QStringLiteral("old one"),
                         QStringLiteral("SQLite"),
                         m_dir.FilePath(QStringLiteral("old.db")),
                         {}}})
    {
    }

    // The sh blocks of the README's section on myrcfg.
    static QStringList Examples()
    {
        // MYR_README names the README file.
        QFile file(QStringLiteral(MYR_README));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The myrcfg section runs to the next "## " heading.
        const qsizetype start = text.indexOf("## Command line: `myrcfg`");
        const QString section = text.mid(start, text.indexOf("\n## ", start + 1) - start);
        QStringList blocks;
        // Each ```sh block in that section, without its fences.
        const QRegularExpression block(QStringLiteral("```sh\n(.*?)```"),
                                       QRegularExpression::DotMatchesEverythingOption);
        for (auto it = block.globalMatch(section); it.hasNext();)
            blocks << it.next().captured(1);
        return blocks;
    }

    // Used beside m_odbc.
    TOdbcIni m_debianOdbc;
};

// Every sh example in the README section runs as written. Each runs twice, with AUTO ODBC off and
// on, the second time finding its work done.
TEST_F(MyrCfgReadmeTest, ExamplesRunAsWrittenWithTheAutomaticOdbcSettingOffAndOn)
{
    const QStringList examples = Examples();
    // At least four examples must be found, so a README change that broke the extraction fails
    // here.
    ASSERT_GE(examples.size(), 4);
    for (const QString &autoOdbc : {QStringLiteral("FALSE"), QStringLiteral("TRUE")}) {
        ASSERT_EQ(Run({"set", "Configuration/System/INIT", "AUTO ODBC=" + autoOdbc}).Exit, 0);
        // Each example twice: the second run finds its work done.
        for (int round = 0; round < 2; ++round) {
            for (const QString &example : examples) {
                // Each example gets a fresh working folder, so files one writes do not affect
                // another.
                TTempDir folder;
                const TRun run = RunShell(example, folder.Path());
                EXPECT_EQ(run.Exit, 0) << "AUTO ODBC=" << autoOdbc.toStdString() << '\n'
                                       << example.toStdString() << '\n'
                                       << run;
            }
        }
        // After the runs with AUTO ODBC off, the data sources of SQLite3 have stored aliases; with
        // it on, they are virtual.
        if (autoOdbc == QLatin1String("FALSE")) {
            // An alias for each data source of SQLite3, on the one bridge driver.
            // "sales" is the fixture's alias SALES (names ignore case): it is left as it is.
            EXPECT_EQ(FileValue(DbInfo("SALES"), "TYPE"), "STANDARD");
            // "Inventory 2024" gets an alias of type SQLITE3ODBC; "old one" is on SQLite and gets
            // none.
            EXPECT_EQ(FileValue(DbInfo("Inventory 2024"), "TYPE"), "SQLITE3ODBC");
            EXPECT_FALSE(FileHasSection(DbInfo("old one")));
            // The alias made by the examples opens.
            const TRun run = Run({"test", "Inventory 2024"});
            EXPECT_EQ(run.Exit, 0) << run;
        }
    }
}

// ---- the Ansible module, with Debian's ansible-core

// ansible-playbook with the collection's module on its library path; "" when Ansible is not
// installed.
QString PlayCommand(const QString &play)
{
    // ansible-playbook against localhost with the module's folder on ANSIBLE_LIBRARY. Warnings and
    // colour are off, so the recap and WARNING checks read plain text. Options such as --check are
    // appended after the trailing blank.
    return QStringLiteral("ANSIBLE_LIBRARY=%1 ANSIBLE_LOCALHOST_WARNING=false "
                          "ANSIBLE_INVENTORY_UNPARSED_WARNING=false ANSIBLE_NOCOLOR=1 "
                          "ansible-playbook -i localhost, -c local "
                          "-e ansible_python_interpreter=/usr/bin/python3 %2 ")
        .arg(
            ShellQuote(QStringLiteral(MYR_SOURCE_DIR "/contrib/ansible/myr/admin/plugins/modules")),
            ShellQuote(play));
}

QString Recap(const TRun &run)
{
    // Reads "ok changed failed" from the play recap. The test play expects "4 3 0": three myrcfg
    // tasks and one assert, all ok, and the three myrcfg tasks changed. Without a match the text
    // is two blanks.
    const QRegularExpressionMatch match =
        QRegularExpression("ok=(\\d+)\\s+changed=(\\d+)\\s+unreachable=\\d+\\s+failed=(\\d+)")
            .match(run.Out);
    return match.captured(1) + ' ' + match.captured(2) + ' ' + match.captured(3);
}

// Check mode changes nothing and shows the diff the real run then makes; the restart notice is
// a return value (never a warning) that agrees with what changed; a second run changes nothing.
TEST_F(MyrCfgTest, AnsiblePlayReportsChangedOnceThenOk)
{
    // Skips when ansible-playbook is not on PATH.
    if (RunShell("command -v ansible-playbook").Exit != 0)
        GTEST_SKIP()
            << "ansible-playbook is not installed (scripts/setup.sh installs ansible-core)";
    // Creates FLEET, sets LOCAL SHARE and asserts that restart_required equals changed, then
    // removes SALES. Every task names MYR.CFG as config.
    const QString play = m_dir.WriteFile("play.yml", QStringLiteral(R"(- hosts: localhost
  gather_facts: false
  tasks:
    - myrcfg:
        path: Databases/FLEET
        driver: STANDARD
        settings: {PATH: /srv/fleet}
        config: %1
    - myrcfg:
        path: Configuration/System/INIT
        settings: {LOCAL SHARE: true}
        config: %1
      register: init
    - assert:
        that: init.restart_required == init.changed
    - myrcfg:
        path: Databases/SALES
        state: absent
        config: %1
)")
                                                         .arg(ConfigFile())
                                                         .toUtf8());
    const QString command = PlayCommand(play);
    const QByteArray before = Bytes(ConfigFile());
    // Check mode with --diff: the same recap, the file unchanged, and the diff lines the real run
    // will make.
    TRun run = RunShell(command + "--check --diff");
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(Recap(run), "4 3 0") << run;
    EXPECT_EQ(Bytes(ConfigFile()), before) << "check mode changes nothing";
    for (const char *line : {"+[Databases/FLEET]", "+PATH=/srv/fleet", "-LOCAL SHARE=FALSE",
                             "+LOCAL SHARE=TRUE", "-[Databases/SALES]"})
        EXPECT_TRUE(run.Out.contains(QLatin1String(line))) << line << '\n' << run;

    // The real run, with no WARNING anywhere: the restart notice is a return value.
    run = RunShell(command + "--diff");
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(Recap(run), "4 3 0") << run;
    EXPECT_TRUE(run.Out.contains("+PATH=/srv/fleet")) << run;
    EXPECT_FALSE((run.Out + run.Err).contains("WARNING")) << run;
    EXPECT_EQ(FileValue(DbInfo("FLEET"), "PATH"), "/srv/fleet");
    EXPECT_EQ(FileValue("\\SYSTEM\\INIT", "LOCAL SHARE"), "TRUE");
    EXPECT_FALSE(FileHasSection(DbInfo("SALES")));

    run = RunShell(command);
    ASSERT_EQ(run.Exit, 0) << run;
    // The second run: ok 4, changed 0.
    EXPECT_EQ(Recap(run), "4 0 0") << "the second run finds everything as wanted: " << run;
}

// A bridge driver that aliases use is deleted only with with_aliases, in check mode as in the
// real run; a null setting is refused, never stored as text.
TEST_F(MyrCfgTest, AnsibleRefusesWhatWouldLeaveTheFileWrong)
{
    // Skips when ansible-playbook is not on PATH.
    if (RunShell("command -v ansible-playbook").Exit != 0)
        GTEST_SKIP()
            << "ansible-playbook is not installed (scripts/setup.sh installs ansible-core)";
    TRun run = Run({"new", "odbc-driver", "BRIDGE", "--odbc-driver", "SQLite3", "--dsn", "Orders"});
    ASSERT_EQ(run.Exit, 0) << run;
    // Writes play.yml with one myrcfg task on MYR.CFG and returns the command that runs it.
    const auto play = [this](const QString &task) {
        return PlayCommand(m_dir.WriteFile(
            "play.yml", QStringLiteral("- hosts: localhost\n  gather_facts: false\n  tasks:\n"
                                       "    - myrcfg:\n        config: %1\n%2")
                            .arg(ConfigFile(), task)
                            .toUtf8()));
    };
    const QByteArray before = Bytes(ConfigFile());
    // A refused task: a label, the task's lines, and the text the output must contain.
    const struct {
        const char *label;
        QString task;
        const char *message;
    } refused[] = {
        {"bridge with aliases",
         "        path: Configuration/Drivers/ODBC/BRIDGE\n        state: absent\n",
         "is used by the aliases Databases/Orders"},
        {"null value",
         "        path: Databases/NULLED\n        driver: STANDARD\n"
         "        settings: {PATH: null}\n",
         "settings.PATH is null"},
    };
    for (const auto &c : refused) {
        // Each refused task, in check mode and in the real run, has one task failed and the file
        // unchanged.
        for (const char *mode : {"--check", ""}) {
            SCOPED_TRACE(std::string(c.label) + ' ' + mode);
            run = RunShell(play(c.task) + mode);
            EXPECT_NE(run.Exit, 0) << run;
            EXPECT_EQ(Recap(run), "0 0 1") << run;
            EXPECT_TRUE(run.Out.contains(QLatin1String(c.message))) << run;
            EXPECT_EQ(Bytes(ConfigFile()), before);
        }
    }
    // with_aliases lets the bridge and its aliases be deleted.
    const QString withAliases = play("        path: Configuration/Drivers/ODBC/BRIDGE\n"
                                     "        state: absent\n        with_aliases: true\n");
    // Check mode reports the change, and the file stays.
    run = RunShell(withAliases + "--check --diff");
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(Recap(run), "1 1 0") << run;
    EXPECT_EQ(Bytes(ConfigFile()), before);
    run = RunShell(withAliases);
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(Recap(run), "1 1 0") << run;
    EXPECT_FALSE(FileHasSection(DbInfo("Orders")));
    // After the real run, the bridge is gone too.
    EXPECT_EQ(Run({"show", "Configuration/Drivers/ODBC/BRIDGE"}).Exit, 2);
}

}  // namespace

// Open of the file in use, Save As onto it and the merge of a file of the same content leave
// the file as it is: its bytes with their comments, its inode and its modification time.
TEST_F(MyrCfgTest, CommandsThatWouldNotChangeTheFileLeaveItAlone)
{
    // A comment line is added after the file's first line. A save would drop it, so its survival
    // shows no save happened.
    QByteArray bytes = Bytes(ConfigFile());
    bytes.insert(bytes.indexOf('\n') + 1, "; written by hand, kept\n");
    m_dir.WriteFile(QStringLiteral("MYR.CFG"), bytes);
    // SAME.CFG has the same content, comment included, for the merge below.
    const QString same = m_dir.FilePath(QStringLiteral("SAME.CFG"));
    ASSERT_TRUE(QFile::copy(ConfigFile(), same));
    const QByteArray file = QFile::encodeName(ConfigFile());
    struct stat before {};
    // The inode and modification time from before; a replacing save would change them even with
    // the same bytes.
    ASSERT_EQ(stat(file.constData(), &before), 0);
    // Open of the file in use, save-as onto itself with --replace, and a merge of the same
    // content.
    const QStringList commands[] = {
        {"--config", ConfigFile(), "open", ConfigFile()},
        {"--config", ConfigFile(), "save-as", ConfigFile(), "--replace"},
        {"--config", ConfigFile(), "merge", same},
    };
    for (const QStringList &command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const TRun run = Run(command);
        ASSERT_EQ(run.Exit, 0) << run;
        struct stat after {};
        ASSERT_EQ(stat(file.constData(), &after), 0);
        EXPECT_EQ(Bytes(ConfigFile()), bytes);
        // The same inode: the file was not replaced by a new one.
        EXPECT_EQ(after.st_ino, before.st_ino);
        // Seconds and nanoseconds of the time both unchanged.
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
}

// A machine hive that names no configuration file: the message names the hive and the command
// that makes one; init writes the configuration and registers it, and the change commands then
// save into it; a second init refuses to replace the file. (A registered file that is missing is
// made by the first save.)
TEST_F(MyrCfgTest, InitMakesAConfigurationThatChangesAreSavedInto)
{
    // A hive with no CONFIGFILE01.
    m_hives.WriteMachine(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"
                                        "\"DLLPATH\"=\"%1\"\n")
                             .arg(QStringLiteral(MYR_ENGINE_DIR)));
    // init writes MYR.CFG beside the hive's file.
    const QString made = m_hives.Dir().FilePath(QStringLiteral("MYR.CFG"));
    // Without a registered file a change fails; the message names the hive and "myrcfg init".
    TRun run = Run({"set", "Configuration/System/INIT", "LOCAL SHARE=TRUE"});
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_TRUE(run.Err.contains(m_hives.MachineFile()) &&
                run.Err.contains(QStringLiteral("myrcfg init")))
        << run;
    // --check reports 1 and writes nothing.
    run = Run({"init", "--check"});
    EXPECT_EQ(run.Exit, 1) << run;
    EXPECT_FALSE(QFileInfo::exists(made));
    // init writes the file, names it on stdout, and registers it.
    run = Run({"init"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_TRUE(run.Out.contains(made)) << run;
    // Changes now save into the file init made, as FileValue reads from it.
    run = Run({"set", "Configuration/System/INIT", "LOCAL SHARE=TRUE"});
    ASSERT_EQ(run.Exit, 0) << run;
    run = Run({"new", "alias", "FIRST", "--driver", "STANDARD", "PATH=/first"});
    ASSERT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue(QStringLiteral("\\SYSTEM\\INIT"), QStringLiteral("LOCAL SHARE"), made),
              QStringLiteral("TRUE"));
    EXPECT_EQ(FileValue(DbInfo(QStringLiteral("FIRST")), QStringLiteral("PATH"), made),
              QStringLiteral("/first"));
    const QByteArray before = Bytes(made);
    // A second init onto the existing file refuses to replace it, and its bytes stay.
    run = Run({"init", made});
    EXPECT_EQ(run.Exit, 2) << run;
    EXPECT_TRUE(run.Err.contains(QStringLiteral("already exists"))) << run;
    EXPECT_EQ(Bytes(made), before);
}

// A user whose hive registers a configuration file that only root may write (as the machine's
// default is after the package is installed): a change fails, says so and says what to do, and
// that advice works.
TEST_F(MyrCfgTest, AChangeToAFileTheUserMayNotWriteSaysHowToGetOneOfTheirOwn)
{
    // Another user is needed here, so this runs only as root.
    if (!myr::test::RunningAsRoot())
        GTEST_SKIP() << "another user's changes to root's file need the tests to run as root";
    // 0755 lets the other user reach the folder.
    ASSERT_EQ(chmod(QFile::encodeName(m_dir.Path()).constData(), 0755), 0);
    // The machine's file, owned by root and readable to all (0644).
    const QString machine = m_dir.FilePath(QStringLiteral("machine/MYR.CFG"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(machine).absolutePath()));
    ASSERT_TRUE(QFile::copy(ConfigFile(), machine));
    ASSERT_EQ(chmod(QFile::encodeName(machine).constData(), 0644), 0);
    const QByteArray before = Bytes(machine);
    const QString home = m_dir.FilePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    // The other user's hive, registering the machine's file.
    const QString hive = home + QStringLiteral("/system.reg");
    {
        QFile out(hive);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                 "[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"
                                 "\"DLLPATH\"=\"%1\"\n\"CONFIGFILE01\"=\"%2\"\n")
                      .arg(QStringLiteral(MYR_ENGINE_DIR), machine)
                      .toUtf8());
    }
    // The home folder and the hive belong to the other user, so init can write and register a file
    // there.
    for (const QString &owned : {home, hive})
        ASSERT_EQ(chown(QFile::encodeName(owned).constData(), myr::test::kNobodyUid,
                        myr::test::kNogroupGid),
                  0);
    // Runs myrcfg as the other user, with their own registries, HOME and odbc.ini files.
    // XDG_RUNTIME_DIR is removed, since the test's folder is not theirs.
    const auto asUser = [&](const QStringList &args) {
        auto *process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MYR_SYSTEM_REGISTRY"), hive);
        environment.insert(QStringLiteral("MYR_USER_REGISTRY"), home + QStringLiteral("/user.reg"));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("ODBCINI"), home + QStringLiteral("/odbc.ini"));
        environment.insert(QStringLiteral("ODBCSYSINI"), home);
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("LD_PRELOAD"),
                           QStringLiteral("libodbcinst.so.2 libodbc.so.2"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("verify_asan_link_order=0"));
        process->setProcessEnvironment(environment);
        // Runs in the child before myrcfg; if the child cannot become the other user, it exits 126
        // instead of running as root.
        process->setChildProcessModifier([] {
            if (!myr::test::BecomeOtherUser())
                _exit(126);
        });
        process->start(QStringLiteral(MYR_CLI_PROGRAM), args);
        return Finish(process);
    };
    // The file init is expected to make in the other user's home.
    const QString own = home + QStringLiteral("/MYR.CFG");

    TRun run = asUser({"set", "Configuration/System/INIT", "LOCAL SHARE=TRUE"});
    EXPECT_EQ(run.Exit, 2) << run;
    // The message names the file, the file init would write, and the hive it would register it in.
    EXPECT_TRUE(run.Err.contains(
        QStringLiteral("You may not write the configuration file %1 or its folder. \"myrcfg "
                       "init\" writes a configuration file of your own, %2, and registers it in "
                       "%3; changes are then saved there.")
            .arg(machine, own, hive)))
        << run;
    EXPECT_EQ(Bytes(machine), before);

    // The advice works: after init the change saves into the user's own file, and the machine's
    // file stays.
    run = asUser({"init"});
    ASSERT_EQ(run.Exit, 0) << run;
    run = asUser({"new", "alias", "MINE", "--driver", "STANDARD", "PATH=/mine"});
    EXPECT_EQ(run.Exit, 0) << run;
    EXPECT_EQ(FileValue(DbInfo(QStringLiteral("MINE")), QStringLiteral("PATH"), own),
              QStringLiteral("/mine"));
    EXPECT_EQ(Bytes(machine), before);
}

// ---- what a database holds

class MyrCfgQueryTest : public MyrCfgTest {
protected:
    // Adds a bridge driver SQLITE on SQLite3 and alias SHOP on the data source Orders. Every query
    // test runs against SHOP.
    void SetUp() override
    {
        MyrCfgTest::SetUp();
        TSession &session = Session();
        session.AddDriver(QStringLiteral("SQLITE"), {QStringLiteral("DLL32=VKODBC32.DLL"),
                                                     QStringLiteral("ODBC DRIVER=SQLite3")});
        session.AddAlias(QStringLiteral("SHOP"), QStringLiteral("SQLITE"),
                         {QStringLiteral("ODBC DSN=Orders")});
        session.SaveConfigFile();
        CloseDefaultSession();
    }
    // Runs "query SHOP <sql>" with any options after.
    static TRun Query(const QString &sql, const QStringList &options = {})
    {
        return Run(QStringList{QStringLiteral("query"), QStringLiteral("SHOP"), sql} + options);
    }
};

TEST_F(MyrCfgQueryTest, ChangesAreRolledBackUnlessCommitIsGiven)
{
    // --commit keeps the table and the row.
    ASSERT_EQ(Query("CREATE TABLE t (id INTEGER, name TEXT)", {"--commit"}).Exit, 0);
    const TRun kept = Query("INSERT INTO t VALUES (1, 'kept')", {"--commit"});
    ASSERT_EQ(kept.Exit, 0) << kept;
    EXPECT_EQ(kept.Out, "1 row affected\n");
    // Without --commit the update is rolled back, and stderr says so.
    const TRun dropped = Query("UPDATE t SET name = 'changed'");
    ASSERT_EQ(dropped.Exit, 0) << dropped;
    EXPECT_TRUE(dropped.Err.contains("rolled back")) << dropped;
    // The row is as committed: the update did not stay. Columns are separated by tabs, with a
    // header line first.
    const TRun read = Query("SELECT id, name FROM t");
    ASSERT_EQ(read.Exit, 0) << read;
    EXPECT_EQ(read.Out, "id\tname\n1\tkept\n");

    // A bad statement exits 2 with the database's message, and nothing goes to stdout.
    const TRun bad = Query("SELEC nonsense");
    EXPECT_EQ(bad.Exit, 2) << bad;
    EXPECT_TRUE(bad.Err.contains("syntax error")) << bad;
    EXPECT_TRUE(bad.Out.isEmpty()) << bad;
}

// CSV and JSON tell NULL from an empty text and keep every character of a value.
TEST_F(MyrCfgQueryTest, RecordsAsCsvAndJsonKeepEveryValue)
{
    // Rows with NULL, empty text, a blob, a value with comma, quote and newline, and non-ASCII
    // text.
    ASSERT_EQ(Query("CREATE TABLE v (id INTEGER, t TEXT, b BLOB)", {"--commit"}).Exit, 0);
    ASSERT_EQ(Query("INSERT INTO v VALUES (1, NULL, NULL), (2, '', X'00FF'), "
                    "(3, 'a,\"b\"' || char(10) || 'c', NULL), (4, 'Grüße 東京', NULL)",
                    {"--commit"})
                  .Exit,
              0);
    const TRun csv = Query("SELECT id, t, b FROM v ORDER BY id", {"--csv"});
    ASSERT_EQ(csv.Exit, 0) << csv;
    // In CSV, NULL is an empty field and "" is an empty text. The blob is hexadecimal 0x00FF, and
    // the value with comma, quotes and newline is quoted with its quotes doubled.
    EXPECT_EQ(csv.Out, "id,t,b\n1,,\n2,\"\",0x00FF\n3,\"a,\"\"b\"\"\nc\",\n4,Grüße 東京,\n");

    const TRun json = Query("SELECT id, t FROM v ORDER BY id", {"--json"});
    ASSERT_EQ(json.Exit, 0) << json;
    const QJsonObject doc = Json(json);
    const QJsonArray rows = doc.value("rows").toArray();
    ASSERT_EQ(rows.size(), 4);
    // JSON gives NULL as null and keeps each value's characters.
    EXPECT_TRUE(rows[0].toArray()[1].isNull());
    EXPECT_EQ(rows[1].toArray()[1], QJsonValue(""));
    EXPECT_EQ(rows[2].toArray()[1], QJsonValue("a,\"b\"\nc"));
    EXPECT_EQ(rows[3].toArray()[1], QJsonValue("Grüße 東京"));
    EXPECT_EQ(doc.value("columns").toArray()[1].toObject().value("name"), QJsonValue("t"));
    EXPECT_EQ(doc.value("records"), QJsonValue(4));
    // A query without --commit reports committed false.
    EXPECT_EQ(doc.value("committed"), QJsonValue(false));

    // --csv and --json together are refused.
    EXPECT_EQ(Query("SELECT 1", {"--csv", "--json"}).Exit, 2);
}

TEST_F(MyrCfgQueryTest, TablesListsTablesAndViews)
{
    // A table and a view over it.
    ASSERT_EQ(Query("CREATE TABLE orders (id INTEGER)", {"--commit"}).Exit, 0);
    ASSERT_EQ(Query("CREATE VIEW recent AS SELECT * FROM orders", {"--commit"}).Exit, 0);
    const TRun text = Run({"tables", "SHOP"});
    ASSERT_EQ(text.Exit, 0) << text;
    // Tab-separated names and kinds, in name order.
    EXPECT_EQ(text.Out, "orders\tTABLE\nrecent\tVIEW\n");
    const TRun json = Run({"tables", "SHOP", "--json"});
    const QJsonArray tables = Json(json).value("tables").toArray();
    ASSERT_EQ(tables.size(), 2) << json;
    EXPECT_EQ(tables[1].toObject().value("kind"), QJsonValue("VIEW"));

    // An unknown alias is named in the refusal.
    const TRun missing = Run({"tables", "NOSUCH"});
    EXPECT_EQ(missing.Exit, 2);
    EXPECT_TRUE(missing.Err.contains("NOSUCH")) << missing;
}

// A password written into the file by hand is never shown: show, in text and in JSON, gives
// "********" for it and every other parameter as it stands.
TEST_F(MyrCfgTest, ShowMasksAPasswordTheFileHolds)
{
    // A password set by hand in the file, under DB OPEN.
    const QString file = m_dir.WriteFile(
        "P.CFG", ";MYRCFG 1 UTF-8\n\n[\\DATABASES\\P\\DB INFO]\nTYPE=STANDARD\nPATH=/p\n\n"
                 "[\\DATABASES\\P\\DB OPEN]\nPassword=hunter2\nUSER NAME=bob\n");
    TRun run = Run({"--config", file, "show", "Databases/P"});
    ASSERT_EQ(run.Exit, 0) << run;
    // The password is masked in the text form, and other settings show as stored.
    EXPECT_TRUE(run.Out.contains("  Password=********\n")) << run;
    EXPECT_TRUE(run.Out.contains("  USER NAME=bob\n")) << run;
    EXPECT_FALSE(run.Out.contains("hunter2") || run.Err.contains("hunter2")) << run;

    run = Run({"--config", file, "show", "--json", "Databases/P"});
    ASSERT_EQ(run.Exit, 0) << run;
    // In JSON too, the row for Password gives only the mask.
    QMap<QString, QString> shown;
    for (const QJsonValue &row : Json(run).value("properties").toArray())
        shown.insert(row.toObject().value("name").toString(),
                     row.toObject().value("value").toString());
    EXPECT_EQ(shown.value("Password"), "********");
    EXPECT_EQ(shown.value("USER NAME"), "bob");
    EXPECT_FALSE(run.Out.contains("hunter2")) << run;
}
