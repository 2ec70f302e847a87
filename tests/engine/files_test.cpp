// Configuration files: opening, activating, merging, saving (atomic, legacy form), refusal of
// malformed files, and the rules between processes (no lost update, switching while others run).
#include "velkoapi.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <dirent.h>
#include <cstring>
#include <set>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class EngineFiles : public EngineTest {
protected:
    // A configuration file written by the engine itself, with one alias.
    std::string MakeFile(const std::string &name, const std::string &alias)
    {
        const std::string path = Path(name);
        Init();
        EXPECT_EQ(api.DbiAddAlias(nullptr, alias.c_str(), "STANDARD", "PATH=/data"), DBIERR_NONE);
        EXPECT_EQ(api.DbiSaveCfgAs(nullptr, path.c_str(), 1), DBIERR_NONE) << ErrorStackText();
        Exit();
        return path;
    }
    // A small configuration file written directly, while the engine runs.
    std::string MakeFileWhileRunning(const std::string &name)
    {
        const std::string path = Path(name);
        WriteFile(path,
                  ";MYRCFG 1 UTF-8\n\n[\\DATABASES\\MERGED\\DB INFO]\nTYPE=STANDARD\nPATH=/m\n");
        return path;
    }
    // A configuration file of many aliases, written directly: saving it takes a while.
    // Replaces the first from by to in a file as another program would save it (a new file
    // renamed over it); the new bytes.
    std::string ReplaceInFile(const std::string &path, const std::string &from,
                              const std::string &to)
    {
        std::string bytes = ReadFile(path);
        const size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            bytes.replace(at, from.size(), to);
        WriteFile(path + ".new", bytes);
        EXPECT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
        return bytes;
    }
    std::string MakeBigFile(const std::string &name, int aliases)
    {
        std::string text = ";MYRCFG 1 UTF-8\n";
        for (int i = 0; i < aliases; ++i) {
            const std::string alias = "ALIAS" + std::to_string(100000 + i);
            text += "\n[\\DATABASES\\" + alias + "\\DB INFO]\nTYPE=STANDARD\nPATH=/data/" + alias +
                    "\n";
            text += "\n[\\DATABASES\\" + alias +
                    "\\DB OPEN]\nDEFAULT DRIVER=PARADOX\nENABLE BCD=FALSE\n";
        }
        const std::string path = Path(name);
        WriteFile(path, text);
        return path;
    }
    DBIResult Activate(const std::string &path)
    {
        hDBICfg cfg = nullptr;
        DBIResult rc = api.DbiOpenCfgFile(path.c_str(), 0, &cfg);
        if (rc != DBIERR_NONE)
            return rc;
        rc = api.DbiSetProp(nullptr, sysCFGACTIVE, reinterpret_cast<uintptr_t>(cfg));
        if (rc != DBIERR_NONE)
            api.DbiCloseCfgFile(&cfg);
        return rc;
    }
};

struct Answer {
    int calls = 0;
    int16_t select = 0;  // 0: answer cbrUSEDEF
    int16_t save = 0;
    CBInputReq seen{};
    std::function<void()> meanwhile;  // run while the question is open
};

uint16_t AnswerRequest(uint16_t type, uintptr_t client, void *buf)
{
    auto *a = reinterpret_cast<Answer *>(client);
    ++a->calls;
    EXPECT_EQ(type, cbINPUTREQ);
    std::memcpy(&a->seen, buf, sizeof a->seen);
    if (a->meanwhile)
        a->meanwhile();
    if (a->select == 0)
        return cbrUSEDEF;
    auto *req = static_cast<CBInputReq *>(buf);
    req->iSelected = a->select;
    req->iSave = a->save;
    return cbrCHKINPUT;
}

}  // namespace

TEST_F(EngineFiles, OpenActivateAndSaveKeepsTheBytesOfAnUnchangedFile)
{
    const std::string path = MakeFile("a.cfg", "ALPHA");
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.rfind(";MYRCFG 1 UTF-8\n", 0), 0u);
    Init();
    ASSERT_EQ(Activate(path), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(ActiveFile(), path);
    EXPECT_EQ(AliasList(), "ALPHA\tSTANDARD\n");
    ASSERT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(ReadFile(path), bytes);
    // No temporary file is left beside it; only the lock file stays.
    std::vector<std::string> hidden;
    if (DIR *d = opendir(Dir().c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name).rfind(".a.cfg", 0) == 0)
                hidden.push_back(e->d_name);
        closedir(d);
    }
    EXPECT_EQ(hidden, std::vector<std::string>{".a.cfg.lock"});
}

TEST_F(EngineFiles, MissingAndMalformedFilesAreRefusedWithFileAndLine)
{
    Init();
    hDBICfg cfg = reinterpret_cast<hDBICfg>(1);
    EXPECT_EQ(api.DbiOpenCfgFile(Path("none.cfg").c_str(), 0, &cfg), DBIERR_FILENOTFOUND);
    EXPECT_EQ(cfg, nullptr);
    EXPECT_EQ(api.DbiOpenCfgFile("-ZaV", 0, &cfg), DBIERR_FILENOTFOUND);

    struct Case {
        const char *text;
        int line;
        const char *what;
    };
    const Case cases[] = {
        {"", 1, "empty"},
        {"[\\SYSTEM\\INIT]\nA=1\n", 1, "MYRCFG"},
        {";MYRCFG 1 UTF-8\nA=1\n", 2, "outside"},
        {";MYRCFG 1 UTF-8\n[\\SYSTEM\\INIT]\nNOEQUALS\n", 3, "NAME=VALUE"},
        {";MYRCFG 1 UTF-8\n[\\SYSTEM\\INIT\nA=1\n", 2, "]"},
        {";MYRCFG 1 UTF-8\n[SYSTEM]\n", 2, "malformed"},
        {";MYRCFG 1 UTF-8\n[\\SYSTEM\\INIT]\nA=1\nA=2\n", 4, "twice"},
        {";MYRCFG 1 UTF-8\n[\\SYSTEM\\INIT]\n[\\system\\init]\n", 3, "twice"},
        {";MYRCFG 1 UTF-8\n\n[\\DATABASES\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456\\DB INFO]\n", 3, "31"},
        {";MYRCFG 1 UTF-8\n[\\DATABASES\\A:B\\DB INFO]\n", 2, "\":\""},
        {";MYRCFG 1 UTF-8\n[\\SYSTEM\\INIT]\nA=\xff\xfe\n", 3, "UTF-8"},
    };
    for (const Case &c : cases) {
        const std::string path = Path("bad.cfg");
        WriteFile(path, c.text);
        EXPECT_EQ(api.DbiOpenCfgFile(path.c_str(), 0, &cfg), DBIERR_CFGINVALID) << c.text;
        const std::string msg = LastMessage();
        EXPECT_NE(msg.find(path + ", line " + std::to_string(c.line) + ":"), std::string::npos)
            << msg;
        EXPECT_NE(msg.find(c.what), std::string::npos) << msg;
        EXPECT_EQ(ReadFile(path), c.text) << "never rewritten";
    }
    EXPECT_EQ(ActiveFile(), "") << "a refused file changes nothing";
}

