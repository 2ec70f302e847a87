// The engine's C interface as a whole: binding, initialisation, handles, error stack, cursors,
// language drivers.
#include "velkoapi.h"

#include "platform/fileversion.h"
#include "platform/libload.h"

#include <cstring>
#include <dlfcn.h>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

// Collects every entry point's ordinal through the VELKO_ENTRY_POINTS macro, then checks the
// listed ordinals exist, all lie in 4..9012, and only four symbols are exported by name.
TEST(EngineInterface, EveryOrdinalIsDistinctAndOnlyTheInitFunctionsHaveNames)
{
    std::set<int> ordinals;
// COLLECT expands once per entry point; insert(...).second is false when an ordinal is already in
// the set, so a duplicate fails and prints that entry's name.
#define COLLECT(ord, name, params, args) EXPECT_TRUE(ordinals.insert(ord).second) << #name;
    VELKO_ENTRY_POINTS(COLLECT)
#undef COLLECT
    for (int ord : {72, 71, 1071, 1072, 1064, 410, 400, 83,  409, 1063, 80,
                    7,  16, 207,  12,   814,  815, 798, 813, 819, 818})
        EXPECT_TRUE(ordinals.count(ord)) << "ordinal " << ord << " missing";
    // std::set is ordered, so begin() and rbegin() give the smallest and largest ordinal, which
    // bounds the whole range.
    EXPECT_GE(*ordinals.begin(), 4);
    EXPECT_LE(*ordinals.rbegin(), 9012);

    void *module = Api().module;
    // dlsym returns null for a symbol the module does not export by name, so these four must be
    // visible.
    for (const char *exported : {"DbiInitFn", "DbiExit", "DLLINITFUNCTION", "MyrExportTable"})
        EXPECT_NE(dlsym(module, exported), nullptr) << exported;
    for (const char *hidden : {"DbiGetCurrSession", "DbiAddAlias", "DbiOpenCfgFile", "DbiGetProp"})
        EXPECT_EQ(dlsym(module, hidden), nullptr) << hidden << " must be reachable by ordinal only";
    // myr::ProcByName must resolve the same address that the bound API holds for DbiInitFn.
    EXPECT_EQ(myr::ProcByName(module, "DbiInitFn"), reinterpret_cast<void *>(Api().DbiInitFn));
}

// Runs without the EngineHandles fixture, so no initialisation has happened when these calls are
// made.
TEST(EngineInterface, CallsBeforeInitialisationFailWithAnErrorEntry)
{
    const VelkoApi &api = Api();
    hDBISes s = nullptr;
    EXPECT_EQ(api.DbiGetCurrSession(&s), DBIERR_NOTINITIALIZED);
    uint16_t n = 0;
    // The refused call left exactly one entry on the error stack, and its text names the missing
    // initialisation.
    api.DbiGetErrorCount(&n);
    EXPECT_EQ(n, 1);
    EXPECT_NE(LastMessage().find("not initialised"), std::string::npos);
    EXPECT_EQ(api.DbiExit(), DBIERR_NOTINITIALIZED);
    // Unlike the calls above, an initialisation call with 399 as its first argument is refused as
    // not supported rather than as uninitialised.
    EXPECT_EQ(api.DbiInitFn(399, nullptr), DBIERR_NOTSUPPORTED);
}

// Initialises the engine once on top of EngineTest's setup, so every TEST_F below starts with a
// live default session.
class EngineHandles : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Init();
    }
};

TEST_F(EngineHandles, InitialisationIsCountedAndSuccessClearsTheErrorStack)
{
    // With SetUp this makes two initialisations; the single Exit below leaves one open, which is
    // why Session() still answers afterwards.
    Init();  // second initialisation
    // Pushes one entry onto the error stack so the next checks can see it counted and then
    // cleared.
    EXPECT_EQ(api.DbiDeleteAlias(nullptr, "NOSUCH"), DBIERR_UNKNOWNDB);
    uint16_t n = 0;
    api.DbiGetErrorCount(&n);
    EXPECT_EQ(n, 1);
    // The test expects the successful call behind Session() to empty the stack: the count goes
    // from 1 to 0.
    EXPECT_NE(Session(), nullptr);
    api.DbiGetErrorCount(&n);
    EXPECT_EQ(n, 0);
    Exit();
    EXPECT_NE(Session(), nullptr) << "one initialisation is still open";
}

