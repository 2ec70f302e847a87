// The Drivers half of the Configuration tree against the real engine and the real ODBC driver
// manager: which drivers appear under "Native" and "ODBC", their properties, writing them
// back, New ODBC Driver and deleting an ODBC driver (each checked in the file on disk).
#include "tests/databases/treetestenv.h"

#include "config/cfgeo.h"
#include "config/cfgproperty.h"
#include "config/drivers.h"
#include "config/settingeditors.h"
#include "config/system.h"
#include "databases/aliasclasses.h"
#include "databases/databases.h"
#include "databases/db.h"

#include "framework/explorelist.h"
#include "framework/property.h"
#include "framework/propertyeditor.h"
#include "shell/session.h"
#include "tests/support/defaultsession.h"

namespace {

// The message the tests queue an Ok for before an Apply that writes driver settings.
const QString kRestartWarning =
    QStringLiteral("All MYR applications must be restarted for changes to take effect.");

// Returns the INIT lines of a driver reached through the ODBC bridge. Only ODBC DRIVER varies,
// naming the driver manager's driver the stored driver stands for.
QStringList OdbcDriverInit(const QString &odbcDriver)
{
    return {QStringLiteral("VERSION=4.0"), QStringLiteral("TYPE=SERVER"),
            QStringLiteral("DLL32=VKODBC32.DLL"), QStringLiteral("ODBC DRIVER=") + odbcDriver,
            QStringLiteral("DRIVER FLAGS=")};
}

class DriversTest : public TTreeTest {
protected:
    // The base configuration comes first, then these additions. MYODBC is a bridge driver and has
    // both aliases used by the deletion tests. MYOLE and LOWOLE differ only in the letter case of
    // their DLL32 value.
    void PrepareConfiguration() override
    {
        TTreeTest::PrepareConfiguration();
        TSession &session = Session();
        session.AddDriver(QStringLiteral("MYODBC"), OdbcDriverInit(QStringLiteral("SQLite3")));
        session.AddDriver(QStringLiteral("MYOLE"),
                          {QStringLiteral("TYPE=SERVER"), QStringLiteral("DLL32=VKOLE32.DLL")});
        session.AddDriver(QStringLiteral("LOWOLE"),
                          {QStringLiteral("TYPE=SERVER"), QStringLiteral("DLL32=vkole32.dll")});
        session.AddAlias(QStringLiteral("ShopOdbc"), QStringLiteral("MYODBC"),
                         {QStringLiteral("ODBC DSN=Orders")});
        session.AddAlias(QStringLiteral("ShopOdbc2"), QStringLiteral("MYODBC"),
                         {QStringLiteral("ODBC DSN=Orders")});
    }
    // Writes AUTO ODBC into \SYSTEM\INIT through the session.
    void SetAutoOdbc(bool on)
    {
        Session().ModifyConfigParams(QStringLiteral("\\SYSTEM\\INIT"),
                                     {QStringLiteral("AUTO ODBC=") + (on ? "TRUE" : "FALSE")});
    }
    // These helpers look their node up by name on every call, so after a Refresh they return the
    // rebuilt objects, not stale ones.
    TExploreObject *Drivers() { return Child(Config(), QStringLiteral("Drivers")); }
    TExploreObject *Native() { return Child(Drivers(), QStringLiteral("Native")); }
    TExploreObject *Odbc() { return Child(Drivers(), QStringLiteral("ODBC")); }
};

TEST_F(DriversTest, NativeListsTheEngineDriversWithoutBridgeAndOleDbDrivers)
{
    EXPECT_EQ(ChildNames(Drivers()), (QStringList{"Native", "ODBC"}));
    const QStringList native = ChildNames(Native());
    // LOWOLE is listed as native because its lower-case DLL32 does not mark it as OLE DB. MYODBC
    // and MYOLE belong under other headings, and the STANDARD, ODBC and OLE entries never appear
    // here.
    for (const char *name : {"PARADOX", "DBASE", "FOXPRO", "ASCIIDRV", "ORACLE", "MSSQL", "LOWOLE"})
        EXPECT_TRUE(native.contains(QString::fromLatin1(name))) << name;
    for (const char *name : {"MYODBC", "MYOLE", "STANDARD", "ODBC", "OLE"})
        EXPECT_FALSE(native.contains(QString::fromLatin1(name))) << name;

    // Expected help context for each native driver. DBASE and FOXPRO share one, and ASCIIDRV has
    // none (0).
    struct Help {
        const char *driver;
        int context;
    } helps[] = {{"DBASE", 4031},  {"FOXPRO", 4031},   {"PARADOX", 4032}, {"SYBASE", 4033},
                 {"ORACLE", 4034}, {"INFORMIX", 4035}, {"MSSQL", 4036},   {"FENWICK", 4037},
                 {"DB2", 4038},    {"MSACCESS", 4042}, {"ASCIIDRV", 0}};
    for (const Help &h : helps) {
        TExploreObject *driver = Child(Native(), QString::fromLatin1(h.driver));
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->HelpContext(), THelpContext{h.context}) << h.driver;
        EXPECT_EQ(driver->GetTypeName(), QString::fromLatin1(h.driver));
        // Native drivers offer no New or Delete.
        EXPECT_EQ(driver->Capabilities(), ZaVOp::Apply | ZaVOp::Cancel | ZaVOp::Edit) << h.driver;
    }
}

