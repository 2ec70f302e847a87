// Test Connection on the real engine and the real SQLite ODBC driver: an alias that opens shows
// the time taken, one whose database cannot be made shows the driver's whole error stack, the
// command is offered for aliases only, pending edits are not part of the test, and the window
// keeps handling events while the worker waits on a driver that does not come.

#include "tests/ui/windowtestenv.h"

#include "databases/databases.h"
#include "databases/db.h"
#include "shell/session.h"
#include "ui/connectiontestdialog.h"
#include "ui/infopages.h"

#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ConnectionTestTest : public TWindowTest {
protected:
    void SetUp() override
    {
        // Data sources of this test beside the shared "Orders": a database in a directory that
        // does not exist, and one whose driver library is a pipe nobody writes yet, so loading
        // it waits until the test writes.
        m_fifo = m_dir.FilePath(QStringLiteral("stalled-driver.so"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(m_fifo).constData(), 0600), 0);
        QFile ini(SharedOdbc().OdbcIni());
        ASSERT_TRUE(ini.open(QIODevice::ReadWrite));
        m_savedOdbcIni = ini.readAll();
        ini.write(QStringLiteral("\n[Broken]\nDriver=SQLite3\nDatabase=%1\n\n"
                                 "[Stalled]\nDriver=%2\n")
                      .arg(m_dir.FilePath(QStringLiteral("missing/broken.db")), m_fifo)
                      .toUtf8());
        ini.close();
        TWindowTest::SetUp();
    }
    void TearDown() override
    {
        ReleaseStalledDriver();
        TWindowTest::TearDown();
        QFile ini(SharedOdbc().OdbcIni());
        if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ini.write(m_savedOdbcIni);
    }
    void PrepareConfiguration() override
    {
        TWindowTest::PrepareConfiguration();
        Session().AddDriver(QStringLiteral("BRIDGE"), {QStringLiteral("DLL32=VKODBC32.DLL"),
                                                       QStringLiteral("ODBC DRIVER=SQLite3")});
        for (const char *name : {"Orders", "Broken", "Stalled"})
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

    QString m_fifo;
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
        EXPECT_TRUE(dialog->findChild<QPushButton *>(QStringLiteral("CloseBtn"))->hasFocus());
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
    EXPECT_EQ(HelpContextOf(command), 2395);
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

}  // namespace
