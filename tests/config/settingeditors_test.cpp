// The setting editors and value providers on the real trees: their registrations, the
// directory and file choosers, the server-name lists read from the machine (tnsnames.ora,
// sql.ini, the machine hive) and the data sources of the real ODBC driver manager.
#include "tests/databases/treetestenv.h"

#include "config/drivers.h"
#include "config/langdrivers.h"
#include "config/newodbcdriver.h"
#include "config/settingeditors.h"
#include "config/system.h"
#include "config/valueproviders.h"
#include "databases/databases.h"
#include "databases/db.h"

#include "framework/property.h"
#include "framework/propertyeditor.h"
#include "shell/session.h"
#include "tests/support/defaultsession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <typeindex>

namespace {

// Collects each text the property's GetValues callback passes, in the order passed; a property
// that offers nothing gives an empty list.
QStringList Values(TEProperty *property)
{
    QStringList values;
    property->GetValues([&values](const QString &text) { values.append(text); });
    return values;
}

// Adds two server drivers, an alias on each, and one parameterless alias per native driver on top
// of the tree environment, so the editors and value providers below have nodes to attach to.
class SettingEditorsTest : public TTreeTest {
protected:
    void PrepareConfiguration() override
    {
        // The base configuration goes in first so the drivers and aliases added here sit alongside
        // it.
        TTreeTest::PrepareConfiguration();
        TSession &session = Session();
        // The ODBC DRIVER name SQLite3 is the driver the odbc.ini sections below name, so the Shop
        // alias on this driver lists exactly those data sources.
        session.AddDriver(QStringLiteral("MYODBC"),
                          {QStringLiteral("TYPE=SERVER"), QStringLiteral("DLL32=VKODBC32.DLL"),
                           QStringLiteral("ODBC DRIVER=SQLite3")});
        // MYOLE names the ODBC driver Other through OLEDB DRIVER, which the ShopOle alias's OLE DB
        // PROVIDER list is matched against.
        session.AddDriver(QStringLiteral("MYOLE"),
                          {QStringLiteral("TYPE=SERVER"), QStringLiteral("DLL32=VKOLE32.DLL"),
                           QStringLiteral("OLEDB DRIVER=Other")});
        session.AddAlias(QStringLiteral("Shop"), QStringLiteral("MYODBC"),
                         {QStringLiteral("ODBC DSN=Orders")});
        session.AddAlias(QStringLiteral("ShopOle"), QStringLiteral("MYOLE"),
                         {QStringLiteral("OLE DB PROVIDER=x")});
        // One alias per native driver, named "A_" plus the driver, e.g. A_ORACLE on ORACLE, each
        // with no parameters of its own.
        for (const char *driver :
             {"ORACLE", "SYBASE", "MSSQL", "INFORMIX", "DB2", "FENWICK", "MSACCESS"})
            session.AddAlias(QStringLiteral("A_") + QLatin1String(driver), QLatin1String(driver),
                             {});
    }
    // Adds keys to the machine hive the test runs with.
    void AddMachineKeys(const QString &text)
    {
        // The machine file is read whole and written back with the new text appended, so keys
        // already in the hive are kept.
        QFile file(m_hives.MachineFile());
        // A failed open returns from this helper only, the calling test carries on with a recorded
        // failure.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString current = QString::fromUtf8(file.readAll());
        file.close();
        // The newline keeps the appended text from running onto the last line of the current text.
        m_hives.WriteMachine(current + u'\n' + text);
    }
    TEProperty *AliasProperty(const char *alias, const char *property)
    {
        // No null check: an unknown alias or property name is not caught here.
        return Alias(QLatin1String(alias))->GetProperty(QLatin1String(property));
    }
    TExploreObject *Driver(const char *name)
    {
        // Walks Configuration, Drivers, Native and then the named driver.
        return Child(Child(Child(Config(), QStringLiteral("Drivers")), QStringLiteral("Native")),
                     QLatin1String(name));
    }
};

TEST_F(SettingEditorsTest, TwentySevenRegistrationsInTheirOrder)
{
    // Owner classes: TDb for alias settings, TDriver for driver settings; a null owner and an
    // empty type name are compared as they stand against the registration.
    const TExploreClass db = ClassOf<TDb>();
    const TExploreClass driver = ClassOf<TDriver>();
    struct TRow {
        std::type_index type;
        TExploreClass owner;
        const char *typeName;
        const char *property;
    } rows[] = {
        {typeid(TREPath), db, "STANDARD", "PATH"},
        {typeid(TREFwServerName), db, "FENWICK", "SERVER NAME"},
        {typeid(TRESchemaCacheDir), nullptr, "", "SCHEMA CACHE DIR"},
        {typeid(TREAccessDbName), db, "MSACCESS", "DATABASE NAME"},
        {typeid(TREAccessSystemDB), db, "MSACCESS", "SYSTEM DATABASE"},
        {typeid(TREODBCDbName), db, "", "DATABASE NAME"},
        {typeid(TRVLangDriver), nullptr, "", "LANGDRIVER"},
        {typeid(TRVODBCDSN), db, "", "ODBC DSN"},
        {typeid(TRVOLEDBProvider), db, "", "OLE DB PROVIDER"},
        {typeid(TRVORAServerName), db, "ORACLE", "SERVER NAME"},
        {typeid(TRVSYBServerName), db, "SYBASE", "SERVER NAME"},
        {typeid(TRVMSSServerName), db, "MSSQL", "SERVER NAME"},
        {typeid(TRVINFServerName), db, "INFORMIX", "SERVER NAME"},
        {typeid(TRVDb2DSN), db, "DB2", "DB2 DSN"},
        {typeid(TRVVendorInit), nullptr, "ORACLE", "VENDOR INIT"},
        {typeid(TRENetDir), driver, "PARADOX", "NET DIR"},
        {typeid(TREAccessDbName), driver, "MSACCESS", "DATABASE NAME"},
        {typeid(TREAccessSystemDB), driver, "MSACCESS", "SYSTEM DATABASE"},
        {typeid(TRVdBaseLangDriver), driver, "DBASE", "LANGDRIVER"},
        {typeid(TRVFoxProLangDriver), driver, "FOXPRO", "LANGDRIVER"},
        {typeid(TRVLevel), driver, "", "LEVEL"},
        {typeid(TRVBlockSize), driver, "PARADOX", "BLOCK SIZE"},
        {typeid(TRVSybaseDll32), driver, "SYBASE", "DLL32"},
        {typeid(TRVAccessDll32), driver, "MSACCESS", "DLL32"},
        {typeid(TRVOracleDll32), driver, "ORACLE", "DLL32"},
        {typeid(TRVInformixDll32), driver, "INFORMIX", "DLL32"},
        {typeid(TRVDB2Dll32), driver, "DB2", "DLL32"},
    };
    // The size is checked first so that indexing the registrations by row stays in range; the rows
    // must then match one for one in order.
    const QList<TERegisteredPE *> &registered = TERegisteredPE::Registrations();
    ASSERT_EQ(registered.size(), qsizetype(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        TERegisteredPE *r = registered[qsizetype(i)];
        // typeid on the dereferenced pointer gives the registration's most-derived type, compared
        // against the row's class.
        EXPECT_EQ(std::type_index(typeid(*r)), rows[i].type) << "row " << i + 1;
        EXPECT_EQ(r->OwnerClass(), rows[i].owner) << "row " << i + 1;
        EXPECT_EQ(r->TypeName(), QLatin1String(rows[i].typeName)) << "row " << i + 1;
        EXPECT_EQ(r->PropertyName(), QLatin1String(rows[i].property)) << "row " << i + 1;
        // Editors and value providers are told apart by the type name: TREPath contains "TRE" and
        // must carry the Editor attribute, while TRVLevel does not and must carry Values.
        const bool editor = QByteArray(typeid(*r).name()).contains("TRE");
        EXPECT_EQ(r->Attributes().testFlag(editor ? ZaVAttr::Editor : ZaVAttr::Values), true)
            << "row " << i + 1;
    }
    // What the lookup attaches: the general file editor hides the Access one on aliases.
    EXPECT_TRUE(
        dynamic_cast<TREODBCDbName *>(AliasProperty("A_MSACCESS", "DATABASE NAME")->GetEditor()));
    // The Access system database keeps its own editor on an alias, unlike the Access database name
    // above.
    EXPECT_TRUE(dynamic_cast<TREAccessSystemDB *>(
        AliasProperty("A_MSACCESS", "SYSTEM DATABASE")->GetEditor()));
    EXPECT_TRUE(
        dynamic_cast<TRVORAServerName *>(AliasProperty("A_ORACLE", "SERVER NAME")->GetEditor()));
    // The ODBC DSN registration has an empty type name yet attaches to Shop, whose driver is
    // MYODBC.
    EXPECT_TRUE(dynamic_cast<TRVODBCDSN *>(AliasProperty("Shop", "ODBC DSN")->GetEditor()));
    // On a driver node, Oracle's DLL32 gets the Oracle-specific value provider.
    EXPECT_TRUE(dynamic_cast<TRVOracleDll32 *>(
        Driver("ORACLE")->GetProperty(QStringLiteral("DLL32"))->GetEditor()));
    // A definition-text list comes before any registration.
    EXPECT_TRUE(
        dynamic_cast<TEStringValues *>(AliasProperty("A_ORACLE", "OPEN MODE")->GetEditor()));
}

TEST_F(SettingEditorsTest, DirectoryEditorStoresTheChosenDirectoryAndCreatesANewOneWhenAsked)
{
    // DEMO's PATH starts as DataDir(), which the cancelled and declined choices below must leave
    // in place.
    TEProperty *path = AliasProperty("DEMO", "PATH");
    const QString existing = m_dir.FilePath(QStringLiteral("tables"));
    // Only "tables" exists; "new/tables" lies two levels below the temp directory and neither
    // level exists yet.
    QDir().mkpath(existing);
    const QString fresh = m_dir.FilePath(QStringLiteral("new/tables"));

    // A cancelled chooser changes neither the text nor the pending state.
    m_ui->AnswerDirectory(std::nullopt);
    path->Edit();
    EXPECT_EQ(path->GetText(0), DataDir());
    EXPECT_EQ(path->PendingState(), ZaVEdit::Unchanged);
    ASSERT_FALSE(m_ui->Questions().empty());
    EXPECT_EQ(m_ui->Questions().back().Text, DataDir());  // starts at the current text
    EXPECT_EQ(m_ui->Questions().back().HelpContext, THelpContext{4019});

    // Choosing a missing directory and declining to create it keeps the old text and creates
    // nothing on disk.
    m_ui->AnswerDirectory(fresh).AnswerMessage(
        QStringLiteral("The specified directory does not exist. Create it?"), TMsgButton::No);
    path->Edit();
    EXPECT_EQ(path->GetText(0), DataDir());
    EXPECT_FALSE(QFileInfo::exists(fresh));

    // An existing directory is stored with no question asked, and the property now has a pending
    // change.
    m_ui->AnswerDirectory(existing);
    path->Edit();
    EXPECT_EQ(path->GetText(0), existing);
    EXPECT_NE(path->PendingState(), ZaVEdit::Unchanged);

    // Accepting creation stores the new directory and makes it on disk, both missing levels
    // included.
    m_ui->AnswerDirectory(fresh).AnswerMessage(QString(), TMsgButton::Yes);
    path->Edit();
    EXPECT_EQ(path->GetText(0), fresh);
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    // Every queued answer has been taken by a question.
    EXPECT_EQ(m_ui->Pending(), 0u);

    // The same directory editor serves the Paradox driver's NET DIR.
    TEProperty *netDir = Driver("PARADOX")->GetProperty(QStringLiteral("NET DIR"));
    m_ui->AnswerDirectory(existing);
    netDir->Edit();
    EXPECT_EQ(netDir->GetText(0), existing);
}

TEST_F(SettingEditorsTest, FileEditorsOfferTheirFilterAndCutLongNamesWithABeep)
{
    // The directory ends in a slash, the form the next file request's InitialDir is compared with.
    const QString dir = m_dir.Path() + QStringLiteral("/files/");
    // Padded so the whole path is exactly 200 characters: a directory of 40 characters gets 160
    // x's; this assumes the directory is shorter than 127.
    const QString name200 = dir + QString(200 - dir.size(), u'x');
    // Exactly 127 characters, the longest name the cases expect stored without a cut.
    const QString name127 = dir + QString(127 - dir.size(), u'y');
    struct TCase {
        const char *alias;
        const char *property;
        const char *filter;
        const char *defaultExt;
        const char *fileName;
        QString chosen;
        QString stored;
        int beeps;
    } cases[] = {
        {"A_FENWICK", "SERVER NAME", "Fenwick Database (*.fwb)|fwb", "fwb", "*.fwb", name200,
         name200.left(127), 1},
        {"A_FENWICK", "SERVER NAME", "Fenwick Database (*.fwb)|fwb", "fwb", "*.fwb", name127,
         name127, 0},
        {"A_MSACCESS", "SYSTEM DATABASE", "Access System Database (*.mdw)|mdw", "mdw", "*.mdw",
         name200, name200, 0},
        {"A_MSACCESS", "DATABASE NAME", "All Files (*.*)|", "", "*.*", name200, name200.left(127),
         1},
    };
    for (const TCase &c : cases) {
        TEProperty *property = AliasProperty(c.alias, c.property);
        // Beeps are counted as a difference so earlier cases do not add to this one's count.
        const int beepsBefore = m_ui->Beeps();
        m_ui->AnswerOpenFile(c.chosen);
        property->Edit();
        EXPECT_EQ(property->GetText(0), c.stored) << c.alias << " " << c.property;
        EXPECT_EQ(m_ui->Beeps() - beepsBefore, c.beeps) << c.alias << " " << c.property;
        ASSERT_TRUE(m_ui->LastFileRequest());
        const TFileRequest &request = *m_ui->LastFileRequest();
        EXPECT_EQ(request.Filter, QLatin1String(c.filter));
        EXPECT_EQ(request.DefaultExt, QLatin1String(c.defaultExt));
        EXPECT_EQ(request.FileName, QLatin1String(c.fileName));
        // Every file editor here asks for an existing file and hides the read-only option.
        EXPECT_TRUE(request.FileMustExist);
        EXPECT_TRUE(request.HideReadOnly);
    }
    // The next choice starts in the directory of the current name; a cancel changes nothing.
    TEProperty *server = AliasProperty("A_FENWICK", "SERVER NAME");
    // After the cases the Fenwick text is name127, so the chooser must start in its directory; the
    // cancel leaves that text.
    m_ui->AnswerOpenFile(std::nullopt);
    server->Edit();
    EXPECT_EQ(m_ui->LastFileRequest()->InitialDir, dir);
    EXPECT_EQ(server->GetText(0), name127);

    // On the driver node the Access database name gets the Access editor with the .mdb filter, and
    // it cuts at 127 where the system database did not.
    TEProperty *accessDb = Driver("MSACCESS")->GetProperty(QStringLiteral("DATABASE NAME"));
    m_ui->AnswerOpenFile(name200);
    accessDb->Edit();
    EXPECT_EQ(m_ui->LastFileRequest()->Filter, QStringLiteral("Access Database (*.mdb)|mdb"));
    EXPECT_EQ(accessDb->GetText(0), name200.left(127));
}

TEST_F(SettingEditorsTest, OracleServerNamesComeFromTheTnsNamesFileTheHiveLocates)
{
    TEProperty *server = AliasProperty("A_ORACLE", "SERVER NAME");
    // With no ORACLE key in the hive the list is empty and no error is raised.
    EXPECT_EQ(Values(server), QStringList());  // no Oracle key: nothing, silently

    // The temporary directory serves as ORACLE_HOME.
    TTempDir oracle;
    AddMachineKeys(
        QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\ORACLE]\n\"ORACLE_HOME\"=\"%1\"\n")
            .arg(oracle.Path()));
    // Once the key exists, a missing tnsnames.ora raises EZaVError whose message holds the full
    // expected path under the home.
    try {
        Values(server);
        FAIL() << "a missing tnsnames.ora is an error";
    } catch (const EZaVError &e) {
        EXPECT_TRUE(
            e.Message().contains(oracle.FilePath(QStringLiteral("network/admin/tnsnames.ora"))))
            << qPrintable(e.Message());
    }
    // A comment line, two entries starting at the line start and indented continuation lines, with
    // CRLF endings; only the two entry names are expected back.
    oracle.WriteFile(
        QStringLiteral("network/admin/tnsnames.ora"),
        "# main site\r\nPROD.world =\r\n  (DESCRIPTION =\r\n\t(ADDRESS = (HOST = db1))\r\n  )\r\n"
        "TEST = (DESCRIPTION = (ADDRESS = (HOST = db2)))\r\n");
    EXPECT_EQ(Values(server), (QStringList{"PROD.world", "TEST"}));

