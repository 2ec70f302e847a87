// New, Edit and Delete Data Source in the window: the real form is filled in and confirmed, the
// data source is written through the driver manager's installer into the test's odbc.ini, and
// the virtual alias for it comes and goes in the Databases tree at once and connects.

#include "tests/support/defaultsession.h"
#include "tests/ui/windowtestenv.h"

#include "config/datasources.h"
#include "config/system.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "shell/session.h"
#include "tests/support/dbservers.h"
#include "ui/connectiontestdialog.h"
#include "ui/datasourcedialog.h"
#include "ui/newdriverdialog.h"
#include "ui/qtuserinterface.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class DataSourceTest : public TWindowTest {
protected:
    void SetUp() override
    {
        m_savedIni = Read(SharedOdbc().OdbcIni());
        m_savedInst = Read(SharedOdbc().OdbcInstIni());
        TWindowTest::SetUp();
    }
    void TearDown() override
    {
        TConnectionTestDialog::WaitForRunningTests();
        TWindowTest::TearDown();
        Write(SharedOdbc().OdbcIni(), m_savedIni);
        Write(SharedOdbc().OdbcInstIni(), m_savedInst);
    }
    void PrepareConfiguration() override
    {
        TWindowTest::PrepareConfiguration();
        if (AutoOdbc())
            Session().ModifyConfigParams(QStringLiteral("\\SYSTEM\\INIT"),
                                         {QStringLiteral("AUTO ODBC=TRUE")});
    }

    // Debian's driver for the server of kind beside SQLite3 in the test's odbcinst.ini.
    void RegisterServerDriver(myr::test::TDbKind kind)
    {
        Write(SharedOdbc().OdbcInstIni(),
              m_savedInst + '\n' + QByteArray::fromStdString(myr::test::OdbcInstSection(kind)));
    }
    // The data sources are virtual aliases too.
    virtual bool AutoOdbc() const { return true; }

    static QByteArray Read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Write(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // The node action of the active object by its caption, from the Object menu; null when it is
    // not offered.
    QAction *NodeAction(const QString &caption)
    {
        m_form->PrepareObjectMenu();
        for (QAction *a : m_form->findChild<QMenu *>(QStringLiteral("MObject"))->actions()) {
            if (a->text() == caption && a->isVisible())
                return a;
        }
        return nullptr;
    }

    // Runs start with the widget interface in place: each time a form other than a message box is
    // active, fill is handed it (with how often it was before); a message box shown meanwhile has
    // its text recorded and is closed with OK. Returns those texts.
    QStringList RunWithRealUI(const std::function<void()> &start,
                              const std::function<void(QWidget *, int)> &fill)
    {
        TQtUserInterface real;
        TUserInterface *previous = UseUI(&real);
        QStringList messages;
        QPointer<QWidget> handled;
        int shown = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == handled)
                return;
            handled = modal;
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                messages << box->text();
                handled = nullptr;  // the form is active again afterwards
                box->button(QMessageBox::Ok)->click();
            } else {
                fill(modal, shown++);
            }
        });
        poll.start(20);
        start();
        Settle();
        UseUI(previous);
        return messages;
    }
    // The node action of the active object with the data source form filled in by fill.
    QStringList RunWithForm(const QString &caption,
                            const std::function<void(TDataSourceDialog *, int)> &fill)
    {
        QAction *action = NodeAction(caption);
        EXPECT_NE(action, nullptr) << caption.toStdString();
        if (!action)
            return {};
        EXPECT_TRUE(action->isEnabled()) << caption.toStdString();
        bool shown = false;
        const QStringList messages =
            RunWithRealUI([action] { action->trigger(); },
                          [&](QWidget *modal, int n) {
                              shown = true;
                              auto *form = qobject_cast<TDataSourceDialog *>(modal);
                              ASSERT_NE(form, nullptr) << modal->windowTitle().toStdString();
                              fill(form, n);
                          });
        EXPECT_TRUE(shown) << "the form was shown";
        return messages;
    }

    static QLineEdit *Field(QWidget *form, const char *key)
    {
        return form->findChild<QLineEdit *>(QStringLiteral("Key_") + QString::fromLatin1(key));
    }
    // Queued: a message box it opens runs its own event loop, in which the poll must run.
    static void PressOk(QWidget *form)
    {
        QTimer::singleShot(0, form, [form] {
            QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("BtnOK")),
                              Qt::LeftButton);
        });
    }

    // Test Connection of the alias, once it shows its result.
    QString TestConnection(const QString &alias)
    {
        Select(Alias(alias));
        TConnectionTestDialog *dialog = m_form->TestConnection();
        if (!dialog)
            return QStringLiteral("no test dialog");
        EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->Running(); }, 30000));
        const QString text = dialog->ResultText() + u'\n' + dialog->ErrorRows().join(u'\n');
        delete dialog;
        return text;
    }

    QByteArray m_savedIni;
    QByteArray m_savedInst;
};