TEST_F(DriversTest, OdbcShowsStoredDriversOnceAndVirtualOnesWhenTheViewHasThem)
{
    // The ODBC list shows SQLite3 only once, although it is both stored and known to the driver
    // manager.
    SetAutoOdbc(true);
    // Stored under the ODBC driver's own name as well: shown once, as the stored driver.
    Session().AddDriver(QStringLiteral("SQLite3"), OdbcDriverInit(QStringLiteral("SQLite3")));
    Session().AddDriver(QStringLiteral("Other"), OdbcDriverInit(QStringLiteral("Other")));
    TExploreObject *odbc = Odbc();
    EXPECT_EQ(ChildNames(odbc), (QStringList{"MYODBC", "Other", "SQLite3"}));
    // The SQLite3 entry is the stored driver, not a virtual one.
    EXPECT_TRUE(dynamic_cast<TODBCDriver *>(Child(odbc, QStringLiteral("SQLite3"))));
    // Every ODBC entry shares help context 4039 and offers New.
    for (TExploreObject *driver : odbc->Children()->Items()) {
        EXPECT_EQ(driver->HelpContext(), THelpContext{4039});
        EXPECT_TRUE(driver->Capabilities() & ZaVOp::New);
    }
    EXPECT_TRUE(Child(odbc, QStringLiteral("MYODBC"))->Capabilities() & ZaVOp::Delete);

    // Once the stored SQLite3 is removed and the tree refreshed, SQLite3 reappears as a virtual
    // driver from the driver manager. That virtual driver cannot be deleted.
    Session().DeleteDriver(QStringLiteral("SQLite3"));
    Drivers()->Refresh();
    TExploreObject *virtualDriver = Child(Odbc(), QStringLiteral("SQLite3"));
    ASSERT_TRUE(dynamic_cast<TVirtualDriver *>(virtualDriver));
    EXPECT_FALSE(virtualDriver->Capabilities() & ZaVOp::Delete);

    // Without Persistent in the view, Native is empty and ODBC shows the virtual drivers.
    Databases()->SetViewMask(TConfigMode::Virtual | TConfigMode::Session);
    Config()->Refresh();
    EXPECT_EQ(ChildNames(Native()), QStringList());
    EXPECT_EQ(ChildNames(Odbc()), QStringList{"SQLite3"});
    // With Session alone, the virtual drivers are gone too, so ODBC is empty.
    Databases()->SetViewMask(TConfigMode::Session);
    Config()->Refresh();
    EXPECT_EQ(ChildNames(Odbc()), QStringList());
}

