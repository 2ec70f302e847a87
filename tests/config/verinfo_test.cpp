// The version list: which files each node lists, and what the grid shows for each (the engine
// library's real version, "N/A" for files without one, date, time and size of found files).
#include "tests/databases/treetestenv.h"

#include "config/drivers.h"
#include "config/system.h"
#include "config/verinfo.h"
#include "config/vendortools.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "framework/zavroot.h"

#include "framework/actions.h"
#include "platform/libload.h"
#include "platform/registry.h"
#include "shell/session.h"
#include "tests/support/defaultsession.h"

#include <QFileInfo>

namespace {

const QString kEngineLibrary = QStringLiteral("libvelko32.so.4");

class VersionInfoTest : public TTreeTest {
protected:
    void PrepareConfiguration() override
    {
        TTreeTest::PrepareConfiguration();
        Session().AddAlias(QStringLiteral("ORA"), QStringLiteral("ORACLE"), {});
    }
    QList<QStringList> Grid(TExploreObject *node)
    {
        m_ui->AnswerVersionInfo();
        RunAction(TERegisteredActions::Instance().Get(QStringLiteral("&Version Information...")),
                  node);
        EXPECT_EQ(m_ui->LastVersionInfo()->HelpContext, THelpContext{4016});
        return m_ui->LastVersionInfo()->Rows;
    }
    static QStringList Names(const QList<QStringList> &rows)
    {
        QStringList names;
        for (qsizetype i = 1; i < rows.size(); ++i)
            names.append(rows[i].first());
        return names;
    }
    TExploreObject *Driver(const QString &branch, const QString &name)
    {
        return Child(Child(Child(Config(), QStringLiteral("Drivers")), branch), name);
    }
};

TEST_F(VersionInfoTest, ANativeDriverListsTheEngineLibrariesWithTheEngineVersion)
{
    const QList<QStringList> rows =
        Grid(Driver(QStringLiteral("Native"), QStringLiteral("PARADOX")));
    ASSERT_EQ(rows.size(), 27);
    EXPECT_EQ(rows[0], (QStringList{"DLL Name", "Version Number", "Date", "Time", "Size (bytes)"}));
    const QFileInfo engine(QStringLiteral(MYR_ENGINE_DIR "/libvelko32.so"));
    EXPECT_EQ(rows[1][0], kEngineLibrary);
    EXPECT_EQ(rows[1][1], QStringLiteral("4.0.0.1 (N/A)"));
    EXPECT_EQ(rows[1][2],
              QLocale::system().toString(engine.lastModified().date(), QLocale::ShortFormat));
    EXPECT_FALSE(rows[1][3].isEmpty());
    EXPECT_EQ(rows[1][4], QString::number(engine.size()));
    // Engine libraries that are not installed: "N/A" and nothing else.
    EXPECT_EQ(rows[2], (QStringList{"libvkr20009.so", "N/A", "", "", ""}));
    EXPECT_EQ(rows[25][0], QStringLiteral("libkrw32.so"));
    EXPECT_EQ(rows[26][0], QStringLiteral("librowclnt.so"));
}

TEST_F(VersionInfoTest, VendorLibrariesComeFirstFromTheDirectoryTheyLoadFrom)
{
    // ODBC: the driver manager's library.
    QList<QStringList> rows =
        Grid(Child(Child(Config(), QStringLiteral("Drivers")), QStringLiteral("ODBC")));
    EXPECT_EQ(rows[1][0], QStringLiteral("libodbc.so.2"));
    EXPECT_FALSE(rows[1][4].isEmpty());
    EXPECT_EQ(rows[2][0], kEngineLibrary);

    // Oracle with only the 7.3 client library installed (a stand-in carrying version 5.1.0.2
    // and the increment "Beta"), which the library search finds by name once it is loaded.
    const myr::ModuleHandle ora73 = myr::LoadModule(MYR_VENDORLIB_DIR "/libora73.so");
    ASSERT_NE(ora73, nullptr);
    rows = Grid(Alias(QStringLiteral("ORA")));
    myr::FreeModule(ora73);
    EXPECT_EQ(rows[1][0], QStringLiteral("libora73.so"));
    EXPECT_EQ(rows[1][1], QStringLiteral("5.1.0.2 (B)"));
    EXPECT_EQ(rows[2][0], kEngineLibrary);

    // Sybase, whose client library is not installed here: the engine's come first.
    Session().AddAlias(QStringLiteral("SYB"), QStringLiteral("SYBASE"), {});
    Databases()->Refresh();
    EXPECT_EQ(Grid(Alias(QStringLiteral("SYB")))[1][0], kEngineLibrary);
}

TEST_F(VersionInfoTest, AdditionalLibrariesAreListedWhenTheyExistOrBelongToTheEngine)
{
    const QString dir = m_dir.FilePath(QStringLiteral("extra"));
    m_dir.WriteFile(QStringLiteral("extra/libextra.so"), "12345");
    auto key = myr::RegistryKey::Open(myr::Hive::LocalMachine,
                                      "Software\\Tarvex\\Database Engine\\Additional DLLs",
                                      myr::RegAccess::Write, true);
    ASSERT_TRUE(key);
    key->WriteString("libextra.so", dir.toStdString());
    key->WriteString("libgone.so", dir.toStdString());
    key->WriteString("VKEXTRA32.DLL", "MYR");

    const QList<QStringList> rows = Grid(Config());
    const QStringList names = Names(rows);
    EXPECT_EQ(names.mid(names.size() - 2), (QStringList{"libextra.so", "libvkextra32.so"}));
    const QStringList &extra = rows[rows.size() - 2];
    EXPECT_EQ(extra[1], QStringLiteral("N/A"));
    EXPECT_FALSE(extra[2].isEmpty());
    EXPECT_EQ(extra[4], QStringLiteral("5"));
    EXPECT_EQ(rows.last(), (QStringList{"libvkextra32.so", "N/A", "", "", ""}));
}

TEST_F(VersionInfoTest, OfferedOnAliasesAndConfigurationNodesOnly)
{
    TEAction *action =
        TERegisteredActions::Instance().Get(QStringLiteral("&Version Information..."));
    EXPECT_EQ(action->GetState(Databases()), ZaVAction::NotOffered);
    EXPECT_EQ(action->GetState(Root()), ZaVAction::NotOffered);
    for (TExploreObject *node :
         {static_cast<TExploreObject *>(Alias(QStringLiteral("DEMO"))),
          static_cast<TExploreObject *>(Config()),
          Child(Child(Config(), QStringLiteral("System")), QStringLiteral("INIT"))})
        EXPECT_EQ(action->GetState(node), ZaVAction::Enabled) << node->Name().toStdString();
}

}  // namespace
