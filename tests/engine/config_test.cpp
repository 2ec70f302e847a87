// The configuration store through the interface: built-in defaults, descriptions, value
// lists, merge-writes, modes, aliases, drivers and notifications.
#include "velkoapi.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Fixture for the configuration tests: the base setup runs first and Init second, so each test
// starts from the engine's built-in settings. Each helper passes ReadText a lambda that makes one
// engine call with the buffer, its size and a length out-parameter that ReadText supplies.
class EngineConfig : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Init();
    }
    // Names of the child nodes under a configuration path, split into one entry per line by Lines.
    // The call passes nullptr as its session.
    std::vector<std::string> Children(const std::string &path)
    {
        return Lines(ReadText([&](char *b, uint32_t n, uint32_t *l) {
            return api.DbiGetCfgChildren(nullptr, path.c_str(), b, n, l);
        }));
    }
    // Parameter text of an alias as name=value lines. The session defaults to nullptr, so only the
    // session-alias test passes one of its own.
    std::string Params(const std::string &alias, hDBISes s = nullptr)
    {
        return ReadText([&](char *b, uint32_t n, uint32_t *l) {
            return api.DbiGetAliasParams(s, alias.c_str(), b, n, l);
        });
    }
    // Driver names as one text with one name per line. Callers either split it with Lines or
    // search it for "NAME\n".
    std::string DriverNames()
    {
        return ReadText([&](char *b, uint32_t n, uint32_t *l) {
            return api.DbiGetDriverNames(nullptr, b, n, l);
        });
    }
};

// Returns what follows "name=" on the first matching line. The compare covers name.size() + 1
// characters, so the '=' must be there too and "PATH" does not match "PATHX=1". For example,
// "LEVEL=4" with the name "LEVEL" compares "LEVEL=" and returns "4".
std::string Value(const std::string &lines, const std::string &name)
{
    for (const std::string &line : Lines(lines))
        if (line.compare(0, name.size() + 1, name + "=") == 0)
            return line.substr(name.size() + 1);
    // The "<missing>" sentinel keeps an absent setting apart from one whose value is empty, which
    // the merge and alias tests both rely on.
    return "<missing>";
}

}  // namespace

TEST_F(EngineConfig, DefaultsHoldTheDriversSystemSettingsAndFormats)
{
    // The root node must hold exactly these three children, in this order.
    EXPECT_EQ(Children("\\"), (std::vector<std::string>{"DATABASES", "DRIVERS", "SYSTEM"}));
    const std::string init = Section("\\SYSTEM\\INIT");
    // Only presence is checked here, because these system settings have no fixed default values
    // worth pinning.
    for (const char *name : {"VERSION", "LANGDRIVER", "LOCAL SHARE", "AUTO ODBC", "DEFAULT DRIVER",
                             "SQLQRYMODE", "MINBUFSIZE", "MAXBUFSIZE", "MAXFILEHANDLES", "MEMSIZE"})
        EXPECT_NE(Value(init, name), "<missing>") << name;
    EXPECT_EQ(Value(Section("\\DRIVERS\\ODBC\\INIT"), "DLL32"), "VKODBC32.DLL");
    EXPECT_EQ(Value(Section("\\DRIVERS\\OLE\\INIT"), "DLL32"), "VKOLE32.DLL");
    for (const char *fmt : {"DATE", "TIME", "NUMBER"})
        EXPECT_FALSE(Section(std::string("\\SYSTEM\\FORMATS\\") + fmt).empty()) << fmt;
    EXPECT_EQ(Value(Section("\\DRIVERS\\PARADOX\\TABLE CREATE"), "LEVEL"), "4");
    EXPECT_NE(Value(Section("\\DRIVERS\\ORACLE\\INIT"), "VENDOR INIT"), "<missing>");
    EXPECT_NE(Value(Section("\\DRIVERS\\ORACLE\\DB OPEN"), "SERVER NAME"), "<missing>");

    // The driver list is checked as a whole: STANDARD first, the remaining names sorted, and no
    // separate PARADOX entry.
    const auto names = Lines(DriverNames());
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "STANDARD");
    // Sorting starts at begin() + 1 because STANDARD heads the list whatever its place in the
    // alphabet.
    EXPECT_TRUE(std::is_sorted(names.begin() + 1, names.end()));
    EXPECT_EQ(std::count(names.begin(), names.end(), "PARADOX"), 0)
        << "the STANDARD family is listed as STANDARD";
    // The STANDARD driver's parameters are compared in full, as three lines in this order. The
    // alias tests expect the same three lines when an alias fills its parameters from driver
    // defaults.
    EXPECT_EQ(Lines(ReadText([&](char *b, uint32_t n, uint32_t *l) {
                  return api.DbiGetDriverParams(nullptr, "STANDARD", b, n, l);
              })),
              (std::vector<std::string>{"PATH=", "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE"}));
}