    // A new alias offers nothing until it is applied.
    TExploreObject *alias = Databases()->CreateChild(QStringLiteral("ORACLE"));
    ASSERT_NE(alias, nullptr);
    alias->Rename(QStringLiteral("ORA_NEW"));
    EXPECT_EQ(Values(alias->GetProperty(QStringLiteral("SERVER NAME"))), QStringList());
    // After EndEdit and Apply, the alias looked up under its new name lists both names.
    alias->EndEdit();
    alias->Apply();
    EXPECT_EQ(Values(Alias(QStringLiteral("ORA_NEW"))->GetProperty(QStringLiteral("SERVER NAME"))),
              (QStringList{"PROD.world", "TEST"}));
}

TEST_F(SettingEditorsTest, SybaseSqlServerAndInformixNamesComeFromTheMachine)
{
    TEProperty *sybase = AliasProperty("A_SYBASE", "SERVER NAME");
    TEProperty *mssql = AliasProperty("A_MSSQL", "SERVER NAME");
    TEProperty *informix = AliasProperty("A_INFORMIX", "SERVER NAME");
    // Before any machine keys exist, all three lists are empty.
    EXPECT_EQ(Values(sybase), QStringList());
    EXPECT_EQ(Values(mssql), QStringList());
    EXPECT_EQ(Values(informix), QStringList());

    TTempDir sybaseHome;
    // sql.ini's section names are the servers; the last section has no line end after it.
    sybaseHome.WriteFile(QStringLiteral("ini/sql.ini"),
                         "[PROD]\r\nquery=tcp,db,5000\r\n\r\n[TEST]");
    // The Sybase Setup key points at the home holding ini/sql.ini, the SQL Server ConnectTo values
    // give names in hive order, and the Informix SqlHosts subkeys give theirs.
    AddMachineKeys(
        QStringLiteral(
            "[HKEY_LOCAL_MACHINE\\Software\\SYBASE\\Setup]\n\"SYBASE\"=\"%1\"\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\MSSQLServer\\Client\\ConnectTo]\n"
            "\"ZETA\"=\"DBMSSOCN,zeta,1433\"\n\"ALPHA\"=\"DBMSSOCN,alpha,1433\"\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\INFORMIX\\SqlHosts]\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\INFORMIX\\SqlHosts\\ol_main]\n\"HOST\"=\"db\"\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\INFORMIX\\SqlHosts\\ol_backup]\n\"HOST\"=\"db2\"\n")
            .arg(sybaseHome.Path()));
    EXPECT_EQ(Values(sybase), (QStringList{"PROD", "TEST"}));
    EXPECT_EQ(Values(mssql), (QStringList{"ZETA", "ALPHA"}));  // the hive's order
    EXPECT_EQ(Values(informix), (QStringList{"ol_main", "ol_backup"}));
}