TEST_F(EngineHandles, NullAndStaleHandlesAreRefusedNotDereferenced)
{
    hDBICur cur = nullptr;
    // The address of a null handle is an invalid handle, while no address at all for the in/out
    // handle is an invalid parameter.
    EXPECT_EQ(api.DbiCloseCursor(&cur), DBIERR_INVALIDHNDL);
    EXPECT_EQ(api.DbiCloseCursor(nullptr), DBIERR_INVALIDPARAM);
    CURProps props;
    EXPECT_EQ(api.DbiGetCursorProps(nullptr, &props), DBIERR_INVALIDHNDL);
    EXPECT_EQ(api.DbiSetCurrSession(nullptr), DBIERR_INVALIDHNDL);
    EXPECT_EQ(api.DbiGetLdType(nullptr, nullptr), DBIERR_INVALIDHNDL);
    EXPECT_EQ(api.DbiCloseDatabase(nullptr), DBIERR_INVALIDPARAM);
    hDBIDb db = nullptr;
    EXPECT_EQ(api.DbiCloseDatabase(&db), DBIERR_INVALIDHNDL);
    EXPECT_EQ(api.DbiSetProp(nullptr, sysCFGACTIVE, 0), DBIERR_INVALIDHNDL);

    // Keeps a copy of the handle because DbiCloseCursor nulls the caller's variable, as checked
    // below; only the copy can then test a stale handle.
    ASSERT_EQ(api.DbiOpenDriverList(&cur), DBIERR_NONE);
    hDBICur copy = cur;
    ASSERT_EQ(api.DbiCloseCursor(&cur), DBIERR_NONE);
    EXPECT_EQ(cur, nullptr);
    EXPECT_EQ(api.DbiGetCursorProps(copy, &props), DBIERR_INVALIDHNDL) << "a closed cursor";
    // A session handle is not a cursor handle.
    EXPECT_EQ(api.DbiGetCursorProps(reinterpret_cast<hDBICur>(Session()), &props),
              DBIERR_INVALIDHNDL);
}