TEST_F(DriversTest, DriverShowsIdentityThenInitInEngineOrderThenOpenSettingsByName)
{
    TExploreObject *paradox = Child(Native(), QStringLiteral("PARADOX"));
    // Identity comes first, then the INIT settings in the order the engine returns them, then the
    // open settings sorted by name: BLOCK SIZE, FILL FACTOR, LEVEL, STRICTINTEGRTY.
    EXPECT_EQ(PropertyLines(paradox),
              (QStringList{"Identity=", "VERSION=4.0", "TYPE=FILE", "NET DIR=", "LANGDRIVER=PXANSI",
                           "BLOCK SIZE=2048", "FILL FACTOR=95", "LEVEL=4", "STRICTINTEGRTY=TRUE"}));
    EXPECT_EQ(paradox->GetProperty(QStringLiteral("Identity"))->GetDisplayName(),
              QStringLiteral("mytitle"));
    EXPECT_EQ(paradox->GetProperty(QStringLiteral("LEVEL"))->GetDescription(),
              QStringLiteral("Table format level of new tables"));

    // Editability depends on the driver, not only on the setting. DLL32 is editable for ORACLE,
    // SYBASE and MSACCESS but not MSSQL, while TYPE and VERSION stay read-only.
    struct Editable {
        const char *driver;
        const char *setting;
        bool editable;
    } cases[] = {
        {"ORACLE", "DLL32", true},       {"SYBASE", "DLL32", true},
        {"MSSQL", "DLL32", false},       {"MSACCESS", "DLL32", true},
        {"ORACLE", "TYPE", false},       {"ORACLE", "VERSION", false},
        {"ORACLE", "VENDOR INIT", true}, {"ORACLE", "SERVER NAME", true},
        {"PARADOX", "TYPE", false},      {"PARADOX", "NET DIR", true},
    };
    for (const Editable &c : cases) {
        TEProperty *property = Child(Native(), QString::fromLatin1(c.driver))
                                   ->GetProperty(QString::fromLatin1(c.setting));
        EXPECT_EQ(property->Attributes().testFlag(ZaVAttr::Editable), c.editable)
            << c.driver << " " << c.setting;
    }
    // A bridge driver's ODBC DRIVER cannot be edited, since it ties the stored driver to the
    // driver manager's driver.
    TExploreObject *myodbc = Child(Odbc(), QStringLiteral("MYODBC"));
    EXPECT_FALSE(myodbc->GetProperty(QStringLiteral("ODBC DRIVER"))
                     ->Attributes()
                     .testFlag(ZaVAttr::Editable));
    // The bridge's descriptions are the template's, whatever the driver is called.
    EXPECT_EQ(myodbc->GetProperty(QStringLiteral("ODBC DSN"))->GetDescription(),
              QStringLiteral("ODBC data source of the connection"));
}

// A value provider as the Configuration units register them.
class TTestServerNames : public TERegisteredValues {
public:
    using TERegisteredValues::TERegisteredValues;
    // Offers the single value PROD, enough to tell this provider's editor apart.
    void GetValues(TEProperty *, const TValueCallback &callback) override
    {
        callback(QStringLiteral("PROD"));
    }
};

