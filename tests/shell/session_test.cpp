// The session layer against the real engine library, loaded through the loader from the
// directory that "DLLPATH" names in a temporary machine hive.
#include "shell/connectiontest.h"
#include "shell/database.h"
#include "shell/dbengineerror.h"
#include "shell/enginecallback.h"
#include "shell/enginetable.h"
#include "shell/libldr.h"
#include "shell/session.h"
#include "tests/support/defaultsession.h"
#include "testsupport.h"
#include "tests/support/dbservers.h"

#include "platform/libload.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

namespace myr {
namespace {

// One notification as the handler saw it; the defaulted comparison takes all four fields, so a
// whole recorded sequence can be checked against an expected vector with a single EXPECT_EQ.
struct Event {
    TDatabaseEvent event;
    TDatabase *database;
    QString name;
    bool connected;  // of the database, when the handler ran
    bool operator==(const Event &) const = default;
};

// Lets gtest print an Event in failure messages; the event kind is shown as its integer value.
void PrintTo(const Event &e, std::ostream *os)
{
    *os << "{" << static_cast<int>(e.event) << ", " << e.database << ", " << e.name.toStdString()
        << ", " << e.connected << "}";
}

// Each test gets its own temporary folder holding the machine hive, the ODBC files, the user hive
// and the working directory, so no test sees another's aliases or configuration file.
class SessionTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_dir exists before Path is called and m_dllPath
    // and m_configFile are filled before m_hive is given their addresses. DLLPATH names
    // "<dir>/empty" first and the engine's folder second, so the loader has to move past an entry
    // without the engine.
    SessionTest()
        : m_engineDir(MYR_ENGINE_DIR), m_dllPath(Path("empty") + ";" + m_engineDir),
          m_configFile(Path("MYR.CFG")),
          m_hive(m_dir.path().toStdString(), &m_dllPath, &m_configFile),
          m_odbcSys("ODBCSYSINI", Path("")), m_odbcIni("ODBCINI", Path("odbc.ini")),
          m_runtime("XDG_RUNTIME_DIR", Path("")), m_userHive("MYR_USER_REGISTRY", Path("user.reg")),
          m_cwd(Path(""))
    {
    }

    // Each temporary ofstream creates an empty file and closes it; the data folder is what the
    // aliases' PATH= lines point at.
    void SetUp() override
    {
        std::ofstream(Path("odbc.ini")).flush();
        std::ofstream(Path("odbcinst.ini")).flush();
        QDir().mkpath(QString::fromStdString(Path("data")));
    }

    // The session goes first so that its destruction ends the engine; checking before the reset
    // would still find an init count of 1.
    void TearDown() override
    {
        m_session.reset();
        ExpectEngineEnded();
    }

    // The engine's count is back to 0 and the binding table unbound. (The library itself
    // may stay mapped: glibc keeps a library whose thread-local objects have destructors
    // until the thread ends; the loader's own unloading is tested with stand-in engines.)
    static void ExpectEngineEnded()
    {
        // Both the engine count and the binding record are checked: a slot still pointing into the
        // library would outlive the ended engine.
        EXPECT_EQ(LibLdrEngineInitCount(), 0);
        EXPECT_EQ(EngineRecord().Module.load(), nullptr);
        EXPECT_EQ(dbi::g_slots[dbi::kIndex_DbiGetCurrSession].load(),
                  dbi::InitialSlots()[dbi::kIndex_DbiGetCurrSession]);
    }

    // An empty name gives the folder with a trailing slash, e.g. Path("") is "<dir>/", which is
    // how the tests name the folder itself.
    std::string Path(const std::string &name) const
    {
        return m_dir.path().toStdString() + "/" + name;
    }
    QString QPath(const std::string &name) const { return QString::fromStdString(Path(name)); }

    // Made on first use, so a test decides when the engine starts; after m_session.reset() the
    // next call builds a fresh session and engine.
    TSession &Session()
    {
        if (!m_session)
            m_session = std::make_unique<TSession>();
        return *m_session;
    }

