// Virtual mode and ODBC-bridge databases with the real unixODBC driver manager and the real
// SQLite ODBC driver.
#include "realworld.h"
#include "velkoapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <algorithm>
#include <set>

namespace {

// Fixture over EngineTest adding the driver-name listing the cases compare against, as one name
// per line such as "STANDARD\nSQLite3\n".
class EngineOdbc : public EngineTest {
protected:
    std::string DriverNames()
    {
        // ReadText is given a callback taking a buffer, its size and a length out-parameter, which
        // DbiGetDriverNames fills.
        return ReadText([&](char *b, uint32_t n, uint32_t *l) {
            return api.DbiGetDriverNames(nullptr, b, n, l);
        });
    }
};

// Runs a shell command and returns its standard output as lines without their endings; if popen
// fails the list is empty. Lines are read in 512-byte chunks, so a line of 512 or more characters
// comes back as several entries.
std::vector<std::string> Command(const std::string &cmd)
{
    std::vector<std::string> lines;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return lines;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        // Strips both '\n' and '\r', so CRLF output compares like plain lines.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }
    pclose(p);
    return lines;
}

}  // namespace

// Two data sources in odbc.ini become virtual aliases with their driver, and their driver becomes
// a virtual driver that points at the bridge library.
TEST_F(EngineOdbc, DataSourcesAndDriversBecomeVirtualAliasesAndDrivers)
{
    const std::string db = Path("shop.db");
    WriteOdbc("[Shop]\nDriver=SQLite3\nDatabase=" + db +
              "\n\n[Other]\nDriver=SQLite3\nDatabase=" + Path("o.db") + "\n");
    Init();
    SetModes(DBICFG_SET(DBICFG_VIRTUAL));
    // Listed in name order: "Other" comes before "Shop" although it is written after it.
    EXPECT_EQ(AliasList(), "Other\tSQLite3\nShop\tSQLite3\n");
    EXPECT_EQ(DriverNames(), "STANDARD\nSQLite3\n");
    const std::string init = Section("\\DRIVERS\\SQLite3\\INIT");
    EXPECT_NE(init.find("DLL32=VKODBC32.DLL\n"), std::string::npos);
    EXPECT_NE(init.find("ODBC DRIVER=SQLite3\n"), std::string::npos);
    EXPECT_NE(Section("\\DATABASES\\Shop\\DB OPEN").find("ODBC DSN=Shop\n"), std::string::npos);
    DBDesc d{};
    // The lowercase "shop" finds "Shop", so this lookup ignores case.
    ASSERT_EQ(api.DbiGetDatabaseDesc("shop", &d), DBIERR_NONE);
    EXPECT_EQ(uint16_t(d.iMode), DBICFG_VIRTUAL);
    EXPECT_STREQ(d.szPhyName, "Shop");
    // Virtual aliases are read-only: deleting one fails instead of removing it.
    EXPECT_EQ(api.DbiDeleteAlias(nullptr, "Shop"), DBIERR_READONLY);

    // The persistent mode alone lists none of them, but reads and edits them (as a copy).
    SetModes(DBICFG_SET(DBICFG_PERSISTENT));
    EXPECT_EQ(AliasList(), "");
    // Outside the virtual mode the description is unknown, yet DbiGetAliasDriver below still
    // resolves "Shop" through its data source.
    EXPECT_EQ(api.DbiGetDatabaseDesc("Shop", &d), DBIERR_UNKNOWNDB);
    char driver[32];
    ASSERT_EQ(api.DbiGetAliasDriver(nullptr, "Shop", driver, sizeof driver), DBIERR_NONE);
    EXPECT_STREQ(driver, "SQLite3");
    // Modifying the alias copies it into the persistent mode, where it is listed afterwards.
    ASSERT_EQ(api.DbiModifyAlias(nullptr, "Shop", "USER NAME=clerk"), DBIERR_NONE)
        << ErrorStackText();
    EXPECT_EQ(AliasList(), "Shop\tSQLite3\n") << "the edited alias is now persistent";

    // A virtual driver is a template for new ODBC aliases.
    ASSERT_EQ(api.DbiAddAlias(nullptr, "SHOP2", "SQLite3", "ODBC DSN=Shop"), DBIERR_NONE)
        << ErrorStackText();
}