TEST_F(EngineFiles, InitialisationWithAMissingOrBrokenFileUsesTheDefaults)
{
    // Missing: named, defaults in use, and the first save creates it.
    const std::string missing = Path("new.cfg");
    WriteMachineHive({{"CONFIGFILE01", missing}});
    Init();
    EXPECT_EQ(ActiveFile(), missing);
    EXPECT_NE(Section("\\DRIVERS\\PARADOX\\INIT").find("TYPE=FILE"), std::string::npos);
    ASSERT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
    EXPECT_TRUE(FileExists(missing));
    Exit();

    // Saving as the still-missing active file is the engine's own save, so the next save does
    // not take it for another application's.
    const std::string later = Path("later.cfg");
    WriteMachineHive({{"CONFIGFILE01", later}});
    Init();
    ASSERT_EQ(api.DbiAddAlias(nullptr, "FIRST", "STANDARD", nullptr), DBIERR_NONE);
    ASSERT_EQ(api.DbiSaveCfgAs(nullptr, later.c_str(), 1), DBIERR_NONE) << ErrorStackText();
    ASSERT_EQ(api.DbiAddAlias(nullptr, "SECOND", "STANDARD", nullptr), DBIERR_NONE);
    EXPECT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
    EXPECT_NE(ReadFile(later).find("SECOND"), std::string::npos);
    Exit();

    // Broken: defaults, no file named, and the broken file is never overwritten.
    const std::string broken = Path("broken.cfg");
    WriteFile(broken, "garbage\n");
    WriteMachineHive({{"CONFIGFILE01", broken}});
    Init();
    EXPECT_EQ(ActiveFile(), "");
    EXPECT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NOCFGFILE);
    EXPECT_EQ(ReadFile(broken), "garbage\n");
}

// Initialisation keeps its result when the start-up file is refused (the defaults are in use),
// but says why on the error stack, so that the program can show it.
TEST_F(EngineFiles, InitialisationLeavesWhyTheStartUpFileWasRefusedOnTheErrorStack)
{
    WriteFile(Path("broken.cfg"), ";MYRCFG 1 UTF-8\n[\\SYSTEM\\INIT]\nNOEQUALS\n");
    ASSERT_EQ(mkdir(Path("folder.cfg").c_str(), 0755), 0);
    struct Case {
        const char *file;
        bool registered;  // named by CONFIGFILE01 rather than DBIEnv
        DBIResult code;
        const char *says;
    };
    const Case cases[] = {
        {"broken.cfg", true, DBIERR_CFGINVALID, ", line 3:"},
        {"broken.cfg", false, DBIERR_CFGINVALID, "NAME=VALUE"},
        {"folder.cfg", true, DBIERR_READERR, "directory"},
    };
    for (const Case &c : cases) {
        const std::string path = Path(c.file);
        WriteMachineHive({{"CONFIGFILE01", c.registered ? path : ""}});
        Init(c.registered ? "" : path);
        uint16_t count = 0;
        ASSERT_EQ(api.DbiGetErrorCount(&count), DBIERR_NONE);
        ASSERT_EQ(count, 1) << c.file;
        DBIResult code = 0;
        char message[512];
        ASSERT_EQ(api.DbiGetErrorEntry(0, &code, nullptr, message, sizeof message), DBIERR_NONE);
        EXPECT_EQ(code, c.code) << message;
        EXPECT_NE(std::string(message).find(path), std::string::npos) << message;
        EXPECT_NE(std::string(message).find(c.says), std::string::npos) << message;
        EXPECT_EQ(ActiveFile(), "");
        Exit();
    }
    // A file that is fine, or missing (created by the first save), leaves nothing.
    for (const std::string &file : {MakeFile("good.cfg", "GOOD"), Path("missing.cfg")}) {
        Init(file);
        uint16_t count = 9;
        ASSERT_EQ(api.DbiGetErrorCount(&count), DBIERR_NONE);
        EXPECT_EQ(count, 0) << file;
        Exit();
    }
}

TEST_F(EngineFiles, ActiveFileNameNeedsABufferThatHoldsIt)
{
    const std::string path = MakeFile("a-rather-long-configuration-file-name-to-overflow.cfg", "A");
    Init(path);
    char buf[16];
    uint16_t len = 0;
    EXPECT_EQ(api.DbiGetProp(Session(), sesCFGNAME, buf, sizeof buf, &len), DBIERR_BUFFTOOSMALL);
    EXPECT_EQ(len, path.size());
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(api.DbiSetProp(Session(), sesCFGNAME, 0), DBIERR_NOTSUPPORTED);
    EXPECT_EQ(api.DbiGetProp(Session(), 0x12345, buf, sizeof buf, &len), DBIERR_NOTSUPPORTED);
}