TEST_F(DriversTest, SettingsTakeTheDefinitionListFirstThenTheRegisteredEditors)
{
    // Each provider is registered under a class, an object name and a setting. servers covers only
    // ORACLE's SERVER NAME. openModes has no class or name. initValues covers MINBUFSIZE of the
    // SysInit node.
    auto *servers = new TTestServerNames(ClassOf<TDriver>(), QStringLiteral("ORACLE"),
                                         QStringLiteral("SERVER NAME"));
    auto *openModes = new TTestServerNames(nullptr, QString(), QStringLiteral("OPEN MODE"));
    auto *initValues = new TTestServerNames(ClassOf<TSysInit>(), QStringLiteral("SysInit"),
                                            QStringLiteral("MINBUFSIZE"));
    TExploreObject *oracle = Child(Native(), QStringLiteral("ORACLE"));
    EXPECT_EQ(oracle->GetProperty(QStringLiteral("SERVER NAME"))->GetEditor(), servers);
    TEPropertyEditor *openMode = oracle->GetProperty(QStringLiteral("OPEN MODE"))->GetEditor();
    // OPEN MODE has an editor from the driver's definition list, and that editor wins over the
    // registered openModes.
    EXPECT_NE(openMode, nullptr);
    EXPECT_NE(openMode, openModes);
    // The ORACLE registration does not spread to another driver's setting of the same name.
    EXPECT_EQ(Child(Native(), QStringLiteral("MSSQL"))
                  ->GetProperty(QStringLiteral("SERVER NAME"))
                  ->GetEditor(),
              nullptr);
    TExploreObject *sysInit =
        Child(Child(Config(), QStringLiteral("System")), QStringLiteral("INIT"));
    EXPECT_EQ(sysInit->GetProperty(QStringLiteral("MINBUFSIZE"))->GetEditor(), initValues);
    // Identity gets no editor, even on a node that has a registered one.
    EXPECT_EQ(sysInit->GetProperty(QStringLiteral("Identity"))->GetEditor(), nullptr);
    // An alias's PATH gets a path editor.
    EXPECT_TRUE(
        dynamic_cast<TREPath *>(Alias("DEMO")->GetProperty(QStringLiteral("PATH"))->GetEditor()));
}