TEST_F(EngineOdbc, AliasOfAnOdbcBridgeDriverOpensARealConnection)
{
    const std::string db = Path("shop.db");
    WriteOdbc("[Shop]\nDriver=SQLite3\nDatabase=" + db +
              "\n\n[Broken]\nDriver=SQLite3\nDatabase=" + Dir() + "/no/such/dir/x.db\n");
    Init();
    // A driver added by hand with DLL32 and ODBC DRIVER is an ODBC-bridge driver; SQLITE names the
    // driver manager's SQLite3 driver.
    ASSERT_EQ(api.DbiAddDriver(nullptr, "SQLITE", "DLL32=VKODBC32.DLL\nODBC DRIVER=SQLite3"),
              DBIERR_NONE);
    ASSERT_EQ(api.DbiAddAlias(nullptr, "SHOPDB", "SQLITE", "ODBC DSN=Shop"), DBIERR_NONE);
    hDBIDb h = nullptr;
    ASSERT_EQ(api.DbiOpenDatabase(nullptr, "SHOPDB", nullptr, &h), DBIERR_NONE) << ErrorStackText();
    // SQLite creates its database file on connect, so the file's presence shows that the open
    // reached the real driver.
    EXPECT_TRUE(FileExists(db))
        << "the SQLite driver created its database: the connection was real";
    ASSERT_EQ(api.DbiCloseDatabase(&h), DBIERR_NONE);

    ASSERT_EQ(api.DbiAddAlias(nullptr, "NODSN", "SQLITE", "ODBC DSN=NoSuchDsn"), DBIERR_NONE);
    // An unknown DSN fails with DBIERR_ODBCCONNECT, and the engine's entry is followed by the
    // driver manager's diagnostics: at least two entries, one of which names the DSN.
    EXPECT_EQ(api.DbiOpenDatabase(nullptr, "NODSN", nullptr, &h), DBIERR_ODBCCONNECT);
    uint16_t n = 0;
    api.DbiGetErrorCount(&n);
    EXPECT_GE(n, 2) << "the driver manager's diagnostics follow: " << ErrorStackText();
    EXPECT_NE(ErrorStackText().find("NoSuchDsn"), std::string::npos);

    // Virtual aliases open the same way.
    SetModes(DBICFG_SET(DBICFG_VIRTUAL));
    // After the switch to the virtual mode, "Shop" is its virtual alias and opens without an added
    // driver or alias.
    ASSERT_EQ(api.DbiOpenDatabase(nullptr, "Shop", nullptr, &h), DBIERR_NONE) << ErrorStackText();
    ASSERT_EQ(api.DbiCloseDatabase(&h), DBIERR_NONE);
}

TEST_F(EngineOdbc, AutoOdbcFalseLeavesTheVirtualModeEmpty)
{
    WriteOdbc("[Shop]\nDriver=SQLite3\nDatabase=" + Path("shop.db") + "\n");
    Init();
    // AUTO ODBC=FALSE in \SYSTEM\INIT turns off importing data sources: the virtual mode then
    // lists no aliases and only STANDARD.
    ASSERT_EQ(api.DbiMergeCfgSection(nullptr, "\\SYSTEM\\INIT", "AUTO ODBC=FALSE", nullptr),
              DBIERR_NONE);
    SetModes(DBICFG_SET(DBICFG_VIRTUAL));
    EXPECT_EQ(AliasList(), "");
    EXPECT_EQ(DriverNames(), "STANDARD\n");
    SetModes(DBICFG_SET_ALL);
    // Setting it back to TRUE brings the data source back in the list without a new Init.
    ASSERT_EQ(api.DbiMergeCfgSection(nullptr, "\\SYSTEM\\INIT", "AUTO ODBC=TRUE", nullptr),
              DBIERR_NONE);
    EXPECT_EQ(AliasList(), "Shop\tSQLite3\n");
}