// Whatever bits a caller passes, a handle of any kind is either a live object of that kind or
// "invalid handle": never a crash, never the object that took a closed one's memory.
TEST_F(EngineHandles, ForgedClosedAndReusedHandlesOfEveryKindAreInvalid)
{
    // Registers alias HERE on the test directory; the database kind below opens it.
    ASSERT_EQ(api.DbiAddAlias(nullptr, "HERE", "STANDARD", ("PATH=" + Dir()).c_str()), DBIERR_NONE);
    const std::string cfgPath = Path("h.cfg");
    // Saves the configuration to h.cfg so the configuration-file kind has a real file to open.
    ASSERT_EQ(api.DbiSaveCfgAs(nullptr, cfgPath.c_str(), 1), DBIERR_NONE) << ErrorStackText();
    // Shared by the language driver kind's open and close: its handle comes from a list, and
    // closing that kind means closing this list.
    hDBILdList ldList = nullptr;  // the list the current language driver handle came from
    // Each kind bundles how to open a handle, close it, and make a call that succeeds only on a
    // live handle of that kind, all passed as void*.
    struct Kind {
        const char *name;
        std::function<void *()> open;
        std::function<void(void *)> close;
        std::function<DBIResult(void *)> use;
    };
    const Kind kinds[] = {
        {"session",
         [&] {
             hDBISes s = nullptr;
             EXPECT_EQ(api.DbiStartSession(&s), DBIERR_NONE);
             return static_cast<void *>(s);
         },
         [&](void *h) { EXPECT_EQ(api.DbiCloseSession(static_cast<hDBISes>(h)), DBIERR_NONE); },
         [&](void *h) {
             uint16_t m = 0;
             return api.DbiGetCfgModes(static_cast<hDBISes>(h), &m);
         }},
        {"database",
         [&] {
             hDBIDb d = nullptr;
             EXPECT_EQ(api.DbiOpenDatabase(nullptr, "HERE", nullptr, &d), DBIERR_NONE);
             return static_cast<void *>(d);
         },
         [&](void *h) {
             auto d = static_cast<hDBIDb>(h);
             EXPECT_EQ(api.DbiCloseDatabase(&d), DBIERR_NONE);
         },
         [&](void *h) {
             char n[32];
             return api.DbiGetDatabaseName(static_cast<hDBIDb>(h), n, sizeof n);
         }},
        {"cursor",
         [&] {
             hDBICur c = nullptr;
             EXPECT_EQ(api.DbiOpenDriverList(&c), DBIERR_NONE);
             return static_cast<void *>(c);
         },
         [&](void *h) {
             auto c = static_cast<hDBICur>(h);
             EXPECT_EQ(api.DbiCloseCursor(&c), DBIERR_NONE);
         },
         [&](void *h) {
             CURProps p;
             return api.DbiGetCursorProps(static_cast<hDBICur>(h), &p);
         }},
        {"configuration file",
         [&] {
             hDBICfg f = nullptr;
             EXPECT_EQ(api.DbiOpenCfgFile(cfgPath.c_str(), 0, &f), DBIERR_NONE);
             return static_cast<void *>(f);
         },
         [&](void *h) {
             auto f = static_cast<hDBICfg>(h);
             EXPECT_EQ(api.DbiCloseCfgFile(&f), DBIERR_NONE);
         },
         [&](void *h) {
             hDBICur c = nullptr;
             // Opens a cursor on the file's \SYSTEM branch and closes it again on success, so
             // nothing leaks across repeated uses.
             DBIResult rc = api.DbiOpenCfgInfoList(static_cast<hDBICfg>(h), 1, 0, "\\SYSTEM", &c);
             if (rc == DBIERR_NONE)
                 api.DbiCloseCursor(&c);
             return rc;
         }},
        {"language driver list",
         [&] {
             hDBILdList l = nullptr;
             EXPECT_EQ(api.DbiOpenLdList(&l), DBIERR_NONE);
             return static_cast<void *>(l);
         },
         [&](void *h) { EXPECT_EQ(api.DbiCloseLdList(static_cast<hDBILdList>(h)), DBIERR_NONE); },
         [&](void *h) {
             hDBILd ld = nullptr;
             return api.DbiGetNextLd(static_cast<hDBILdList>(h), &ld);
         }},
        {"language driver",
         [&] {
             EXPECT_EQ(api.DbiOpenLdList(&ldList), DBIERR_NONE);
             hDBILd ld = nullptr;
             EXPECT_EQ(api.DbiGetNextLd(ldList, &ld), DBIERR_NONE);
             return static_cast<void *>(ld);
         },
         [&](void *) { EXPECT_EQ(api.DbiCloseLdList(ldList), DBIERR_NONE); },
         [&](void *h) {
             char n[20];
             return api.DbiGetLdName(static_cast<hDBILd>(h), n, sizeof n);
         }},
    };
    const size_t count = std::size(kinds);
    for (size_t k = 0; k < count; ++k) {
        const Kind &kind = kinds[k];
        // (k + 1) % count wraps: with 6 kinds, k = 5 pairs the language driver with the session.
        const Kind &other = kinds[(k + 1) % count];
        SCOPED_TRACE(kind.name);
        void *live = kind.open();
        // The live handle must work first, so later DBIERR_INVALIDHNDL results come from the
        // handle and not from a broken call.
        ASSERT_EQ(kind.use(live), DBIERR_NONE) << ErrorStackText();
        auto *bytes = static_cast<char *>(live);
        // Pointers 1 and 8 bytes into the live object, 8 bytes before it, and a fixed low address;
        // each must be refused rather than dereferenced.
        for (void *forged :
             {static_cast<void *>(bytes + 1), static_cast<void *>(bytes + 8),
              static_cast<void *>(bytes - 8), reinterpret_cast<void *>(uintptr_t(0x1000))})
            EXPECT_EQ(kind.use(forged), DBIERR_INVALIDHNDL) << forged;
        // A live handle of the next kind passed as this kind must be refused, and the last error
        // text must name the kind that was expected.
        void *otherLive = other.open();
        EXPECT_EQ(kind.use(otherLive), DBIERR_INVALIDHNDL) << "a handle of another kind";
        EXPECT_NE(LastMessage().find(kind.name), std::string::npos) << LastMessage();
        other.close(otherLive);
        kind.close(live);
        // Both handles are closed by now, the other kind's first, so this checks a stale handle of
        // this kind.
        EXPECT_EQ(kind.use(live), DBIERR_INVALIDHNDL) << "a closed handle";
        // New objects of the kind, likely in the closed one's memory, never revive its handle.
        std::vector<void *> fresh;
        for (int i = 0; i < 4; ++i) {
            fresh.push_back(kind.open());
            EXPECT_EQ(kind.use(live), DBIERR_INVALIDHNDL)
                << "a closed handle after " << i + 1 << " new ones";
            // Each language driver open reopens the shared ldList, so it is closed at once;
            // otherwise the next open would overwrite ldList and the earlier list would stay open.
            if (kind.name == std::string("language driver"))
                kind.close(fresh.back());
        }
        // The other kinds hold independent handles, so they are all closed together after the
        // loop.
        if (kind.name != std::string("language driver"))
            for (void *h : fresh)
                kind.close(h);
    }
}

