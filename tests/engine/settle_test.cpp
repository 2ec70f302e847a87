// Reading a configuration file right after it changed: a file a MYR program saved is taken at
// once, however young; a file another program changes in place is left to settle first.
#include "engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;
using velko::Engine;

namespace {

std::string Bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Aliases(int from, int count, const std::string &path)
{
    std::string text = ";MYRCFG 1 UTF-8\n";
    for (int i = from; i < from + count; ++i)
        text += "\n[\\DATABASES\\ALIAS" + std::to_string(i) +
                "\\DB INFO]\nTYPE=STANDARD\nPATH=" + path + "\n";
    return text;
}

// The engine with hives, a runtime directory and files of its own, every file young: it
// settles only after an hour, and each wait is counted and runs the test's step instead of
// sleeping.
class SettleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = std::string(MYR_BINARY_DIR) + "/tests/engine/settle-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        ASSERT_EQ(mkdir(Path("run").c_str(), 0700), 0);
        setenv("MYR_ENGINE_RUNTIME_DIR", Path("run").c_str(), 1);
        setenv("MYR_SYSTEM_REGISTRY", Path("system.reg").c_str(), 1);
        setenv("MYR_USER_REGISTRY", Path("user.reg").c_str(), 1);
        m_previous = velko::SetSettleWait({int64_t(3600) * 1'000'000'000, [this](int64_t) {
                                               ++m_waits;
                                               if (m_duringWait)
                                                   std::exchange(m_duringWait, nullptr)();
                                           }});
    }
    void TearDown() override
    {
        while (Engine::Instance().Initialized())
            Engine::Instance().Exit();
        velko::SetSettleWait(std::move(m_previous));
        unsetenv("MYR_ENGINE_RUNTIME_DIR");
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Path(const std::string &name) const { return m_dir + "/" + name; }
    void Init(const std::string &file)
    {
        DBIEnv env{};
        std::snprintf(env.szIniFile, sizeof env.szIniFile, "%s", file.c_str());
        ASSERT_EQ(Engine::Instance().Init(DBI_INTERFACE_VERSION, &env), DBIERR_NONE);
    }
    // Writes the file in place, as editors and scripts that do not rename do.
    static void WriteInPlace(const std::string &path, std::string_view bytes)
    {
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
    }
    std::string AliasPath(const std::string &alias)
    {
        Engine &e = Engine::Instance();
        for (const velko::CfgEntry &entry : e.AliasParams(e.CurrentSession(), alias))
            if (entry.name == "PATH")
                return entry.value;
        return {};
    }

    int m_waits = 0;
    std::function<void()> m_duringWait;

private:
    std::string m_dir;
    velko::SettleWait m_previous;
};

// A script's commands one after the other: each reads what the one before saved, at once.
TEST_F(SettleTest, WhatAMyrProgramSavedIsReadBackWithoutWaiting)
{
    const std::string path = Path("a.cfg");
    std::ofstream(path) << Aliases(1, 3, "/old");
    Init(path);
    EXPECT_EQ(m_waits, 1) << "a file nobody recorded is left to settle";
    Engine &e = Engine::Instance();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string value = "/saved" + std::to_string(round);
        e.ModifyAlias(e.CurrentSession(), "ALIAS2", ("PATH=" + value).c_str());
        e.SaveActive(e.CurrentSession());  // spliced after the first save
        e.Exit();
        m_waits = 0;
        Init(path);
        EXPECT_EQ(m_waits, 0);
        EXPECT_EQ(AliasPath("ALIAS2"), value);
    }
    // Saved under another name, then opened.
    e.SaveCfgAs(e.CurrentSession(), Path("b.cfg"), false);
    m_waits = 0;
    velko::CfgFile &other = e.OpenCfgFile(Path("b.cfg"));
    EXPECT_EQ(m_waits, 0);
    EXPECT_NE(other.tree.Find({"DATABASES", "ALIAS2"}), nullptr);
}

// Another program changes a file that a MYR program saved: in place, the same size or not, or
// by renaming its own file over it. Each is left to settle, and a writer still at work is waited
// for: the reader takes the whole new file, never the part written so far.
TEST_F(SettleTest, AFileChangedByAnotherProgramAfterASaveIsStillLeftToSettle)
{
    const std::string path = Path("a.cfg");
    std::ofstream(path) << Aliases(1, 3, "/old");
    Init(path);
    Engine &e = Engine::Instance();
    e.ModifyAlias(e.CurrentSession(), "ALIAS2", "PATH=/new");
    e.SaveActive(e.CurrentSession());
    e.Exit();
    const std::string saved = Bytes(path);

    struct Case {
        const char *what;
        std::string bytes;
        bool rename;
    };
    std::string sameSize = saved;
    sameSize.replace(sameSize.find("/new"), 4, "/NEW");
    const Case cases[] = {{"in place, the same size", sameSize, false},
                          {"in place, longer", Aliases(1, 500, "/theirs"), false},
                          {"renamed over it", Aliases(1, 4, "/renamed"), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Put the saved file back as the save recorded it.
        Init(path);
        e.ModifyAlias(e.CurrentSession(), "ALIAS2", "PATH=/x");
        e.SaveActive(e.CurrentSession());
        e.ModifyAlias(e.CurrentSession(), "ALIAS2", "PATH=/new");
        e.SaveActive(e.CurrentSession());
        e.Exit();
        if (c.rename) {
            std::ofstream(Path("theirs.tmp")) << c.bytes;
            ASSERT_EQ(rename(Path("theirs.tmp").c_str(), path.c_str()), 0);
        } else {
            WriteInPlace(path, std::string_view(c.bytes).substr(0, c.bytes.size() / 2));
            m_duringWait = [&] { WriteInPlace(path, c.bytes); };  // the writer ends meanwhile
        }
        m_waits = 0;
        velko::FileIdentity id;
        const auto bytes = velko::ReadWholeFile(path, &id);
        EXPECT_GE(m_waits, 1);
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(*bytes == c.bytes) << bytes->size() << " bytes taken of " << c.bytes.size();
        EXPECT_EQ(id.hash, myr::Crc64(c.bytes));
        m_duringWait = nullptr;
    }
}

}  // namespace