TEST_F(EngineConfig, EverySettingOfEverySectionHasADescription)
{
    // Counts every setting visited, so the test fails if the walk quietly reaches only a few
    // sections.
    int checked = 0;
    // A std::function rather than a plain lambda, because the lambda calls itself for each child
    // node.
    std::function<void(const std::string &)> walk = [&](const std::string &path) {
        for (const std::string &line : Lines(Section(path))) {
            // The name is everything before the first '='. A line without '=' would be taken
            // whole, since find returns npos.
            const std::string name = line.substr(0, line.find('='));
            char desc[256] = {};
            EXPECT_EQ(api.DbiGetParamDesc(nullptr, path.c_str(), name.c_str(), desc, sizeof desc),
                      DBIERR_NONE)
                << path << " " << name << ": " << ErrorStackText();
            // Requires more than 10 characters, so an empty or placeholder description fails too.
            // The 5-byte buffer check further down relies on this.
            EXPECT_GT(std::strlen(desc), 10u) << path << " " << name;
            ++checked;
        }
        for (const std::string &child : Children(path))
            walk((path == "\\" ? "" : path) + "\\" + child);
    };
    walk("\\");
    // Lower bound on the number of settings the defaults describe.
    EXPECT_GT(checked, 150);

    char desc[256];
    // The program asks for ODBC-bridge settings under the template node.
    EXPECT_EQ(api.DbiGetParamDesc(nullptr, "\\DRIVERS\\ODBC", "ODBC DSN", desc, sizeof desc),
              DBIERR_NONE);
    // A known section with an unknown setting name gives NODESCRIPTION, not OBJNOTFOUND.
    EXPECT_EQ(api.DbiGetParamDesc(nullptr, "\\DRIVERS\\ORACLE\\INIT", "NOSUCH", desc, sizeof desc),
              DBIERR_NODESCRIPTION);
    // An unknown section gives OBJNOTFOUND even when the setting name exists in other sections.
    EXPECT_EQ(api.DbiGetParamDesc(nullptr, "\\DRIVERS\\NOSUCH\\INIT", "VERSION", desc, sizeof desc),
              DBIERR_OBJNOTFOUND);
    char tiny[5];
    // VERSION's description is longer than 10 characters, as the walk above checks, so it cannot
    // fit in 5 bytes.
    EXPECT_EQ(api.DbiGetParamDesc(nullptr, "\\SYSTEM\\INIT", "VERSION", tiny, sizeof tiny),
              DBIERR_BUFFTOOSMALL);
}

