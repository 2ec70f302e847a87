// Test Connection on the real engine and the real SQLite ODBC driver: an alias that opens shows
// the time taken, one whose database cannot be made shows the driver's whole error stack, the
// command is offered for aliases only, pending edits are not part of the test, and the window
// keeps handling events while the worker waits on a driver that does not come.

#include "tests/support/defaultsession.h"
#include "tests/ui/windowtestenv.h"

#include "databases/databases.h"
#include "databases/db.h"
#include "shell/session.h"
#include "tests/support/dbservers.h"
#include "ui/connectiontestdialog.h"
#include "ui/infopages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ConnectionTestTest : public TWindowTest {
protected:
    void SetUp() override
    {
        // Data sources of this test beside the shared "Orders": a database in a directory that
        // does not exist, one whose driver library is a pipe nobody writes yet, so loading
        // it waits until the test writes, and one on a server that accepts and never answers.
        m_fifo = m_dir.FilePath(QStringLiteral("stalled-driver.so"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(m_fifo).constData(), 0600), 0);
        // One silent server for the test program: the driver manager keeps what it read of
        // odbc.ini for the process, so the data source's port stays the same.
        static myr::test::TStalledListener listener;
        m_listener = &listener;
        m_savedOdbcIni = AppendToOdbcIni(
            QStringLiteral("\n[Broken]\nDriver=SQLite3\nDatabase=%1\n\n"
                           "[Stalled]\nDriver=%2\n\n"
                           "[Silent]\nDriver=%3\nServername=127.0.0.1\nPort=%4\n"
                           "Database=none\nSSLmode=disable\n")
                .arg(
                    m_dir.FilePath(QStringLiteral("missing/broken.db")), m_fifo,
                    QString::fromLatin1(myr::test::DbDriverLibrary(myr::test::TDbKind::PostgreSql)))
                .arg(m_listener->Port()));
        TWindowTest::SetUp();
    }
    void TearDown() override
    {
        ReleaseStalledDriver();
        if (m_listener)
            m_listener->DropConnections();
        TConnectionTestDialog::WaitForRunningTests();
        TWindowTest::TearDown();
        if (!m_fifo.isEmpty())
            RestoreOdbcIni(m_savedOdbcIni);
    }
    void PrepareConfiguration() override
    {
        TWindowTest::PrepareConfiguration();
        Session().AddDriver(QStringLiteral("BRIDGE"), {QStringLiteral("DLL32=VKODBC32.DLL"),
                                                       QStringLiteral("ODBC DRIVER=SQLite3")});
        for (const char *name : {"Orders", "Broken", "Stalled", "Silent"})
            Session().AddAlias(QString::fromLatin1(name), QStringLiteral("BRIDGE"),
                               {QStringLiteral("ODBC DSN=") + QString::fromLatin1(name)});
    }

    // The dialog the last test opened, once it shows its result.
    TConnectionTestDialog *Finished()
    {
        auto *dialog = m_form->findChild<TConnectionTestDialog *>();
        EXPECT_NE(dialog, nullptr) << "no test dialog";
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->Running(); }, 30000));
        }
        return dialog;
    }

    // Opens the stalled driver's pipe for writing once the worker waits on it; true then.
    bool WaitForStalledReader()
    {
        return QTest::qWaitFor(
            [this] {
                m_writer = ::open(QFile::encodeName(m_fifo).constData(), O_WRONLY | O_NONBLOCK);
                return m_writer >= 0;
            },
            30000);
    }
    // Lets the worker's load of the stalled driver end (it fails: the pipe holds no library).
    void ReleaseStalledDriver()
    {
        if (m_writer < 0 && !m_fifo.isEmpty())
            m_writer = ::open(QFile::encodeName(m_fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (m_writer >= 0)
            ::close(m_writer);
        m_writer = -1;
    }

    // Starts the test of the alias on the silent server and waits until its login waits there.
    QPointer<TConnectionTestDialog> TestSilent()
    {
        Select(Alias(QStringLiteral("Silent")));
        const int before = m_listener->Accepted();
        QPointer<TConnectionTestDialog> dialog = m_form->TestConnection();
        EXPECT_TRUE(dialog);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_listener->Accepted() > before; }, 30000))
            << "the worker never reached the server";
        return dialog;
    }

    static bool HavePostgresDriver()
    {
        return myr::test::DbServerMissing(myr::test::TDbKind::PostgreSql).empty();
    }

    QString m_fifo;
    myr::test::TStalledListener *m_listener = nullptr;
    QByteArray m_savedOdbcIni;
    int m_writer = -1;
};