TEST_F(EngineFiles, MergeReplacesSectionsAndSaveAsWritesAnotherFile)
{
    const std::string other = MakeFile("other.cfg", "FROMOTHER");
    Init();
    ASSERT_EQ(api.DbiAddAlias(nullptr, "MINE", "STANDARD", nullptr), DBIERR_NONE);
    ASSERT_EQ(api.DbiMergeCfgSection(nullptr, "\\SYSTEM\\INIT", "LOCAL SHARE=TRUE", nullptr),
              DBIERR_NONE);
    hDBICfg cfg = nullptr;
    ASSERT_EQ(api.DbiOpenCfgFile(other.c_str(), 0, &cfg), DBIERR_NONE);
    ASSERT_EQ(api.DbiMergeCfgFile(nullptr, cfg, 0), DBIERR_NONE);
    EXPECT_EQ(AliasList(), "FROMOTHER\tSTANDARD\nMINE\tSTANDARD\n");
    EXPECT_NE(Section("\\SYSTEM\\INIT").find("LOCAL SHARE=FALSE"), std::string::npos)
        << "the file's section wins";
    // The cursor of 1063 reads an opened file's sections as well as the configuration in use.
    hDBICur cur = nullptr;
    ASSERT_EQ(api.DbiOpenCfgInfoList(cfg, 1, 0, "\\DATABASES", &cur), DBIERR_NONE);
    CURProps props{};
    ASSERT_EQ(api.DbiGetCursorProps(cur, &props), DBIERR_NONE);
    const uint32_t records = props.iRecords;
    EXPECT_EQ(records, 1u);
    ASSERT_EQ(api.DbiCloseCursor(&cur), DBIERR_NONE);
    EXPECT_EQ(api.DbiOpenCfgInfoList(nullptr, 1, 0, "\\DRIVERS\\NOSUCH\\INIT", &cur),
              DBIERR_OBJNOTFOUND);
    ASSERT_EQ(api.DbiCloseCfgFile(&cfg), DBIERR_NONE);

    const std::string copy = Path("copy.cfg");
    ASSERT_EQ(api.DbiSaveCfgAs(nullptr, copy.c_str(), 0), DBIERR_NONE);
    EXPECT_EQ(api.DbiSaveCfgAs(nullptr, copy.c_str(), 0), DBIERR_NAMENOTUNIQUE)
        << "no overwrite unless asked";
    EXPECT_EQ(ActiveFile(), "") << "save-as leaves the active file alone";
    EXPECT_EQ(api.DbiSaveCfgAs(nullptr, (Dir() + "/no/such/dir/x.cfg").c_str(), 1),
              DBIERR_WRITEERR);
    ASSERT_EQ(Activate(copy), DBIERR_NONE);
    EXPECT_EQ(AliasList(), "FROMOTHER\tSTANDARD\nMINE\tSTANDARD\n");
}

TEST_F(EngineFiles, LegacyFormUsesCrLfAndLatin1AndRefusesWhatItCannotHold)
{
    WriteMachineHive({{"SaveConfig", "WIN31"}});
    Init();
    ASSERT_EQ(api.DbiAddAlias(nullptr, "CAFE", "STANDARD",
                              "PATH=/donn\xc3\xa9"
                              "es"),
              DBIERR_NONE);
    const std::string path = Path("legacy.cfg");
    ASSERT_EQ(api.DbiSaveCfgAs(nullptr, path.c_str(), 1), DBIERR_NONE) << ErrorStackText();
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.rfind(";MYRCFG 1 WIN31\r\n", 0), 0u);
    EXPECT_NE(bytes.find("PATH=/donn\xe9"
                         "es\r\n"),
              std::string::npos)
        << "one byte per character";
    ASSERT_EQ(Activate(path), DBIERR_NONE);
    EXPECT_EQ(Lines(ReadText([&](char *b, uint32_t n, uint32_t *l) {
                  return api.DbiGetAliasParams(nullptr, "CAFE", b, n, l);
              }))[0],
              "PATH=/donn\xc3\xa9"
              "es");

    ASSERT_EQ(api.DbiModifyAlias(nullptr, "CAFE", "PATH=/\xe2\x82\xac"),
              DBIERR_NONE);  // the euro sign
    EXPECT_EQ(api.DbiSaveCfg(nullptr), DBIERR_LEGACYFORM);
    EXPECT_NE(LastMessage().find("PATH"), std::string::npos) << LastMessage();
    EXPECT_EQ(ReadFile(path), bytes) << "the file stays as it was";
}

// Another application's save of other objects is merged without a question; only a change of
// the same object is asked about, with the engine's proposal not to overwrite.
TEST_F(EngineFiles, SaveOverAnotherApplicationsSaveMergesItAndNeverLosesItsUpdate)
{
    const std::string path = MakeFile("shared.cfg", "BASE");
    Init(path);
    CBInputReq buf{};
    Answer answer;
    ASSERT_EQ(api.DbiRegisterCallBack(nullptr, cbINPUTREQ, reinterpret_cast<uintptr_t>(&answer),
                                      sizeof buf, &buf, &AnswerRequest),
              DBIERR_NONE);
    ASSERT_EQ(api.DbiAddAlias(nullptr, "MINE", "STANDARD", nullptr), DBIERR_NONE);
    ASSERT_EQ(RunPeer({path, "addsave", "THEIRS"}), 0);

    ASSERT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(answer.calls, 0) << "different aliases are no conflict";
    const std::string merged = ReadFile(path);
    for (const char *alias : {"BASE", "MINE", "THEIRS"})
        EXPECT_NE(merged.find(std::string("[\\DATABASES\\") + alias + "\\DB INFO]"),
                  std::string::npos)
            << alias;
    EXPECT_NE(AliasList().find("THEIRS\t"), std::string::npos) << "their alias is in memory too";

    // Both changed BASE: the question names it; the default (Cancel) keeps their file.
    ASSERT_EQ(api.DbiModifyAlias(nullptr, "BASE", "PATH=/mine"), DBIERR_NONE);
    const std::string theirs = ReplaceInFile(path, "PATH=/data", "PATH=/theirs");
    EXPECT_EQ(api.DbiSaveCfg(nullptr), DBIERR_CFGCHANGED);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(int16_t(answer.seen.iCount), 3);
    EXPECT_EQ(int16_t(answer.seen.iSelected), 3) << "the proposal is not to overwrite";
    EXPECT_STREQ(answer.seen.options[0].szKeyword, "Overwrite mine");
    EXPECT_STREQ(answer.seen.options[1].szKeyword, "Keep theirs");
    EXPECT_STREQ(answer.seen.options[2].szKeyword, "Cancel");
    EXPECT_NE(std::string(answer.seen.szMsg).find("alias BASE"), std::string::npos)
        << answer.seen.szMsg;
    EXPECT_NE(LastMessage().find(path), std::string::npos);
    EXPECT_EQ(ReadFile(path), theirs);

    // The refused save left their file in memory: the change applied again overwrites what the
    // user has now seen, without another question.
    EXPECT_EQ(Lines(ReadText([&](char *b, uint32_t n, uint32_t *l) {
                  return api.DbiGetAliasParams(nullptr, "BASE", b, n, l);
              }))[0],
              "PATH=/theirs");
    ASSERT_EQ(api.DbiModifyAlias(nullptr, "BASE", "PATH=/mine"), DBIERR_NONE);
    ASSERT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
    EXPECT_NE(ReadFile(path).find("PATH=/mine"), std::string::npos);
    EXPECT_EQ(answer.calls, 1);
}

