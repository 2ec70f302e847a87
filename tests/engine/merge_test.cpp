// Two programs saving one configuration file: merging setting by setting, what a failed save
// leaves in memory, re-reading the file, and telling that it changed however it was written.
#include "velkoapi.h"

#include "platform/fileio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const char kSmall[] = ";MYRCFG 1 UTF-8\n"
                      "\n[\\DATABASES\\A\\DB INFO]\nTYPE=STANDARD\nPATH=/a\n"
                      "\n[\\DATABASES\\B\\DB INFO]\nTYPE=STANDARD\nPATH=/b\n"
                      "\n[\\DATABASES\\C\\DB INFO]\nTYPE=STANDARD\nPATH=/c\n"
                      "\n[\\SYSTEM\\FORMATS\\DATE]\nSEPARATOR=/\n"
                      "\n[\\SYSTEM\\FORMATS\\TIME]\nSEPARATOR=:\n"
                      "\n[\\SYSTEM\\INIT]\nLANGDRIVER=ascii\n";

struct Answer {
    int calls = 0;
    int16_t select = 0;
    std::string message;
    std::string details;  // the whole question, after the record
};

// The record and room for the whole question after it.
struct InputBuffer {
    CBInputReq record;
    char details[4096];
};

uint16_t AnswerRequest(uint16_t, uintptr_t client, void *buf)
{
    auto *a = reinterpret_cast<Answer *>(client);
    auto *req = static_cast<CBInputReq *>(buf);
    ++a->calls;
    a->message = req->szMsg;
    a->details = static_cast<InputBuffer *>(buf)->details;
    if (a->select == 0)
        return cbrUSEDEF;
    req->iSelected = a->select;
    return cbrCHKINPUT;
}

class EngineMerge : public EngineTest {
protected:
    // Saves bytes over path as another program does: a new file renamed over it, under the
    // file's lock as every engine application takes it.
    void SaveAsOther(const std::string &path, const std::string &bytes)
    {
        EditAsOther(path, [&](const std::string &) { return bytes; });
    }
    void EditAsOther(const std::string &path,
                     const std::function<std::string(const std::string &)> &edit)
    {
        myr::FileLock lock;
        std::string error;
        ASSERT_TRUE(lock.Acquire(path, &error)) << error;
        WriteFile(path + ".other", edit(ReadFile(path)));
        ASSERT_EQ(rename((path + ".other").c_str(), path.c_str()), 0);
    }
    // The PATH line of an alias's parameters.
    std::string Param(const std::string &alias)
    {
        for (const std::string &line : Lines(ReadText([&](char *b, uint32_t n, uint32_t *l) {
                 return api.DbiGetAliasParams(nullptr, alias.c_str(), b, n, l);
             })))
            if (line.rfind("PATH=", 0) == 0)
                return line;
        return "<none>";
    }
    void AnswerWith(Answer &answer)
    {
        static InputBuffer buf;
        ASSERT_EQ(api.DbiRegisterCallBack(nullptr, cbINPUTREQ, reinterpret_cast<uintptr_t>(&answer),
                                          sizeof buf, &buf, &AnswerRequest),
                  DBIERR_NONE);
    }
};