TEST_F(DriversTest, AppliedDriverSettingsReachTheFileAndCancelRevertsThem)
{
    // Queued before Apply, which shows the restart warning.
    m_ui->AnswerMessage(kRestartWarning, TMsgButton::Ok);
    TExploreObject *oracle = Child(Native(), QStringLiteral("ORACLE"));
    // SERVER NAME is an open setting and lands in the DB OPEN section, while VENDOR INIT lands in
    // INIT. The emptied value is written as an empty value, not removed.
    oracle->SetPropertyChecked(QStringLiteral("SERVER NAME"), QStringLiteral("PROD"));
    oracle->SetPropertyChecked(QStringLiteral("VENDOR INIT"), QString());
    Config()->Apply();
    EXPECT_EQ(oracle->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(
        File().Value(QStringLiteral("\\DRIVERS\\ORACLE\\DB OPEN"), QStringLiteral("SERVER NAME")),
        QStringLiteral("PROD"));
    EXPECT_EQ(
        File().Value(QStringLiteral("\\DRIVERS\\ORACLE\\INIT"), QStringLiteral("VENDOR INIT")),
        QString());

    TExploreObject *paradox = Child(Native(), QStringLiteral("PARADOX"));
    paradox->SetPropertyChecked(QStringLiteral("LEVEL"), QStringLiteral("7"));
    // Cancel restores the last applied value of an edit that was never applied.
    paradox->Cancel();
    EXPECT_EQ(paradox->GetPropertyText(QStringLiteral("LEVEL")), QStringLiteral("4"));
    // An applied value is what a later cancel goes back to.
    oracle->SetPropertyChecked(QStringLiteral("SERVER NAME"), QStringLiteral("TEST"));
    oracle->Cancel();
    EXPECT_EQ(oracle->GetPropertyText(QStringLiteral("SERVER NAME")), QStringLiteral("PROD"));
}

TEST_F(DriversTest, KindTestsReadTheInitSectionExactly)
{
    Session().Handle();
    // The kind tests compare INIT values exactly. LOWOLE's lower-case DLL32 does not make it OLE
    // DB, and an unknown driver gives false rather than an error.
    EXPECT_TRUE(IsOdbcDriver(Session(), QStringLiteral("MYODBC")));
    EXPECT_FALSE(IsOdbcDriver(Session(), QStringLiteral("MYOLE")));
    EXPECT_TRUE(IsOleDbDriver(Session(), QStringLiteral("MYOLE")));
    EXPECT_FALSE(IsOleDbDriver(Session(), QStringLiteral("LOWOLE")));
    EXPECT_FALSE(IsOdbcDriver(Session(), QStringLiteral("NOSUCHDRIVER")));

    // Alias classes are registered and the OLE DB drivers marked before any lookup. After that,
    // MYOLE maps to the OLE DB class, LOWOLE and MYODBC to the ODBC class, and lower-case "oracle"
    // to the plain TDb class.
    RegisterStandardAliasClasses();
    MarkOleDbDrivers(Session());
    EXPECT_EQ(AliasClassFor(QStringLiteral("MYOLE")), ClassOf<TDbOLEDB>());
    EXPECT_EQ(AliasClassFor(QStringLiteral("LOWOLE")), ClassOf<TDbODBC>());
    EXPECT_EQ(AliasClassFor(QStringLiteral("oracle")), ClassOf<TDb>());
    EXPECT_EQ(AliasClassFor(QStringLiteral("MYODBC")), ClassOf<TDbODBC>());
    EXPECT_EQ(Alias("ShopOdbc")->GetTypeName(), QStringLiteral("ODBC"));
}

TEST_F(DriversTest, NewOdbcDriverStoresTheDriverAndAliasesForTheChosenDataSources)
{
    // The form is shown again after each refusal, so the answers are queued in order. "paradox"
    // clashes with a native driver despite its case and "myodbc" with the stored one. An empty
    // name asks for a name, and only the fourth answer is accepted.
    TNewOdbcDriverAnswer duplicate{QStringLiteral("paradox"), QStringLiteral("SQLite3"), {}};
    TNewOdbcDriverAnswer stored{QStringLiteral("myodbc"), QStringLiteral("SQLite3"), {}};
    TNewOdbcDriverAnswer empty{QString(), QStringLiteral("SQLite3"), {}};
    TNewOdbcDriverAnswer answer{
        QStringLiteral("BRIDGE"), QStringLiteral("SQLite3"), {QStringLiteral("Orders")}};
    m_ui->AnswerNewOdbcDriver(duplicate);
    m_ui->AnswerMessage(QStringLiteral("Duplicate driver name."), TMsgButton::Ok);
    m_ui->AnswerNewOdbcDriver(stored);
    m_ui->AnswerMessage(QStringLiteral("Duplicate driver name."), TMsgButton::Ok);
    m_ui->AnswerNewOdbcDriver(empty);
    m_ui->AnswerMessage(QStringLiteral("Please specify driver name."), TMsgButton::Ok);
    m_ui->AnswerNewOdbcDriver(answer);

    // A single CreateChild consumes the whole queued sequence of forms and messages.
    TExploreObject *driver = Odbc()->CreateChild();
    ASSERT_NE(driver, nullptr);
    // The form listed the driver manager's drivers with their data sources.
    ASSERT_TRUE(m_ui->LastOdbcDrivers());
    ASSERT_EQ(m_ui->LastOdbcDrivers()->size(), 1);
    EXPECT_EQ(m_ui->LastOdbcDrivers()->at(0).Name, QStringLiteral("SQLite3"));
    EXPECT_EQ(m_ui->LastOdbcDrivers()->at(0).DataSources, QStringList{"Orders"});

    EXPECT_EQ(driver->Name(), QStringLiteral("BRIDGE"));
    // The new driver reports Unchanged before EndEdit. After EndEdit the file holds its INIT
    // entries and an alias named after the chosen data source, whose DB INFO TYPE names the new
    // driver.
    EXPECT_EQ(driver->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(driver->HelpContext(), THelpContext{4039});
    driver->EndEdit();
    const QString init = QStringLiteral("\\DRIVERS\\BRIDGE\\INIT");
    EXPECT_EQ(File().Value(init, QStringLiteral("DLL32")), QStringLiteral("VKODBC32.DLL"));
    EXPECT_EQ(File().Value(init, QStringLiteral("ODBC DRIVER")), QStringLiteral("SQLite3"));
    EXPECT_EQ(
        File().Value(QStringLiteral("\\DATABASES\\Orders\\DB OPEN"), QStringLiteral("ODBC DSN")),
        QStringLiteral("Orders"));
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\Orders\\DB INFO"), QStringLiteral("TYPE")),
              QStringLiteral("BRIDGE"));
    TDb *alias = Alias("Orders");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(alias->GetTypeName(), QStringLiteral("ODBC"));
}

TEST_F(DriversTest, NewOdbcDriverSaysWhichAliasItNamedOtherThanItsDataSource)
{
    // The alias Orders is saved to the file first, so the data source's alias must take another
    // name and the user is told which.
    Session().AddAlias(QStringLiteral("Orders"), QStringLiteral("STANDARD"),
                       {QStringLiteral("PATH=/tmp")});
    Session().SaveConfigFile();
    m_ui->AnswerNewOdbcDriver(TNewOdbcDriverAnswer{
        QStringLiteral("BRIDGE"), QStringLiteral("SQLite3"), {QStringLiteral("Orders")}});
    m_ui->AnswerMessage(QStringLiteral("The alias for data source Orders is named Orders1: an "
                                       "alias Orders already exists."),
                        TMsgButton::Ok);
    TExploreObject *driver = Odbc()->CreateChild();
    ASSERT_NE(driver, nullptr);
    driver->EndEdit();
    // Zero pending answers shows that the rename message was actually asked.
    EXPECT_EQ(m_ui->Pending(), 0u);
    EXPECT_EQ(
        File().Value(QStringLiteral("\\DATABASES\\Orders1\\DB OPEN"), QStringLiteral("ODBC DSN")),
        QStringLiteral("Orders"));
}

TEST_F(DriversTest, NewOnAnOdbcDriverNodeCreatesAnotherDriverWithoutAliasesWhenNoneIsChosen)
{
    m_ui->AnswerNewOdbcDriver(
        TNewOdbcDriverAnswer{QStringLiteral("Plain"), QStringLiteral("SQLite3"), {}});
    const QStringList aliasesBefore = ChildNames(Databases());
    // New on a driver node creates a sibling under ODBC, not a child of MYODBC.
    TExploreObject *created = Child(Odbc(), QStringLiteral("MYODBC"))->CreateChild();
    ASSERT_NE(created, nullptr);
    created->EndEdit();
    EXPECT_EQ(created->Parent(), Odbc());
    EXPECT_EQ(ChildNames(Odbc()), (QStringList{"MYODBC", "Plain"}));
    // With no data source chosen, neither the tree nor the file gains an alias.
    EXPECT_EQ(ChildNames(Databases()), aliasesBefore);
    EXPECT_EQ(File().Value(QStringLiteral("\\DRIVERS\\Plain\\INIT"), QStringLiteral("ODBC DRIVER")),
              QStringLiteral("SQLite3"));
    EXPECT_EQ(File().Children(QStringLiteral("\\DATABASES")),
              (QStringList{"DEMO", "ShopOdbc", "ShopOdbc2"}));
}

TEST_F(DriversTest, NewOdbcDriverWithABadNameStoresNothing)
{
    // The file's bytes are kept so that the end of the test can show that no failed attempt wrote
    // anything.
    const QByteArray before = m_dir.ReadFile(QStringLiteral("MYR.CFG"));
    // A name 32 characters long and names holding ':' or '\' are each refused with EZaVError, and
    // the ODBC list stays as it was.
    for (const QString &name : {QString(32, u'B'), QStringLiteral("a:b"), QStringLiteral("a\\b")}) {
        m_ui->AnswerNewOdbcDriver(TNewOdbcDriverAnswer{name, QStringLiteral("SQLite3"), {}});
        try {
            Odbc()->CreateChild();
            ADD_FAILURE() << "accepted " << name.toStdString();
        } catch (const EZaVError &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("\"%1\" is not a valid name").arg(name));
        }
        EXPECT_EQ(ChildNames(Odbc()), QStringList{"MYODBC"});
    }
    // Cancelled: a silent end.
    m_ui->AnswerNewOdbcDriver(std::nullopt);
    EXPECT_THROW(Odbc()->CreateChild(), EAbortOp);
    EXPECT_EQ(m_dir.ReadFile(QStringLiteral("MYR.CFG")), before);
}