// A call made on the asking thread while the question is open would reach into the save that
// asks; it is refused with a code of its own and leaves the save and the configuration alone.
TEST_F(EngineFiles, CallsFromInsideTheInputRequestAreRefusedAndTheSaveGoesOn)
{
    const std::string path = MakeFile("shared.cfg", "BASE");
    Init(path);
    ASSERT_EQ(api.DbiAddAlias(nullptr, "MINE", "STANDARD", nullptr), DBIERR_NONE);
    // Both change BASE, so the save asks.
    ASSERT_EQ(api.DbiModifyAlias(nullptr, "BASE", "PATH=/mine"), DBIERR_NONE);
    ReplaceInFile(path, "PATH=/data", "PATH=/theirs");

    CBInputReq buf{};
    Answer answer;
    answer.select = 1;
    std::vector<DBIResult> inside;
    std::string message;
    answer.meanwhile = [&] {
        inside.push_back(api.DbiAddAlias(nullptr, "LATE", "STANDARD", nullptr));
        inside.push_back(api.DbiSaveCfg(nullptr));
        message = LastMessage();
        inside.push_back(api.DbiExit());
    };
    ASSERT_EQ(api.DbiRegisterCallBack(nullptr, cbINPUTREQ, reinterpret_cast<uintptr_t>(&answer),
                                      sizeof buf, &buf, &AnswerRequest),
              DBIERR_NONE);
    ASSERT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(inside, std::vector<DBIResult>(3, DBIERR_INCALLBACK));
    EXPECT_NE(message.find("question"), std::string::npos) << message;
    const std::string saved = ReadFile(path);
    EXPECT_NE(saved.find("MINE"), std::string::npos);
    EXPECT_EQ(saved.find("LATE"), std::string::npos);
    EXPECT_EQ(AliasList().find("LATE"), std::string::npos);

    // Once the question is answered the engine serves this thread again.
    answer.meanwhile = nullptr;
    EXPECT_EQ(api.DbiAddAlias(nullptr, "LATE", "STANDARD", nullptr), DBIERR_NONE);
}

// A save that meets a lock another holder keeps tells the session's lock wait callback how long
// it has waited and who holds the lock; cbrABORT gives up at once (nothing written), and the
// last call says the wait is over. Too small a buffer is refused.
TEST_F(EngineFiles, TheLockWaitCallbackSeesTheWaitAndAbortGivesItUp)
{
    const std::string path = MakeFile("held.cfg", "BASE");
    Init(path);
    ASSERT_EQ(api.DbiModifyAlias(nullptr, "BASE", "PATH=/mine"), DBIERR_NONE);
    const std::string before = ReadFile(path);
    const std::string lockFile = Path(".held.cfg.lock");
    const int held = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_SH), 0);  // another open file: the engine's lock must wait

    struct Seen {
        std::vector<CBLockWait> calls;
    } seen;
    CBLockWait buf{};
    EXPECT_EQ(api.DbiRegisterCallBack(nullptr, cbLOCKWAIT, 0, sizeof buf - 1, &buf,
                                      [](uint16_t, uintptr_t, void *) { return uint16_t(0); }),
              DBIERR_INVALIDPARAM);
    ASSERT_EQ(api.DbiRegisterCallBack(
                  nullptr, cbLOCKWAIT, reinterpret_cast<uintptr_t>(&seen), sizeof buf, &buf,
                  [](uint16_t type, uintptr_t client, void *record) {
                      auto &s = *reinterpret_cast<Seen *>(client);
                      EXPECT_EQ(type, cbLOCKWAIT);
                      s.calls.push_back(*static_cast<CBLockWait *>(record));
                      return uint16_t(s.calls.size() < 4 ? cbrUSEDEF : cbrABORT);
                  }),
              DBIERR_NONE);
    EXPECT_EQ(api.DbiSaveCfg(nullptr), DBIERR_WRITEERR);
    EXPECT_NE(LastMessage().find("the wait was cancelled"), std::string::npos) << LastMessage();
    EXPECT_EQ(ReadFile(path), before);
    ASSERT_EQ(seen.calls.size(), 5u);
    const std::string holder = "process " + std::to_string(getpid()) + " (";
    for (size_t i = 0; i < seen.calls.size(); ++i) {
        SCOPED_TRACE(i);
        const CBLockWait &call = seen.calls[i];
        EXPECT_EQ(int(call.bEnded), i == 4 ? 1 : 0);
        EXPECT_EQ(uint32_t(call.iLimitMs), 10000u) << "MYR_LOCK_WAIT's default";
        EXPECT_STREQ(call.szFile, path.c_str());
        EXPECT_STREQ(call.szLockFile, lockFile.c_str());
        EXPECT_EQ(std::string(call.szHolder).rfind(holder, 0), 0u) << call.szHolder;
        if (i > 0) {
            EXPECT_GE(uint32_t(call.iWaitedMs), uint32_t(seen.calls[i - 1].iWaitedMs));
        }
    }

    // A lock let go while the save waits is taken, and the last call says the wait is over.
    static std::atomic<int> waits;
    waits = 0;
    ASSERT_EQ(api.DbiRegisterCallBack(nullptr, cbLOCKWAIT, 0, sizeof buf, &buf,
                                      [](uint16_t, uintptr_t, void *record) {
                                          if (!static_cast<CBLockWait *>(record)->bEnded)
                                              ++waits;
                                          return uint16_t(cbrUSEDEF);
                                      }),
              DBIERR_NONE);
    std::thread release([&] {
        while (waits < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        flock(held, LOCK_UN);
    });
    ASSERT_EQ(api.DbiModifyAlias(nullptr, "BASE", "PATH=/later"), DBIERR_NONE);
    EXPECT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
    release.join();
    close(held);
    EXPECT_EQ(int(buf.bEnded), 1);
    EXPECT_NE(ReadFile(path).find("PATH=/later"), std::string::npos);
}