TEST_F(ConnectionTestTest, ShowsTheTimeTakenOrTheDriversWholeErrorStack)
{
    const struct {
        const char *Alias;
        bool Opens;
        const char *Text;
        const char *ErrorText;  // in some row of the stack
    } cases[] = {
        {"Orders", true, "Orders opened and closed in ", nullptr},
        {"Broken", false, "Broken could not be opened (failed after ", "connect failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Alias);
        Select(Alias(QString::fromLatin1(c.Alias)));
        // The button on the alias's page starts it.
        QPushButton *button = m_form->Pages()->TestConnectionButton();
        ASSERT_TRUE(button->isVisible());
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        TConnectionTestDialog *dialog = Finished();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->isModal()) << "the window stays usable";
        EXPECT_TRUE(dialog->ResultText().startsWith(QString::fromLatin1(c.Text)))
            << dialog->ResultText().toStdString();
        EXPECT_TRUE(dialog->NoteText().isEmpty());
        const QStringList rows = dialog->ErrorRows();
        if (c.Opens) {
            EXPECT_TRUE(dialog->ResultText().endsWith(QStringLiteral(" ms.")));
            EXPECT_TRUE(rows.isEmpty()) << rows.join(u'\n').toStdString();
        } else {
            // The engine's entry first, then what the driver manager and the driver said.
            ASSERT_GE(rows.size(), 2) << rows.join(u'\n').toStdString();
            EXPECT_TRUE(rows[0].startsWith(QStringLiteral("$")));
            EXPECT_TRUE(rows[0].contains(QStringLiteral("Cannot connect to ODBC data source")))
                << rows[0].toStdString();
            EXPECT_TRUE(rows.join(u'\n').contains(QString::fromLatin1(c.ErrorText)))
                << rows.join(u'\n').toStdString();
        }
        // The focus the dialog gives, whether or not its window is active at the moment.
        EXPECT_EQ(dialog->focusWidget(),
                  dialog->findChild<QPushButton *>(QStringLiteral("CloseBtn")));
        EXPECT_FALSE(dialog->findChild<QProgressBar *>(QStringLiteral("Busy"))->isVisible());
        Shot(dialog, QStringLiteral("connectiontest_") + QString::fromLatin1(c.Alias));
        if (c.Opens) {
            // Shrunk to its text when the busy bar went: no empty strip below the buttons.
            const QRect close =
                dialog->findChild<QPushButton *>(QStringLiteral("CloseBtn"))->geometry();
            EXPECT_LE(dialog->height() - close.bottom(), 24) << dialog->height();
        } else {
            // In a narrow dialog each message wraps whole into its row.
            dialog->resize(260, 400);
            Settle();
            auto *stack = dialog->findChild<QTreeWidget *>(QStringLiteral("ErrorStack"));
            ASSERT_NE(stack, nullptr);
            for (int i = 0; i < stack->topLevelItemCount(); ++i) {
                const QModelIndex index = stack->model()->index(i, 2);
                const QRect cell = stack->visualRect(index);
                const QRect needed =
                    stack->fontMetrics().boundingRect(QRect(0, 0, cell.width() - 8, 10000),
                                                      Qt::TextWordWrap, index.data().toString());
                EXPECT_GE(cell.height(), needed.height()) << index.data().toString().toStdString();
            }
            Shot(dialog, QStringLiteral("connectiontest_narrow"));
        }
        delete dialog;
    }
}

TEST_F(ConnectionTestTest, OfferedForAliasesInTheMenusAndOnThePageWithHelpAndNames)
{
    QAction *command = Command(QStringLiteral("MTestConnection"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    EXPECT_EQ(HelpContextOf(command), THelpContext{2395});
    QPushButton *button = m_form->Pages()->TestConnectionButton();
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Test Connection"));

    Select(Alias(QStringLiteral("Orders")));
    EXPECT_TRUE(command->isVisible() && command->isEnabled());
    EXPECT_TRUE(m_form->ContextMenu()->actions().contains(command));
    EXPECT_TRUE(button->isVisible());
    Shot(m_form, QStringLiteral("connectiontest_page"));
    // The menu's key starts it too.
    QTest::keyClick(DatabasesTree(), Qt::Key_T, Qt::ControlModifier);
    TConnectionTestDialog *dialog = Finished();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->ResultText().startsWith(QStringLiteral("Orders opened")));
    delete dialog;

    Select(Databases());
    m_form->ContextMenu();
    EXPECT_FALSE(command->isVisible()) << "not an alias";
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(m_form->TestConnection(), nullptr);
}

// The test opens what the engine holds: an edit not yet applied is left out, and the dialog
// says so.
TEST_F(ConnectionTestTest, PendingEditsAreNotPartOfTheTestAndTheDialogSaysSo)
{
    Select(Alias(QStringLiteral("Orders")));
    EditValue(QStringLiteral("ODBC DSN"), QStringLiteral("Broken"));
    ASSERT_TRUE(Rows().contains(QStringLiteral("ODBC DSN=Broken")));
    m_form->TestConnection();
    TConnectionTestDialog *dialog = Finished();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->ResultText().startsWith(QStringLiteral("Orders opened and closed")))
        << dialog->ResultText().toStdString();
    EXPECT_TRUE(dialog->NoteText().contains(QStringLiteral("not applied"))) << "the note shows";
    Shot(dialog, QStringLiteral("connectiontest_pending"));
    EXPECT_TRUE(Rows().contains(QStringLiteral("ODBC DSN=Broken"))) << "the edit stays pending";
}