std::string Replaced(std::string text,
                     const std::vector<std::pair<std::string, std::string>> &edits)
{
    for (const auto &[from, to] : edits) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

// What this process changed and what another program saved meanwhile, setting by setting: only
// the same setting changed differently on both sides is asked about (with both values), each
// answer touches only those settings, and a rename or deletion of an object the other side
// changed is asked about as such, never leaving both names.
TEST_F(EngineMerge, ASaveMergesSettingBySettingAndAsksOnlyAboutTheSameSetting)
{
    using Edit = std::function<void(const VelkoApi &)>;
    const auto modify = [](const char *alias, const char *line) -> Edit {
        return [=](const VelkoApi &engine) {
            ASSERT_EQ(engine.DbiModifyAlias(nullptr, alias, line), DBIERR_NONE);
        };
    };
    const auto section = [](const char *path, const char *line) -> Edit {
        return [=](const VelkoApi &engine) {
            ASSERT_EQ(engine.DbiMergeCfgSection(nullptr, path, line, nullptr), DBIERR_NONE);
        };
    };
    const struct Case {
        const char *name;
        std::vector<Edit> mine;
        std::vector<std::pair<std::string, std::string>> theirs;
        int16_t answer;  // 0: no question expected
        DBIResult result;
        std::vector<std::string> present, absent;
        const char *named;   // in the question
        const char *detail;  // in the whole question
    } cases[] = {
        {"other aliases",
         {modify("A", "PATH=/a1")},
         {{"PATH=/b", "PATH=/b2"}},
         0,
         DBIERR_NONE,
         {"PATH=/a1", "PATH=/b2"},
         {},
         nullptr,
         nullptr},
        {"same change on both sides",
         {modify("A", "PATH=/a2")},
         {{"PATH=/a", "PATH=/a2"}},
         0,
         DBIERR_NONE,
         {"PATH=/a2"},
         {},
         nullptr,
         nullptr},
        {"system settings and a format",
         {section("\\SYSTEM\\INIT", "LANGDRIVER=DBWINUS0")},
         {{"SEPARATOR=/", "SEPARATOR=."}},
         0,
         DBIERR_NONE,
         {"LANGDRIVER=DBWINUS0", "SEPARATOR=."},
         {},
         nullptr,
         nullptr},
        {"two formats",
         {section("\\SYSTEM\\FORMATS\\TIME", "SEPARATOR=.")},
         {{"SEPARATOR=/", "SEPARATOR=-"}},
         0,
         DBIERR_NONE,
         {"SEPARATOR=.", "SEPARATOR=-"},
         {},
         nullptr,
         nullptr},
        {"an alias added on each side",
         {[](const VelkoApi &engine) {
             ASSERT_EQ(engine.DbiAddAlias(nullptr, "D", "STANDARD", "PATH=/d"), DBIERR_NONE);
         }},
         {{"PATH=/c\n", "PATH=/c\n\n[\\DATABASES\\E\\DB INFO]\nTYPE=STANDARD\nPATH=/e\n"}},
         0,
         DBIERR_NONE,
         {"PATH=/d", "PATH=/e"},
         {},
         nullptr,
         nullptr},
        {"same alias: overwrite mine keeps their other change",
         {modify("A", "PATH=/a1")},
         {{"PATH=/a", "PATH=/a2"}, {"PATH=/c", "PATH=/c2"}},
         1,
         DBIERR_NONE,
         {"PATH=/a1", "PATH=/c2"},
         {"PATH=/a2"},
         "alias A",
         nullptr},
        {"same alias: keep theirs saves my other change",
         {modify("A", "PATH=/a1"), modify("B", "PATH=/b1")},
         {{"PATH=/a", "PATH=/a2"}},
         2,
         DBIERR_NONE,
         {"PATH=/a2", "PATH=/b1"},
         {"PATH=/a1"},
         "alias A",
         nullptr},
        {"same format: cancel saves nothing",
         {section("\\SYSTEM\\FORMATS\\DATE", "SEPARATOR=.")},
         {{"SEPARATOR=/", "SEPARATOR=-"}},
         3,
         DBIERR_CFGCHANGED,
         {"SEPARATOR=-"},
         {"SEPARATOR=."},
         "format DATE",
         nullptr},
        {"deleted there, changed here",
         {modify("A", "PATH=/a1")},
         {{"\n[\\DATABASES\\A\\DB INFO]\nTYPE=STANDARD\nPATH=/a\n", ""}},
         1,
         DBIERR_NONE,
         {"PATH=/a1"},
         {},
         "alias A (deleted)",
         "the other program deleted alias A; this program changed it"},
        {"deleted here, changed there",
         {[](const VelkoApi &engine) {
             ASSERT_EQ(engine.DbiDeleteAlias(nullptr, "B"), DBIERR_NONE);
         }},
         {{"PATH=/b", "PATH=/b2"}},
         2,
         DBIERR_NONE,
         {"PATH=/b2"},
         {},
         "alias B",
         nullptr},
        {"same alias, other settings: no question",
         {modify("A", "PATH=/a1")},
         {{"PATH=/a\n", "PATH=/a\nENABLE BCD=TRUE\n"}},
         0,
         DBIERR_NONE,
         {"PATH=/a1", "ENABLE BCD=TRUE"},
         {},
         nullptr,
         nullptr},
        {"same setting: overwrite mine writes only that setting",
         {modify("A", "PATH=/a1")},
         {{"PATH=/a\n", "PATH=/a2\nENABLE BCD=TRUE\n"}},
         1,
         DBIERR_NONE,
         {"PATH=/a1", "ENABLE BCD=TRUE"},
         {"PATH=/a2"},
         "alias A PATH",
         "alias A, PATH: theirs \"/a2\", mine \"/a1\""},
        {"renamed there, changed here: overwrite mine renames mine",
         {modify("A", "PATH=/a1")},
         {{"\n[\\DATABASES\\A\\DB INFO]\nTYPE=STANDARD\nPATH=/a\n", ""},
          {"PATH=/c\n", "PATH=/c\n\n[\\DATABASES\\Z\\DB INFO]\nTYPE=STANDARD\nPATH=/a\n"}},
         1,
         DBIERR_NONE,
         {"[\\DATABASES\\Z\\DB INFO]\nTYPE=STANDARD\nPATH=/a1"},
         {"[\\DATABASES\\A\\DB INFO]"},
         "alias A (renamed to Z)",
         "the other program renamed A to Z; this program changed A"},
        {"renamed there, changed here: keep theirs",
         {modify("A", "PATH=/a1")},
         {{"\n[\\DATABASES\\A\\DB INFO]\nTYPE=STANDARD\nPATH=/a\n", ""},
          {"PATH=/c\n", "PATH=/c\n\n[\\DATABASES\\Z\\DB INFO]\nTYPE=STANDARD\nPATH=/a\n"}},
         2,
         DBIERR_NONE,
         {"[\\DATABASES\\Z\\DB INFO]\nTYPE=STANDARD\nPATH=/a"},
         {"[\\DATABASES\\A\\DB INFO]", "PATH=/a1"},
         "alias A (renamed to Z)",
         nullptr},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("merge" + std::to_string(++round) + ".cfg");
        WriteFile(path, kSmall);
        Init(path);
        Answer answer;
        answer.select = c.answer;
        AnswerWith(answer);
        for (const Edit &edit : c.mine)
            edit(api);
        const std::string theirs = Replaced(kSmall, c.theirs);
        SaveAsOther(path, theirs);
        EXPECT_EQ(api.DbiSaveCfg(nullptr), c.result) << ErrorStackText();
        EXPECT_EQ(answer.calls, c.answer ? 1 : 0);
        if (c.named) {
            EXPECT_NE(answer.message.find(c.named), std::string::npos) << answer.message;
        }
        if (c.detail) {
            EXPECT_NE(answer.details.find(c.detail), std::string::npos) << answer.details;
        }
        const std::string saved = ReadFile(path);
        for (const std::string &text : c.present)
            EXPECT_NE(saved.find(text + "\n"), std::string::npos) << text << "\n" << saved;
        for (const std::string &text : c.absent)
            EXPECT_EQ(saved.find(text + "\n"), std::string::npos) << text << "\n" << saved;
        if (c.result != DBIERR_NONE) {
            EXPECT_EQ(saved, theirs) << "a refused save leaves their file";
            EXPECT_NE(LastMessage().find(c.named), std::string::npos) << LastMessage();
        }
        // Whatever happened, memory holds exactly what is on disk now: saving again writes
        // nothing.
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        EXPECT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(before.st_ino, after.st_ino) << "saved again although nothing changed";
        Exit();
    }
}

// A save that fails for any reason leaves in memory what is on disk: the alias added is gone,
// the value changed is the stored one again, and a retry after the cause is gone saves the
// change made again.
TEST_F(EngineMerge, AFailedSaveLeavesTheFileOnDiskInMemory)
{
    const std::string path = Path("failed.cfg");
    WriteFile(path, kSmall);
    Init(path);
    ASSERT_EQ(api.DbiAddAlias(nullptr, "NEW", "STANDARD", "PATH=/n"), DBIERR_NONE);
    ASSERT_EQ(api.DbiModifyAlias(nullptr, "A", "PATH=/changed"), DBIERR_NONE);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(api.DbiSaveCfg(nullptr), DBIERR_WRITEERR);
    EXPECT_EQ(AliasList().find("NEW\t"), std::string::npos) << AliasList();
    EXPECT_EQ(Param("A"), "PATH=/a");
    EXPECT_EQ(ReadFile(path), kSmall);

    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(api.DbiModifyAlias(nullptr, "A", "PATH=/changed"), DBIERR_NONE);
    ASSERT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
    EXPECT_NE(ReadFile(path).find("PATH=/changed\n"), std::string::npos);
    EXPECT_EQ(ReadFile(path).find("PATH=/n\n"), std::string::npos) << "the dropped alias stays out";
}

// DbiReloadCfg reads the file only when it changed; unsaved changes are kept on top of the file
// read or dropped, as asked.
TEST_F(EngineMerge, ReloadReadsAChangedFileAndKeepsOrDropsUnsavedChanges)
{
    const std::string path = Path("reload.cfg");
    WriteFile(path, kSmall);
    Init(path);
    uint16_t reloaded = 9;
    ASSERT_EQ(api.DbiReloadCfg(nullptr, DBIRELOAD_KEEP, &reloaded), DBIERR_NONE);
    EXPECT_EQ(reloaded, 0) << "the file did not change";
    EXPECT_EQ(api.DbiReloadCfg(nullptr, 7, &reloaded), DBIERR_INVALIDPARAM);

    SaveAsOther(path, Replaced(kSmall, {{"PATH=/b", "PATH=/b2"}}));
    ASSERT_EQ(api.DbiModifyAlias(nullptr, "A", "PATH=/mine"), DBIERR_NONE);
    ASSERT_EQ(api.DbiReloadCfg(nullptr, DBIRELOAD_KEEP, &reloaded), DBIERR_NONE);
    EXPECT_EQ(reloaded, 1);
    EXPECT_EQ(Param("A"), "PATH=/mine") << "kept";
    EXPECT_EQ(Param("B"), "PATH=/b2") << "read";

    SaveAsOther(path, Replaced(kSmall, {{"PATH=/c", "PATH=/c3"}}));
    ASSERT_EQ(api.DbiReloadCfg(nullptr, DBIRELOAD_DISCARD, &reloaded), DBIERR_NONE);
    EXPECT_EQ(reloaded, 1);
    EXPECT_EQ(Param("A"), "PATH=/a") << "dropped";
    EXPECT_EQ(Param("B"), "PATH=/b");
    EXPECT_EQ(Param("C"), "PATH=/c3");

    // A file that no longer parses changes nothing.
    SaveAsOther(path, std::string(kSmall) + "garbage\n");
    EXPECT_EQ(api.DbiReloadCfg(nullptr, DBIRELOAD_KEEP, &reloaded), DBIERR_CFGINVALID);
    EXPECT_EQ(Param("C"), "PATH=/c3");
}

// Another program rewrites the file in place with the same size and puts its modification time
// back: its change time still tells, and neither a reload nor a save misses the change.
TEST_F(EngineMerge, AnInPlaceEditOfTheSameSizeWithItsTimePutBackIsSeen)
{
    const std::string path = Path("inplace.cfg");
    WriteFile(path, kSmall);
    struct stat old {};
    ASSERT_EQ(stat(path.c_str(), &old), 0);
    Init(path);
    const auto editInPlace = [&](const std::string &from, const std::string &to) {
        const std::string bytes = Replaced(ReadFile(path), {{from, to}});
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        const timespec times[2] = {old.st_atim, old.st_mtim};
        ASSERT_EQ(futimens(fd, times), 0);
        close(fd);
        struct stat now {};
        ASSERT_EQ(stat(path.c_str(), &now), 0);
        ASSERT_EQ(now.st_size, old.st_size);
        ASSERT_EQ(now.st_ino, old.st_ino);
        ASSERT_EQ(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
    };
    editInPlace("PATH=/b", "PATH=/x");
    uint16_t reloaded = 0;
    ASSERT_EQ(api.DbiReloadCfg(nullptr, DBIRELOAD_KEEP, &reloaded), DBIERR_NONE);
    EXPECT_EQ(reloaded, 1);
    EXPECT_EQ(Param("B"), "PATH=/x");

    editInPlace("PATH=/c", "PATH=/y");
    ASSERT_EQ(api.DbiModifyAlias(nullptr, "A", "PATH=/z"), DBIERR_NONE);
    ASSERT_EQ(api.DbiSaveCfg(nullptr), DBIERR_NONE) << ErrorStackText();
    const std::string saved = ReadFile(path);
    EXPECT_NE(saved.find("PATH=/y\n"), std::string::npos) << "their edit was kept";
    EXPECT_NE(saved.find("PATH=/z\n"), std::string::npos);
}

// Another program rewrites the file in place slowly, pausing between its writes: a reload
// meanwhile takes either the old file or the whole new one, never a part of it.
TEST_F(EngineMerge, AFileBeingWrittenInPlaceIsNeverTakenHalfWritten)
{
    const auto file = [](int aliases) {
        std::string text = ";MYRCFG 1 UTF-8\n";
        for (int i = 0; i < aliases; ++i)
            text += "\n[\\DATABASES\\ALIAS" + std::to_string(10000 + i) +
                    "\\DB INFO]\nTYPE=STANDARD\nPATH=/p" + std::to_string(i) + "\n";
        return text;
    };
    const std::string path = Path("slow.cfg");
    WriteFile(path, file(100));
    Init(path);
    const std::string full = file(10000);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        const size_t step = full.size() / 10 + 1;
        for (size_t at = 0; fd >= 0 && at < full.size(); at += step) {
            const size_t n = std::min(step, full.size() - at);
            if (write(fd, full.data() + at, n) != ssize_t(n))
                break;
            usleep(40000);
        }
        if (fd >= 0)
            close(fd);
        done = true;
    });
    int reloads = 0;
    while (!done) {
        uint16_t reloaded = 0;
        const DBIResult rc = api.DbiReloadCfg(nullptr, DBIRELOAD_KEEP, &reloaded);
        EXPECT_TRUE(rc == DBIERR_NONE || rc == DBIERR_CFGINVALID) << ErrorStackText();
        const std::string list = AliasList();
        const auto count = std::count(list.begin(), list.end(), '\n');
        EXPECT_TRUE(count == 100 || count == 10000) << count << " aliases taken";
        ++reloads;
        usleep(5000);
    }
    writer.join();
    EXPECT_GE(reloads, 1);
    ASSERT_EQ(api.DbiReloadCfg(nullptr, DBIRELOAD_KEEP, nullptr), DBIERR_NONE);
    const std::string list = AliasList();
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 10000);
}