// Applications that reach one file by different paths (a link and its target, a path through a
// linked folder's "..") serialise their saves on the same file: each save lands or is refused
// as a conflict, none that reported success is lost.
TEST_F(EngineFiles, SavesThroughALinkAndItsTargetNeverLoseAnUpdate)
{
    ASSERT_EQ(mkdir(Path("deep").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("deep/inner").c_str(), 0755), 0);
    const std::string target = MakeBigFile("deep/real.cfg", 200);
    ASSERT_EQ(symlink(target.c_str(), Path("link.cfg").c_str()), 0);
    ASSERT_EQ(symlink(Path("deep/inner").c_str(), Path("in").c_str()), 0);
    const std::string paths[] = {target, Path("link.cfg"), Path("in/../real.cfg")};
    int pids[3], ins[3];
    for (int i = 0; i < 3; ++i) {
        pids[i] = StartPeer({paths[i], "addloop", "P" + std::to_string(i) + "_", "10",
                             Path("saved" + std::to_string(i))},
                            &ins[i]);
        ASSERT_GT(pids[i], 0);
    }
    for (int in : ins)  // all start at once
        close(in);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(WaitPeer(pids[i]), 0) << paths[i];
    const std::string file = ReadFile(target);
    size_t saved = 0;
    for (int i = 0; i < 3; ++i) {
        for (const std::string &name : Lines(ReadFile(Path("saved" + std::to_string(i))))) {
            ++saved;
            EXPECT_NE(file.find("\\" + name + "\\"), std::string::npos)
                << "the save of " << name << " through " << paths[i]
                << " reported success but was lost";
        }
    }
    EXPECT_GT(saved, 0u);
    struct stat st {};
    ASSERT_EQ(lstat(Path("link.cfg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
}

namespace {

// True while the process waits for an advisory lock that another process holds.
// Whether the process has the lock file open: it is then inside the lock's wait, which cannot
// end while the test holds the lock.
bool WaitsForALock(int pid, const std::string &lockFile)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(fds, ec)) {
        std::error_code gone;
        if (std::filesystem::read_symlink(entry.path(), gone) == lockFile)
            return true;
    }
    return false;
}

}  // namespace

// Another application holds the lock of a file while it saves: a save of the same file through
// a link, or through a linked folder's "..", waits for it and then finds the other save, so it
// is merged with it instead of silently replacing it.
TEST_F(EngineFiles, ASaveThroughALinkWaitsForTheLockOfItsTargetAndSeesTheOtherSave)
{
    ASSERT_EQ(mkdir(Path("deep").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("deep/inner").c_str(), 0755), 0);
    const std::string target = MakeFile("deep/real.cfg", "BASE");
    ASSERT_EQ(symlink(target.c_str(), Path("link.cfg").c_str()), 0);
    ASSERT_EQ(symlink(Path("deep/inner").c_str(), Path("in").c_str()), 0);
    int round = 0;
    for (const std::string &path : {Path("link.cfg"), Path("in/../real.cfg")}) {
        SCOPED_TRACE(path);
        ++round;
        const int lock =
            open(Path("deep/.real.cfg.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
        int in = -1;
        const std::string mine = "MINE" + std::to_string(round);
        const int peer = StartPeer({path, "addready", mine}, &in);
        ASSERT_GT(peer, 0);
        close(in);
        bool waiting = false;
        int status = -1;
        for (int i = 0; i < 2000 && !waiting && status < 0; ++i) {
            int raw = 0;
            if (waitpid(peer, &raw, WNOHANG) == peer)
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            else
                waiting = WaitsForALock(peer, Path("deep/.real.cfg.lock"));
            usleep(5000);
        }
        EXPECT_TRUE(waiting) << "the save did not wait for the file's lock (exit status " << status
                             << ")";
        // The other application's save lands while the peer waits.
        const std::string theirs = ";MYRCFG 1 UTF-8\n\n[\\DATABASES\\THEIRS" +
                                   std::to_string(round) + "\\DB INFO]\nTYPE=STANDARD\nPATH=/t\n";
        WriteFile(Path("deep/.theirs"), theirs);
        ASSERT_EQ(rename(Path("deep/.theirs").c_str(), target.c_str()), 0);
        close(lock);
        if (status < 0)
            status = WaitPeer(peer);
        EXPECT_EQ(status, 0) << "the other save of another alias is merged";
        const std::string merged = ReadFile(target);
        EXPECT_NE(merged.find("[\\DATABASES\\THEIRS" + std::to_string(round) + "\\DB INFO]"),
                  std::string::npos)
            << "the other save is kept";
        EXPECT_NE(merged.find("[\\DATABASES\\" + mine + "\\DB INFO]"), std::string::npos);
    }
}

// Hidden files that saves leave beside a file, apart from its lock file.
static std::set<std::string> Temporaries(const std::string &dir, const std::string &name)
{
    std::set<std::string> found;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string entry = e->d_name;
            if (entry.rfind("." + name + ".", 0) == 0 && entry != "." + name + ".lock")
                found.insert(entry);
        }
        closedir(d);
    }
    return found;
}

// Saves killed half-way leave their temporaries beside the file; the next open or save of the
// file removes them, but never the temporary of a save that is still under way elsewhere.
TEST_F(EngineFiles, TemporariesOfKilledSavesAreRemovedButALiveSavesIsKept)
{
    const std::string path = MakeBigFile("big.cfg", 2000);
    Init(path);
    const auto temporaries = [&] { return Temporaries(Dir(), "big.cfg"); };
    // Starts a peer that saves the file again and again and returns once it is half-way through
    // a save (stopped there with stopSignal), or -1.
    // A stopped save holds its temporary locked (it may also have stopped just before it took
    // the lock, or just after renaming it).
    const auto holdsItsTemporary = [&](const std::set<std::string> &before) {
        for (const std::string &name : temporaries()) {
            if (before.count(name))
                continue;
            const int fd = open(Path(name).c_str(), O_RDONLY | O_CLOEXEC);
            const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (fd >= 0)
                close(fd);
            return held;
        }
        return false;
    };
    const auto peerInMidSave = [&](const std::string &name, int stopSignal, int *in) {
        const int peer = StartPeer({path, "saveloop", name}, in);
        if (peer <= 0)
            return -1;
        const std::set<std::string> before = temporaries();
        for (int i = 0; i < 20000; ++i) {
            std::set<std::string> now = temporaries();
            if (now.size() > before.size()) {
                kill(peer, stopSignal);
                if (stopSignal == SIGKILL)
                    WaitPeer(peer);
                if (temporaries().size() > before.size() &&
                    (stopSignal == SIGKILL || holdsItsTemporary(before)))
                    return peer;
                if (stopSignal == SIGSTOP)
                    kill(peer, SIGCONT);  // not in the middle of writing: try again
                else
                    return -1;
            }
            usleep(200);
        }
        kill(peer, SIGKILL);
        WaitPeer(peer);
        return -1;
    };
    // Kill saves half-way until one has left its temporary: opening the file removes it.
    for (int round = 0; round < 40 && (round < 3 || temporaries().empty()); ++round) {
        int in = -1;
        peerInMidSave("KILLED" + std::to_string(round), SIGKILL, &in);
        close(in);
    }
    ASSERT_FALSE(temporaries().empty()) << "no save was killed half-way";
    hDBICfg cfg = nullptr;
    ASSERT_EQ(api.DbiOpenCfgFile(path.c_str(), 0, &cfg), DBIERR_NONE) << ErrorStackText();
    ASSERT_EQ(api.DbiCloseCfgFile(&cfg), DBIERR_NONE);
    EXPECT_TRUE(temporaries().empty()) << "opening the file removed the dead saves' temporaries";

    // The temporary of a save that is under way (stopped half-way) stays.
    // Catching a save half-way is a matter of timing: a fast save may slip through the polling,
    // so a few peers are tried in turn.
    int in = -1;
    int live = -1;
    for (int attempt = 0; attempt < 10 && live <= 0; ++attempt) {
        if (in >= 0)
            close(in);
        in = -1;
        live = peerInMidSave("LIVE" + std::to_string(attempt), SIGSTOP, &in);
    }
    ASSERT_GT(live, 0);
    const std::set<std::string> liveOnes = temporaries();
    ASSERT_EQ(liveOnes.size(), 1u);
    ASSERT_EQ(api.DbiOpenCfgFile(path.c_str(), 0, &cfg), DBIERR_NONE) << ErrorStackText();
    ASSERT_EQ(api.DbiCloseCfgFile(&cfg), DBIERR_NONE);
    EXPECT_EQ(temporaries(), liveOnes) << "the live save's temporary was removed";

    // Once that save is killed, the next save removes its temporary.
    kill(live, SIGKILL);
    WaitPeer(live);
    close(in);
    ASSERT_EQ(temporaries(), liveOnes);
    ASSERT_EQ(api.DbiSetProp(Session(), sesCFGREFRESH, 1), DBIERR_NONE) << ErrorStackText();
    ASSERT_EQ(api.DbiAddAlias(nullptr, "MINE", "STANDARD", nullptr), DBIERR_NONE);
    ASSERT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
    EXPECT_TRUE(temporaries().empty())
        << "the save removed the temporary of the save killed meanwhile";
    EXPECT_NE(ReadFile(path).find("[\\DATABASES\\MINE\\DB INFO]"), std::string::npos);
}

// A write-protected file in a writable folder is never replaced: the save is refused, naming
// the file, and the file stays as it was. Root may write anything, so the mode bits decide for
// it as they do in editors; an unprivileged user is refused a file that it may not write.
TEST_F(EngineFiles, AWriteProtectedFileIsNeverReplaced)
{
    const std::string path = MakeFile("ro.cfg", "BASE");
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    Init(path);
    ASSERT_EQ(api.DbiAddAlias(nullptr, "MINE", "STANDARD", nullptr), DBIERR_NONE);
    EXPECT_EQ(api.DbiSaveCfg(nullptr), DBIERR_WRITEERR);
    EXPECT_NE(LastMessage().find(path), std::string::npos) << LastMessage();
    EXPECT_NE(LastMessage().find("write-protected"), std::string::npos) << LastMessage();
    // The failed save dropped the change from memory: made again, it is refused again.
    ASSERT_EQ(api.DbiAddAlias(nullptr, "MINE", "STANDARD", nullptr), DBIERR_NONE);
    EXPECT_EQ(api.DbiSaveCfgAs(nullptr, path.c_str(), 1), DBIERR_WRITEERR);
    EXPECT_TRUE(ReadFile(path) == bytes) << "the file is unchanged";
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_TRUE(Temporaries(Dir(), "ro.cfg").empty());

    if (geteuid() != 0)
        return;
    // The file is root's and writable by root only; the folder and the lock file are the
    // unprivileged user's, so only the file's own protection stands in the way.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    constexpr uid_t kNobody = 65534;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (chown(Dir().c_str(), kNobody, kNobody) != 0 ||
            chown(Path(".ro.cfg.lock").c_str(), kNobody, kNobody) != 0 || setgid(kNobody) != 0 ||
            setuid(kNobody) != 0)
            _exit(2);
        if (api.DbiAddAlias(nullptr, "MINE", "STANDARD", nullptr) != DBIERR_NONE)
            _exit(3);
        const DBIResult rc = api.DbiSaveCfg(nullptr);
        const bool named = LastMessage().find(path) != std::string::npos;
        _exit(rc == DBIERR_WRITEERR && named && ReadFile(path) == bytes ? 0 : 1);
    }
    EXPECT_EQ(WaitPeer(child), 0) << "an unprivileged save replaced a file it may not write";
    EXPECT_TRUE(ReadFile(path) == bytes) << "the file is unchanged";
}