// While the worker waits on the driver, the window handles its events; Cancel closes the
// dialog at once, and the late result is dropped.
TEST_F(ConnectionTestTest, TheWindowHandlesEventsWhileTheWorkerWaitsAndCancelDropsTheResult)
{
    Select(Alias(QStringLiteral("Stalled")));
    QPointer<TConnectionTestDialog> dialog = m_form->TestConnection();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(WaitForStalledReader()) << "the worker never reached the driver";

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    QTest::qWait(200);
    EXPECT_GE(ticks, 5) << "events are handled while the worker waits";
    EXPECT_TRUE(dialog->Running());
    EXPECT_TRUE(dialog->findChild<QProgressBar *>(QStringLiteral("Busy"))->isVisible());
    EXPECT_TRUE(dialog->ResultText().startsWith(QStringLiteral("Opening Stalled")));
    Shot(dialog, QStringLiteral("connectiontest_running"));

    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("CancelBtn")),
                      Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.isNull(); }, 5000))
        << "Cancel closes the dialog without waiting";

    ReleaseStalledDriver();
    TConnectionTestDialog::WaitForRunningTests();
    Settle();
    EXPECT_EQ(m_form->findChild<TConnectionTestDialog *>(), nullptr)
        << "the late result is dropped";
}

// A login that gets no answer from its server: meanwhile an engine call made from the window
// returns at once, and the window selects and shows another alias; the dialog says that it
// waits and when it gives up. Cancel then closes it at once and no result comes later.
TEST_F(ConnectionTestTest, WhileALoginWaitsTheWindowsEngineCallsReturnAtOnce)
{
    if (!HavePostgresDriver())
        GTEST_SKIP() << "the PostgreSQL ODBC driver is not installed";
    QPointer<TConnectionTestDialog> dialog = TestSilent();
    ASSERT_TRUE(dialog);

    QElapsedTimer call;
    call.start();
    const QStringList params = Session().GetAliasParams(QStringLiteral("Orders"));
    const qint64 took = call.elapsed();
    EXPECT_LT(took, 100) << "the window's engine call waited on the login";
    EXPECT_TRUE(params.contains(QStringLiteral("ODBC DSN=Orders")));
    Select(Alias(QStringLiteral("Orders")));  // loads the alias's settings through the engine
    EXPECT_TRUE(Rows().contains(QStringLiteral("ODBC DSN=Orders")));
    // The window's longest pause meanwhile, recorded for the report (not a timed check).
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    ticks.start(10);
    QTest::qWait(500);
    ticks.stop();
    RecordProperty("longest_pause_ms", int(longest));
    std::printf("longest pause of the window while the login waits: %lld ms\n",
                static_cast<long long>(longest));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->Running()) << "the login still waits";
    EXPECT_TRUE(dialog->ResultText().contains(QStringLiteral("waiting for an answer")))
        << dialog->ResultText().toStdString();
    EXPECT_TRUE(dialog->ResultText().contains(QStringLiteral("gives up after 15 s")))
        << dialog->ResultText().toStdString();
    Shot(dialog, QStringLiteral("connectiontest_waiting"));

    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("CancelBtn")),
                      Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.isNull(); }, 5000));
    m_listener->DropConnections();  // the login ends: its result must not show
    TConnectionTestDialog::WaitForRunningTests();
    Settle();
    EXPECT_EQ(m_form->findChild<TConnectionTestDialog *>(), nullptr);
}

// Closing the window while a login waits closes it at once: the worker is left running.
TEST_F(ConnectionTestTest, ClosingTheWindowDuringALoginDoesNotWaitForIt)
{
    if (!HavePostgresDriver())
        GTEST_SKIP() << "the PostgreSQL ODBC driver is not installed";
    ASSERT_TRUE(TestSilent());
    m_form = nullptr;
    m_window.reset();
    EXPECT_TRUE(TConnectionTestDialog::TestsRunning()) << "the window waited for the login";
}