    // Stores every notification along with whether the database was connected at that moment;
    // alias and driver events carry a null database, so Connected is read only when there is one.
    void Record()
    {
        Session().SetOnDBNotify(
            [this](TDatabaseEvent event, TDatabase *database, const QString &name) {
                m_events.push_back({event, database, name, database && database->Connected()});
            });
    }

    QTemporaryDir m_dir;
    std::string m_engineDir;
    // The engine's directory in DLLPATH, behind one that does not hold it; the configuration
    // file is ours (missing until the first save).
    std::string m_dllPath, m_configFile;
    // Holds pointers to m_dllPath and m_configFile, which must stay declared above it.
    test::MachineHive m_hive;
    test::ScopedEnv m_odbcSys, m_odbcIni, m_runtime, m_userHive;
    test::ScopedCwd m_cwd;
    std::unique_ptr<TSession> m_session;
    std::vector<Event> m_events;
};

// The hook counts starts and checks that the session is already active when it runs.
TEST_F(SessionTest, HandleStartsTheEngineFoundThroughDllPathAndCloseEndsIt)
{
    int hookRuns = 0;
    const int hook = TSession::AddInitHook([&](TSession &session) {
        ++hookRuns;
        EXPECT_TRUE(session.Active());
    });
    // Asking Active does not start the engine; Handle does, as the count of 1 shows.
    EXPECT_FALSE(Session().Active());
    EXPECT_NE(Session().Handle(), nullptr);
    EXPECT_EQ(LibLdrEngineInitCount(), 1);
    // The loaded engine is the one in DLLPATH's second entry, not anything found by the system's
    // search.
    EXPECT_EQ(ModulePath(FindLoadedModule("libvelko32.so.4")), m_engineDir + "/libvelko32.so.4");

    Session().Close();
    EXPECT_FALSE(Session().Active());
    ExpectEngineEnded();

    // Every start runs the hooks again.
    Session().Handle();
    Session().Close();
    TSession::RemoveInitHook(hook);
    Session().Handle();
    EXPECT_EQ(hookRuns, 2);
}

// The binding table's ordinals come from the engine's header; the library must export each.
TEST_F(SessionTest, EveryEntryPointOfTheHeaderIsExportedByTheEngine)
{
    // Handle loads the engine so its exports can be looked up by ordinal.
    Session().Handle();
    void *engine = FindLoadedModule("libvelko32.so.4");
    ASSERT_NE(engine, nullptr);
    // The first kEngineEntryCount ordinals must all resolve; those from there up to
    // kBindingSlotCount must resolve to nothing.
    for (size_t i = 0; i < dbi::kEngineEntryCount; ++i)
        EXPECT_NE(ProcByOrdinal(engine, dbi::kOrdinals[i]), nullptr)
            << "ordinal " << dbi::kOrdinals[i];
    // The spare slots' ordinals are not the engine's.
    for (size_t i = dbi::kEngineEntryCount; i < dbi::kBindingSlotCount; ++i)
        EXPECT_EQ(ProcByOrdinal(engine, dbi::kOrdinals[i]), nullptr)
            << "ordinal " << dbi::kOrdinals[i];
}

TEST_F(SessionTest, EngineMissingRaisesTheLoadersError)
{
    if (FindLoadedModule("libvelko32.so.4"))
        GTEST_SKIP()
            << "an earlier test of this process left the engine mapped (its thread-locals pin it)";
    // A hive in the same folder whose DLLPATH names only the folder without the engine, so the
    // loader finds no library.
    const std::string nowhere = Path("empty");
    test::MachineHive hive(m_dir.path().toStdString(), &nowhere);
    try {
        Session().Handle();
        FAIL() << "no error";
    } catch (const EDBEngineError &e) {
        ASSERT_EQ(e.ErrorCount(), 1);
        // The loader's own code reaches the caller unchanged as the single entry of the engine
        // error, and the message names the missing file.
        EXPECT_EQ(e.ErrorCode(), kLdrNotFound);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("libvelko32.so.4"))) << e.what();
    }
    EXPECT_FALSE(Session().Active());
}