TEST_F(EngineFiles, PropertyTwoFRereadsAFileThatChangedOnDisk)
{
    const std::string path = MakeFile("shared.cfg", "BASE");
    Init(path);
    ASSERT_EQ(RunPeer({path, "addsave", "THEIRS"}), 0);
    EXPECT_EQ(AliasList(), "BASE\tSTANDARD\n");
    uint16_t flag = 9, len = 0;
    ASSERT_EQ(api.DbiGetProp(Session(), sesCFGREFRESH, &flag, sizeof flag, &len), DBIERR_NONE);
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(api.DbiSetProp(Session(), sesCFGREFRESH, 1), DBIERR_NONE);
    ASSERT_EQ(api.DbiGetProp(Session(), sesCFGREFRESH, &flag, sizeof flag, &len), DBIERR_NONE);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(AliasList(), "BASE\tSTANDARD\nTHEIRS\tSTANDARD\n");
    // Now in step with the file: a save needs no question.
    ASSERT_EQ(api.DbiAddAlias(nullptr, "MINE", "STANDARD", nullptr), DBIERR_NONE);
    ASSERT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
    const std::string now = ReadFile(path);
    EXPECT_NE(now.find("THEIRS"), std::string::npos);
    EXPECT_NE(now.find("MINE"), std::string::npos);
}

TEST_F(EngineFiles, SwitchingIsRefusedWhileAnotherProcessRunsButNotAfterItCrashed)
{
    const std::string path = MakeFile("next.cfg", "NEXT");
    Init();
    int peerIn = -1;
    const int peer = StartPeer({"", "hold"}, &peerIn);
    ASSERT_GT(peer, 0);
    EXPECT_EQ(Activate(path), 0x2510);
    EXPECT_EQ(ActiveFile(), "");
    close(peerIn);
    EXPECT_EQ(WaitPeer(peer), 0);
    EXPECT_EQ(Activate(path), DBIERR_NONE) << "the other process has ended";

    const int crashed = StartPeer({"", "crash"}, &peerIn);
    ASSERT_GT(crashed, 0);
    close(peerIn);
    EXPECT_EQ(WaitPeer(crashed), 128 + SIGKILL);
    EXPECT_EQ(Activate(path), DBIERR_NONE) << "a crashed process must not block the switch";
}

