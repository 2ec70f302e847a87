// 10,000 aliases, each with 5 parameters, in a configuration file, and the same 10,000 data
// sources in an odbc.ini. Measures, in one run (median of several rounds):
//   (a) engine init + open the file + make it active + list all alias names with their drivers,
//       through the entry points bound by ordinal;
//   (b) modify one alias and save, against copying the file with cp;
//   (c) odbcinst -q -s with ODBCINI pointing at the odbc.ini (and how many names it returned).
#include "velko.h"

#include "platform/libload.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs a program (no shell); returns its standard output.
std::string Run(const std::vector<std::string>& args)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        std::exit(1);
    close(out[1]);
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return text;
}

}  // namespace

int main()
{
    constexpr int kAliases = 10000;
    char templ[] = "/tmp/myr-engine-bench-XXXXXX";
    const std::string dir = mkdtemp(templ);
    const std::string cfg = dir + "/bench.cfg";
    const std::string odbcIni = dir + "/odbc.ini";
    setenv("MYR_SYSTEM_REGISTRY", (dir + "/system.reg").c_str(), 1);
    setenv("MYR_ENGINE_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    setenv("ODBCSYSINI", dir.c_str(), 1);
    {
        std::ofstream f(cfg, std::ios::binary);
        f << ";MYRCFG 1 UTF-8\n";
        for (int i = 0; i < kAliases; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "ALIAS%05d", i);
            f << "\n[\\DATABASES\\" << name << "\\DB INFO]\nTYPE=" << (i % 2 ? "STANDARD" : "SQLITEBRIDGE")
              << "\n\n[\\DATABASES\\" << name << "\\DB OPEN]\nODBC DSN=" << name << "\nUSER NAME=user" << i
              << "\nOPEN MODE=READ/WRITE\nSCHEMA CACHE SIZE=8\nBATCH COUNT=200\n";
        }
        f << "\n[\\DRIVERS\\SQLITEBRIDGE\\DB OPEN]\nODBC DSN=\n\n[\\DRIVERS\\SQLITEBRIDGE\\INIT]\nDLL32=VKODBC32.DLL\n"
             "ODBC DRIVER=SQLite3\n\n[\\SYSTEM\\INIT]\nVERSION=4.0\nAUTO ODBC=FALSE\n";
        std::ofstream o(odbcIni, std::ios::binary);
        for (int i = 0; i < kAliases; ++i)
            o << "[ALIAS" << (i < 10000 ? std::string(5 - std::to_string(i).size(), '0') : "") << i
              << "]\nDriver=SQLite3\nDatabase=/tmp/db" << i << ".db\nDescription=bench\nTimeout=1000\nStepAPI=0\n\n";
        std::ofstream(dir + "/odbcinst.ini") << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n";
    }

    void* lib = myr::LoadModule(MYR_ENGINE_LIBRARY);
    if (!lib) {
        std::fprintf(stderr, "cannot load %s\n", MYR_ENGINE_LIBRARY);
        return 1;
    }
#define BIND(ord, name, params, args) auto name = reinterpret_cast<DBIResult(*) params>(myr::ProcByOrdinal(lib, ord));
    VELKO_ENTRY_POINTS(BIND)
#undef BIND
    (void)DbiGetCursorProps;

    std::vector<double> a, b, cp, c, modify;
    size_t listed = 0, odbcNames = 0;
    for (int round = 0; round < 5; ++round) {
        auto t0 = Clock::now();
        if (DbiInitFn(400, nullptr) != 0)
            return 1;
        hDBICfg h = nullptr;
        if (DbiOpenCfgFile(cfg.c_str(), 0, &h) != 0 || DbiSetProp(nullptr, sysCFGACTIVE, reinterpret_cast<uintptr_t>(h)) != 0)
            return 1;
        uint32_t len = 0;
        DbiGetAliasList(nullptr, nullptr, 0, &len);
        std::string buf(len + 1, '\0');
        if (DbiGetAliasList(nullptr, buf.data(), len + 1, &len) != 0)
            return 1;
        auto t1 = Clock::now();
        listed = static_cast<size_t>(std::count(buf.begin(), buf.end(), '\n'));
        a.push_back(Ms(t0, t1));

        auto t2 = Clock::now();
        const std::string change = "USER NAME=round" + std::to_string(round);
        if (DbiModifyAlias(nullptr, "ALIAS05000", change.c_str()) != 0)
            return 1;
        auto tm = Clock::now();
        if (DbiSaveCfg(nullptr) != 0)
            return 1;
        auto t3 = Clock::now();
        b.push_back(Ms(t2, t3));
        modify.push_back(Ms(t2, tm));
        DbiExit();

        auto t4 = Clock::now();
        Run({"cp", cfg, dir + "/copy.cfg"});
        auto t5 = Clock::now();
        cp.push_back(Ms(t4, t5));

        setenv("ODBCINI", odbcIni.c_str(), 1);
        auto t6 = Clock::now();
        const std::string out = Run({"odbcinst", "-q", "-s"});
        auto t7 = Clock::now();
        unsetenv("ODBCINI");
        c.push_back(Ms(t6, t7));
        odbcNames = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
    }
    const double ma = Median(a), mb = Median(b), mcp = Median(cp), mc = Median(c);
    std::printf("aliases in the file: %d (5 parameters each), file size %ld bytes\n", kAliases,
                static_cast<long>(std::ifstream(cfg, std::ios::binary | std::ios::ate).tellg()));
    std::printf("(a) init + open + activate + list %zu names with drivers: %8.2f ms\n", listed, ma);
    std::printf("(b) modify one alias + save:                         %8.2f ms\n", mb);
    std::printf("    of which the modify:                             %8.2f ms\n", Median(modify));
    std::printf("    cp of the file:                                  %8.2f ms   ratio (b)/cp = %.2f (target < 3)\n", mcp,
                mb / mcp);
    std::printf("(c) odbcinst -q -s on the odbc.ini:                  %8.2f ms   names returned: %zu of %d\n", mc,
                odbcNames, kAliases);
    std::printf("    ratio (a)/(c) = %.3f (target < 1)\n", ma / mc);
    Run({"rm", "-rf", dir});
    return 0;
}
