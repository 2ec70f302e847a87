// Vendor tools and the ODBC administrator: where each program is found (the vendor's registry
// directories, the remembered location, the user), that it starts from its own directory
// without a shell, and what is remembered.
#include "tests/databases/treetestenv.h"

#include "config/vendortools.h"
#include "databases/databases.h"
#include "databases/db.h"

#include "framework/actions.h"
#include "platform/registry.h"
#include "shell/session.h"
#include "tests/support/defaultsession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

class VendorToolsTest : public TTreeTest {
protected:
    void PrepareConfiguration() override
    {
        TTreeTest::PrepareConfiguration();
        Session().AddAlias(QStringLiteral("SYB"), QStringLiteral("SYBASE"), {});
        Session().AddAlias(QStringLiteral("UDB"), QStringLiteral("DB2"), {});
    }
    QString Marker() const { return m_dir.FilePath(QStringLiteral("started")); }
    // A program that writes its own name and the directory it runs in.
    QString WriteTool(const QString &path) const
    {
        const QString file = m_dir.WriteFile(
            QDir(m_dir.Path()).relativeFilePath(path),
            QStringLiteral(
                "#!/bin/sh\necho \"$0\" > '%1.part'\npwd >> '%1.part'\n/bin/mv '%1.part' '%1'\n")
                .arg(Marker())
                .toUtf8());
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }
    // The started program's name and working directory; empty when nothing started.
    QStringList Started() const
    {
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(Marker()) && !deadline.hasExpired())
            QThread::msleep(20);
        QStringList lines = QString::fromUtf8(m_dir.ReadFile(QStringLiteral("started")))
                                .split(u'\n', Qt::SkipEmptyParts);
        QFile::remove(Marker());
        return lines;
    }
    static void SetValue(myr::Hive hive, const QString &key, const QString &name,
                         const QString &value)
    {
        auto opened = myr::RegistryKey::Open(hive, key.toStdString(), myr::RegAccess::Write, true);
        ASSERT_TRUE(opened);
        opened->WriteString(name.toStdString(), value.toStdString());
    }
    static std::optional<std::string> Remembered(const char *name)
    {
        auto key = myr::RegistryKey::Open(myr::Hive::LocalMachine,
                                          "Software\\Tarvex\\Database Engine\\CFGUtils",
                                          myr::RegAccess::Read);
        return key ? key->ReadString(name) : std::nullopt;
    }
    void Run(const QString &caption, TExploreObject *node)
    {
        RunAction(TERegisteredActions::Instance().Get(caption), node);
    }
};

TEST_F(VendorToolsTest, TheFirstCandidateThatExistsStartsFromItsDirectory)
{
    const QString sybase = m_dir.FilePath(QStringLiteral("sybase"));
    const QString bin = sybase + QStringLiteral("/bin");
    SetValue(myr::Hive::LocalMachine, QStringLiteral("Software\\SYBASE\\Setup"),
             QStringLiteral("SYBASE"), sybase);

    // This platform's programs have no ".exe": "dsedit.exe" is found as "dsedit".
    const QString dsedit = WriteTool(bin + QStringLiteral("/dsedit"));
    Run(QStringLiteral("SQLEdit..."), Alias(QStringLiteral("SYB")));
    EXPECT_EQ(Started(), (QStringList{dsedit, bin}));

    const QString sqledit = WriteTool(bin + QStringLiteral("/sqledit"));
    Run(QStringLiteral("SQLEdit..."), Alias(QStringLiteral("SYB")));
    EXPECT_EQ(Started(), (QStringList{sqledit, bin}));
    EXPECT_TRUE(m_ui->Questions().empty());
    EXPECT_EQ(Remembered("SybaseUtil1"), std::nullopt);
}

