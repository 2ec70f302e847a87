// Opening an alias that logs in with a user name: the window asks for the password (the login
// dialog, masked), hands it to that open only and keeps it nowhere; Cancel leaves the alias
// closed without a word, a wrong password shows the server's error and leaves it closed. Where
// the data source needs no login (an SQLite file, a data source holding its own password)
// nothing is asked.
#include "tests/databases/shopdb.h"
#include "tests/support/dbservers.h"
#include "tests/support/defaultsession.h"
#include "tests/ui/windowtestenv.h"

#include "databases/db.h"
#include "databases/dbobjects.h"
#include "shell/session.h"
#include "ui/logindialog.h"

#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QTest>

namespace {

using myr::test::TDbServer;

// The files under dir (recursively) whose bytes hold text.
QStringList FilesHolding(const QString &dir, const QByteArray &text)
{
    QStringList found;
    QDirIterator files(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}

class ServerLoginTest : public TWindowTest, public ::testing::WithParamInterface<TShopCase> {
protected:
    void SetUp() override
    {
        MYR_SHOP_SOURCE_OR_SKIP(GetParam(), SharedOdbc());
        TWindowTest::SetUp();
        m_shop = Alias(QStringLiteral("Shop"));
        ASSERT_NE(m_shop, nullptr);
        Select(m_shop);
    }
    void PrepareConfiguration() override
    {
        TWindowTest::PrepareConfiguration();
        AddShopAlias(Session(), GetParam());
    }
    // Opens the selected alias as the Open command does.
    void OpenFromWindow()
    {
        m_form->OpenOrClose();
        Settle();
    }

    TDb *m_shop = nullptr;
};

// Cancel, then a wrong password, then the right one: each attempt asks again with the alias's
// user name proposed; only the right password opens the alias, which then lists its tables.
// Neither password is left in any file of the test or in any message shown.
TEST_P(ServerLoginTest, AsksForThePasswordAndOpensOnlyWithTheRightOne)
{
    const QString user = QString::fromLatin1(TDbServer::kUser);
    const QString wrong = QStringLiteral("not-the-pw-7f3a");
    const QString right = QString::fromLatin1(TDbServer::kPassword);

    m_ui->AnswerLogin(std::nullopt);
    OpenFromWindow();
    EXPECT_FALSE(m_shop->IsOpen());
    ASSERT_TRUE(m_ui->LastLogin().has_value());
    EXPECT_EQ(m_ui->LastLogin()->Alias, QStringLiteral("Shop"));
    EXPECT_EQ(m_ui->LastLogin()->UserName, user);
    EXPECT_TRUE(m_ui->MessageTexts().isEmpty()) << m_ui->MessageTexts().join(u'\n').toStdString();

    m_ui->AnswerLogin(TLoginAnswer{user, wrong}).AnswerMessage(QString(), TMsgButton::Ok);
    OpenFromWindow();
    EXPECT_FALSE(m_shop->IsOpen());
    ASSERT_EQ(m_ui->MessageTexts().size(), 1);
    const QString error = m_ui->MessageTexts().first();
    const char *serverSays = GetParam().Backend == TShopBackend::PostgreSql
                                 ? "password authentication failed"
                                 : "Access denied";
    EXPECT_TRUE(error.contains(QLatin1String(serverSays))) << error.toStdString();

    m_ui->AnswerLogin(TLoginAnswer{user, right});
    OpenFromWindow();
    ASSERT_TRUE(m_shop->IsOpen());
    MakeShopObjects(m_shop, GetParam());
    m_shop->Refresh();
    DatabasesTree()->expand(IndexOf(m_shop));
    Settle();
    TExploreObject *tables = Child(m_shop, QStringLiteral("Tables"));
    EXPECT_TRUE(ChildNames(tables).contains(QStringLiteral("orders")))
        << ChildNames(tables).join(u',').toStdString();

    for (const QString &password : {wrong, right}) {
        for (const QString &dir : {m_dir.Path(), m_hives.Dir().Path(), SharedOdbc().Dir().Path()})
            EXPECT_EQ(FilesHolding(dir, password.toUtf8()), QStringList())
                << password.toStdString();
        for (const TRecordedQuestion &q : m_ui->Questions())
            EXPECT_FALSE(q.Text.contains(password) || q.Details.contains(password));
    }
}

// The user name is the user's to change: the open logs in with the one typed.
TEST_P(ServerLoginTest, TheUserNameTypedIsTheOneThatLogsIn)
{
    m_ui->AnswerLogin(
            TLoginAnswer{QStringLiteral("nobody_here"), QString::fromLatin1(TDbServer::kPassword)})
        .AnswerMessage(QString(), TMsgButton::Ok);
    OpenFromWindow();
    EXPECT_FALSE(m_shop->IsOpen());
    EXPECT_TRUE(m_ui->MessageTexts().value(0).contains(QLatin1String("nobody_here")))
        << m_ui->MessageTexts().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerLoginTest, ::testing::Values(kShopCases[1], kShopCases[2]),
                         ShopCaseName);

// Which aliases ask for a login: only an ODBC-bridge alias with a user name whose data source
// has users and holds no password.
class LoginNeededTest : public TWindowTest {
protected:
    void PrepareConfiguration() override
    {
        TWindowTest::PrepareConfiguration();
        // One SQLite file for the process: the driver manager keeps the first path it read.
        m_saved = AppendToOdbcIni(
            QStringLiteral(
                "\n[LoginLite]\nDriver=SQLite3\nDatabase=%1\n"
                "\n[LoginBare]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\nServername=h\n"
                "\n[LoginKept]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\nServername=h\n"
                "Password=kept-in-dsn\n"
                "\n[LoginPwd]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so\nPWD=kept\n\n")
                .arg(SharedOdbc().Dir().FilePath(QStringLiteral("login.db"))));
        Session().AddDriver(QStringLiteral("BRIDGE"), {QStringLiteral("DLL32=VKODBC32.DLL"),
                                                       QStringLiteral("ODBC DRIVER=SQLite3")});
        const auto add = [&](const char *alias, const char *dsn, const char *user) {
            QStringList params{QStringLiteral("ODBC DSN=") + QString::fromLatin1(dsn)};
            if (user)
                params << QStringLiteral("USER NAME=") + QString::fromLatin1(user);
            Session().AddAlias(QString::fromLatin1(alias), QStringLiteral("BRIDGE"), params);
        };
        add("Bare", "LoginBare", "ann");
        add("BareNoUser", "LoginBare", nullptr);
        add("Kept", "LoginKept", "ann");
        add("Pwd", "LoginPwd", "ann");
        add("Lite", "LoginLite", "ann");
        add("Unknown", "NoSuchSource", "ann");
    }
    void TearDown() override
    {
        TWindowTest::TearDown();
        if (!m_saved.isEmpty())
            RestoreOdbcIni(m_saved);
    }
    QByteArray m_saved;
};

TEST_F(LoginNeededTest, OnlyADataSourceWithUsersAndNoPasswordAsks)
{
    const struct {
        const char *Alias;
        bool Asks;
    } cases[] = {
        {"Bare", true},  {"BareNoUser", false}, {"Kept", false}, {"Pwd", false},
        {"Lite", false}, {"Unknown", true},     {"DEMO", false},
    };
    for (const auto &c : cases) {
        TDb *alias = Alias(QString::fromLatin1(c.Alias));
        ASSERT_NE(alias, nullptr) << c.Alias;
        const std::optional<TLoginRequest> login = alias->LoginToAsk();
        EXPECT_EQ(login.has_value(), c.Asks) << c.Alias;
        if (login) {
            EXPECT_EQ(login->UserName, QStringLiteral("ann")) << c.Alias;
        }
    }
    // An SQLite file opens from the window without a question (the scripted user interface
    // fails the test on any).
    TDb *lite = Alias(QStringLiteral("Lite"));
    Select(lite);
    m_form->OpenOrClose();
    Settle();
    EXPECT_TRUE(lite->IsOpen());
}

// The dialog itself: the user name proposed, the password masked and typed first, Enter for OK
// and Escape for Cancel.
TEST_F(LoginNeededTest, TheDialogIsMaskedAndWorksFromTheKeyboard)
{
    for (const bool ok : {true, false}) {
        TLoginDialog dialog({QStringLiteral("Shop"), QStringLiteral("ann"), THelpContext::None});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto *user = dialog.findChild<QLineEdit *>(QStringLiteral("UserName"));
        auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("Password"));
        ASSERT_TRUE(user && password);
        EXPECT_EQ(user->text(), QStringLiteral("ann"));
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        dialog.activateWindow();
        EXPECT_EQ(dialog.focusWidget(), password);
        QTest::keyClicks(dialog.focusWidget(), QStringLiteral("s3cr3t"));
        QTest::keyClick(dialog.focusWidget(), ok ? Qt::Key_Return : Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(dialog.Answer().UserName, QStringLiteral("ann"));
        EXPECT_EQ(dialog.Answer().Password, QStringLiteral("s3cr3t"));
        if (ok) {
            dialog.show();
            Shot(&dialog, QStringLiteral("dialog-login"));
        }
    }
}

}  // namespace