// A connection that waits on a server that never answers holds up no other call: while one
// thread connects (to a listener that accepts and never replies), another reads and changes
// the configuration through its own session, and the connection is still waiting when it is
// done. The listener going away then ends the attempt with the driver's message.
TEST_F(SessionTest, AStalledConnectHoldsUpNoCallOfAnotherSession)
{
    using test::TDbKind;
    // DbServerMissing returns an empty string when the driver is present; any text is the reason
    // to skip.
    if (const std::string missing = test::DbServerMissing(TDbKind::PostgreSql); !missing.empty())
        GTEST_SKIP() << "the PostgreSQL ODBC driver is not installed: " << missing;
    // The listener accepts connections and never replies, so the driver's login waits.
    auto listener = std::make_unique<test::TStalledListener>();
    std::ofstream(Path("odbcinst.ini")) << test::OdbcInstSection(TDbKind::PostgreSql);
    std::ofstream(Path("odbc.ini"))
        << test::DataSourceSection(TDbKind::PostgreSql, "Stalled", listener->Port(), {});
    Session().AddAlias(QStringLiteral("Shop"), QStringLiteral("STANDARD"),
                       {QStringLiteral("PATH=") + QPath("data")});

    std::atomic<bool> finished{false};
    TConnectionTestResult result;
    // LOGIN TIMEOUT=120 keeps the attempt from ending by itself while the other calls run;
    // finished is set whatever the outcome.
    std::thread connecting([&] {
        result =
            TConnectionTest(QStringLiteral("STALLED"),
                            QString::fromLatin1(test::DbDriverName(TDbKind::PostgreSql)),
                            {QStringLiteral("ODBC DSN=Stalled"), QStringLiteral("USER NAME=myr"),
                             QStringLiteral("LOGIN TIMEOUT=120")})
                .Run();
        finished = true;
    });
    // Waits until the connection is really in progress; the finished check ends the wait if the
    // attempt fails before reaching the listener.
    while (listener->Accepted() == 0 && !finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // Every call from here on goes through the main thread's session while the other thread is
    // blocked in the driver.
    Session().ModifyAlias(QStringLiteral("Shop"), {QStringLiteral("PATH=") + QPath("")});
    EXPECT_TRUE(Session()
                    .GetAliasParams(QStringLiteral("Shop"))
                    .contains(QStringLiteral("PATH=") + QPath("")));
    Session().ModifyConfigParams(QStringLiteral("\\SYSTEM\\INIT"),
                                 {QStringLiteral("MAXFILEHANDLES=77")});
    EXPECT_TRUE(Session()
                    .GetConfigParams(QStringLiteral("\\SYSTEM\\INIT"))
                    .contains(QStringLiteral("MAXFILEHANDLES=77")));
    Session().AddAlias(QStringLiteral("Depot"), QStringLiteral("STANDARD"),
                       {QStringLiteral("PATH=") + QPath("data")});
    EXPECT_TRUE(Session().GetAliasNames().contains(QStringLiteral("Depot")));
    // Still unfinished after all those calls shows they did not wait for the connection.
    EXPECT_FALSE(finished) << "the connection ended before the other session's calls: "
                           << (result.Errors.empty() ? std::string("it opened")
                                                     : result.Errors.back().Message.toStdString());

    // Destroying the listener closes its socket, which is what ends the driver's wait; join only
    // after that.
    listener.reset();  // the server goes away: the driver sees the connection closed
    connecting.join();
    ASSERT_FALSE(result.Ok());
    // The first error is the ODBC connect failure and its message quotes the data source name.
    EXPECT_EQ(result.Errors.front().ErrorCode, DBIERR_ODBCCONNECT);
    EXPECT_TRUE(result.Errors.front().Message.contains(QStringLiteral("\"Stalled\"")))
        << result.Errors.front().Message.toStdString();
}

TEST_F(SessionTest, AliasesAreAddedReadModifiedAndDeleted)
{
    const QString dataDir = QPath("data");
    Session().AddAlias(QStringLiteral("Shop"), QStringLiteral("STANDARD"),
                       {QStringLiteral("PATH=") + dataDir});
    EXPECT_TRUE(Session().GetAliasNames().contains(QStringLiteral("Shop")));
    // Looked up in another case than it was added, so alias names compare without regard to case.
    EXPECT_EQ(Session().GetAliasDriverName(QStringLiteral("SHOP")), QStringLiteral("STANDARD"));
    EXPECT_TRUE(Session()
                    .GetAliasParams(QStringLiteral("Shop"))
                    .contains(QStringLiteral("PATH=") + dataDir));

    Session().ModifyAlias(QStringLiteral("Shop"), {QStringLiteral("PATH=") + QPath("")});
    EXPECT_TRUE(Session()
                    .GetAliasParams(QStringLiteral("Shop"))
                    .contains(QStringLiteral("PATH=") + QPath("")));

    Session().DeleteAlias(QStringLiteral("Shop"));
    EXPECT_FALSE(Session().GetAliasNames().contains(QStringLiteral("Shop")));
    // Once deleted, asking for the alias's driver raises the engine's error rather than returning
    // an empty name.
    EXPECT_THROW(Session().GetAliasDriverName(QStringLiteral("Shop")), EDBEngineError);
}

// A list longer than the first buffer (400 lines of about 20 bytes) is read whole.
TEST_F(SessionTest, LongListsAreReadWhole)
{
    // Session mode keeps the 400 aliases out of the persistent configuration.
    TConfigModeScope scope(Session(), TConfigMode::Session);
    // Names run Alias0000 to Alias0399: arg(i, 4, 10, '0') pads i=7 to "0007".
    for (int i = 0; i < 400; ++i)
        Session().AddAlias(QStringLiteral("Alias%1").arg(i, 4, 10, QLatin1Char('0')),
                           QStringLiteral("STANDARD"), {QStringLiteral("PATH=") + QPath("data")});
    // About 8000 bytes of names and drivers, more than the first buffer holds, so the list is only
    // complete if it is read again with room enough.
    const auto aliases = Session().GetAliasNamesAndDrivers();
    EXPECT_EQ(std::count_if(aliases.begin(), aliases.end(),
                            [](const auto &alias) {
                                return alias.first.startsWith(QStringLiteral("Alias")) &&
                                       alias.second == QStringLiteral("STANDARD");
                            }),
              400);
}

TEST_F(SessionTest, ParameterLineWithALineBreakIsRefusedBeforeTheEngine)
{
    // The embedded line break would add a second setting; the session refuses it with
    // EDatabaseError, not an engine error, and nothing reaches the engine.
    EXPECT_THROW(Session().AddAlias(QStringLiteral("Sneaky"), QStringLiteral("STANDARD"),
                                    {QStringLiteral("PATH=") + QPath("data") +
                                     QStringLiteral("\nDEFAULT DRIVER=DBASE")}),
                 EDatabaseError);
    EXPECT_FALSE(Session().GetAliasNames().contains(QStringLiteral("Sneaky")));
}

TEST_F(SessionTest, ConfigModeSwitchesForAScopeAndIsRestoredAlsoOnFailure)
{
    // The default mode is all modes together.
    EXPECT_EQ(Session().ConfigMode(), kAllConfigModes);
    {
        TConfigModeScope scope(Session(), TConfigMode::Session);
        Session().AddAlias(QStringLiteral("Scratch"), QStringLiteral("STANDARD"),
                           {QStringLiteral("PATH=") + QPath("data")});
        EXPECT_EQ(Session().ConfigMode(), TConfigModes(TConfigMode::Session));
    }
    EXPECT_EQ(Session().ConfigMode(), kAllConfigModes);
    {
        // Persistent mode alone does not list an alias made in session mode.
        TConfigModeScope scope(Session(), TConfigMode::Persistent);
        EXPECT_FALSE(
            Session().GetAliasNames().contains(QStringLiteral("Scratch")));  // a session alias
    }

    // A failing write inside the scope: the exception leaves it and the mode is back, in the
    // session and in the engine.
    try {
        TConfigModeScope scope(Session(), TConfigMode::Persistent);
        // "bad:name" is refused by the engine, so the exception leaves the scope while it is
        // active.
        Session().AddAlias(QStringLiteral("bad:name"), QStringLiteral("STANDARD"), {});
        FAIL() << "no error";
    } catch (const EDBEngineError &) {
    }
    EXPECT_EQ(Session().ConfigMode(), kAllConfigModes);
    uint16_t engineModes = 0;
    // Read straight from the engine to show the scope's restoring reached the engine and not only
    // the session's own copy.
    ASSERT_EQ(dbi::DbiGetCfgModes(Session().Handle(), &engineModes), 0);
    EXPECT_EQ(engineModes, kAllConfigModes.toInt());
    // With all modes again the session alias shows up once more.
    EXPECT_TRUE(Session().GetAliasNames().contains(QStringLiteral("Scratch")));
}

TEST_F(SessionTest, EngineErrorCarriesTheWholeErrorStack)
{
    // An ORACLE alias without parameters; opening it fails in the engine, as the expected
    // DBIERR_CLIENTLIBMISSING shows.
    Session().AddAlias(QStringLiteral("Remote"), QStringLiteral("ORACLE"), {});
    try {
        Session().OpenDatabase(QStringLiteral("Remote"));
        FAIL() << "no error";
    } catch (const EDBEngineError &e) {
        // The engine's stack is still there to compare with: nothing called it since.
        uint16_t count = 0;
        // No engine call happened between the throw and here, so the engine's error stack still
        // holds what the exception copied.
        ASSERT_EQ(dbi::DbiGetErrorCount(&count), 0);
        ASSERT_GE(count, 1);
        ASSERT_EQ(e.ErrorCount(), count);
        for (uint16_t i = 0; i < count; ++i) {
            DBIResult code = 0;
            int32_t native = 0;
            char message[256] = {};
            // Each entry read from the engine must match the exception's entry at the same index,
            // and every message must appear in the exception's text.
            ASSERT_EQ(dbi::DbiGetErrorEntry(i, &code, &native, message, sizeof message), 0);
            EXPECT_EQ(e.Errors(i).ErrorCode, code) << i;
            EXPECT_EQ(e.Errors(i).NativeError, native) << i;
            EXPECT_EQ(e.Errors(i).Message, QString::fromUtf8(message)) << i;
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(message))) << i;
        }
        EXPECT_EQ(e.ErrorCode(), DBIERR_CLIENTLIBMISSING);
    }
    // The failed open left no database behind.
    EXPECT_EQ(Session().FindDatabase(QStringLiteral("Remote")), nullptr);
}