TEST_F(DriversTest, DeletingAnOdbcDriverCancelledAtTheCloseQuestionKeepsEverything)
{
    // The open alias of MYODBC makes the delete ask to close databases. Cancelling that question
    // ends the delete with a further message, keeping the driver, the alias's open state and the
    // file.
    Alias("ShopOdbc2")->Open();
    m_ui->AnswerMessage(QStringLiteral("Delete MYODBC?"), TMsgButton::Ok);
    m_ui->AnswerMessage(
        QStringLiteral("To continue operation, databases must be closed.  Close databases?"),
        TMsgButton::Cancel);
    m_ui->AnswerMessage(
        QStringLiteral("Unable to close current configuration.  Operation canceled."),
        TMsgButton::Ok);
    TExploreObject *driver = Child(Odbc(), QStringLiteral("MYODBC"));
    driver->Delete();
    EXPECT_EQ(ChildNames(Odbc()), QStringList{"MYODBC"});
    EXPECT_TRUE(Alias("ShopOdbc2")->IsOpen());
    EXPECT_TRUE(File().Children(QStringLiteral("\\DRIVERS")).contains(QStringLiteral("MYODBC")));
    // The close question carries help context 4005.
    EXPECT_EQ(m_ui->Questions().back().HelpContext, THelpContext{4005});
}