// Every value the program's closed value lists offer is accepted for that setting.
TEST_F(EngineConfig, ClosedValueListsAreAcceptedAndOtherValuesRefused)
{
    // One closed list: the section, the setting, and every value the engine must accept for it.
    struct Case {
        const char *path;
        const char *name;
        std::vector<const char *> values;
    };
    const std::vector<const char *> boolean = {"FALSE", "TRUE"};
    const std::vector<Case> cases = {
        {"\\SYSTEM\\INIT", "DEFAULT DRIVER", {"PARADOX", "DBASE", "FOXPRO", "ASCIIDRV"}},
        {"\\DRIVERS\\ORACLE\\DB OPEN",
         "NET PROTOCOL",
         {"TNS", "TCP/IP", "SPX/IPX", "NETBIOS", "NAMED PIPES", "DECNET", "3270", "VINES", "APPC",
          "ASYNC"}},
        {"\\DRIVERS\\ORACLE\\DB OPEN", "OPEN MODE", {"READ/WRITE", "READ ONLY"}},
        {"\\DRIVERS\\MSACCESS\\DB OPEN", "SHARE MODE", {"EXCLUSIVE", "SHARED"}},
        {"\\DRIVERS\\PARADOX\\TABLE CREATE", "STRICTINTEGRTY", boolean},
        {"\\DRIVERS\\ORACLE\\DB OPEN",
         "SQLPASSTHRU MODE",
         {"NOT SHARED", "SHARED AUTOCOMMIT", "SHARED NOAUTOCOMMIT"}},
        {"\\DRIVERS\\ORACLE\\DB OPEN", "LIST SYNONYMS", {"NONE", "ALL", "PRIVATE"}},
        {"\\DRIVERS\\SYBASE\\DB OPEN", "BLOB EDIT LOGGING", boolean},
        {"\\DRIVERS\\ORACLE\\DB OPEN", "ENABLE SCHEMA CACHE", boolean},
        {"\\DRIVERS\\ORACLE\\DB OPEN", "ENABLE BCD", boolean},
        {"\\DRIVERS\\ORACLE\\DB OPEN", "ENABLE INTEGERS", boolean},
        {"\\SYSTEM\\INIT", "LOCAL SHARE", boolean},
        {"\\SYSTEM\\INIT", "MTS POOLING", boolean},
        {"\\SYSTEM\\INIT", "AUTO ODBC", boolean},
        {"\\SYSTEM\\FORMATS\\DATE", "FOURDIGITYEAR", boolean},
        {"\\SYSTEM\\FORMATS\\DATE", "YEARBIASED", boolean},
        {"\\SYSTEM\\FORMATS\\DATE", "LEADINGZEROM", boolean},
        {"\\SYSTEM\\FORMATS\\DATE", "LEADINGZEROD", boolean},
        {"\\SYSTEM\\FORMATS\\TIME", "TWELVEHOUR", boolean},
        {"\\SYSTEM\\FORMATS\\TIME", "SECONDS", boolean},
        {"\\SYSTEM\\FORMATS\\TIME", "MILSECONDS", boolean},
        {"\\SYSTEM\\FORMATS\\NUMBER", "LEADINGZERON", boolean},
        {"\\DRIVERS\\INFORMIX\\DB OPEN", "COLLCHAR", {"0", "1", "2"}},
        {"\\DRIVERS\\INFORMIX\\DB OPEN", "DBNLS", {"0", "1", "2"}},
        {"\\SYSTEM\\INIT", "SQLQRYMODE", {"LOCAL", "SERVER"}},
        {"\\DRIVERS\\ORACLE\\DB OPEN", "OBJECT MODE", boolean},
    };
    // Each listed value must replace exactly one entry and then read back unchanged, so a value
    // stored as something else fails here.
    for (const Case &c : cases) {
        for (const char *v : c.values) {
            const std::string line = std::string(c.name) + "=" + v;
            uint32_t replaced = 0;
            EXPECT_EQ(api.DbiMergeCfgSection(nullptr, c.path, line.c_str(), &replaced), DBIERR_NONE)
                << line << ": " << ErrorStackText();
            EXPECT_EQ(replaced, 1u) << line;
            EXPECT_EQ(Value(Section(c.path), c.name), v);
        }
        const std::string before = Section(c.path);
        // One unlisted value next to a valid VERSION line: the whole merge must be refused, not
        // just the bad line.
        const std::string bad = std::string(c.name) + "=NOT A LISTED VALUE\nVERSION=9.9";
        EXPECT_EQ(api.DbiMergeCfgSection(nullptr, c.path, bad.c_str(), nullptr),
                  DBIERR_INVALIDVALUE)
            << c.name;
        // The error message must name the offending setting.
        EXPECT_NE(LastMessage().find(c.name), std::string::npos);
        // The section text is compared whole, so even the valid VERSION line from the refused
        // merge must not have been written.
        EXPECT_EQ(Section(c.path), before) << "a refused merge writes nothing";
    }
}

