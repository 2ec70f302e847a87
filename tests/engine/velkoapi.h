// Test access to the real engine library: loaded at run time and bound by ordinal through its
// export table, exactly as the program binds it, plus a hermetic environment per test.
#pragma once

#include "velko.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct VelkoApi {
#define VELKO_TEST_SLOT(ord, name, params, args) DBIResult(*name) params = nullptr;
    VELKO_ENTRY_POINTS(VELKO_TEST_SLOT)
#undef VELKO_TEST_SLOT
    void *module = nullptr;
};

// The library, loaded once per test process and kept loaded.
const VelkoApi &Api();
std::string LibraryPath();

// The error stack of the last failing call as "code: message" lines ("code: [native] message"
// with withNative).
std::string ErrorStackText(bool withNative = false);
// First message on the error stack.
std::string LastMessage();

// Multi-line text out of a call with the (buffer, size, out length) convention.
template<class F>
std::string ReadText(F &&call)
{
    uint32_t len = 0;
    DBIResult rc = call(nullptr, 0u, &len);
    if (rc != DBIERR_NONE)
        return "<error " + std::to_string(rc) + ">";
    std::string buf(len + 1, '\0');
    rc = call(buf.data(), static_cast<uint32_t>(buf.size()), &len);
    if (rc != DBIERR_NONE)
        return "<error " + std::to_string(rc) + ">";
    buf.resize(len);
    return buf;
}

std::vector<std::string> Lines(const std::string &text);
std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &bytes);
bool FileExists(const std::string &path);

// A temporary directory with its own machine and user hive, runtime directory and ODBC
// configuration; the engine is initialised on the configuration file named in SetUp (none by
// default) and exited in TearDown.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Initialises the engine with DBIEnv.szIniFile = file ("" = registry CONFIGFILE01).
    void Init(const std::string &file = "");
    void Exit();
    // Writes the machine hive with the engine key and the given values (name, value) pairs.
    void WriteMachineHive(const std::vector<std::pair<std::string, std::string>> &values);
    // Writes odbcinst.ini (with the SQLite ODBC driver as "SQLite3") and odbc.ini.
    void WriteOdbc(const std::string &odbcIni, const std::string &extraDrivers = "");
    // Replaces odbcinst.ini as a whole.
    void WriteOdbcInst(const std::string &odbcinstIni);

    std::string Dir() const { return m_dir; }
    std::string Path(const std::string &name) const { return m_dir + "/" + name; }

    hDBISes Session() const;
    std::string Section(const std::string &path, hDBISes s = nullptr) const;
    std::string AliasList(hDBISes s = nullptr) const;
    void SetModes(uint16_t modes, hDBISes s = nullptr) const;
    std::string ActiveFile() const;

    const VelkoApi &api = Api();
    int m_inits = 0;

private:
    std::string m_dir;
};

// Runs the helper program (velko_peer) with the given arguments; returns its exit status.
int RunPeer(const std::vector<std::string> &args);
// Starts the helper program and returns its pid once it printed "ready"; its stdin is a pipe
// whose write end is returned in *stdinFd (close it to let the peer exit).
int StartPeer(const std::vector<std::string> &args, int *stdinFd);
int WaitPeer(int pid);