// Test Connection on real servers: an alias with a user name asks for its login ("Database
// Login", as an open does) and shows the time taken; a wrong password shows the server's own message in the stack.
class ServerConnectionTest : public ConnectionTestTest {
protected:
    void SetUp() override
    {
        for (const myr::test::TDbKind kind : myr::test::kDbKinds) {
            if (!myr::test::DbServerMissing(kind).empty())
                GTEST_SKIP() << myr::test::DbServerMissing(kind);
            const myr::test::TDbServer *server = myr::test::TDbServer::Shared(kind);
            ASSERT_NE(server, nullptr) << myr::test::TDbServer::Problem(kind);
            // The driver by its library: the shared odbcinst.ini stays as it is.
            std::string section = server->DataSourceSection(AliasOf(kind).toStdString());
            const std::string driver = std::string("Driver=") + myr::test::DbDriverName(kind);
            section.replace(section.find(driver), driver.size(),
                            std::string("Driver=") + myr::test::DbDriverLibrary(kind));
            m_serverSources += QString::fromStdString("\n" + section);
        }
        ConnectionTestTest::SetUp();
        AppendToOdbcIni(m_serverSources);
    }
    void PrepareConfiguration() override
    {
        ConnectionTestTest::PrepareConfiguration();
        for (const myr::test::TDbKind kind : myr::test::kDbKinds)
            Session().AddAlias(
                AliasOf(kind), QStringLiteral("BRIDGE"),
                {QStringLiteral("ODBC DSN=") + AliasOf(kind), QStringLiteral("USER NAME=myr")});
    }
    static QString AliasOf(myr::test::TDbKind kind)
    {
        return kind == myr::test::TDbKind::PostgreSql ? QStringLiteral("PgServer")
                                                      : QStringLiteral("MariaServer");
    }
    // Test Connection of the alias, answering its "Database Login" with the user name and
    // password given.
    TConnectionTestDialog *TestWithLogin(const QString &alias, const QString &password,
                                         const QString &user = QStringLiteral("myr"))
    {
        Select(Alias(alias));
        m_ui->AnswerLogin(TLoginAnswer{user, password});
        m_form->TestConnection();
        EXPECT_TRUE(m_ui->LastLogin() && m_ui->LastLogin()->Alias == alias &&
                    m_ui->LastLogin()->UserName == QStringLiteral("myr"))
            << "the alias's login was asked for";
        return Finished();
    }

    QString m_serverSources;
};

TEST_F(ServerConnectionTest, AServerAliasAsksForThePasswordAndShowsTheServersAnswer)
{
    for (const myr::test::TDbKind kind : myr::test::kDbKinds) {
        const QString alias = AliasOf(kind);
        SCOPED_TRACE(alias.toStdString());
        TConnectionTestDialog *dialog =
            TestWithLogin(alias, QString::fromLatin1(myr::test::TDbServer::kPassword));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(
            dialog->ResultText().startsWith(alias + QStringLiteral(" opened and closed in ")))
            << dialog->ResultText().toStdString() << dialog->ErrorRows().join(u'\n').toStdString();
        Shot(dialog, QStringLiteral("connectiontest_") + alias);
        delete dialog;

        dialog = TestWithLogin(alias, QStringLiteral("wrong"));
        ASSERT_NE(dialog, nullptr);
        const QString rows = dialog->ErrorRows().join(u'\n');
        EXPECT_TRUE(rows.contains(kind == myr::test::TDbKind::PostgreSql
                                      ? QStringLiteral("password authentication failed")
                                      : QStringLiteral("Access denied")))
            << rows.toStdString();
        if (kind == myr::test::TDbKind::MariaDb) {
            EXPECT_TRUE(rows.contains(QStringLiteral("|1045|"))) << rows.toStdString();
        }
        EXPECT_FALSE(rows.contains(QStringLiteral("wrong"))) << "the password is not shown";
        Shot(dialog, QStringLiteral("connectiontest_") + alias + QStringLiteral("_wrong"));
        delete dialog;

        // The user name typed is the one that logs in.
        dialog = TestWithLogin(alias, QString::fromLatin1(myr::test::TDbServer::kPassword),
                               QStringLiteral("nobody_here"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->ErrorRows().join(u'\n').contains(QStringLiteral("nobody_here")))
            << dialog->ErrorRows().join(u'\n').toStdString();
        delete dialog;

        // Cancel runs no test.
        m_ui->AnswerLogin(std::nullopt);
        EXPECT_EQ(m_form->TestConnection(), nullptr);
        EXPECT_EQ(m_form->findChild<TConnectionTestDialog *>(), nullptr);
    }
}

}  // namespace