TEST_F(EngineConfig, MergeWriteReplacesOnlyKnownNamesAndAnEmptyValueClears)
{
    const std::string before = Section("\\SYSTEM\\FORMATS\\DATE");
    // Starts at 99 so the test sees the engine overwrite the count rather than leave it alone.
    uint32_t replaced = 99;
    // Section and setting names match in any letter case; lines without "=" and unknown names are ignored.
    ASSERT_EQ(api.DbiMergeCfgSection(nullptr, "\\system\\formats\\Date",
                                     "separator=-\nNOSUCH=1\nMODE\r\nFourDigitYear=\n", &replaced),
              DBIERR_NONE);
    // Only SEPARATOR and FOURDIGITYEAR count. NOSUCH is not in the section, and "MODE\r" has no
    // '=', so both are skipped.
    EXPECT_EQ(replaced, 2u);
    const std::string after = Section("\\SYSTEM\\FORMATS\\DATE");
    EXPECT_EQ(Value(after, "SEPARATOR"), "-");
    // "FourDigitYear=" stores an empty value, which Value returns as "" and not as "<missing>".
    EXPECT_EQ(Value(after, "FOURDIGITYEAR"), "");
    EXPECT_EQ(Value(after, "NOSUCH"), "<missing>");
    // A merge replaces values in place: the section keeps the same number of lines and adds none.
    EXPECT_EQ(Lines(after).size(), Lines(before).size()) << "entries keep their order and number";
    // SEPARATOR keeps its place as the first entry of the DATE section.
    EXPECT_EQ(Lines(after)[0], "SEPARATOR=-");

    // A merge that matches no names still succeeds and reports zero.
    EXPECT_EQ(api.DbiMergeCfgSection(nullptr, "\\SYSTEM\\FORMATS\\DATE", "NOSUCH=1", &replaced),
              DBIERR_NONE);
    EXPECT_EQ(replaced, 0u);
    EXPECT_EQ(api.DbiMergeCfgSection(nullptr, "\\SYSTEM\\NOSUCH", "A=1", nullptr),
              DBIERR_OBJNOTFOUND);
    // Rejected paths: no leading backslash, an empty component, a trailing backslash and a control
    // character. All give INVALIDPATH, not OBJNOTFOUND.
    for (const char *bad : {"SYSTEM\\INIT", "\\SYSTEM\\\\INIT", "\\SYSTEM\\INIT\\", "\\SYS\tTEM"})
        EXPECT_EQ(api.DbiMergeCfgSection(nullptr, bad, "A=1", nullptr), DBIERR_INVALIDPATH) << bad;

    // DbiAddCfgSettings adds the names the section lacks at its end, with the same checks.
    ASSERT_EQ(
        api.DbiAddCfgSettings(nullptr, "\\SYSTEM\\FORMATS\\DATE", "NOSUCH=1\nMODE=2", &replaced),
        DBIERR_NONE);
    // Both names count, yet NOSUCH ends up last while MODE reads 2. So MODE, already present in
    // the section, is set in place, and only NOSUCH is appended.
    EXPECT_EQ(replaced, 2u);
    const std::string added = Section("\\SYSTEM\\FORMATS\\DATE");
    EXPECT_EQ(Lines(added).back(), "NOSUCH=1");
    EXPECT_EQ(Value(added, "MODE"), "2");
    EXPECT_EQ(api.DbiAddCfgSettings(nullptr, "\\SYSTEM\\NOSUCH", "A=1", nullptr),
              DBIERR_OBJNOTFOUND);
}