TEST_F(SessionTest, NotificationsArriveForAliasesAndDatabases)
{
    // Recording starts before the alias is added, so the alias event is the first one.
    Record();
    const QString dataDir = QPath("data");
    Session().AddAlias(QStringLiteral("Shop"), QStringLiteral("STANDARD"),
                       {QStringLiteral("PATH=") + dataDir});
    // Opening by alias name with no database component of that name creates a temporary database,
    // already connected.
    TDatabase *database = Session().OpenDatabase(QStringLiteral("shop"));
    ASSERT_NE(database, nullptr);
    EXPECT_TRUE(database->Connected());
    EXPECT_TRUE(database->Temporary());
    EXPECT_EQ(Session().FindDatabase(QStringLiteral("SHOP")), database);
    // A second open in another case returns the same component instead of making another.
    EXPECT_EQ(Session().OpenDatabase(QStringLiteral("Shop")), database);  // the same component
    // Keeping the connection stops the close from freeing the temporary database, so the pointer
    // stays valid for the comparison below.
    database->SetKeepConnection(true);
    database->Close();
    EXPECT_FALSE(database->Connected());
    Session().DeleteAlias(QStringLiteral("Shop"));

    // Open and close carry the name as passed to OpenDatabase ("shop"), alias events the alias's
    // name; connected is true when the open is reported and false at the close.
    const std::vector<Event> expected = {
        {TDatabaseEvent::dbAddAlias, nullptr, QStringLiteral("Shop"), false},
        {TDatabaseEvent::dbOpen, database, QStringLiteral("shop"), true},
        {TDatabaseEvent::dbClose, database, QStringLiteral("shop"), false},
        {TDatabaseEvent::dbDeleteAlias, nullptr, QStringLiteral("Shop"), false},
    };
    EXPECT_EQ(m_events, expected);
}