TEST_F(EngineOdbc, DataSourcesAreReReadOnRequest)
{
    WriteOdbc("");
    Init();
    EXPECT_EQ(AliasList(), "");
    WriteOdbc("[Late]\nDriver=SQLite3\nDatabase=" + Path("late.db") + "\n");
    // sesCFGREFRESH makes the engine read odbc.ini again, so a data source written after Init is
    // listed.
    ASSERT_EQ(api.DbiSetProp(Session(), sesCFGREFRESH, 1), DBIERR_NONE);
    EXPECT_EQ(AliasList(), "Late\tSQLite3\n");
}

// A reload reads the data sources again after any of the files they come from changed, and
// after the ODBC template changed; nothing changed, it lists what it listed.
TEST_F(EngineOdbc, EveryChangeOfWhatVirtualAliasesComeFromShowsAfterAReload)
{
    WriteOdbc("[Shop]\nDriver=SQLite3\n");
    Init();
    SetModes(DBICFG_SET(DBICFG_VIRTUAL));
    // An ASSERT inside a lambda returns only from the lambda, so a failed reload does not stop the
    // test; the checks that follow then fail.
    const auto reload = [&] {
        ASSERT_EQ(api.DbiSetProp(Session(), sesCFGREFRESH, 1), DBIERR_NONE) << ErrorStackText();
    };
    EXPECT_EQ(AliasList(), "Shop\tSQLite3\n");
    reload();
    EXPECT_EQ(AliasList(), "Shop\tSQLite3\n");

    // The second argument is odbcinst.ini: "Shop" now names driver "Other", whose library path
    // does not exist, so listing the driver never loads its library.
    WriteOdbc("[Shop]\nDriver=Other\n", "[Other]\nDriver=/nowhere/libother.so\n");
    reload();
    EXPECT_EQ(AliasList(), "Shop\tOther\n") << "odbc.ini and odbcinst.ini";

    // ODBCINI names the user's own odbc.ini, whose "Mine" is listed beside the system's "Shop".
    WriteFile(std::getenv("ODBCINI"), "[Mine]\nDriver=SQLite3\n");
    reload();
    EXPECT_EQ(AliasList(), "Mine\tSQLite3\nShop\tOther\n") << "the user's odbc.ini";

    // The user's ~/.odbcinst.ini adds driver "Yours" to those from the system file.
    WriteFile(std::string(std::getenv("HOME")) + "/.odbcinst.ini",
              "[Yours]\nDriver=/nowhere/libyours.so\n");
    reload();
    EXPECT_EQ(DriverNames(), "STANDARD\nOther\nSQLite3\nYours\n") << "the user's odbcinst.ini";

    SetModes(DBICFG_SET(DBICFG_PERSISTENT));
    // The ODBC template lives in the persistent mode; after a reload its change reaches each
    // virtual alias's DB OPEN.
    ASSERT_EQ(
        api.DbiMergeCfgSection(nullptr, "\\DRIVERS\\ODBC\\DB OPEN", "USER NAME=clerk", nullptr),
        DBIERR_NONE);
    SetModes(DBICFG_SET(DBICFG_VIRTUAL));
    reload();
    EXPECT_NE(Section("\\DATABASES\\Shop\\DB OPEN").find("USER NAME=clerk\n"), std::string::npos)
        << "the template";
}