TEST_F(EngineConfig, AliasesAreAddedModifiedAndDeletedWithTheirParameters)
{
    // The driver is given in lower case and the alias in mixed case. Later lookups use "SALES",
    // "sales" and "Sales", so alias names match in any case.
    ASSERT_EQ(api.DbiAddAlias(nullptr, "Sales", "standard", "PATH=/data/sales\nPASSWORD=secret"),
              DBIERR_NONE)
        << ErrorStackText();
    // Driver defaults fill the parameters the caller did not give, in the driver's own order.
    EXPECT_EQ(Lines(Params("SALES")),
              (std::vector<std::string>{"PATH=/data/sales", "DEFAULT DRIVER=PARADOX",
                                        "ENABLE BCD=FALSE"}))
        << "PASSWORD is never stored";
    ASSERT_EQ(api.DbiAddAlias(nullptr, "ORA1", "ORACLE", "SERVER NAME=prod\nEXTRA=1"), DBIERR_NONE);
    const std::string ora = Params("ora1");
    EXPECT_EQ(Value(ora, "SERVER NAME"), "prod");
    // A name the driver does not define, such as EXTRA, is still kept among the alias parameters.
    EXPECT_EQ(Value(ora, "EXTRA"), "1");
    EXPECT_EQ(Value(ora, "OPEN MODE"), "READ/WRITE") << "driver defaults fill the rest";
    char driver[32];
    ASSERT_EQ(api.DbiGetAliasDriver(nullptr, "ora1", driver, sizeof driver), DBIERR_NONE);
    EXPECT_STREQ(driver, "ORACLE");
    // The list shows the alias name as it was first given ("Sales") and the driver name in
    // capitals.
    EXPECT_EQ(AliasList(), "ORA1\tORACLE\nSales\tSTANDARD\n");

    // ModifyAlias, unlike AddAlias, drops the unknown name. "ENABLE BCD=" clears that value and
    // leaves the entry in place.
    ASSERT_EQ(api.DbiModifyAlias(nullptr, "SALES", "PATH=/elsewhere\nENABLE BCD=\nUNKNOWN=1"),
              DBIERR_NONE);
    EXPECT_EQ(
        Lines(Params("SALES")),
        (std::vector<std::string>{"PATH=/elsewhere", "DEFAULT DRIVER=PARADOX", "ENABLE BCD="}));
    // WORDSTAR is outside DEFAULT DRIVER's closed list, so the modify is refused as in the merge
    // test.
    EXPECT_EQ(api.DbiModifyAlias(nullptr, "SALES", "DEFAULT DRIVER=WORDSTAR"), DBIERR_INVALIDVALUE);

    DBDesc desc{};
    ASSERT_EQ(api.DbiGetDatabaseDesc("sales", &desc), DBIERR_NONE);
    EXPECT_STREQ(desc.szName, "Sales");
    EXPECT_STREQ(desc.szDbType, "STANDARD");
    EXPECT_STREQ(desc.szPhyName, "/elsewhere");
    // The alias was added without setting any modes, and it reports the persistent mode.
    EXPECT_EQ(uint16_t(desc.iMode), DBICFG_PERSISTENT);

    EXPECT_EQ(api.DbiAddAlias(nullptr, "SALES", "STANDARD", nullptr), DBIERR_NAMENOTUNIQUE);
    EXPECT_EQ(api.DbiAddAlias(nullptr, "X", "NOSUCHDRIVER", nullptr), DBIERR_UNKNOWNDRIVER);
    // ODBC is only the template that new drivers are copied from, so an alias cannot use it.
    EXPECT_EQ(api.DbiAddAlias(nullptr, "X", "ODBC", nullptr), DBIERR_UNKNOWNDRIVER)
        << "a template is no driver";
    ASSERT_EQ(api.DbiDeleteAlias(nullptr, "sales"), DBIERR_NONE);
    EXPECT_EQ(api.DbiGetDatabaseDesc("Sales", &desc), DBIERR_UNKNOWNDB);
    // Deleting again fails with UNKNOWNDB, so a delete is not silently repeated.
    EXPECT_EQ(api.DbiDeleteAlias(nullptr, "sales"), DBIERR_UNKNOWNDB);
}

TEST_F(EngineConfig, BadNamesGetAnErrorAndAnErrorEntry)
{
    struct Case {
        std::string name;
        DBIResult expected;
    };
    // 31 characters is the longest accepted name and 32 the first refused. The 5000-character name
    // must give the same length error.
    const std::vector<Case> cases = {
        {std::string(31, 'A'), DBIERR_NONE},
        {std::string(32, 'B'), DBIERR_NAMETOOLONG},
        {"", DBIERR_INVALIDNAME},
        {"A:B", DBIERR_INVALIDNAME},
        {"A\\B", DBIERR_INVALIDNAME},
        {"A\nB", DBIERR_INVALIDNAME},
        {std::string(5000, 'C'), DBIERR_NAMETOOLONG},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(api.DbiAddAlias(nullptr, c.name.c_str(), "STANDARD", nullptr), c.expected)
            << c.name.size();
        // Driver names follow the same rules and give the same result codes as alias names.
        EXPECT_EQ(api.DbiAddDriver(nullptr, c.name.c_str(), "DLL32=VKODBC32.DLL"), c.expected)
            << c.name.size();
        // Each failed call leaves exactly one error entry, so entries from earlier iterations do
        // not pile up.
        if (c.expected != DBIERR_NONE) {
            uint16_t n = 0;
            api.DbiGetErrorCount(&n);
            EXPECT_EQ(n, 1);
        }
    }
    EXPECT_EQ(api.DbiAddAlias(nullptr, nullptr, "STANDARD", nullptr), DBIERR_INVALIDPARAM);
    char buf[4];
    // The 31-character alias created in the loop exists. Its driver name "STANDARD" needs 9 bytes
    // with the terminator, more than the 4 given.
    EXPECT_EQ(api.DbiGetAliasDriver(nullptr, std::string(31, 'A').c_str(), buf, sizeof buf),
              DBIERR_BUFFTOOSMALL);
}