TEST_F(SessionTest, HandlerMayCallTheSessionAndClosingTheSessionClosesItsDatabases)
{
    QString driverSeen;
    // The handler calls back into the session while AddAlias is still delivering the notification.
    Session().SetOnDBNotify([&](TDatabaseEvent event, TDatabase *database, const QString &name) {
        if (event == TDatabaseEvent::dbAddAlias)
            driverSeen = Session().GetAliasDriverName(name);
        m_events.push_back({event, database, name, database && database->Connected()});
    });
    Session().AddAlias(QStringLiteral("Shop"), QStringLiteral("STANDARD"),
                       {QStringLiteral("PATH=") + QPath("data")});
    EXPECT_EQ(driverSeen, QStringLiteral("STANDARD"));

    // A database owned by the test, not by the session, so closing the session must close it
    // without freeing it.
    TDatabase own(Session());
    own.SetDatabaseName(QStringLiteral("Shop"));
    own.Open();
    // Cleared so only what Session().Close reports is counted: exactly one close, already
    // disconnected.
    m_events.clear();
    Session().Close();
    EXPECT_FALSE(own.Connected());
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0], (Event{TDatabaseEvent::dbClose, &own, QStringLiteral("Shop"), false}));
}

// Databases closed inside a handler (whose own notifications wait until the handler returns):
// each close still reaches the handler once, naming the database while it exists; a temporary
// database freed there is reported before it is gone.
TEST_F(SessionTest, CloseInsideAHandlerIsReportedOnceAndBeforeTheDatabaseIsFreed)
{
    Session().AddAlias(QStringLiteral("Shop"), QStringLiteral("STANDARD"),
                       {QStringLiteral("PATH=") + QPath("data")});
    TDatabase own(Session());
    own.SetDatabaseName(QStringLiteral("Shop"));
    own.Open();
    Session().AddAlias(QStringLiteral("Other"), QStringLiteral("STANDARD"),
                       {QStringLiteral("PATH=") + QPath("data")});
    TDatabase *temporary = Session().OpenDatabase(QStringLiteral("Other"));
    ASSERT_TRUE(temporary->Temporary());

    QStringList seen;
    // Inside the alias notification the handler closes both databases; the expected order shows
    // the temporary's close reported at once, while it still exists, and the owned database's
    // close only after the handler returns.
    Session().SetOnDBNotify([&](TDatabaseEvent event, TDatabase *database, const QString &name) {
        if (event == TDatabaseEvent::dbAddAlias) {
            seen << "added " + name;
            own.Close();
            Session().CloseDatabase(temporary);
            seen << "handler done";
        } else if (event == TDatabaseEvent::dbClose) {
            // Read through the pointer: a freed database fails here under the address checker.
            seen << "closed " + database->DatabaseName() +
                        (database->Connected() ? " (connected)" : "");
        }
    });
    Session().AddAlias(QStringLiteral("Third"), QStringLiteral("STANDARD"), {});
    EXPECT_EQ(seen, (QStringList{"added Third", "closed Other", "handler done", "closed Shop"}))
        << seen.join(", ").toStdString();
    EXPECT_FALSE(own.Connected());
    EXPECT_EQ(Session().FindDatabase(QStringLiteral("Other")), nullptr);
}