// The default session stays current until DbiSetCurrSession switches, cannot itself be closed, and
// becomes current again when the current session is closed.
TEST_F(EngineHandles, SessionsAreCurrentPerThreadAndTheDefaultOneStays)
{
    hDBISes def = Session();
    hDBISes other = nullptr;
    ASSERT_EQ(api.DbiStartSession(&other), DBIERR_NONE);
    EXPECT_EQ(Session(), def);
    ASSERT_EQ(api.DbiSetCurrSession(other), DBIERR_NONE);
    EXPECT_EQ(Session(), other);
    EXPECT_EQ(api.DbiCloseSession(def), DBIERR_NOTSUPPORTED);
    ASSERT_EQ(api.DbiCloseSession(other), DBIERR_NONE);
    EXPECT_EQ(Session(), def) << "a closed current session falls back to the default";
    // The closed session's handle is refused from now on.
    EXPECT_EQ(api.DbiSetCurrSession(other), DBIERR_INVALIDHNDL);
}

// Walks the driver list cursor, reading field 1 of each record as the name, until DbiGetNextRecord
// returns 0x2202.
TEST_F(EngineHandles, DriverCursorListsNativeDriversFirstAndEndsWith2202)
{
    hDBICur cur = nullptr;
    ASSERT_EQ(api.DbiOpenDriverList(&cur), DBIERR_NONE);
    CURProps props{};
    ASSERT_EQ(api.DbiGetCursorProps(cur, &props), DBIERR_NONE);
    const uint16_t fields = props.iFields;
    EXPECT_EQ(fields, 3);
    // The record buffer is sized from the cursor's own iRecBufSize, so any record fits.
    std::vector<char> rec(props.iRecBufSize);
    std::vector<std::string> names;
    DBIResult rc;
    while ((rc = api.DbiGetNextRecord(cur, 0, rec.data(), nullptr)) == DBIERR_NONE) {
        char name[32];
        // Starts non-zero so the check below shows DbiGetField actually wrote 0 for a non-blank
        // name.
        uint16_t blank = 9;
        ASSERT_EQ(api.DbiGetField(cur, 1, rec.data(), name, &blank), DBIERR_NONE);
        EXPECT_EQ(blank, 0);
        names.push_back(name);
    }
    EXPECT_EQ(rc, 0x2202);
    // Once at the end, further reads keep returning the same code instead of wrapping round.
    EXPECT_EQ(api.DbiGetNextRecord(cur, 0, rec.data(), nullptr), 0x2202) << "stays at the end";
    char field[32];
    // The cursor has 3 fields, so field 4 is out of range and rejected as a parameter error.
    EXPECT_EQ(api.DbiGetField(cur, 4, rec.data(), field, nullptr), DBIERR_INVALIDPARAM);
    EXPECT_EQ(api.DbiCloseCursor(&cur), DBIERR_NONE);

    // The first four names are fixed in order, each listed name must appear somewhere, and the
    // listed names that are not drivers never appear.
    ASSERT_GE(names.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"PARADOX", "DBASE", "FOXPRO", "ASCIIDRV"}));
    for (const char *sql : {"DB2", "FENWICK", "INFORMIX", "MSACCESS", "MSSQL", "ORACLE", "SYBASE"})
        EXPECT_NE(std::find(names.begin(), names.end(), sql), names.end()) << sql;
    for (const char *notDriver : {"STANDARD", "ODBC", "OLE"})
        EXPECT_EQ(std::find(names.begin(), names.end(), notDriver), names.end()) << notDriver;
    // iRecords, read before the walk, must equal the number of records the walk returned.
    const uint32_t records = props.iRecords;
    EXPECT_EQ(records, names.size());
}