// A program killed while it saves a merge leaves the file old or new, never a mix: it always
// reads, and every change another program saved before the kill is in it.
TEST_F(EngineMerge, AKillDuringAMergedSaveLeavesTheOldOrTheNewFile)
{
    std::string text = ";MYRCFG 1 UTF-8\n";
    for (int i = 0; i < 3000; ++i)
        text += "\n[\\DATABASES\\ALIAS" + std::to_string(10000 + i) +
                "\\DB INFO]\nTYPE=STANDARD\nPATH=/p\n";
    const std::string path = Path("killed.cfg");
    WriteFile(path, text);
    std::vector<std::string> theirs;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        int in = -1;
        // The loop pauses between saves: the lock is not fair, and this test's edits must get
        // it within the lock wait however loaded the machine is.
        const int peer = StartPeer({path, "saveloop", "LOOP" + std::to_string(round), "2"}, &in);
        ASSERT_GT(peer, 0);
        for (int k = 0; k < 3; ++k) {
            // Their aliases sort after every other, so appending keeps the file in order.
            theirs.push_back("ZZ" + std::to_string(round) + std::to_string(k));
            EditAsOther(path, [&](const std::string &bytes) {
                return bytes + "\n[\\DATABASES\\" + theirs.back() +
                       "\\DB INFO]\nTYPE=STANDARD\nPATH=/t\n";
            });
            usleep(static_cast<useconds_t>(3000 * (round + k)));
        }
        kill(peer, SIGKILL);
        close(in);
        WaitPeer(peer);
        hDBICfg cfg = nullptr;
        Init();
        ASSERT_EQ(api.DbiOpenCfgFile(path.c_str(), 0, &cfg), DBIERR_NONE) << ErrorStackText();
        api.DbiCloseCfgFile(&cfg);
        Exit();
        const std::string now = ReadFile(path);
        for (const std::string &alias : theirs)
            EXPECT_NE(now.find("[\\DATABASES\\" + alias + "\\DB INFO]"), std::string::npos)
                << alias;
    }
}