TEST_F(DataSourceTest, NewEditAndDeleteThroughTheFormAndTheAliasFollowsAtOnce)
{
    // Offered where data sources belong, with keys: New on the Databases node, not on a
    // STANDARD alias.
    Select(Databases());
    Settle();
    ASSERT_NE(NodeAction(QStringLiteral("Ne&w Data Source...")), nullptr);
    Select(Alias(QStringLiteral("DEMO")));
    EXPECT_EQ(NodeAction(QStringLiteral("Ne&w Data Source...")), nullptr);
    EXPECT_EQ(NodeAction(QStringLiteral("&Edit Data Source...")), nullptr);

    const QString shopDb = m_dir.FilePath(QStringLiteral("shop.db"));
    Select(Databases());
    QStringList messages =
        RunWithForm(QStringLiteral("Ne&w Data Source..."), [&](TDataSourceDialog *form, int n) {
            EXPECT_EQ(form->windowTitle(), QStringLiteral("New Data Source"));
            auto *name = form->findChild<QLineEdit *>(QStringLiteral("DataSourceName"));
            auto *driver = form->findChild<QComboBox *>(QStringLiteral("DataSourceDriver"));
            if (n == 0) {
                // A name the driver manager does not take: refused, the form stays open.
                // The focus the form gives, whether or not its window is active yet.
                EXPECT_EQ(form->focusWidget(), name);
                driver->setCurrentText(QStringLiteral("SQLite3"));
                EXPECT_EQ(Field(form, "Password"), nullptr) << "SQLite has no password";
                ASSERT_NE(Field(form, "Database"), nullptr);
                QTest::keyClicks(name, QStringLiteral("Sh]op"));
                QTest::keyClicks(Field(form, "Database"), shopDb);
                PressOk(form);
                return;
            }
            EXPECT_EQ(Field(form, "Database")->text(), shopDb) << "what was typed stays";
            name->setText(QStringLiteral("Shop"));
            form->findChild<QPlainTextEdit *>(QStringLiteral("DataSourceOtherKeys"))
                ->setPlainText(QStringLiteral("LongNames=1"));
            Shot(form, QStringLiteral("datasource_new"));
            PressOk(form);
        });
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("holds \"]\""))) << messages[0].toStdString();

    std::optional<TDataSource> shop = FindDataSource(QStringLiteral("Shop"));
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->Scope, TDsnScope::User);
    EXPECT_EQ(shop->Driver, QStringLiteral("SQLite3"));
    EXPECT_EQ(shop->Value(QStringLiteral("Database")), shopDb);
    EXPECT_EQ(shop->Value(QStringLiteral("LongNames")), QStringLiteral("1"));
    EXPECT_TRUE(ShownChildren(Databases()).contains(QStringLiteral("Shop")))
        << ShownChildren(Databases()).join(u',').toStdString();
    EXPECT_TRUE(TestConnection(QStringLiteral("Shop")).startsWith("Shop opened and closed in "));

    // Edit: name and scope stay; a key changed, a key dropped from the other keys is removed.
    const QString otherDb = m_dir.FilePath(QStringLiteral("other.db"));
    Select(Alias(QStringLiteral("Shop")));
    messages = RunWithForm(QStringLiteral("&Edit Data Source..."), [&](TDataSourceDialog *form,
                                                                       int) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit Data Source"));
        EXPECT_TRUE(form->findChild<QLineEdit *>(QStringLiteral("DataSourceName"))->isReadOnly());
        EXPECT_FALSE(form->findChild<QRadioButton *>(QStringLiteral("ScopeSystem"))->isEnabled());
        auto *other = form->findChild<QPlainTextEdit *>(QStringLiteral("DataSourceOtherKeys"));
        EXPECT_EQ(other->toPlainText(), QStringLiteral("LongNames=1"));
        other->setPlainText(QStringLiteral("NoTXN=1"));
        Field(form, "Database")->setText(otherDb);
        PressOk(form);
    });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    shop = FindDataSource(QStringLiteral("Shop"));
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->Value(QStringLiteral("Database")), otherDb);
    EXPECT_EQ(shop->Value(QStringLiteral("NoTXN")), QStringLiteral("1"));
    EXPECT_TRUE(shop->Value(QStringLiteral("LongNames")).isEmpty());

    // Delete asks first; the alias leaves the tree with the data source.
    Select(Alias(QStringLiteral("Shop")));
    QAction *remove = NodeAction(QStringLiteral("Delete Data So&urce"));
    ASSERT_NE(remove, nullptr);
    m_ui->AnswerMessage(QStringLiteral("Delete the user data source Shop? Aliases that name it "
                                       "cannot connect without it."),
                        TMsgButton::Ok);
    remove->trigger();
    Settle();
    EXPECT_EQ(m_ui->Pending(), 0u);
    EXPECT_FALSE(FindDataSource(QStringLiteral("Shop")));
    EXPECT_FALSE(ShownChildren(Databases()).contains(QStringLiteral("Shop")));
    EXPECT_TRUE(FindDataSource(QStringLiteral("Orders"))) << "the other sources stay";
}