// Every language driver must give a non-empty name, a description and a type through 20-byte
// buffers; descriptions are unique and the list ends with DBIERR_EOF.
TEST_F(EngineHandles, LanguageDriversFitTwentyBytesAndIncludeDbaseAndFoxProCodes)
{
    hDBILdList list = nullptr;
    ASSERT_EQ(api.DbiOpenLdList(&list), DBIERR_NONE);
    std::set<uint16_t> types;
    std::set<std::string> descriptions;
    hDBILd ld = nullptr;
    int count = 0;
    DBIResult rc;
    while ((rc = api.DbiGetNextLd(list, &ld)) == DBIERR_NONE) {
        char name[20], desc[20];
        uint16_t type = 0;
        ASSERT_EQ(api.DbiGetLdName(ld, name, sizeof name), DBIERR_NONE);
        ASSERT_EQ(api.DbiGetLdDesc(ld, desc, sizeof desc), DBIERR_NONE);
        ASSERT_EQ(api.DbiGetLdType(ld, &type), DBIERR_NONE);
        EXPECT_GT(std::strlen(name), 0u);
        // insert().second is false on a repeat, which flags a duplicate description.
        EXPECT_TRUE(descriptions.insert(desc).second) << "duplicate description " << desc;
        types.insert(type);
        ++count;
    }
    EXPECT_EQ(rc, DBIERR_EOF);
    EXPECT_GE(count, 6);
    EXPECT_TRUE(types.count(2) && types.count(18)) << "dBASE (2) and FoxPro (18) drivers";
    // ld still holds the last driver the list returned; a 4-byte buffer must be reported as too
    // small rather than filled with a cut description.
    char tiny[4];
    EXPECT_EQ(api.DbiGetLdDesc(ld, tiny, sizeof tiny), DBIERR_BUFFTOOSMALL) << "never cut silently";
    EXPECT_EQ(api.DbiCloseLdList(list), DBIERR_NONE);
    // Once the list is closed, its handle is refused.
    EXPECT_EQ(api.DbiGetNextLd(list, &ld), DBIERR_INVALIDHNDL);
}

TEST_F(EngineHandles, ErrorEntriesAreCutOnlyInTheCallersBufferAndGeneralTextsExist)
{
    // Pushes one DBIERR_UNKNOWNDB entry, the only one on the stack for the reads below.
    EXPECT_EQ(api.DbiGetAliasDriver(nullptr, "NOSUCHALIAS", nullptr, 0), DBIERR_UNKNOWNDB);
    char small[8];
    DBIResult code = 0;
    int32_t native = -1;
    ASSERT_EQ(api.DbiGetErrorEntry(0, &code, &native, small, sizeof small), DBIERR_NONE);
    EXPECT_EQ(code, DBIERR_UNKNOWNDB);
    EXPECT_EQ(native, 0);
    // The message is cut to fit the 8-byte buffer: 7 characters plus the terminator, while code
    // and native come back whole.
    EXPECT_EQ(std::strlen(small), 7u);
    // Only one entry exists, so index 1 is rejected as a parameter error.
    EXPECT_EQ(api.DbiGetErrorEntry(1, &code, nullptr, small, sizeof small), DBIERR_INVALIDPARAM);
    char text[64];
    // The text for 0x2510 must be its own, not the generic "Engine error" fallback.
    ASSERT_EQ(api.DbiGetErrorText(0x2510, text, sizeof text), DBIERR_NONE);
    EXPECT_STRNE(text, "Engine error");
}

TEST(EngineInterface, LibraryCarriesAVersionNoteForTheVersionWindow)
{
    std::string error;
    // Reads the version note from the library file itself; on failure error says why and the
    // ASSERT prints it.
    auto version = myr::ReadFileVersion(LibraryPath(), &error);
    ASSERT_TRUE(version) << error;
    EXPECT_EQ(myr::FormatVersion(*version), "4.0.0.1");
}

TEST_F(EngineHandles, ThreadsShareTheConfigurationButEachHasItsOwnErrorStack)
{
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        // t is captured by value so each thread keeps its own number; everything else is shared by
        // reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                const std::string name = "T" + std::to_string(t) + "_" + std::to_string(i);
                if (api.DbiAddAlias(nullptr, name.c_str(), "STANDARD", nullptr) != DBIERR_NONE)
                    ++mismatches;
                const std::string missing = "MISSING" + name;
                // LastMessage must name this thread's own missing alias; an error stack shared
                // between threads could show another thread's entry.
                if (api.DbiDeleteAlias(nullptr, missing.c_str()) != DBIERR_UNKNOWNDB ||
                    LastMessage().find(missing) == std::string::npos)
                    ++mismatches;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    // mismatches is atomic because all four threads increment it concurrently.
    EXPECT_EQ(mismatches, 0);
    // The test expects 400 lines, 4 threads times 100 aliases, so every add from every thread
    // landed in the one shared configuration.
    EXPECT_EQ(Lines(ReadText([&](char *b, uint32_t n, uint32_t *l) {
                  return api.DbiGetAliasList(nullptr, b, n, l);
              })).size(),
              400u);
}