// save-as that makes its file the active one decides before writing and again once it has
// written: another process that starts in between (a pause between the steps) undoes the
// write, the replaced file put back as it was and a new one removed, and nothing changes.
TEST_F(EngineFiles, SaveAsActivateUndoesItsWriteWhenAnotherProcessStartsMeanwhile)
{
    const std::string replaced = MakeFile("old.cfg", "OLD");
    const std::string bytes = ReadFile(replaced);
    Init();
    ASSERT_EQ(api.DbiAddAlias(nullptr, "MINE", "STANDARD", "PATH=/mine"), DBIERR_NONE);
    const std::string pause = Path("pause");
    setenv("MYR_TEST_PAUSE", ("save-as-activate:" + pause).c_str(), 1);
    struct Case {
        std::string file;
        bool existed;
        const char *undone;
    };
    const Case cases[] = {{replaced, true, " was put back as it was"},
                          {Path("new.cfg"), false, " was removed again"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        int peerIn = -1, peer = -1;
        std::thread starter([&] {
            while (access(pause.c_str(), F_OK) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            peer = StartPeer({"", "hold"}, &peerIn);
            unlink(pause.c_str());
        });
        EXPECT_EQ(api.DbiSaveCfgAs(nullptr, c.file.c_str(), DBISAVEAS_REPLACE | DBISAVEAS_ACTIVATE),
                  DBIERR_ACTIVECFGLOCKED);
        starter.join();
        ASSERT_GT(peer, 0);
        EXPECT_EQ(LastMessage(), "The active configuration cannot change while other MYR engine "
                                 "applications are running; " +
                                     c.file + c.undone);
        EXPECT_EQ(ActiveFile(), "");
        if (c.existed) {
            EXPECT_EQ(ReadFile(c.file), bytes);
        } else {
            EXPECT_FALSE(std::filesystem::exists(c.file));
        }
        EXPECT_TRUE(Temporaries(Dir(), std::filesystem::path(c.file).filename().string()).empty());

        // Decided before writing while the other process still runs: nothing is written.
        EXPECT_EQ(api.DbiSaveCfgAs(nullptr, c.file.c_str(), DBISAVEAS_REPLACE | DBISAVEAS_ACTIVATE),
                  DBIERR_ACTIVECFGLOCKED);
        EXPECT_EQ(LastMessage(), "The active configuration cannot change while other MYR engine "
                                 "applications are running; " +
                                     c.file + " was not written");
        EXPECT_EQ(std::filesystem::exists(c.file), c.existed);
        close(peerIn);
        EXPECT_EQ(WaitPeer(peer), 0);
    }
    unsetenv("MYR_TEST_PAUSE");
    ASSERT_EQ(api.DbiSaveCfgAs(nullptr, replaced.c_str(), DBISAVEAS_REPLACE | DBISAVEAS_ACTIVATE),
              DBIERR_NONE)
        << ErrorStackText();
    EXPECT_EQ(ActiveFile(), replaced);
    EXPECT_NE(ReadFile(replaced).find("[\\DATABASES\\MINE\\DB INFO]"), std::string::npos);
}

// A save writes only what changed; whatever the sequence of changes, the file it writes must be
// the file a full write of the same configuration gives.
TEST_F(EngineFiles, IncrementalSavesWriteWhatAFullWriteWrites)
{
    WriteOdbc("[Shop]\nDriver=SQLite3\nDatabase=" + Path("shop.db") + "\n");
    const std::string path = Path("inc.cfg");
    WriteMachineHive({{"CONFIGFILE01", path}});
    Init();
    const std::string full = Path("full.cfg");
    auto same = [&](const char *step) {
        ASSERT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << step << ": " << ErrorStackText();
        ASSERT_EQ(api.DbiSaveCfgAs(nullptr, full.c_str(), 1), DBIERR_NONE) << step;
        EXPECT_EQ(ReadFile(path), ReadFile(full)) << step;
    };
    same("defaults");
    ASSERT_EQ(api.DbiAddAlias(nullptr, "FIRST", "STANDARD", "PATH=/a"), DBIERR_NONE);
    same("first alias");
    ASSERT_EQ(api.DbiAddAlias(nullptr, "SECOND", "ORACLE", nullptr), DBIERR_NONE);
    ASSERT_EQ(api.DbiModifyAlias(nullptr, "FIRST", "PATH=/b"), DBIERR_NONE);
    ASSERT_EQ(api.DbiMergeCfgSection(nullptr, "\\SYSTEM\\FORMATS\\TIME", "SECONDS=FALSE", nullptr),
              DBIERR_NONE);
    ASSERT_EQ(api.DbiAddDriver(nullptr, "BRIDGE", "DLL32=VKODBC32.DLL\nODBC DRIVER=SQLite3"),
              DBIERR_NONE);
    same("several changes");
    ASSERT_EQ(api.DbiModifyAlias(nullptr, "Shop", "USER NAME=copied"),
              DBIERR_NONE);  // virtual: copied
    ASSERT_EQ(api.DbiModifyDriver(nullptr, "SQLite3", "DRIVER FLAGS=1"), DBIERR_NONE);
    same("copies of virtual objects");
    ASSERT_EQ(api.DbiDeleteAlias(nullptr, "FIRST"), DBIERR_NONE);
    ASSERT_EQ(api.DbiDeleteAlias(nullptr, "SECOND"), DBIERR_NONE);
    ASSERT_EQ(api.DbiDeleteAlias(nullptr, "Shop"), DBIERR_NONE);
    ASSERT_EQ(api.DbiDeleteDriver(nullptr, "BRIDGE"), DBIERR_NONE);
    same("last alias deleted");
    hDBICfg cfg = nullptr;
    ASSERT_EQ(api.DbiOpenCfgFile(MakeFileWhileRunning("m.cfg").c_str(), 0, &cfg), DBIERR_NONE);
    ASSERT_EQ(api.DbiMergeCfgFile(nullptr, cfg, 0), DBIERR_NONE);
    ASSERT_EQ(api.DbiCloseCfgFile(&cfg), DBIERR_NONE);
    same("merged file");
}

TEST_F(EngineFiles, DefaultConfigurationToolWritesAFileTheEngineKeepsByteForByte)
{
    const std::string tool = std::string(MYR_BINARY_DIR) + "/engine/myr-defaultcfg";
    const std::string cfg = Path("MYR.CFG");
    const std::string run = "'" + tool + "' '" + cfg + "' '" + Dir() + "' 2>/dev/null";
    ASSERT_EQ(std::system(run.c_str()), 0);
    const std::string bytes = ReadFile(cfg);
    Init(cfg);
    EXPECT_EQ(ActiveFile(), cfg);
    EXPECT_EQ(AliasList(), "DEMO\tSTANDARD\nDEMO_ORACLE\tORACLE\n");
    hDBIDb db = nullptr;
    ASSERT_EQ(api.DbiOpenDatabase(nullptr, "DEMO", nullptr, &db), DBIERR_NONE) << ErrorStackText();
    ASSERT_EQ(api.DbiCloseDatabase(&db), DBIERR_NONE);
    ASSERT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(ReadFile(cfg), bytes);
    EXPECT_NE(std::system(run.c_str()), 0) << "an existing file is left alone";
    EXPECT_EQ(ReadFile(cfg), bytes);
}

TEST_F(EngineFiles, SavesOfAFileLaidOutByHandWriteWhatAFullWriteWrites)
{
    const std::string path = Path("hand.cfg");
    WriteFile(path, ";MYRCFG 1 UTF-8\r\n; kept by hand\r\n[\\DATABASES\\ONE\\DB "
                    "INFO]\r\nTYPE=STANDARD\r\nPATH=/1\r\n"
                    "[\\DATABASES\\TWO\\DB INFO]\r\nTYPE=STANDARD\r\nPATH=/2\r\n");
    const std::string full = Path("full.cfg");
    Init();
    ASSERT_EQ(Activate(path), DBIERR_NONE) << ErrorStackText();
    for (const char *change : {"PATH=/one", "PATH=/uno"}) {
        ASSERT_EQ(api.DbiModifyAlias(nullptr, "ONE", change), DBIERR_NONE);
        ASSERT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
        ASSERT_EQ(api.DbiSaveCfgAs(nullptr, full.c_str(), 1), DBIERR_NONE);
        EXPECT_EQ(ReadFile(path), ReadFile(full)) << change;
        EXPECT_NE(ReadFile(path).find(std::string("\n") + change + "\n"), std::string::npos)
            << change;
    }
}

// The check for another application's save compares the file's bytes with what this process
// last read or wrote, through a sum of them. After a load, a save that writes only the change and
// a save that writes everything, the same bytes put back under a new inode are no change, and
// the same bytes with one byte changed are: the next save keeps that byte (merged, or refused
// when it lies in the alias this process changed).
TEST_F(EngineFiles, TheSameBytesPutBackAreNoConflictButOneByteChangedIs)
{
    auto putBack = [&](const std::string &path, std::string bytes, size_t flip) {
        if (flip < bytes.size())
            bytes[flip] = bytes[flip] == 'A' ? 'B' : 'A';
        WriteFile(path + ".new", bytes);
        ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    };
    const struct {
        const char *name;
        bool byHand;  // CR LF: the first save writes everything
    } files[] = {{"written.cfg", false}, {"hand.cfg", true}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        std::string path = MakeBigFile(f.name, 2000);  // several 64 KiB steps
        if (f.byHand) {
            std::string crlf;
            for (char c : ReadFile(path))
                crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            WriteFile(path, crlf);
        }
        Init(path);
        putBack(path, ReadFile(path), std::string::npos);
        for (const char *value : {"PATH=/first", "PATH=/second", "PATH=/third"}) {
            SCOPED_TRACE(value);
            ASSERT_EQ(api.DbiModifyAlias(nullptr, "ALIAS101000", value), DBIERR_NONE);
            ASSERT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
            putBack(path, ReadFile(path), std::string::npos);
        }
        const std::string mine = ReadFile(path);
        int round = 0;
        // In values, so that the file stays in path order.
        for (size_t flip : {mine.find("/data/ALIAS100001") + 6, mine.find("/data/ALIAS101500") + 6,
                            mine.size() - 3}) {
            putBack(path, ReadFile(path), flip);
            const std::string theirs = ReadFile(path);
            // A value of the same length: the bytes keep their places.
            const std::string value = "PATH=/data/ALIAS1005r" + std::to_string(++round);
            ASSERT_EQ(api.DbiModifyAlias(nullptr, "ALIAS100500", value.c_str()), DBIERR_NONE);
            const DBIResult rc = api.DbiSaveCfg(nullptr);
            const std::string now = ReadFile(path);
            ASSERT_EQ(now.size(), theirs.size()) << "byte " << flip;
            EXPECT_EQ(now[flip], theirs[flip]) << "byte " << flip << " was lost";
            if (rc == DBIERR_NONE)
                EXPECT_NE(now.find(value), std::string::npos) << "byte " << flip;
            else
                EXPECT_EQ(rc, DBIERR_CFGCHANGED) << "byte " << flip;
        }
        Exit();
    }
}

// Open, a save, Save As onto the same file and the merge of a file of the same content leave
// a file whose content would not change as it is: its bytes with their comments, its inode and
// its modification time.
TEST_F(EngineFiles, AFileWhoseContentWouldNotChangeIsLeftAlone)
{
    const std::string path = MakeFile("kept.cfg", "ALPHA");
    std::string bytes = ReadFile(path);
    bytes.insert(bytes.find('\n') + 1, "; written by hand, kept\n");
    WriteFile(path, bytes);
    const std::string same = MakeFile("same.cfg", "ALPHA");
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    Init();
    const struct {
        const char *step;
        std::function<DBIResult()> run;
    } steps[] = {
        {"open", [&] { return Activate(path); }},
        {"save", [&] { return api.DbiSaveCfg(nullptr); }},
        {"save as the same file", [&] { return api.DbiSaveCfgAs(nullptr, path.c_str(), 1); }},
        {"merge of the same content",
         [&] {
             hDBICfg cfg = nullptr;
             DBIResult rc = api.DbiOpenCfgFile(same.c_str(), 0, &cfg);
             if (rc == DBIERR_NONE)
                 rc = api.DbiMergeCfgFile(nullptr, cfg, 0);
             api.DbiCloseCfgFile(&cfg);
             return rc == DBIERR_NONE ? api.DbiSaveCfg(nullptr) : rc;
         }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        ASSERT_EQ(step.run(), DBIERR_NONE) << ErrorStackText();
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(ReadFile(path), bytes);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    EXPECT_EQ(AliasList(), "ALPHA\tSTANDARD\n");
}