// The data sources of the shared ODBC set-up (user and system odbc.ini), changed for one test
// and put back afterwards.
class TOdbcIniChange {
public:
    // The user file's path comes from ODBCINI; the system file is odbc.ini in the directory
    // ODBCSYSINI names.
    TOdbcIniChange(const QString &user, const QString &system)
        : m_files{qEnvironmentVariable("ODBCINI"),
                  qEnvironmentVariable("ODBCSYSINI") + QStringLiteral("/odbc.ini")}
    {
        // Each file's current bytes are saved before the test's text replaces them.
        const QString texts[] = {user, system};
        for (int i = 0; i < 2; ++i) {
            m_saved[i] = Read(m_files[i]);
            Write(m_files[i], texts[i]);
        }
    }
    // The saved bytes are written back; a file that could not be read is put back empty.
    ~TOdbcIniChange()
    {
        for (int i = 0; i < 2; ++i)
            Write(m_files[i], m_saved[i]);
    }

private:
    static QByteArray Read(const QString &file)
    {
        QFile in(file);
        // A file that cannot be opened reads as an empty byte array.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    static void Write(const QString &file, const QByteArray &bytes)
    {
        QFile out(file);
        // A failed open returns from Write only, so the other file is still written.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(file);
        out.write(bytes);
    }
    // The QString overload writes UTF-8 and serves the constructor's texts, while the destructor's
    // saved bytes take the QByteArray overload.
    static void Write(const QString &file, const QString &text) { Write(file, text.toUtf8()); }
    QString m_files[2];
    QByteArray m_saved[2];
};

TEST_F(SettingEditorsTest, OdbcDataSourcesOfTheAliasDriversOdbcDriverOnce)
{
    // User file: Orders and Sales on SQLite3, Stock on Other; system file: Sales and Archive on
    // SQLite3, Parts on Other.
    const TOdbcIniChange change(
        QStringLiteral(
            "[Orders]\nDriver=SQLite3\n\n[Stock]\nDriver=Other\n\n[Sales]\nDriver=SQLite3\n"),
        QStringLiteral(
            "[Sales]\nDriver=SQLite3\n\n[Archive]\nDriver=SQLite3\n\n[Parts]\nDriver=Other\n"));
    // Sales is listed twice in a row (user and system file): offered once.
    EXPECT_EQ(Values(AliasProperty("Shop", "ODBC DSN")),
              (QStringList{"Orders", "Sales", "Archive"}));
    // ShopOle's providers are the data sources of the ODBC driver Other, the name MYOLE gives as
    // OLEDB DRIVER.
    EXPECT_EQ(Values(AliasProperty("ShopOle", "OLE DB PROVIDER")), (QStringList{"Stock", "Parts"}));
    EXPECT_EQ(DataSourcesOfOdbcDriver(QStringLiteral("sqlite3")),
              QStringList());  // exact match only

    // A new alias offers nothing; a renamed one is looked up under its stored name.
    TExploreObject *alias = Databases()->CreateChild(QStringLiteral("MYODBC"));
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(Values(alias->GetProperty(QStringLiteral("ODBC DSN"))), QStringList());
    alias->Rename(QStringLiteral("Draft"));
    alias->EndEdit();
    alias->Cancel();
    TExploreObject *shop = Alias(QStringLiteral("Shop"));
    // Shop is edited and renamed without an apply, and its list is still read under the name Shop.
    shop->SetPropertyChecked(QStringLiteral("ODBC DSN"), QStringLiteral("Sales"));
    shop->Rename(QStringLiteral("Shop2"));
    EXPECT_EQ(Values(shop->GetProperty(QStringLiteral("ODBC DSN"))),
              (QStringList{"Orders", "Sales", "Archive"}));
}

// A long list is offered whole, each name once, in the driver manager's order (the user's file,
// then the system's); the New ODBC Driver form lists the same data sources under their driver.
TEST_F(SettingEditorsTest, ThousandsOfDataSourcesAreAllOffered)
{
    QString user;
    QStringList expected;
    // Names DS0000 to DS1999, zero-padded to four digits, so the expected list is also their file
    // order.
    for (int i = 0; i < 2000; ++i) {
        const QString name = QStringLiteral("DS%1").arg(i, 4, 10, QLatin1Char('0'));
        user += QStringLiteral("[%1]\nDriver=SQLite3\n\n").arg(name);
        expected.append(name);
    }
    // Twice comes in twice and is expected once; Gone uses another driver and is not expected.
    user +=
        QStringLiteral("[Twice]\nDriver=SQLite3\n[Twice]\nDriver=SQLite3\n[Gone]\nDriver=Other\n");
    // In the system file the ODBC Data Sources section is not a data source, "[ My Shop ]" is
    // expected trimmed, and ds0002 is expected absent after DS0002 from the user file.
    expected += QStringList{QStringLiteral("Twice"), QStringLiteral("My Shop")};
    const TOdbcIniChange change(
        user, QStringLiteral("[ODBC Data Sources]\nDS0001=SQLite3\n\n"
                             "[ My Shop ]\nDriver=SQLite3\n[ds0002]\nDriver=SQLite3\n"));
    EXPECT_EQ(Values(AliasProperty("Shop", "ODBC DSN")), expected);

    // The driver list's SQLite3 entry must hold the same data sources in the same order.
    const QList<TOdbcDriverEntry> drivers = ReadOdbcDrivers();
    const auto sqlite =
        std::find_if(drivers.cbegin(), drivers.cend(),
                     [](const TOdbcDriverEntry &d) { return d.Name == QStringLiteral("SQLite3"); });
    ASSERT_NE(sqlite, drivers.cend());
    EXPECT_EQ(sqlite->DataSources, expected);
}

TEST_F(SettingEditorsTest, Db2DataSourcesAreEmptyWithoutTheClientLibrary)
{
    // Without the client library there are no DB2 data sources and no question is asked.
    EXPECT_EQ(Values(AliasProperty("A_DB2", "DB2 DSN")), QStringList());
    EXPECT_EQ(m_ui->Questions().size(), 0u);
}

}  // namespace