TEST_F(DriversTest, DeletingAnOdbcDriverAsksOnceAboutItsAliasesAndRemovesThemAll)
{
    Alias("ShopOdbc2")->Open();
    m_ui->AnswerMessage(QStringLiteral("Delete MYODBC?"), TMsgButton::Ok);
    m_ui->AnswerMessage(
        QStringLiteral("To continue operation, databases must be closed.  Close databases?"),
        TMsgButton::Ok);
    // A single Yes removes both ShopOdbc and ShopOdbc2, from the tree and from the file.
    m_ui->AnswerMessage(QStringLiteral("Delete all MYODBC database aliases?"), TMsgButton::Yes);
    Child(Odbc(), QStringLiteral("MYODBC"))->Delete();
    EXPECT_EQ(ChildNames(Odbc()), QStringList());
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
    EXPECT_FALSE(File().Children(QStringLiteral("\\DRIVERS")).contains(QStringLiteral("MYODBC")));
    const QStringList aliases = File().Children(QStringLiteral("\\DATABASES"));
    EXPECT_EQ(aliases, QStringList{"DEMO"});
}

TEST_F(DriversTest, AliasesOfADeletedDriverStayWhenTheUserSaysNo)
{
    // No alias is open, so no close question comes between these two.
    m_ui->AnswerMessage(QStringLiteral("Delete MYODBC?"), TMsgButton::Ok);
    m_ui->AnswerMessage(QStringLiteral("Delete all MYODBC database aliases?"), TMsgButton::No);
    Child(Odbc(), QStringLiteral("MYODBC"))->Delete();
    // The alias question carries help context 4004. Answering No deletes only the driver.
    EXPECT_EQ(m_ui->Questions().back().HelpContext, THelpContext{4004});
    EXPECT_FALSE(File().Children(QStringLiteral("\\DRIVERS")).contains(QStringLiteral("MYODBC")));
    EXPECT_EQ(File().Children(QStringLiteral("\\DATABASES")),
              (QStringList{"DEMO", "ShopOdbc", "ShopOdbc2"}));
}

// Pending edits of the Databases tree that touch the driver's aliases are applied first; the
// aliases deleted with the driver are the ones there after that: a pending deletion is not
// deleted twice, a pending rename goes under its new name, a pending new alias goes too.
enum class TPendingAliasEdit { Deletion, Rename, NewAlias };

// Runs the same deletion once for each kind of pending alias edit.
class DriverAliasEditsTest : public DriversTest,
                             public ::testing::WithParamInterface<TPendingAliasEdit> {};