// Lists the entries of dir with dir prepended without a separator, so dir must end in '/'. Names
// starting with '.' are skipped, which covers "." and "..". Order is whatever readdir gives.
std::vector<std::string> RealWorldFiles(const std::string &dir)
{
    std::vector<std::string> files;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(dir + e->d_name);
        closedir(d);
    }
    return files;
}

// Every installed driver the driver manager lists from the published odbcinst.ini files is a
// virtual driver, its name fitted to the engine's rules.
TEST_F(EngineOdbc, RealWorldOdbcinstIniFilesListTheInstalledDriversAsVirtualDrivers)
{
    MYR_REALWORLD_DIR_OR_SKIP(dir, "odbcinst_ini");
    const auto files = RealWorldFiles(dir);
    ASSERT_GE(files.size(), 5u);
    size_t drivers = 0;
    for (const std::string &file : files) {
        WriteOdbc("");
        WriteOdbcInst(ReadFile(file));
        std::set<std::string> expected;
        // odbcinst -q -d prints each driver as "[name]". The expected set follows the engine's
        // name rules: ':' and '\' become '_', the name is cut to 31 characters, and ODBC, OLE and
        // STANDARD are left out. For example "[A:B\C]" gives "A_B_C".
        for (const std::string &line : Command("odbcinst -q -d 2>/dev/null")) {
            if (line.size() < 3 || line.front() != '[' || line.back() != ']')
                continue;
            std::string name = line.substr(1, line.size() - 2);
            for (char &ch : name)
                if (ch == ':' || ch == '\\')
                    ch = '_';
            name.resize(std::min<size_t>(name.size(), 31));
            if (name != "ODBC" && name != "OLE" && name != "STANDARD")
                expected.insert(name);
        }
        // Init after writing the files, and Exit at the end of each pass, so each file is read by
        // a fresh engine.
        Init();
        SetModes(DBICFG_SET(DBICFG_VIRTUAL));
        std::set<std::string> listed;
        for (const std::string &name : Lines(DriverNames()))
            if (name != "STANDARD")
                listed.insert(name);
        EXPECT_EQ(listed, expected) << file;
        drivers += listed.size();
        for (const std::string &name : listed)
            EXPECT_NE(Section("\\DRIVERS\\" + name + "\\INIT").find("DLL32=VKODBC32.DLL"),
                      std::string::npos)
                << name;
        Exit();
    }
    // Together the files must yield at least 10 drivers, so the test cannot pass on files that all
    // list nothing.
    EXPECT_GE(drivers, 10u);
}

// Every data source that the driver manager lists from the published odbc.ini files is a
// virtual alias when its name is a valid alias name.
TEST_F(EngineOdbc, RealWorldOdbcIniFilesListTheDriverManagersDataSources)
{
    MYR_REALWORLD_DIR_OR_SKIP(dir, "odbc_ini");
    const auto files = RealWorldFiles(dir);
    ASSERT_GE(files.size(), 5u);
    int aliases = 0;
    for (const std::string &file : files) {
        WriteOdbc(ReadFile(file));
        std::set<std::string> expected;
        // Data source names longer than 31 characters or holding ':' or '\' are dropped rather
        // than fitted as driver names are.
        for (const std::string &line : Command("odbcinst -q -s 2>/dev/null")) {
            if (line.size() < 3 || line.front() != '[' || line.back() != ']')
                continue;
            const std::string name = line.substr(1, line.size() - 2);
            if (name.size() > 31 || name.find_first_of(":\\") != std::string::npos)
                continue;
            // A section without a driver is no data source the engine can use.
            bool hasDriver = false;
            // Queries the section's keys; rfind(prefix, 0) == 0 tests that a key starts with
            // "Driver=" or "DRIVER=".
            for (const std::string &key : Command("odbcinst -q -s -n '" + name + "' 2>/dev/null"))
                hasDriver =
                    hasDriver || key.rfind("Driver=", 0) == 0 || key.rfind("DRIVER=", 0) == 0;
            if (hasDriver)
                expected.insert(name);
        }
        Init();
        SetModes(DBICFG_SET(DBICFG_VIRTUAL));
        std::set<std::string> listed;
        for (const std::string &line : Lines(AliasList()))
            listed.insert(line.substr(0, line.find('\t')));
        EXPECT_EQ(listed, expected) << file;
        aliases += static_cast<int>(listed.size());
        Exit();
    }
    EXPECT_GE(aliases, 8);
}