// The server tests run on PostgreSQL and on MariaDB; data source names of their own per kind.
class ServerDataSourceTest : public DataSourceTest,
                             public ::testing::WithParamInterface<myr::test::TDbKind> {
protected:
    static QString Named(const char *name)
    {
        return (GetParam() == myr::test::TDbKind::PostgreSql ? QStringLiteral("Pg")
                                                             : QStringLiteral("Maria")) +
               QLatin1String(name);
    }
    static QString DriverName() { return QString::fromLatin1(myr::test::DbDriverName(GetParam())); }
};

std::string KindName(const ::testing::TestParamInfo<myr::test::TDbKind> &info)
{
    return info.param == myr::test::TDbKind::PostgreSql ? "PostgreSql" : "MariaDb";
}

// The form on a server driver's node offers that driver with its keys, the password masked;
// the data source made with them connects to the fixture's server.
TEST_P(ServerDataSourceTest, ADataSourceMadeInTheFormConnectsToTheServer)
{
    using myr::test::TDbServer;
    MYR_DB_SERVER_OR_SKIP(server, GetParam());
    const myr::test::TDsnKeys keys = myr::test::DsnKeys(GetParam());
    RegisterServerDriver(GetParam());
    Session().ReloadConfigFile();
    TExploreObject *odbc =
        Child(Child(Config(), QStringLiteral("Drivers")), QStringLiteral("ODBC"));
    odbc->Refresh();
    // The virtual driver the engine offers for the installed ODBC driver.
    Select(Child(odbc, DriverName()));
    const QStringList messages =
        RunWithForm(QStringLiteral("Ne&w Data Source..."), [&](TDataSourceDialog *form, int) {
            EXPECT_EQ(
                form->findChild<QComboBox *>(QStringLiteral("DataSourceDriver"))->currentText(),
                DriverName());
            for (const char *key : {keys.Host, keys.Port, keys.Database, keys.User, "Password"})
                ASSERT_NE(Field(form, key), nullptr) << key;
            EXPECT_EQ(Field(form, "Password")->echoMode(), QLineEdit::Password);
            form->findChild<QLineEdit *>(QStringLiteral("DataSourceName"))->setText(Named("Form"));
            Field(form, keys.Host)->setText(QString::fromLatin1(TDbServer::kHost));
            Field(form, keys.Port)->setText(QString::number(server->Port()));
            Field(form, keys.Database)->setText(QString::fromStdString(server->Database()));
            Field(form, keys.User)->setText(QString::fromLatin1(TDbServer::kUser));
            QTest::keyClicks(Field(form, "Password"), QString::fromLatin1(TDbServer::kPassword));
            form->findChild<QPlainTextEdit *>(QStringLiteral("DataSourceOtherKeys"))
                ->setPlainText(QString::fromLatin1(myr::test::DsnOtherKeys(GetParam())));
            Shot(form, QStringLiteral("datasource_") + DriverName().section(u' ', 0, 0).toLower());
            PressOk(form);
        });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(SharedOdbc().OdbcIni()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the file with the password is the user's alone";
    const QString result = TestConnection(Named("Form"));
    EXPECT_TRUE(result.startsWith(Named("Form") + QStringLiteral(" opened and closed in ")))
        << result.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ServerDataSourceTest, ::testing::ValuesIn(myr::test::kDbKinds),
                         KindName);

// New ODBC Driver from a server's driver in the window: a bridge driver with an alias for the
// chosen data source only, which opens against the fixture's server and passes Test Connection.
class ServerDriverTest : public ServerDataSourceTest {
protected:
    bool AutoOdbc() const override { return false; }
};

TEST_P(ServerDriverTest, NewOdbcDriverFromTheServersDriverMakesAnAliasThatOpens)
{
    using myr::test::TDbServer;
    MYR_DB_SERVER_OR_SKIP(server, GetParam());
    RegisterServerDriver(GetParam());
    // The login is the data source's own: user and password in the user's odbc.ini.
    std::string chosen = server->DataSourceSection(Named("Chosen").toStdString());
    chosen.insert(chosen.size() - 1, std::string("Password=") + TDbServer::kPassword + "\n");
    Write(SharedOdbc().OdbcIni(),
          m_savedIni + '\n' + QByteArray::fromStdString(chosen) +
              QByteArray::fromStdString(server->DataSourceSection(Named("Left").toStdString())));
    TExploreObject *odbc =
        Child(Child(Config(), QStringLiteral("Drivers")), QStringLiteral("ODBC"));
    Select(odbc);
    const QStringList messages = RunWithRealUI(
        [this] { Command(QStringLiteral("MNew"))->trigger(); },
        [&](QWidget *modal, int) {
            auto *form = qobject_cast<TNewDriverDialog *>(modal);
            ASSERT_NE(form, nullptr) << modal->windowTitle().toStdString();
            form->findChild<QLineEdit *>(QStringLiteral("DriverName"))
                ->setText(QStringLiteral("SRVBRIDGE"));
            form->findChild<QComboBox *>(QStringLiteral("ComboODBCDriver"))
                ->setCurrentText(DriverName());
            auto *list = form->findChild<QListWidget *>(QStringLiteral("ListDSN"));
            QStringList offered;
            for (int i = 0; i < list->count(); ++i)
                offered << list->item(i)->text();
            EXPECT_EQ(offered, QStringList({Named("Chosen"), Named("Left")}));
            list->findItems(Named("Chosen"), Qt::MatchExactly).value(0)->setSelected(true);
            Shot(form,
                 QStringLiteral("newodbcdriver_") + DriverName().section(u' ', 0, 0).toLower());
            PressOk(form);
        });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(ChildNames(odbc).contains(QStringLiteral("SRVBRIDGE")))
        << ChildNames(odbc).join(u',').toStdString();
    EXPECT_EQ(
        File().Value(QStringLiteral("\\DRIVERS\\SRVBRIDGE\\INIT"), QStringLiteral("ODBC DRIVER")),
        DriverName());
    EXPECT_FALSE(ChildNames(Databases()).contains(Named("Left")));
    TDb *alias = Alias(Named("Chosen"));
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->DriverName(), QStringLiteral("SRVBRIDGE"));

    Select(alias);
    RunWithRealUI([alias] { alias->SetOpen(true); },
                  [](QWidget *modal, int) {
                      ADD_FAILURE() << "asked: " << modal->windowTitle().toStdString();
                  });
    EXPECT_TRUE(alias->IsOpen()) << "opened against the server";
    alias->SetOpen(false);
    EXPECT_FALSE(alias->IsOpen());
    const QString result = TestConnection(Named("Chosen"));
    EXPECT_TRUE(result.startsWith(Named("Chosen") + QStringLiteral(" opened and closed in ")))
        << result.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ServerDriverTest, ::testing::ValuesIn(myr::test::kDbKinds),
                         KindName);

}  // namespace