TEST_F(EngineConfig, TextOutputsReportTheLengthTheyNeed)
{
    uint32_t len = 0;
    // A null buffer of size 0 only reports the length. Going by the next line, that length leaves
    // out the terminating NUL, so a caller must pass len + 1.
    ASSERT_EQ(api.DbiGetCfgSection(nullptr, "\\SYSTEM\\INIT", nullptr, 0, &len), DBIERR_NONE);
    std::string buf(len, 'x');  // one byte short: no room for the NUL
    EXPECT_EQ(api.DbiGetCfgSection(nullptr, "\\SYSTEM\\INIT", buf.data(), len, &len),
              DBIERR_BUFFTOOSMALL);
    // On BUFFTOOSMALL the buffer receives an empty string, not a cut-off one.
    EXPECT_EQ(buf[0], '\0');
    // The needed length is reported again on failure, unchanged.
    EXPECT_EQ(len, buf.size());
}

TEST_F(EngineConfig, ModeSetsReadTheUnionAndWriteToOneTarget)
{
    // Every alias call below uses this session handle, so the modes set with SetModes decide where
    // each call reads and writes.
    hDBISes s = Session();
    SetModes(DBICFG_SET(DBICFG_SESSION));
    ASSERT_EQ(api.DbiAddAlias(s, "BOTH", "STANDARD", "PATH=/session"), DBIERR_NONE);
    ASSERT_EQ(api.DbiAddAlias(s, "SESSONLY", "STANDARD", "PATH=/s"), DBIERR_NONE);
    SetModes(DBICFG_SET(DBICFG_PERSISTENT));
    // A persistent alias with the same name as a session one but a different driver, so the test
    // can tell which copy a read returns.
    ASSERT_EQ(api.DbiAddAlias(s, "BOTH", "ORACLE", nullptr), DBIERR_NONE);
    EXPECT_EQ(AliasList(), "BOTH\tORACLE\n");

    SetModes(DBICFG_SET_ALL);
    // With every mode set, the list is the union of the modes. For a name present in both, the
    // session entry is the one shown.
    EXPECT_EQ(AliasList(), "BOTH\tSTANDARD\nSESSONLY\tSTANDARD\n") << "the session mode wins";
    DBDesc d{};
    ASSERT_EQ(api.DbiGetDatabaseDesc("BOTH", &d), DBIERR_NONE);
    EXPECT_EQ(uint16_t(d.iMode), DBICFG_SESSION);
    // The modify reaches the session copy, the one a read returns, and not the persistent one.
    ASSERT_EQ(api.DbiModifyAlias(s, "BOTH", "PATH=/changed"), DBIERR_NONE)
        << "modifies where the alias lives";
    EXPECT_EQ(Value(Params("BOTH"), "PATH"), "/changed");
    // An add made with every mode set goes to the persistent target, as the check after switching
    // modes shows.
    ASSERT_EQ(api.DbiAddAlias(s, "NEWONE", "STANDARD", nullptr), DBIERR_NONE);
    SetModes(DBICFG_SET(DBICFG_PERSISTENT));
    EXPECT_NE(AliasList().find("NEWONE"), std::string::npos)
        << "adds go to the persistent mode of the set";

    SetModes(DBICFG_SET(DBICFG_VIRTUAL));
    // The virtual mode is read-only, so adds there are refused.
    EXPECT_EQ(api.DbiAddAlias(s, "V", "STANDARD", nullptr), DBIERR_READONLY);
    EXPECT_EQ(api.DbiSetCfgModes(s, 0), DBIERR_INVALIDMODE);
    // 0 and 8 are both refused as mode masks.
    EXPECT_EQ(api.DbiSetCfgModes(s, 8), DBIERR_INVALIDMODE);
    uint16_t modes = 0;
    ASSERT_EQ(api.DbiGetCfgModes(s, &modes), DBIERR_NONE);
    // The refused calls left the earlier virtual-only setting in place.
    EXPECT_EQ(modes, DBICFG_SET(DBICFG_VIRTUAL));
}