TEST_F(VendorToolsTest, AProgramFoundNowhereIsAskedForAndRememberedOnlyWhenItIsThere)
{
    const QString question =
        QStringLiteral("Cannot find dsedit.exe.  Do you want to find it yourself?");
    const QString empty = m_dir.FilePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const QString tools = m_dir.FilePath(QStringLiteral("tools"));
    const QString dsedit = WriteTool(tools + QStringLiteral("/dsedit"));
    TDb *alias = Alias(QStringLiteral("SYB"));

    m_ui->AnswerMessage(question, TMsgButton::Cancel);
    Run(QStringLiteral("SQLEdit..."), alias);
    m_ui->AnswerMessage(question, TMsgButton::Ok).AnswerDirectory(std::nullopt);
    Run(QStringLiteral("SQLEdit..."), alias);
    m_ui->AnswerMessage(question, TMsgButton::Ok).AnswerDirectory(empty);
    Run(QStringLiteral("SQLEdit..."), alias);
    EXPECT_EQ(Remembered("SybaseUtil1"), std::nullopt);
    EXPECT_FALSE(QFile::exists(Marker()));

    m_ui->AnswerMessage(question, TMsgButton::Ok).AnswerDirectory(tools);
    Run(QStringLiteral("SQLEdit..."), alias);
    EXPECT_EQ(Started(), (QStringList{dsedit, tools}));
    EXPECT_EQ(Remembered("SybaseUtil1"), dsedit.toStdString());

    // The next run finds it without asking.
    const size_t asked = m_ui->Questions().size();
    Run(QStringLiteral("SQLEdit..."), alias);
    EXPECT_EQ(Started(), (QStringList{dsedit, tools}));
    EXPECT_EQ(m_ui->Questions().size(), asked);

    EXPECT_EQ(m_ui->Questions().at(0).HelpContext, THelpContext{4014});
    EXPECT_EQ(m_ui->Questions().at(2).Kind, TQuestionKind::Directory);
    EXPECT_EQ(m_ui->Questions().at(2).HelpContext, THelpContext{4018});
    EXPECT_EQ(m_ui->Pending(), 0u);
}

TEST_F(VendorToolsTest, TheDb2SetupRunsInItsDirectoryAndTheCurrentDirectoryComesBack)
{
    const QString before = QDir::currentPath();
    const QString db2 = m_dir.FilePath(QStringLiteral("sqllib"));
    SetValue(myr::Hive::LocalMachine, QStringLiteral("Software\\IBM\\DB2"),
             QStringLiteral("DB2 Path Name"), db2);
    const QString tool = WriteTool(db2 + QStringLiteral("/bin/db2cls"));
    Run(QStringLiteral("Client Setup..."), Alias(QStringLiteral("UDB")));
    EXPECT_EQ(Started(), (QStringList{tool, db2 + QStringLiteral("/bin")}));
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(VendorToolsTest, TheOdbcAdministratorIsTheRegisteredOneElseThePanelOnThePath)
{
    const QString panelDir = m_dir.FilePath(QStringLiteral("path"));
    const QString panel = WriteTool(panelDir + QStringLiteral("/ODBCManageDataSourcesQ4"));
    TScopedEnv path("PATH", panelDir);
    Run(QStringLiteral("ODBC Adm&inistrator..."), Databases());
    // The working directory is the system directory (the driver manager's), as the shell shows it.
    EXPECT_EQ(Started(), (QStringList{panel, QFileInfo(SystemDirectory()).canonicalFilePath()}));

    const QString registered = WriteTool(m_dir.FilePath(QStringLiteral("odbc/odbcad32")));
    SetValue(myr::Hive::LocalMachine,
             QStringLiteral("Software\\ODBC\\ODBCINST.INI\\ODBC Core\\FileList"),
             QStringLiteral("ODBCAD32.EXE"), registered + QStringLiteral(".exe"));
    Run(QStringLiteral("ODBC Adm&inistrator..."), Databases());
    EXPECT_EQ(Started(), (QStringList{registered, m_dir.FilePath(QStringLiteral("odbc"))}));
    EXPECT_TRUE(m_ui->Questions().empty());
}

// On this platform the administrators are unixODBC's and iODBC's graphical tools: one on the
// path is started; with none the question names them and the package that provides one, and a
// directory holding any of them is taken.
TEST_F(VendorToolsTest, TheOdbcAdministratorsOfThisPlatformAreNamed)
{
    const QString pathDir = m_dir.FilePath(QStringLiteral("bin"));
    const QString iodbc = WriteTool(pathDir + QStringLiteral("/iodbcadm-gtk"));
    {
        TScopedEnv path("PATH", pathDir);
        Run(QStringLiteral("ODBC Adm&inistrator..."), Databases());
        EXPECT_EQ(Started().value(0), iodbc);
    }
    const QString nowhere = m_dir.FilePath(QStringLiteral("nowhere"));
    QDir().mkpath(nowhere);
    TScopedEnv path("PATH", nowhere);
    m_ui->AnswerMessage(QString(), TMsgButton::Ok).AnswerDirectory(pathDir);
    Run(QStringLiteral("ODBC Adm&inistrator..."), Databases());
    ASSERT_FALSE(m_ui->Questions().empty());
    const QString asked = m_ui->Questions().front().Text;
    for (const char *named : {"ODBCManageDataSourcesQ5", "iodbcadm-gtk", "\"iodbc\""})
        EXPECT_TRUE(asked.contains(QString::fromLatin1(named))) << asked.toStdString();
    EXPECT_FALSE(asked.contains(QStringLiteral("ODBCAD32")));
    EXPECT_EQ(Started().value(0), iodbc);
}

}  // namespace
