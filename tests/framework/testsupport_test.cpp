/*
 * Tests the test-support tools themselves. TScriptedUI becomes the current user interface while it
 * exists. It answers each question from a script in order and records every question it is asked.
 * Unexpected questions, and script steps still unused when it is destroyed, become non-fatal test
 * failures. TNoUserInterface always answers with the most careful button. TTempHives and TOdbcIni
 * set up files and environment variables for a test and restore the environment afterwards.
 */
#include "tests/support/scriptedui.h"
#include "tests/support/testenv.h"

#include "framework/errors.h"
#include "framework/userinterface.h"

#include <QFile>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

namespace {

TEST(ScriptedUI, AnswersInOrderAndRecordsEveryQuestion)
{
    TScriptedUI ui;
    // The calls chain: a message answer, an open-file answer, then a message answer whose empty
    // text accepts the second message whatever it says.
    ui.AnswerMessage("Merge cannot be undone.  Continue?", TMsgButton::Ok)
        .AnswerOpenFile(QStringLiteral("/tmp/x.cfg"))
        .AnswerMessage({}, TMsgButton::No);

    EXPECT_EQ(&CurrentUI(), &ui);
    EXPECT_EQ(ShowMessage("Confirm", "Merge cannot be undone.  Continue?",
                          TMsgButton::Ok | TMsgButton::Cancel | TMsgButton::Help,
                          TMsgIcon::Confirmation, THelpContext{4009}),
              TMsgButton::Ok);
    TFileRequest open;
    open.InitialDir = "/etc";
    open.HelpContext = THelpContext{4020};
    EXPECT_EQ(CurrentUI().OpenFileName(open), "/tmp/x.cfg");
    EXPECT_EQ(ShowMessage("Confirmation", "Use x as default configuration?",
                          TMsgButton::Yes | TMsgButton::No, TMsgIcon::Confirmation),
              TMsgButton::No);

    // Message boxes and file dialogs are both recorded as questions, while MessageTexts lists only
    // the message boxes.
    ASSERT_EQ(ui.Questions().size(), 3u);
    const TRecordedQuestion &first = ui.Questions()[0];
    EXPECT_EQ(first.Caption, "Confirm");
    EXPECT_EQ(first.HelpContext, THelpContext{4009});
    EXPECT_EQ(first.Buttons, TMsgButton::Ok | TMsgButton::Cancel | TMsgButton::Help);
    EXPECT_EQ(ui.Questions()[1].Kind, TQuestionKind::OpenFile);
    EXPECT_EQ(ui.Questions()[1].HelpContext, THelpContext{4020});
    EXPECT_EQ(ui.MessageTexts(), QStringList({"Merge cannot be undone.  Continue?",
                                              "Use x as default configuration?"}));
}

TEST(ScriptedUI, UnexpectedQuestionFailsAndNamesIt)
{
    // With an empty script, the first question fails and the failure names its caption and text.
    EXPECT_NONFATAL_FAILURE(
        {
            TScriptedUI ui;
            EXPECT_EQ(ShowMessage("File Not Found", "System configuration file not found.",
                                  TMsgButton::Ok, TMsgIcon::Error),
                      TMsgButton::Ok);
        },
        "message box caption \"File Not Found\" text \"System configuration file not found.\"");

    // The script expects "Merge successful." but "Merge failed." is asked first, and the failure
    // says what the script expected.
    EXPECT_NONFATAL_FAILURE(
        {
            TScriptedUI ui;
            ui.AnswerMessage("Merge successful.", TMsgButton::Ok);
            ShowMessage("", "Merge failed.", TMsgButton::Ok | TMsgButton::Help, TMsgIcon::Error,
                        THelpContext{4010});
            ShowMessage("", "Merge successful.", TMsgButton::Ok, TMsgIcon::Information);
        },
        "the script expected: message box \"Merge successful.\"");
}

TEST(ScriptedUI, UnusedScriptStepFailsAtTheEnd)
{
    // The unused step is reported when ui is destroyed at the end of the block.
    EXPECT_NONFATAL_FAILURE(
        {
            TScriptedUI ui;
            ui.AnswerSaveAs(QStringLiteral("COPY"));
        },
        "scripted answer never asked for: Save As form");
}

TEST(ScriptedUI, CheckedFormsStayOpenUntilTheCheckPasses)
{
    TScriptedUI ui;
    // "bad:name" fails Accept, so the form stays open and takes the second answer. SaveAsShown
    // records the name as Accept changed it, even when Accept threw, and the thrown message goes
    // to ReportedErrors. The caption is built from ObjectName.
    ui.AnswerSaveAs(QStringLiteral("bad:name")).AnswerSaveAs(QStringLiteral("Copy"));
    TSaveAsRequest request;
    request.ObjectName = "Orig";
    int checks = 0;
    request.Accept = [&](QString &name) {
        ++checks;
        if (name.contains(':')) {
            name.remove(':');  // shown changed although the check fails
            throw EZaVError(QStringLiteral("\"%1\" is not a valid name").arg(name));
        }
        name += "1";  // the unique name the node makes of it
        return true;
    };
    EXPECT_EQ(CurrentUI().SaveAs(request), "Copy1");
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(ui.SaveAsShown(), QStringList({"badname", "Copy1"}));
    EXPECT_EQ(ui.ReportedErrors(), QStringList({"\"badname\" is not a valid name"}));
    EXPECT_EQ(ui.Questions()[0].Caption, "Save Orig as");
    EXPECT_EQ(ui.Questions()[0].HelpContext, THelpContext{2040});
}

TEST(ScriptedUI, WaitCursorGuardIsBalancedAndRestoresThePreviousInterface)
{
    TUserInterface *before = &CurrentUI();
    {
        TScriptedUI ui;
        {
            // Each TWaitCursor counts in WaitDepth while it lives and in WaitCount for good.
            TWaitCursor outer;
            TWaitCursor inner;
            EXPECT_EQ(ui.WaitDepth(), 2);
        }
        EXPECT_EQ(ui.WaitDepth(), 0);
        EXPECT_EQ(ui.WaitCount(), 2);
    }
    // Destroying the scripted interface brings back the one that was current before it.
    EXPECT_EQ(&CurrentUI(), before);
}

TEST(NoUserInterface, AnswersTheMostCarefulButton)
{
    const struct {
        TMsgButtons offered;
        TMsgButton answer;
    } table[] = {
        {TMsgButton::Ok | TMsgButton::Cancel, TMsgButton::Cancel},
        {TMsgButton::Yes | TMsgButton::No, TMsgButton::No},
        {TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel, TMsgButton::Cancel},
        {TMsgButton::Abort | TMsgButton::Retry | TMsgButton::Ignore, TMsgButton::Abort},
        {TMsgButton::Ok | TMsgButton::Help, TMsgButton::Ok},
    };
    TNoUserInterface none;
    for (const auto &t : table) {
        EXPECT_EQ(none.MessageBox({"c", "t", t.offered, TMsgIcon::Error, THelpContext::None}),
                  t.answer);
    }
    // Forms get no answer at all, so a caller sees the same result as a cancel.
    EXPECT_FALSE(none.SaveAs({}).has_value());
    EXPECT_FALSE(none.OpenFileName({}).has_value());
}

TEST(TestEnv, HivesAndEnvironmentAreRestored)
{
    const char *before = std::getenv("MYR_SYSTEM_REGISTRY");
    // The previous value, or a marker when the variable is unset, so the value after the block can
    // be compared with it.
    const std::string saved = before ? before : "<unset>";
    {
        TTempHives hives;
        // While alive, TTempHives points both variables at its own files.
        EXPECT_EQ(QString::fromUtf8(std::getenv("MYR_SYSTEM_REGISTRY")), hives.MachineFile());
        EXPECT_EQ(QString::fromUtf8(std::getenv("MYR_USER_REGISTRY")), hives.UserFile());
        hives.WriteMachine(
            "[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n\"DLLPATH\"=\"/x\"");
        QFile file(hives.MachineFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // WriteMachine puts the registry-file header line in front of the text it is given.
        EXPECT_TRUE(file.readAll().startsWith("Windows Registry Editor Version 5.00\n"));
    }
    const char *after = std::getenv("MYR_SYSTEM_REGISTRY");
    EXPECT_EQ(after ? std::string(after) : "<unset>", saved);
}

// The ODBC files must be what the real driver manager reads: it lists the driver and the data
// source, and the data source connects through the SQLite driver.
TEST(TestEnv, OdbcIniIsSeenByTheDriverManager)
{
    TTempDir db;
    // Lists the SQLite3 driver and one data source, TestDsn, that uses it on a database file in
    // the temporary directory.
    TOdbcIni odbc({"SQLite3"}, {{"TestDsn", "SQLite3", db.FilePath("t.db"), "a test source"}});

    void *lib = dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Handle = void *;
    using AllocHandle = short (*)(short, Handle, Handle *);
    using SetEnvAttr = short (*)(Handle, int, void *, int);
    using ListFn = short (*)(Handle, unsigned short, unsigned char *, short, short *,
                             unsigned char *, short, short *);
    using Connect = short (*)(Handle, Handle, unsigned char *, short, unsigned char *, short,
                              short *, unsigned short);
    using Free = short (*)(short, Handle);
    using Disconnect = short (*)(Handle);
    auto alloc = reinterpret_cast<AllocHandle>(dlsym(lib, "SQLAllocHandle"));
    auto setEnv = reinterpret_cast<SetEnvAttr>(dlsym(lib, "SQLSetEnvAttr"));
    auto drivers = reinterpret_cast<ListFn>(dlsym(lib, "SQLDrivers"));
    auto sources = reinterpret_cast<ListFn>(dlsym(lib, "SQLDataSources"));
    auto connect = reinterpret_cast<Connect>(dlsym(lib, "SQLDriverConnect"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "SQLDisconnect"));
    auto freeHandle = reinterpret_cast<Free>(dlsym(lib, "SQLFreeHandle"));
    ASSERT_TRUE(alloc && setEnv && drivers && sources && connect && disconnect && freeHandle);

    Handle env = nullptr;
    ASSERT_EQ(alloc(1 /*SQL_HANDLE_ENV*/, nullptr, &env), 0);
    // ODBC requires the version attribute on the environment before a connection handle can be
    // allocated from it.
    setEnv(env, 200 /*SQL_ATTR_ODBC_VERSION*/, reinterpret_cast<void *>(3), 0);
    unsigned char a[256], b[256];
    short la = 0, lb = 0;
    // Direction 2 fetches the first entry and 1 the next; 0 means success.
    ASSERT_EQ(drivers(env, 2 /*first*/, a, sizeof a, &la, b, sizeof b, &lb), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(a), "SQLite3");
    ASSERT_EQ(sources(env, 2, a, sizeof a, &la, b, sizeof b, &lb), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(a), "TestDsn");
    EXPECT_STREQ(reinterpret_cast<char *>(b), "SQLite3");
    // Asking for the next source after the first returns no data, so TestDsn is the only one.
    EXPECT_EQ(sources(env, 1, a, sizeof a, &la, b, sizeof b, &lb), 100 /*no data*/);

    Handle dbc = nullptr;
    ASSERT_EQ(alloc(2 /*SQL_HANDLE_DBC*/, env, &dbc), 0);
    unsigned char in[] = "DSN=TestDsn;";
    short outLen = 0;
    const short rc = connect(dbc, nullptr, in, -3 /*SQL_NTS*/, a, sizeof a, &outLen, 0);
    // 0 is success and 1 success with information; either one counts as connected and needs a
    // disconnect.
    EXPECT_TRUE(rc == 0 || rc == 1) << rc;
    if (rc == 0 || rc == 1)
        disconnect(dbc);
    // Handles are freed child first, the connection before the environment it came from.
    freeHandle(2, dbc);
    freeHandle(1, env);
    // The driver manager stays loaded, as in the program: unloading it would hide the owner of
    // the allocations it keeps for the process from the leak checker's suppressions.
}

}  // namespace