TEST_F(SessionTest, DriversAndConfigurationSections)
{
    // STANDARD comes first and its parameters include a PATH= line.
    const QStringList drivers = Session().GetDriverNames();
    ASSERT_FALSE(drivers.isEmpty());
    EXPECT_EQ(drivers.front(), QStringLiteral("STANDARD"));
    EXPECT_FALSE(Session()
                     .GetDriverParams(QStringLiteral("STANDARD"))
                     .filter(QStringLiteral("PATH="))
                     .isEmpty());

    // Recording starts after the listing calls, so only the driver's own events are expected.
    Record();
    const QString init = QStringLiteral("\\DRIVERS\\MYODBC\\INIT");
    Session().AddDriver(QStringLiteral("MYODBC"), {QStringLiteral("DLL32=VKODBC32.DLL"),
                                                   QStringLiteral("ODBC DRIVER=First")});
    EXPECT_TRUE(Session().GetDriverNames().contains(QStringLiteral("MYODBC")));
    EXPECT_TRUE(Session().GetConfigParams(init).contains(QStringLiteral("ODBC DRIVER=First")));

    // Merge-write: known names change, unknown ones are ignored.
    Session().ModifyConfigParams(
        init, {QStringLiteral("ODBC DRIVER=Second"), QStringLiteral("NO SUCH SETTING=1")});
    QStringList params = Session().GetConfigParams(init);
    EXPECT_TRUE(params.contains(QStringLiteral("ODBC DRIVER=Second")));
    EXPECT_TRUE(params.filter(QStringLiteral("NO SUCH SETTING")).isEmpty());
    // ModifyDriver writes into the driver's INIT section, the same one GetConfigParams reads.
    Session().ModifyDriver(QStringLiteral("MYODBC"), {QStringLiteral("ODBC DRIVER=Third")});
    EXPECT_TRUE(Session().GetConfigParams(init).contains(QStringLiteral("ODBC DRIVER=Third")));

    Session().DeleteDriver(QStringLiteral("MYODBC"));
    EXPECT_FALSE(Session().GetDriverNames().contains(QStringLiteral("MYODBC")));
    // With the driver deleted its section is gone, and reading it raises the engine's error.
    EXPECT_THROW(Session().GetConfigParams(init), EDBEngineError);

    // Only adding and deleting the driver notify; the modifications in between do not.
    const std::vector<Event> expected = {
        {TDatabaseEvent::dbAddDriver, nullptr, QStringLiteral("MYODBC"), false},
        {TDatabaseEvent::dbDeleteDriver, nullptr, QStringLiteral("MYODBC"), false},
    };
    EXPECT_EQ(m_events, expected);
}

