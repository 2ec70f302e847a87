/*
 * Holds the engine's built-in configuration as a fixed table of sections, each a backslash path
 * with named settings, default values and one-line descriptions, built once on first use by
 * Sections(). BuiltinDefaults() turns that table into a CfgTree of default values, while
 * Descriptions() indexes the same table so SettingDescription() can answer by section and name,
 * falling back to the name alone. ClosedValues() and SettingRange() keep per-name lists of allowed
 * words and numeric bounds apart from the sections, so each applies to a setting name wherever it
 * appears. The remaining predicates and LangDrivers() are fixed name lists, and every returned
 * pointer or reference points into a function-local static that lives until program exit.
 */
#include "builtin.h"

#include "text.h"

#include <map>
#include <unordered_map>

namespace velko {

namespace {

// One entry of a section: the setting name, its default value text and a description. The pointers
// are stored as given and never copied, so each must point to storage that outlives the static
// tables; every use in this file passes string literals.
struct Setting {
    const char *name;
    const char *value;
    const char *description;
};

// A section of the built-in table: the full backslash path of its node and its settings, in the
// order they are written to the tree. An empty settings list still yields a section node.
struct SectionDef {
    const char *path;
    std::vector<Setting> settings;
};

// Settings shared by the DB OPEN sections of the SQL drivers.
std::vector<Setting> SqlOpenCommon()
{
    // Returns a fresh vector on each call, so each caller appends to its own copy through Join
    // without touching other sections.
    return {
        {"OPEN MODE", "READ/WRITE", "Mode for opening a connection: READ/WRITE or READ ONLY"},
        {"SCHEMA CACHE SIZE", "8", "Number of tables whose schema is cached"},
        {"LANGDRIVER", "", "Language driver for sorting and character set conversion"},
        {"SQLQRYMODE", "", "Where queries run: empty (server first), LOCAL or SERVER"},
        {"SQLPASSTHRU MODE", "SHARED AUTOCOMMIT",
         "How pass-through SQL shares the connection and commits"},
        {"SCHEMA CACHE TIME", "-1", "Seconds schema information stays cached (-1: until closed)"},
        {"MAX ROWS", "-1", "Largest number of rows a query fetches (-1: no limit)"},
        {"BATCH COUNT", "200", "Records changed in a batch before an automatic commit"},
        {"ENABLE SCHEMA CACHE", "FALSE", "Cache table schemas on the local disk"},
        {"SCHEMA CACHE DIR", "", "Directory of the schema cache"},
        {"ENABLE BCD", "FALSE", "Convert decimal and numeric fields to BCD"},
        {"BLOBS TO CACHE", "64", "Number of BLOB values cached per cursor"},
        {"BLOB SIZE", "32", "Size in KB of the BLOB fetch buffer"},
    };
}

// Appends tail after head and returns the result; head is taken by value, so only that copy grows.
// Order matters: driver-specific settings come first and the shared block follows. For example,
// the Oracle DB OPEN section gets its 7 own entries, then the 13 from SqlOpenCommon, 20 in all.
std::vector<Setting> Join(std::vector<Setting> head, const std::vector<Setting> &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Builds the INIT section of an SQL server driver: six settings, of which only DLL32 and VENDOR
// INIT vary. The two pointers go straight into the returned settings, so they must stay valid as
// long as the table; each call below passes literals.
std::vector<Setting> SqlInit(const char *dll32, const char *vendorInit)
{
    return {
        {"VERSION", "4.0", "Version of the driver's settings"},
        {"TYPE", "SERVER", "Kind of driver: FILE (desktop tables) or SERVER (SQL server)"},
        {"DLL32", dll32, "Link library of the driver"},
        {"VENDOR INIT", vendorInit, "Client library of the database vendor that the driver loads"},
        {"DRIVER FLAGS", "", "Driver-specific flags"},
        {"TRACE MODE", "0", "Bit mask of the SQL calls that are traced"},
    };
}

// Returns the complete built-in section table. The lambda runs once, on the first call, under the
// language's guarantee for function-local statics; later calls return the same vector, whose order
// both BuiltinDefaults() and Descriptions() follow.
const std::vector<SectionDef> &Sections()
{
    static const std::vector<SectionDef> sections = [] {
        std::vector<SectionDef> s;
        // Common INIT entries copied into each desktop driver's section; the SQL drivers get
        // theirs from SqlInit instead.
        const Setting version{"VERSION", "4.0", "Version of the driver's settings"};
        const Setting typeFile{"TYPE", "FILE",
                               "Kind of driver: FILE (desktop tables) or SERVER (SQL server)"};
        s.push_back(
            {"\\DRIVERS\\PARADOX\\INIT",
             {version,
              typeFile,
              {"NET DIR", "",
               "Directory of the network control file shared by all users of Paradox tables"},
              {"LANGDRIVER", "PXANSI",
               "Language driver for sorting and character set conversion"}}});
        s.push_back({"\\DRIVERS\\PARADOX\\TABLE CREATE",
                     {{"LEVEL", "4", "Table format level of new tables"},
                      {"BLOCK SIZE", "2048", "Block size in bytes of new tables"},
                      {"FILL FACTOR", "95", "Percentage of an index block that is filled"},
                      {"STRICTINTEGRTY", "TRUE",
                       "Refuse changes by programs that do not keep referential integrity"}}});
        s.push_back({"\\DRIVERS\\DBASE\\INIT",
                     {version,
                      typeFile,
                      {"LANGDRIVER", "DBANSI1252",
                       "Language driver for sorting and character set conversion"}}});
        s.push_back({"\\DRIVERS\\DBASE\\TABLE CREATE",
                     {{"LEVEL", "5", "Table format level of new tables"},
                      {"MDX BLOCK SIZE", "1024", "Block size in bytes of new index files"},
                      {"MEMO FILE BLOCK SIZE", "1024", "Block size in bytes of new memo files"}}});
        s.push_back({"\\DRIVERS\\FOXPRO\\INIT",
                     {version,
                      typeFile,
                      {"LANGDRIVER", "FOXANSI1252",
                       "Language driver for sorting and character set conversion"}}});
        s.push_back({"\\DRIVERS\\FOXPRO\\TABLE CREATE",
                     {{"LEVEL", "25", "Table format level of new tables"},
                      {"MDX BLOCK SIZE", "512", "Block size in bytes of new index files"},
                      {"MEMO FILE BLOCK SIZE", "64", "Block size in bytes of new memo files"}}});
        s.push_back({"\\DRIVERS\\ASCIIDRV\\INIT",
                     {version,
                      typeFile,
                      {"LANGDRIVER", "ASCIIANSI",
                       "Language driver for sorting and character set conversion"}}});
        // Has no settings, but BuiltinDefaults() still creates and marks its node.
        s.push_back({"\\DRIVERS\\ASCIIDRV\\DB OPEN", {}});
        // Parameters of a new STANDARD alias.
        s.push_back(
            {"\\DRIVERS\\STANDARD\\DB OPEN",
             {{"PATH", "", "Directory that holds the tables of the alias"},
              {"DEFAULT DRIVER", "PARADOX", "Table format for tables named without an extension"},
              {"ENABLE BCD", "FALSE", "Convert decimal and numeric fields to BCD"}}});

        // Entries reused by several SQL DB OPEN sections below; each push copies them.
        const Setting user{"USER NAME", "", "User name proposed when connecting"};
        const Setting dbName{"DATABASE NAME", "", "Name of the database on the server"};
        // Connection settings used by both the Sybase and MSSQL DB OPEN sections. With the three
        // leading entries and SqlOpenCommon, each of those sections holds 3 + 9 + 13 = 25
        // settings.
        const std::vector<Setting> sybaseLike = {
            {"HOST NAME", "", "Name of this computer as the server sees it"},
            {"APPLICATION NAME", "", "Name of the application as the server sees it"},
            {"NATIONAL LANG NAME", "", "Language of the server's messages"},
            {"TDS PACKET SIZE", "0", "Network packet size in bytes (0: the server's)"},
            {"MAX QUERY TIME", "300", "Seconds a query may run before it is cancelled"},
            {"BLOB EDIT LOGGING", "TRUE", "Log changes to BLOB fields in the transaction log"},
            {"CONNECT TIMEOUT", "60", "Seconds to wait for a connection"},
            {"TIMEOUT", "0", "Seconds to wait for a server answer (0: no limit)"},
            {"DATE MODE", "0", "Order of day, month and year in dates: 0 MDY, 1 DMY, 2 YMD"},
        };

        s.push_back({"\\DRIVERS\\ORACLE\\INIT", SqlInit("LNKORA8.DLL", "OCI.DLL")});
        s.push_back(
            {"\\DRIVERS\\ORACLE\\DB OPEN",
             Join({{"SERVER NAME", "ORA_SERVER", "Net service name of the Oracle database"},
                   user,
                   {"NET PROTOCOL", "TNS", "Network protocol of the connection"},
                   {"LIST SYNONYMS", "NONE",
                    "Which synonyms are listed with the tables: NONE, ALL or PRIVATE"},
                   {"ENABLE INTEGERS", "FALSE", "Map NUMBER fields without decimals to integers"},
                   {"OBJECT MODE", "TRUE", "Support object types of the server"},
                   {"ROWSET SIZE", "20", "Rows fetched in one round trip"}},
                  SqlOpenCommon())});
        s.push_back({"\\DRIVERS\\SYBASE\\INIT", SqlInit("LNKSYB32.DLL", "LIBSYBDB.DLL")});
        // The nested Join keeps the order server, user and database name, then the sybaseLike
        // block, then the common SQL block.
        s.push_back({"\\DRIVERS\\SYBASE\\DB OPEN",
                     Join(Join({{"SERVER NAME", "SYB_SERVER",
                                 "Name of the Sybase server as listed in sql.ini"},
                                user,
                                dbName},
                               sybaseLike),
                          SqlOpenCommon())});
        s.push_back({"\\DRIVERS\\MSSQL\\INIT", SqlInit("LNKMSS32.DLL", "NTWDBLIB.DLL")});
        s.push_back({"\\DRIVERS\\MSSQL\\DB OPEN",
                     Join(Join({{"SERVER NAME", "MSS_SERVER",
                                 "Name of the SQL Server as the client configuration knows it"},
                                user,
                                dbName},
                               sybaseLike),
                          SqlOpenCommon())});
        s.push_back({"\\DRIVERS\\INFORMIX\\INIT", SqlInit("LNKINF32.DLL", "ISQLI.DLL")});
        s.push_back(
            {"\\DRIVERS\\INFORMIX\\DB OPEN",
             Join(
                 {{"SERVER NAME", "INF_SERVER", "Name of the Informix server as SqlHosts lists it"},
                  user,
                  dbName,
                  {"LOCK MODE", "5", "Seconds to wait for a locked row (-1: wait forever)"},
                  {"DATE MODE", "0", "Order of day, month and year in dates: 0 MDY, 1 DMY, 2 YMD"},
                  {"DATE SEPARATOR", "/", "Character between day, month and year"},
                  {"LIST SYNONYMS", "NONE",
                   "Which synonyms are listed with the tables: NONE, ALL or PRIVATE"},
                  {"DBNLS", "0", "National language support of the database: 0, 1 or 2"},
                  {"COLLCHAR", "0", "Collation of character fields: 0, 1 or 2"}},
                 SqlOpenCommon())});
        s.push_back({"\\DRIVERS\\DB2\\INIT", SqlInit("LNKDB232.DLL", "DB2CLI.DLL")});
        s.push_back({"\\DRIVERS\\DB2\\DB OPEN",
                     Join({{"DB2 DSN", "DB2_DSN", "DB2 data source of the connection"},
                           user,
                           {"LIST SYNONYMS", "NONE",
                            "Which synonyms are listed with the tables: NONE, ALL or PRIVATE"},
                           {"ROWSET SIZE", "20", "Rows fetched in one round trip"}},
                          SqlOpenCommon())});
        s.push_back({"\\DRIVERS\\FENWICK\\INIT", SqlInit("LNKFWB32.DLL", "FWCLIENT.DLL")});
        s.push_back(
            {"\\DRIVERS\\FENWICK\\DB OPEN",
             Join(
                 {{"SERVER NAME", "", "Fenwick database file, with its server when it is remote"},
                  user,
                  {"ROLE NAME", "", "SQL role taken when connecting"},
                  {"COMMIT RETAIN", "FALSE", "Keep cursors open across commits"},
                  {"WAIT ON LOCKS", "FALSE", "Wait for locked records instead of failing at once"}},
                 SqlOpenCommon())});
        // Written by hand rather than through SqlInit, so this INIT has no VENDOR INIT entry.
        s.push_back(
            {"\\DRIVERS\\MSACCESS\\INIT",
             {version,
              {"TYPE", "SERVER", "Kind of driver: FILE (desktop tables) or SERVER (SQL server)"},
              {"DLL32", "VKDAO32.DLL", "Link library of the driver"},
              {"DRIVER FLAGS", "", "Driver-specific flags"},
              {"TRACE MODE", "0", "Bit mask of the SQL calls that are traced"}}});
        // Lists by hand a few of the settings SqlOpenCommon holds instead of joining the whole
        // block, and proposes Admin as the user name.
        s.push_back(
            {"\\DRIVERS\\MSACCESS\\DB OPEN",
             {{"DATABASE NAME", "", "Access database file (.mdb)"},
              {"USER NAME", "Admin", "User name proposed when connecting"},
              {"SYSTEM DATABASE", "", "Workgroup information file (.mdw) with users and rights"},
              {"SHARE MODE", "SHARED", "Open the database EXCLUSIVE or SHARED"},
              {"OPEN MODE", "READ/WRITE", "Mode for opening a connection: READ/WRITE or READ ONLY"},
              {"LANGDRIVER", "", "Language driver for sorting and character set conversion"},
              {"SQLQRYMODE", "", "Where queries run: empty (server first), LOCAL or SERVER"},
              {"SQLPASSTHRU MODE", "SHARED AUTOCOMMIT",
               "How pass-through SQL shares the connection and commits"}}});

        // Like MSACCESS, the ODBC and OLE INIT sections are hand-written; they name the underlying
        // ODBC driver or OLE DB provider in place of VENDOR INIT.
        s.push_back(
            {"\\DRIVERS\\ODBC\\INIT",
             {version,
              {"TYPE", "SERVER", "Kind of driver: FILE (desktop tables) or SERVER (SQL server)"},
              {"DLL32", "VKODBC32.DLL", "Link library of the driver"},
              {"ODBC DRIVER", "", "ODBC driver that this driver uses"},
              {"DRIVER FLAGS", "", "Driver-specific flags"}}});
        s.push_back({"\\DRIVERS\\ODBC\\DB OPEN",
                     Join({{"DATABASE NAME", "",
                            "Database or file the data source opens, when it asks for one"},
                           {"USER NAME", "", "User name proposed when connecting"},
                           {"ODBC DSN", "", "ODBC data source of the connection"},
                           {"LOGIN TIMEOUT", "15",
                            "Seconds a connection waits for the server to answer the login "
                            "(0: no limit)"},
                           {"ROWSET SIZE", "20", "Rows fetched in one round trip"}},
                          SqlOpenCommon())});
        s.push_back(
            {"\\DRIVERS\\OLE\\INIT",
             {version,
              {"TYPE", "SERVER", "Kind of driver: FILE (desktop tables) or SERVER (SQL server)"},
              {"DLL32", "VKOLE32.DLL", "Link library of the driver"},
              {"OLE DB PROVIDER", "", "OLE DB provider that this driver uses"},
              {"OLEDB DRIVER", "", "ODBC driver behind the OLE DB provider, when it has one"},
              {"CLSID", "", "Class identifier of the provider"}}});
        s.push_back(
            {"\\DRIVERS\\OLE\\DB OPEN",
             {{"DATA SOURCE", "", "Data source the provider opens"},
              {"USER NAME", "", "User name proposed when connecting"},
              {"OPEN MODE", "READ/WRITE", "Mode for opening a connection: READ/WRITE or READ ONLY"},
              {"SHARE MODE", "SHARED", "Open the database EXCLUSIVE or SHARED"},
              {"MTS POOLING", "FALSE", "Pool connections through the transaction server"},
              {"LANGDRIVER", "", "Language driver for sorting and character set conversion"},
              {"SQLQRYMODE", "", "Where queries run: empty (server first), LOCAL or SERVER"}}});

        // Engine-wide settings outside the DRIVERS subtree. The path's last part is INIT, as in
        // the driver sections, which matters for the section key built in Descriptions().
        s.push_back(
            {"\\SYSTEM\\INIT",
             {{"VERSION", "4.0", "Version of the engine's system settings"},
              {"LANGDRIVER", "PXANSI",
               "Language driver of the engine for sorting and character sets"},
              {"LOCAL SHARE", "FALSE",
               "Share local tables with programs that do not use the engine"},
              {"AUTO ODBC", "TRUE", "Offer every ODBC data source as a virtual alias"},
              {"DEFAULT DRIVER", "PARADOX", "Table format for tables named without an extension"},
              {"SQLQRYMODE", "", "Where queries run: empty (server first), LOCAL or SERVER"},
              {"DATA REPOSITORY", "", "Database that holds the data dictionary"},
              {"MTS POOLING", "FALSE", "Pool connections through the transaction server"},
              {"MINBUFSIZE", "128", "Smallest cache for table data, in KB"},
              {"MAXBUFSIZE", "2048", "Largest cache for table data, in KB"},
              {"LOW MEMORY USAGE LIMIT", "32", "Memory in KB kept below the first megabyte"},
              {"MEMSIZE", "16", "Largest memory the engine allocates, in MB"},
              {"SHAREDMEMSIZE", "2048", "Shared memory for engine applications, in KB"},
              {"SHAREDMEMLOCATION", "", "Preferred address of the shared memory"},
              {"MAXFILEHANDLES", "48", "Largest number of files the engine keeps open"},
              {"SYSFLAGS", "0", "Internal engine flags"}}});
        // MODE here is checked against the 0 to 2 range in SettingRange(), which is keyed by name
        // alone.
        s.push_back({"\\SYSTEM\\FORMATS\\DATE",
                     {{"SEPARATOR", "/", "Character between day, month and year"},
                      {"MODE", "0", "Order of day, month and year: 0 MDY, 1 DMY, 2 YMD"},
                      {"FOURDIGITYEAR", "FALSE", "Show years with four digits"},
                      {"YEARBIASED", "TRUE", "Read two-digit years as years of this century"},
                      {"LEADINGZEROM", "FALSE", "Show months below 10 with a leading zero"},
                      {"LEADINGZEROD", "FALSE", "Show days below 10 with a leading zero"}}});
        s.push_back({"\\SYSTEM\\FORMATS\\TIME",
                     {{"TWELVEHOUR", "TRUE", "Show times on a twelve-hour clock"},
                      {"AMSTRING", "AM", "Text after times before noon"},
                      {"PMSTRING", "PM", "Text after times after noon"},
                      {"SECONDS", "TRUE", "Show the seconds"},
                      {"MILSECONDS", "FALSE", "Show the milliseconds"}}});
        s.push_back(
            {"\\SYSTEM\\FORMATS\\NUMBER",
             {{"DECIMALSEPARATOR", ".", "Character before the decimal places"},
              {"THOUSANDSEPARATOR", ",", "Character between groups of thousands"},
              {"DECIMALDIGITS", "2", "Number of decimal places shown"},
              {"LEADINGZERON", "TRUE", "Show a zero before the separator of numbers below 1"}}});
        return s;
    }();
    return sections;
}

// Two lookups over the descriptions in Sections(): one keyed by section and setting name, and one
// keyed by setting name alone for fallback.
struct DescriptionIndex {
    std::unordered_map<std::string, std::string> bySection;  // "SECTION|NAME"
    std::unordered_map<std::string, std::string> byName;     // "NAME", first one given
};

// Builds the description index once, on the first call, from Sections(). The section part of each
// key is only the last path element, so sections that share it share keys: \DRIVERS\PARADOX\INIT
// and \SYSTEM\INIT both yield INIT. Because emplace leaves an existing key alone, the earliest
// section in table order sets each shared key; for example, INIT|LANGDRIVER and INIT|VERSION keep
// the Paradox entries' text.
const DescriptionIndex &Descriptions()
{
    static const DescriptionIndex index = [] {
        DescriptionIndex d;
        for (const SectionDef &sec : Sections()) {
            auto parts = SplitPath(sec.path);
            const std::string section = UpperKey(parts->back());
            for (const Setting &st : sec.settings) {
                // Key example: setting NET DIR in \DRIVERS\PARADOX\INIT becomes INIT|NET DIR. Both
                // parts pass through UpperKey, as they do in SettingDescription().
                d.bySection.emplace(section + "|" + UpperKey(st.name), st.description);
                // The name-only fallback keeps the first description met for a name; DATE MODE,
                // for instance, first appears in the Sybase section through sybaseLike.
                d.byName.emplace(UpperKey(st.name), st.description);
            }
        }
        // Alias parameters that no driver section carries.
        d.byName.emplace("PASSWORD", "Password used when connecting (never stored)");
        return d;
    }();
    return index;
}

}  // namespace

// Returns the default configuration tree, built once on the first call from Sections() in table
// order. Each path becomes a node created through Ensure, marked as a section and filled with its
// default values, so sections with no settings, such as \DRIVERS\ASCIIDRV\DB OPEN, still exist in
// the tree.
const CfgTree &BuiltinDefaults()
{
    static const CfgTree tree = [] {
        CfgTree t;
        for (const SectionDef &sec : Sections()) {
            CfgNode &node = t.Ensure(*SplitPath(sec.path));
            node.MarkSection();
            for (const Setting &st : sec.settings)
                node.Set(st.name, st.value);
        }
        // Adds a top-level DATABASES node with no settings and without MarkSection, so it exists
        // in the defaults even though no SectionDef names it.
        t.Ensure({"DATABASES"});
        return t;
    }();
    return tree;
}

// Looks up a description by section name and setting name, both passed through UpperKey. The
// section-specific key is tried first, then the name alone; for example, ("DB OPEN", "password")
// misses the first map and finds the PASSWORD fallback. Returns null when both miss; otherwise the
// pointer refers into the static index and stays valid for the program's life.
const std::string *SettingDescription(std::string_view sectionName, std::string_view name)
{
    const DescriptionIndex &d = Descriptions();
    auto it = d.bySection.find(UpperKey(sectionName) + "|" + UpperKey(name));
    if (it != d.bySection.end())
        return &it->second;
    auto jt = d.byName.find(UpperKey(name));
    return jt == d.byName.end() ? nullptr : &jt->second;
}

// Returns the fixed list of words a setting may take, or null when the name has none. The lookup
// uses the setting name alone, so one list serves every section that uses the name. The pointer
// refers into a static map built on the first call.
const std::vector<std::string> *ClosedValues(std::string_view name)
{
    static const std::map<std::string, std::vector<std::string>> lists = [] {
        // A shared list copied into the map for each yes/no setting named in the loop below.
        const std::vector<std::string> boolean = {"FALSE", "TRUE"};
        std::map<std::string, std::vector<std::string>> m = {
            {"DEFAULT DRIVER", {"PARADOX", "DBASE", "FOXPRO", "ASCIIDRV"}},
            {"NET PROTOCOL",
             {"TNS", "TCP/IP", "SPX/IPX", "NETBIOS", "NAMED PIPES", "DECNET", "3270", "VINES",
              "APPC", "ASYNC"}},
            {"OPEN MODE", {"READ/WRITE", "READ ONLY"}},
            {"SHARE MODE", {"EXCLUSIVE", "SHARED"}},
            {"SQLPASSTHRU MODE", {"NOT SHARED", "SHARED AUTOCOMMIT", "SHARED NOAUTOCOMMIT"}},
            {"LIST SYNONYMS", {"NONE", "ALL", "PRIVATE"}},
            {"COLLCHAR", {"0", "1", "2"}},
            {"DBNLS", {"0", "1", "2"}},
            {"SQLQRYMODE", {"LOCAL", "SERVER"}},
        };
        // emplace adds each yes/no name; none of these names is among the lists above, so no entry
        // is skipped.
        for (const char *b :
             {"STRICTINTEGRTY", "BLOB EDIT LOGGING", "ENABLE SCHEMA CACHE", "ENABLE BCD",
              "ENABLE INTEGERS", "LOCAL SHARE", "MTS POOLING", "AUTO ODBC", "FOURDIGITYEAR",
              "YEARBIASED", "LEADINGZEROM", "LEADINGZEROD", "TWELVEHOUR", "SECONDS", "MILSECONDS",
              "LEADINGZERON", "OBJECT MODE"})
            m.emplace(b, boolean);
        return m;
    }();
    auto it = lists.find(UpperKey(name));
    return it == lists.end() ? nullptr : &it->second;
}

// Returns the numeric bounds for a setting name, or null when the name has no range. As in
// ClosedValues(), the key is the name only: DATE MODE gets 0 to 2 in every section, and MODE
// covers the date format's MODE.
const NumberRange *SettingRange(std::string_view name)
{
    // The value is 2^31 - 1, used as the upper bound wherever a setting has no smaller limit.
    constexpr int64_t kMost = 2147483647;  // what a 32-bit setting holds
    static const std::map<std::string, NumberRange> ranges = {
        // driver and alias settings
        {"SCHEMA CACHE SIZE", {0, 32767}},
        {"SCHEMA CACHE TIME", {-1, kMost}},
        {"MAX ROWS", {-1, kMost}},
        {"BATCH COUNT", {0, kMost}},
        {"BLOBS TO CACHE", {0, 65535}},
        {"BLOB SIZE", {0, 65535}},
        {"TRACE MODE", {0, kMost}},
        {"FILL FACTOR", {1, 100}},
        {"BLOCK SIZE", {512, 65536}},
        {"MDX BLOCK SIZE", {512, 65536}},
        {"MEMO FILE BLOCK SIZE", {1, 65536}},
        {"TDS PACKET SIZE", {0, 65535}},
        {"MAX QUERY TIME", {0, kMost}},
        {"CONNECT TIMEOUT", {0, kMost}},
        {"LOGIN TIMEOUT", {0, 86400}},
        {"TIMEOUT", {0, kMost}},
        {"DATE MODE", {0, 2}},
        {"LOCK MODE", {-1, kMost}},
        {"ROWSET SIZE", {1, 32767}},
        // \SYSTEM\INIT
        {"MINBUFSIZE", {0, kMost}},
        {"MAXBUFSIZE", {0, kMost}},
        {"LOW MEMORY USAGE LIMIT", {0, kMost}},
        {"MEMSIZE", {1, kMost}},
        {"SHAREDMEMSIZE", {0, kMost}},
        {"MAXFILEHANDLES", {1, 65535}},
        {"SYSFLAGS", {0, kMost}},
        // \SYSTEM\FORMATS
        {"MODE", {0, 2}},
        {"DECIMALDIGITS", {0, 18}},
    };
    // Keys are written in upper case, and the lookup passes the name through UpperKey to meet
    // them.
    auto it = ranges.find(UpperKey(name));
    return it == ranges.end() ? nullptr : &it->second;
}

// True for the four desktop drivers, compared with EqualNoCase. These are the same four names
// ClosedValues() allows for DEFAULT DRIVER.
bool IsStandardFamily(std::string_view driver)
{
    return EqualNoCase(driver, "PARADOX") || EqualNoCase(driver, "DBASE") ||
           EqualNoCase(driver, "FOXPRO") || EqualNoCase(driver, "ASCIIDRV");
}

// True for the three names STANDARD, ODBC and OLE, compared with EqualNoCase; each has a DB OPEN
// section in Sections().
bool IsTemplateName(std::string_view name)
{
    return EqualNoCase(name, "STANDARD") || EqualNoCase(name, "ODBC") || EqualNoCase(name, "OLE");
}

// True only for the drivers that have a TABLE CREATE section in Sections(). ASCIIDRV belongs to
// the standard family but has no such section, so it is left out.
bool UsesTableCreate(std::string_view driver)
{
    return EqualNoCase(driver, "PARADOX") || EqualNoCase(driver, "DBASE") ||
           EqualNoCase(driver, "FOXPRO");
}

// Returns the fixed list of language drivers, each with a code, a display name and a number;
// entries that share the number are listed together. Every LANGDRIVER default in Sections()
// appears here as a code: PXANSI, DBANSI1252, FOXANSI1252 and ASCIIANSI. The vector is static, so
// the reference stays valid and the order never changes.
const std::vector<LangDriver> &LangDrivers()
{
    static const std::vector<LangDriver> list = {
        {"PXANSI", "Paradox ANSI", 1},
        {"PXINTL", "Paradox Intl 437", 1},
        {"PXNORDAN", "Paradox Nordic 865", 1},
        {"PXCYRIL", "Paradox Cyrillic", 1},
        {"DBUS437", "dBASE US 437", 2},
        {"DBWEST850", "dBASE Western 850", 2},
        {"DBANSI1252", "dBASE ANSI 1252", 2},
        {"DBNORD865", "dBASE Nordic 865", 2},
        {"FOXUS437", "FoxPro US 437", 18},
        {"FOXANSI1252", "FoxPro ANSI 1252", 18},
        {"FOXWEST850", "FoxPro Western 850", 18},
        {"ASCIIANSI", "ASCII ANSI", 3},
        {"SQLANSI", "SQL ANSI 1252", 4},
        {"SQLUTF8", "SQL UTF-8", 4},
        {"UTF8", "Unicode UTF-8", 5},
    };
    return list;
}

}  // namespace velko