// Every data source is a virtual alias, however many there are: the user's and the system's,
// each once, a name with blanks included, a section given twice in a row listed once.
TEST_F(EngineOdbc, ThousandsOfDataSourcesAreAllVirtualAliasesEachOnce)
{
    std::string system;
    std::set<std::string> expected;
    // 2000 system data sources named DS0000 to DS1999; "DS%04d" fits the 16-byte buffer.
    for (int i = 0; i < 2000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "DS%04d", i);
        system += std::string("[") + name + "]\nDriver=SQLite3\nDatabase=" + Path(name) + "\n\n";
        expected.insert(name);
    }
    // "Twice" is given twice in a row, "[ My Shop ]" and "Driver = SQLite3" carry blanks around
    // the name and the key, and "Mine" is also in the user's file. Each must show once, with the
    // blanks trimmed to "My Shop".
    system += "[Twice]\nDriver=SQLite3\n\n[Twice]\nDriver=SQLite3\n\n"
              "[ My Shop ]\nDriver = SQLite3\n\n[Mine]\nDriver=SQLite3\n";
    WriteOdbc(system);
    WriteFile(std::getenv("ODBCINI"), "; the user's own\n[Mine]\nDriver=SQLite3\n");
    expected.insert({"Twice", "My Shop", "Mine"});
    Init();
    SetModes(DBICFG_SET(DBICFG_VIRTUAL));
    // A multiset keeps duplicates, so the size check below catches any name listed twice: 2003
    // names are expected.
    std::multiset<std::string> listed;
    for (const std::string &line : Lines(AliasList()))
        listed.insert(line.substr(0, line.find('\t')));
    EXPECT_EQ(listed.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
    EXPECT_NE(Section("\\DATABASES\\My Shop\\DB OPEN").find("ODBC DSN=My Shop\n"),
              std::string::npos);
}

// A data source's alias opens with the ODBC template's settings, in the template's order, as
// its virtual driver does, and with its own data source in place of the template's.
TEST_F(EngineOdbc, VirtualAliasesOpenWithTheOdbcTemplateAndTheirOwnDataSource)
{
    WriteOdbc("[Shop]\nDriver=SQLite3\n\n[Depot]\nDriver=SQLite3\n");
    Init();
    // The template holds USER NAME plus an ODBC DSN, which each alias replaces with its own data
    // source.
    ASSERT_EQ(api.DbiMergeCfgSection(nullptr, "\\DRIVERS\\ODBC\\DB OPEN",
                                     "USER NAME=clerk\nODBC DSN=fallback", nullptr),
              DBIERR_NONE)
        << ErrorStackText();
    SetModes(DBICFG_SET(DBICFG_VIRTUAL));
    const std::string driver = Section("\\DRIVERS\\SQLite3\\DB OPEN");
    EXPECT_NE(driver.find("USER NAME=clerk\n"), std::string::npos) << driver;
    // Each alias's DB OPEN must equal the driver's section with only this line replaced, which
    // also checks that the template's order is kept.
    const size_t dsn = driver.find("ODBC DSN=fallback\n");
    ASSERT_NE(dsn, std::string::npos) << driver;
    for (const std::string name : {"Shop", "Depot"}) {
        std::string expected = driver;
        expected.replace(dsn, std::strlen("ODBC DSN=fallback\n"), "ODBC DSN=" + name + "\n");
        EXPECT_EQ(Section("\\DATABASES\\" + name + "\\DB OPEN"), expected);
    }
}