TEST_F(EngineConfig, SessionAliasesVanishWithTheirSession)
{
    hDBISes other = nullptr;
    ASSERT_EQ(api.DbiStartSession(&other), DBIERR_NONE);
    SetModes(DBICFG_SET(DBICFG_SESSION), other);
    ASSERT_EQ(api.DbiAddAlias(other, "TEMP", "STANDARD", nullptr), DBIERR_NONE);
    EXPECT_EQ(AliasList(other), "TEMP\tSTANDARD\n");
    // A second session still sees the driver parameters, three lines as in the defaults test.
    EXPECT_EQ(Lines(ReadText([&](char *b, uint32_t n, uint32_t *l) {
                  return api.DbiGetDriverParams(other, "STANDARD", b, n, l);
              })).size(),
              3u);
    // AliasList() with no session sees none of the other session's aliases.
    EXPECT_EQ(AliasList(), "") << "another session does not see it";
    // Session aliases use the drivers stored in the persistent mode.
    ASSERT_EQ(api.DbiAddAlias(other, "TEMPORA", "ORACLE", nullptr), DBIERR_NONE)
        << ErrorStackText();
    EXPECT_NE(Params("TEMPORA", other).find("SERVER NAME="), std::string::npos);
    hDBIDb db = nullptr;
    // The open gets as far as the driver and fails there for a missing client library, not for an
    // unknown alias.
    EXPECT_EQ(api.DbiOpenDatabase(other, "TEMPORA", nullptr, &db), DBIERR_CLIENTLIBMISSING);
    ASSERT_EQ(api.DbiCloseSession(other), DBIERR_NONE);
    hDBISes again = nullptr;
    ASSERT_EQ(api.DbiStartSession(&again), DBIERR_NONE);
    SetModes(DBICFG_SET(DBICFG_SESSION), again);
    // A new session in session mode starts with no aliases, so TEMP and TEMPORA ended with their
    // session.
    EXPECT_EQ(AliasList(again), "");
}

TEST_F(EngineConfig, DriversAreAddedFromTheOdbcTemplateModifiedAndDeleted)
{
    // The new driver's INIT text, ending in an empty DRIVER FLAGS value.
    const std::string init =
        "VERSION=4.0\nTYPE=SERVER\nDLL32=VKODBC32.DLL\nODBC DRIVER=SQLite3\nDRIVER FLAGS=";
    ASSERT_EQ(api.DbiAddDriver(nullptr, "MYODBC", init.c_str()), DBIERR_NONE) << ErrorStackText();
    // The section path matches in any case. INIT holds exactly the given lines, in order, each
    // ending in a newline.
    EXPECT_EQ(Section("\\DRIVERS\\myodbc\\INIT"), init + "\n");
    EXPECT_EQ(Value(Section("\\DRIVERS\\MYODBC\\DB OPEN"), "ODBC DSN"), "")
        << "DB OPEN comes from the template";
    EXPECT_NE(DriverNames().find("MYODBC\n"), std::string::npos);
    EXPECT_EQ(api.DbiAddDriver(nullptr, "myodbc", init.c_str()), DBIERR_NAMENOTUNIQUE);
    // The template's name is taken too, so a driver cannot be added as ODBC.
    EXPECT_EQ(api.DbiAddDriver(nullptr, "ODBC", init.c_str()), DBIERR_NAMENOTUNIQUE);

    // INIT first, then DB OPEN; TABLE CREATE for the desktop drivers.
    ASSERT_EQ(
        api.DbiModifyDriver(nullptr, "MYODBC", "DRIVER FLAGS=7\nOPEN MODE=READ ONLY\nNOSUCH=1"),
        DBIERR_NONE);
    // DRIVER FLAGS is an INIT setting, so it lands there. OPEN MODE is found in DB OPEN, and
    // NOSUCH matches neither section, so it is dropped without an error.
    EXPECT_EQ(Value(Section("\\DRIVERS\\MYODBC\\INIT"), "DRIVER FLAGS"), "7");
    EXPECT_EQ(Value(Section("\\DRIVERS\\MYODBC\\DB OPEN"), "OPEN MODE"), "READ ONLY");
    // For PARADOX, LEVEL goes to TABLE CREATE, one of the desktop drivers' sections.
    ASSERT_EQ(api.DbiModifyDriver(nullptr, "PARADOX", "LEVEL=7\nBLOCK SIZE=4096"), DBIERR_NONE);
    EXPECT_EQ(Value(Section("\\DRIVERS\\PARADOX\\TABLE CREATE"), "LEVEL"), "7");

    ASSERT_EQ(api.DbiDeleteDriver(nullptr, "myodbc"), DBIERR_NONE);
    // Section returns "<error N>" when the read fails, so this checks that the whole driver
    // subtree went away.
    EXPECT_EQ(Section("\\DRIVERS\\MYODBC\\INIT"),
              "<error " + std::to_string(DBIERR_OBJNOTFOUND) + ">");
    EXPECT_EQ(api.DbiDeleteDriver(nullptr, "MYODBC"), DBIERR_UNKNOWNDRIVER);
    EXPECT_EQ(api.DbiDeleteDriver(nullptr, "ODBC"), DBIERR_UNKNOWNDRIVER) << "the template stays";
}