TEST_P(DriverAliasEditsTest, DeletingAnOdbcDriverSettlesThemBeforeItListsTheAliases)
{
    switch (GetParam()) {
    // The alias is edited and then deleted, so its deletion is still pending.
    case TPendingAliasEdit::Deletion: {
        TDb *alias = Alias("ShopOdbc");
        alias->SetPropertyChecked(QStringLiteral("ODBC DSN"), QStringLiteral("Other"));
        alias->Delete();
        ASSERT_EQ(alias->EditState(), ZaVEdit::Deleted);
        break;
    }
    case TPendingAliasEdit::Rename: {
        // OldName still reads ShopOdbc, so the rename has not been applied yet.
        TDb *alias = Alias("ShopOdbc");
        alias->SetPropertyChecked(QStringLiteral("ODBC DSN"), QStringLiteral("Other"));
        alias->Rename(QStringLiteral("ShopRenamed"));
        ASSERT_EQ(alias->OldName(), QStringLiteral("ShopOdbc"));
        break;
    }
    case TPendingAliasEdit::NewAlias: {
        // A new alias of MYODBC that stays in the New state until applied.
        TExploreObject *created = Databases()->CreateChild(QStringLiteral("MYODBC"));
        created->Rename(QStringLiteral("FreshOdbc"));
        created->SetPropertyChecked(QStringLiteral("ODBC DSN"), QStringLiteral("Orders"));
        created->EndEdit();
        ASSERT_EQ(created->EditState(), ZaVEdit::New);
        break;
    }
    }
    m_ui->AnswerMessage(QStringLiteral("Delete MYODBC?"), TMsgButton::Ok);
    // The pending edits bring an extra question, whose Yes applies them before the aliases are
    // listed.
    m_ui->AnswerMessage(QStringLiteral("Apply current configuration changes to databases?"),
                        TMsgButton::Yes);
    m_ui->AnswerMessage(QStringLiteral("Delete all MYODBC database aliases?"), TMsgButton::Yes);
    EXPECT_NO_THROW(Child(Odbc(), QStringLiteral("MYODBC"))->Delete());
    // Every queued answer was used, so no other question came up, and the Databases tree is left
    // with no pending edits.
    EXPECT_EQ(m_ui->Pending(), 0u);
    EXPECT_EQ(ChildNames(Odbc()), QStringList());
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
    EXPECT_EQ(Databases()->EditState(), ZaVEdit::Unchanged);
    EXPECT_FALSE(File().Children(QStringLiteral("\\DRIVERS")).contains(QStringLiteral("MYODBC")));
    EXPECT_EQ(File().Children(QStringLiteral("\\DATABASES")), QStringList{"DEMO"});
}

// Names each instantiation after its parameter. The default branch covers NewAlias.
INSTANTIATE_TEST_SUITE_P(, DriverAliasEditsTest,
                         ::testing::Values(TPendingAliasEdit::Deletion, TPendingAliasEdit::Rename,
                                           TPendingAliasEdit::NewAlias),
                         [](const ::testing::TestParamInfo<TPendingAliasEdit> &testCase) {
                             switch (testCase.param) {
                             case TPendingAliasEdit::Deletion:
                                 return "Deletion";
                             case TPendingAliasEdit::Rename:
                                 return "Rename";
                             default:
                                 return "NewAlias";
                             }
                         });

TEST_F(DriversTest, DeletingAnOdbcDriverWithEditsWaitsForApply)
{
    TExploreObject *driver = Child(Odbc(), QStringLiteral("MYODBC"));
    driver->SetPropertyChecked(QStringLiteral("DRIVER FLAGS"), QStringLiteral("1"));
    // A driver with unapplied edits is only marked Deleted, and the file keeps it until its parent
    // applies.
    driver->Delete();
    EXPECT_EQ(driver->EditState(), ZaVEdit::Deleted);
    EXPECT_TRUE(File().Children(QStringLiteral("\\DRIVERS")).contains(QStringLiteral("MYODBC")));
    Odbc()->Apply();
    EXPECT_EQ(ChildNames(Odbc()), QStringList());
    EXPECT_FALSE(File().Children(QStringLiteral("\\DRIVERS")).contains(QStringLiteral("MYODBC")));
}

}  // namespace