// What a memo of drivers' parameters keeps is dropped by every change of a driver's section:
// an alias made after the change starts from the driver's new parameters.
TEST_F(SessionTest, DriverParamsMemoFollowsEveryChangeOfTheDriver)
{
    const QString driver = QStringLiteral("MYODBC");
    const QString open = QStringLiteral("\\DRIVERS\\MYODBC\\DB OPEN");
    Session().AddDriver(
        driver, {QStringLiteral("DLL32=VKODBC32.DLL"), QStringLiteral("ODBC DRIVER=First")});
    // The memo is live across all three changes; each must drop what it keeps, or GetDriverParams
    // would return the old lines.
    const TDriverParamsMemo memo(Session());
    // A fresh driver's DB OPEN section has an empty USER NAME, the baseline the cases change.
    ASSERT_TRUE(Session().GetDriverParams(driver).contains(QStringLiteral("USER NAME=")));
    const struct {
        const char *Name;
        std::function<void()> Change;
        QString Line;
    } cases[] = {
        {"merge-write of the section",
         [&] { Session().ModifyConfigParams(open, {QStringLiteral("USER NAME=second")}); },
         QStringLiteral("USER NAME=second")},
        {"a setting added to the section",
         [&] { Session().AddConfigParams(open, {QStringLiteral("EXTRA ONE=1")}); },
         QStringLiteral("EXTRA ONE=1")},
        {"the driver deleted and made anew",
         [&] {
             // After deleting and adding anew the section is back to its default, so the expected
             // line is the empty USER NAME again.
             Session().DeleteDriver(driver);
             Session().AddDriver(driver, {QStringLiteral("DLL32=VKODBC32.DLL"),
                                          QStringLiteral("ODBC DRIVER=First")});
         },
         QStringLiteral("USER NAME=")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Change();
        EXPECT_TRUE(Session().GetDriverParams(driver).contains(c.Line))
            << Session().GetDriverParams(driver).join(u'|').toStdString();
    }
}

TEST_F(SessionTest, SaveConfigFileWritesTheActiveFile)
{
    Session().AddAlias(QStringLiteral("Kept"), QStringLiteral("STANDARD"),
                       {QStringLiteral("PATH=") + QPath("data")});
    // Writes MYR.CFG, the configuration file the fixture's hive names.
    Session().SaveConfigFile();
    QFile file(QPath("MYR.CFG"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Kept"));

    // A new session (and engine) reads it back.
    m_session.reset();
    // Resetting ends the engine; the new session starts it again and reads the alias back from the
    // file.
    EXPECT_TRUE(Session().GetAliasNames().contains(QStringLiteral("Kept")));
}

// The input request callback (type 3) answers the engine's question when another program saved
// the file in between: "Overwrite" lets the save through, the engine's default keeps the file.
// Another program's save of the same alias is a question for the callback: without an answer
// the save fails, answered "Overwrite mine" it saves.
TEST_F(SessionTest, InputRequestCallbackAnswersTheEngine)
{
    Session().AddAlias(QStringLiteral("Mine"), QStringLiteral("STANDARD"),
                       {QStringLiteral("PATH=") + QPath("data")});
    Session().SaveConfigFile();
    // The buffer the engine fills for each request; the callback gets its address and may change
    // it before answering.
    CBInputReq record{};
    int asked = 0;
    // cbrUSEDEF leaves the choice to the engine, which per the first attempt below keeps the other
    // program's file.
    uint16_t answer = cbrUSEDEF;
    TEngineCallback callback(Session(), cbINPUTREQ, &record, sizeof record,
                             [&](void *buffer) -> uint16_t {
                                 ++asked;
                                 auto *request = static_cast<CBInputReq *>(buffer);
                                 EXPECT_EQ(request->iReqId, DBIINPUTREQ_CFGCHANGED);
                                 EXPECT_STREQ(request->options[0].szKeyword, "Overwrite mine");
                                 request->iSelected = 1;
                                 return answer;
                             });

    // Each run sets PATH=/mine<asked>, so the first run writes /mine0 and the second /mine1, the
    // value checked at the end.
    const auto saveAfterOtherProgram = [&] {
        Session().ModifyAlias(QStringLiteral("Mine"), {QStringLiteral("PATH=/mine%1").arg(asked)});
        // The other program changes the same alias and saves (a new file renamed over it).
        QFile file(QPath("MYR.CFG"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        const qsizetype section = text.indexOf(QStringLiteral("[\\DATABASES\\Mine\\DB INFO]"));
        ASSERT_GE(section, 0);
        const qsizetype at = text.indexOf(QStringLiteral("PATH="), section);
        // Replaces from "PATH=" up to but not including the line's newline, so only the value
        // changes and the file keeps its lines.
        text.replace(at, text.indexOf(u'\n', at) - at, QStringLiteral("PATH=/theirs%1").arg(asked));
        QFile other(QPath("MYR.CFG.other"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(text.toUtf8());
        other.close();
        // Written to a new file and renamed over the old, as another program saving would do,
        // rather than changed in place.
        ASSERT_EQ(std::rename(Path("MYR.CFG.other").c_str(), Path("MYR.CFG").c_str()), 0);
        Session().SaveConfigFile();
    };
    // With the default answer the save fails with DBIERR_CFGCHANGED after one question.
    try {
        saveAfterOtherProgram();
        FAIL() << "saved over the other program's file";
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_CFGCHANGED);
    }
    EXPECT_EQ(asked, 1);

    // cbrCHKINPUT makes the engine take the answer filled into the record, and the save goes
    // through.
    answer = cbrCHKINPUT;
    EXPECT_NO_THROW(saveAfterOtherProgram());
    EXPECT_EQ(asked, 2);
    // The saved alias holds this session's value from the second run, not the other program's.
    EXPECT_TRUE(
        Session().GetAliasParams(QStringLiteral("Mine")).contains(QStringLiteral("PATH=/mine1")));
}

}  // namespace
}  // namespace myr