namespace {
// Collects the notifications as text, in the order they arrive.
struct Recorded {
    std::vector<std::string> events;
};
// Records each notification as "event:name", with ":db" added when a database handle comes with
// it.
void Record(hDBISes, uint16_t event, const char *name, hDBIDb db, void *user)
{
    static_cast<Recorded *>(user)->events.push_back(std::to_string(event) + ":" + name +
                                                    (db ? ":db" : ""));
    // Handlers call back into the engine, as the program's tree does.
    DBDesc d;
    // Calls back into the engine from inside the handler. The test then checks that this leaves no
    // error entries behind.
    Api().DbiGetDatabaseDesc(name, &d);
}
}  // namespace

TEST_F(EngineConfig, NotificationsReportAliasesAndDatabasesAndMayCallBackIn)
{
    Recorded rec;
    // Registers Record with &rec as its user pointer, which Record casts back. rec must outlive
    // the registration, and it is unregistered before the test ends.
    ASSERT_EQ(api.DbiRegisterNotify(nullptr, &Record, &rec), DBIERR_NONE);
    ASSERT_EQ(api.DbiAddAlias(nullptr, "N1", "STANDARD", ("PATH=" + Dir()).c_str()), DBIERR_NONE);
    // Starts at 9 so the test can see the count being written.
    uint16_t n = 9;
    api.DbiGetErrorCount(&n);
    EXPECT_EQ(n, 0) << "a successful call leaves no entries, whatever the handler did";
    hDBIDb db = nullptr;
    ASSERT_EQ(api.DbiOpenDatabase(nullptr, "N1", nullptr, &db), DBIERR_NONE) << ErrorStackText();
    char name[32];
    ASSERT_EQ(api.DbiGetDatabaseName(db, name, sizeof name), DBIERR_NONE);
    EXPECT_STREQ(name, "N1");
    ASSERT_EQ(api.DbiCloseDatabase(&db), DBIERR_NONE);
    // Closing sets the caller's handle to null.
    EXPECT_EQ(db, nullptr);
    ASSERT_EQ(api.DbiDeleteAlias(nullptr, "N1"), DBIERR_NONE);
    // Null handler and user pointer unregister. N2's add below must therefore leave no event.
    ASSERT_EQ(api.DbiRegisterNotify(nullptr, nullptr, nullptr), DBIERR_NONE);
    ASSERT_EQ(api.DbiAddAlias(nullptr, "N2", "STANDARD", nullptr), DBIERR_NONE);
    // One event each for add, open, close and delete of N1, in call order. The open and close
    // carry a database handle.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"1:N1", "3:N1:db", "4:N1:db", "2:N1"}));
}

TEST_F(EngineConfig, DatabasesOpenOnlyWhereTheirDriverCanWork)
{
    ASSERT_EQ(api.DbiAddAlias(nullptr, "HERE", "STANDARD", ("PATH=" + Dir()).c_str()), DBIERR_NONE);
    // Adding an alias whose directory is missing succeeds. The directory is checked only when the
    // database opens.
    ASSERT_EQ(api.DbiAddAlias(nullptr, "GONE", "STANDARD", ("PATH=" + Dir() + "/missing").c_str()),
              DBIERR_NONE);
    ASSERT_EQ(api.DbiAddAlias(nullptr, "ORA", "ORACLE", nullptr), DBIERR_NONE);
    hDBIDb db = nullptr;
    ASSERT_EQ(api.DbiOpenDatabase(nullptr, "HERE", nullptr, &db), DBIERR_NONE);
    hDBIDb db2 = nullptr;
    EXPECT_EQ(api.DbiOpenDatabase(nullptr, "GONE", nullptr, &db2), DBIERR_DIRNOTFOUND);
    // The error message names the missing path.
    EXPECT_NE(LastMessage().find("/missing"), std::string::npos);
    EXPECT_EQ(api.DbiOpenDatabase(nullptr, "ORA", nullptr, &db2), DBIERR_CLIENTLIBMISSING);
    EXPECT_NE(LastMessage().find("OCI.DLL"), std::string::npos) << LastMessage();
    // Failed opens leave the output handle null.
    EXPECT_EQ(db2, nullptr);
    EXPECT_EQ(api.DbiOpenDatabase(nullptr, "NOSUCH", nullptr, &db2), DBIERR_UNKNOWNDB);
    EXPECT_EQ(api.DbiCloseDatabase(&db), DBIERR_NONE);
}
