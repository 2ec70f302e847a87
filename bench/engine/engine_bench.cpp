// The engine with 1,000, 10,000 and 100,000 aliases (each with TYPE and five DB OPEN settings) in
// a configuration file, and the same names as data sources in an odbc.ini. For one or more builds
// of the engine library, measured in one run (medians of several rounds):
//   whole process: a child initialises the engine on the file, lists every alias with its driver
//     (length query, then the fill) and exits; wall and CPU time and peak memory (maxrss), against
//     min_reader on the same file and against odbcinst -q -s on the odbc.ini, with ODBCINI at
//     the big odbc.ini and ODBCSYSINI at a folder that holds an odbcinst.ini and no odbc.ini (so
//     that the file is read once), and the number of names odbcinst returns; the engine's peak
//     less that of the same child on a file of no aliases, against the file's size;
//   in process: init on the file, the list, DbiExit;
//   save after one change: one engine, many rounds of modifying one alias and saving, each round
//     followed by write + fsync + rename of the same bytes in the same process, and the same with
//     an fsync of the folder after the rename (median and minimum, wall and CPU);
//   save that merges: the same save when another program saved a change of another alias just
//     before it, against the plain save in the same rounds.
//
// usage: engine_bench [--sizes 1000,10000,100000] [--rounds N] [NAME=LIBRARY ...]
//   Without libraries: the engine library built with the benchmark, named "this". Naming
//   another build (for example the one on main) compares both in the same run.
#include "velko.h"

#include "platform/libload.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

[[noreturn]] void Die(const std::string &why)
{
    std::fprintf(stderr, "engine_bench: %s\n", why.c_str());
    std::exit(1);
}

std::string Self()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        Die("cannot find the benchmark's own program");
    return std::string(buf, static_cast<size_t>(n));
}

// ------------------------------------------------------------------------------------------------
// Child processes

struct ProcessRun {
    double wallMs = 0;
    double cpuMs = 0;
    double peakMiB = 0;
    std::string out;
};

// Runs a program (no shell) with extra environment settings; its standard output, times and
// peak memory.
ProcessRun Run(const std::vector<std::string> &args,
               const std::map<std::string, std::string> &env = {})
{
    std::vector<std::string> envText;
    for (char **e = environ; *e; ++e) {
        const std::string item = *e;
        if (!env.count(item.substr(0, item.find('='))))
            envText.push_back(item);
    }
    for (const auto &[name, value] : env)
        envText.push_back(name + "=" + value);
    std::vector<char *> envp;
    for (auto &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0)
        Die("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    ProcessRun run;
    const auto t0 = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        Die("cannot run " + args[0]);
    close(out[1]);
    char buf[65536];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        run.out.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    run.wallMs = Ms(t0, Clock::now());
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Die(args[0] + " " + (args.size() > 1 ? args[1] : "") + " failed");
    run.cpuMs = (double(ru.ru_utime.tv_sec) + double(ru.ru_stime.tv_sec)) * 1e3 +
                (double(ru.ru_utime.tv_usec) + double(ru.ru_stime.tv_usec)) / 1e3;
    run.peakMiB = double(ru.ru_maxrss) / 1024.0;
    return run;
}

struct Engine {
#define BIND(ord, name, params, args) DBIResult(*name) params = nullptr;
    VELKO_ENTRY_POINTS(BIND)
#undef BIND
};

Engine Load(const std::string &library)
{
    void *lib = myr::LoadModule(library);
    if (!lib)
        Die("cannot load " + library);
    Engine e;
#define BIND(ord, name, params, args)                                                              \
    e.name = reinterpret_cast<DBIResult(*) params>(myr::ProcByOrdinal(lib, ord));
    VELKO_ENTRY_POINTS(BIND)
#undef BIND
    return e;
}

void Check(DBIResult result, const char *what)
{
    if (result != DBIERR_NONE)
        Die(std::string(what) + " failed with 0x" + [&] {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", result);
            return std::string(hex);
        }());
}

void Init(const Engine &e, const std::string &cfg)
{
    DBIEnv env{};
    std::snprintf(env.szIniFile, sizeof env.szIniFile, "%s", cfg.c_str());
    Check(e.DbiInitFn(400, &env), "DbiInitFn");
}

size_t List(const Engine &e)
{
    uint32_t len = 0;
    Check(e.DbiGetAliasList(nullptr, nullptr, 0, &len), "DbiGetAliasList (length)");
    std::string buf(len + 1, '\0');
    Check(e.DbiGetAliasList(nullptr, buf.data(), len + 1, &len), "DbiGetAliasList");
    return static_cast<size_t>(std::count(buf.begin(), buf.begin() + len, '\n'));
}

// --child-list LIBRARY FILE: init on the file, list every alias, exit; prints the count.
int ChildList(const std::string &library, const std::string &cfg)
{
    const Engine e = Load(library);
    Init(e, cfg);
    const size_t n = List(e);
    Check(e.DbiExit(), "DbiExit");
    std::printf("%zu\n", n);
    return 0;
}

// The baseline of a save: the same bytes written to a new file, fsynced and renamed over the
// target; with syncDir, the folder is fsynced after the rename as well (what makes the rename
// itself durable).
void WriteFsyncRename(const std::string &path, const std::string &bytes, bool syncDir = false)
{
    const std::string temp = path + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Die("cannot create " + temp);
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            Die("cannot write " + temp);
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0)
        Die("cannot replace " + path);
    if (syncDir) {
        const std::string dir = path.substr(0, path.rfind('/'));
        const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0 || fsync(dirFd) != 0 || close(dirFd) != 0)
            Die("cannot fsync " + dir);
    }
}

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return std::move(all).str();
}

// --child-inproc LIBRARY FILE ROUNDS: in-process figures (medians), one line:
// init list exit init+list-cpu exit-cpu
int ChildInProcess(const std::string &library, const std::string &cfg, int rounds)
{
    const Engine e = Load(library);
    std::vector<double> init, list, exit, cpu, exitCpu;
    for (int round = 0; round < rounds; ++round) {
        const double c0 = CpuMs();
        const auto t0 = Clock::now();
        Init(e, cfg);
        const auto t1 = Clock::now();
        List(e);
        const auto t2 = Clock::now();
        const double c2 = CpuMs();
        cpu.push_back(c2 - c0);
        Check(e.DbiExit(), "DbiExit");
        exitCpu.push_back(CpuMs() - c2);
        exit.push_back(Ms(t2, Clock::now()));
        init.push_back(Ms(t0, t1));
        list.push_back(Ms(t1, t2));
    }
    std::printf("%f %f %f %f %f\n", Median(init), Median(list), Median(exit), Median(cpu),
                Median(exitCpu));
    return 0;
}

// Wall and CPU times of one kind of work over the rounds.
struct Timing {
    std::vector<double> wall, cpu;
    template<class Work>
    void Measure(Work &&work)
    {
        const double c0 = CpuMs();
        const auto t0 = Clock::now();
        work();
        const auto t1 = Clock::now();
        cpu.push_back(CpuMs() - c0);
        wall.push_back(Ms(t0, t1));
    }
    void Print() const
    {
        std::printf(" %f %f %f %f", Median(wall), *std::min_element(wall.begin(), wall.end()),
                    Median(cpu), *std::min_element(cpu.begin(), cpu.end()));
    }
};

// --child-save LIBRARY FILE ROUNDS ALIAS: the engine initialised once on a copy of the file; in
// each round one alias is modified and the configuration saved, then the bytes that save wrote
// are written in this process beside it with write + fsync + rename, and once more followed by
// an fsync of the folder. One line: median and minimum of wall and CPU for the save, the
// baseline and the baseline with the folder's fsync.
int ChildSave(const std::string &library, const std::string &cfg, int rounds,
              const std::string &alias)
{
    const Engine e = Load(library);
    const std::string work = cfg + ".work";
    const std::string copy = cfg + ".copy";
    const std::string copySynced = cfg + ".copy-synced";
    WriteFsyncRename(work, ReadAll(cfg));
    Init(e, work);
    Timing save, plain, synced;
    for (int round = 0; round < rounds; ++round) {
        const std::string change = "USER NAME=round" + std::to_string(round);
        Check(e.DbiModifyAlias(nullptr, alias.c_str(), change.c_str()), "DbiModifyAlias");
        save.Measure([&] { Check(e.DbiSaveCfg(nullptr), "DbiSaveCfg"); });
        const std::string saved = ReadAll(work);
        if (saved.find(change) == std::string::npos)
            Die("the saved file lacks the change");
        plain.Measure([&] { WriteFsyncRename(copy, saved); });
        synced.Measure([&] { WriteFsyncRename(copySynced, saved, true); });
    }
    Check(e.DbiExit(), "DbiExit");
    save.Print();
    plain.Print();
    synced.Print();
    std::printf("\n");
    return 0;
}

// --child-merge LIBRARY FILE ROUNDS ALIAS OTHER: the engine initialised once on a copy of the
// file; in each round a plain save (ALIAS modified and saved) and a merged save (another program
// first changes OTHER and saves the file, then ALIAS is modified and saved: the save finds the
// other save and merges it). One line: median and minimum of wall and CPU for both saves.
int ChildMerge(const std::string &library, const std::string &cfg, int rounds,
               const std::string &alias, const std::string &other)
{
    const Engine e = Load(library);
    const std::string work = cfg + ".merge";
    WriteFsyncRename(work, ReadAll(cfg));
    Init(e, work);
    Timing plain, merged;
    for (int round = 0; round < rounds; ++round) {
        std::string change = "USER NAME=plain" + std::to_string(round);
        Check(e.DbiModifyAlias(nullptr, alias.c_str(), change.c_str()), "DbiModifyAlias");
        plain.Measure([&] { Check(e.DbiSaveCfg(nullptr), "DbiSaveCfg"); });

        std::string bytes = ReadAll(work);
        const std::string section = "[\\DATABASES\\" + other + "\\DB OPEN]\nODBC DSN=";
        const size_t at = bytes.find(section);
        if (at == std::string::npos)
            Die("no alias " + other + " in the file");
        const std::string theirs = "R" + std::to_string(round) + "-";
        bytes.insert(at + section.size(), theirs);
        WriteFsyncRename(work, bytes, true);

        change = "USER NAME=merged" + std::to_string(round);
        Check(e.DbiModifyAlias(nullptr, alias.c_str(), change.c_str()), "DbiModifyAlias");
        merged.Measure([&] { Check(e.DbiSaveCfg(nullptr), "DbiSaveCfg"); });
        const std::string saved = ReadAll(work);
        if (saved.find(change) == std::string::npos ||
            saved.find(section + theirs) == std::string::npos)
            Die("the merged file lacks a change");
    }
    Check(e.DbiExit(), "DbiExit");
    plain.Print();
    merged.Print();
    std::printf("\n");
    return 0;
}

// ------------------------------------------------------------------------------------------------
// The files

std::string AliasName(int i, int width)
{
    char name[32];
    std::snprintf(name, sizeof name, "ALIAS%0*d", width, i);
    return name;
}

struct Files {
    std::string cfg;
    std::string odbcIni;
    std::string sysDir;  // odbcinst.ini only
    long cfgBytes = 0;
    long odbcIniBytes = 0;
};

Files Write(const std::string &dir, int aliases)
{
    mkdir(dir.c_str(), 0755);
    Files f;
    f.cfg = dir + "/bench.cfg";
    f.odbcIni = dir + "/odbc.ini";
    f.sysDir = dir + "/sys";
    mkdir(f.sysDir.c_str(), 0755);
    const int width = aliases > 10000 ? 6 : 5;
    {
        std::ofstream out(f.cfg, std::ios::binary);
        out << ";MYRCFG 1 UTF-8\n";
        for (int i = 0; i < aliases; ++i) {
            const std::string name = AliasName(i, width);
            out << "\n[\\DATABASES\\" << name
                << "\\DB INFO]\nTYPE=" << (i % 2 ? "STANDARD" : "SQLITEBRIDGE")
                << "\n\n[\\DATABASES\\" << name << "\\DB OPEN]\nODBC DSN=" << name
                << "\nUSER NAME=user" << i
                << "\nOPEN MODE=READ/WRITE\nSCHEMA CACHE SIZE=8\nBATCH COUNT=200\n";
        }
        out << "\n[\\DRIVERS\\SQLITEBRIDGE\\DB OPEN]\nODBC "
               "DSN=\n\n[\\DRIVERS\\SQLITEBRIDGE\\INIT]\nDLL32=VKODBC32.DLL\n"
               "ODBC DRIVER=SQLite3\n\n[\\SYSTEM\\INIT]\nVERSION=4.0\nAUTO ODBC=FALSE\n";
    }
    {
        std::ofstream out(f.odbcIni, std::ios::binary);
        for (int i = 0; i < aliases; ++i)
            out << "[" << AliasName(i, width) << "]\nDriver=SQLite3\nDatabase=/tmp/db" << i
                << ".db\nDescription=bench\nTimeout=1000\nStepAPI=0\n\n";
    }
    std::ofstream(f.sysDir + "/odbcinst.ini")
        << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n";
    struct stat st {};
    stat(f.cfg.c_str(), &st);
    f.cfgBytes = st.st_size;
    stat(f.odbcIni.c_str(), &st);
    f.odbcIniBytes = st.st_size;
    return f;
}

// ------------------------------------------------------------------------------------------------
// Parent

struct Sample {
    std::vector<double> wall, cpu, peak;
    size_t names = 0;
    void Add(const ProcessRun &r)
    {
        wall.push_back(r.wallMs);
        cpu.push_back(r.cpuMs);
        peak.push_back(r.peakMiB);
        names = std::strtoul(r.out.c_str(), nullptr, 10);
    }
};

size_t CountLines(const std::string &text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--child-list") == 0)
        return ChildList(argv[2], argv[3]);
    if (argc >= 5 && std::strcmp(argv[1], "--child-inproc") == 0)
        return ChildInProcess(argv[2], argv[3], std::atoi(argv[4]));
    if (argc >= 6 && std::strcmp(argv[1], "--child-save") == 0)
        return ChildSave(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
    if (argc >= 7 && std::strcmp(argv[1], "--child-merge") == 0)
        return ChildMerge(argv[2], argv[3], std::atoi(argv[4]), argv[5], argv[6]);

    std::vector<int> sizes = {1000, 10000, 100000};
    int rounds = 5;
    std::vector<std::pair<std::string, std::string>> engines;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sizes" && i + 1 < argc) {
            sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');)
                sizes.push_back(std::atoi(item.c_str()));
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg.find('=') != std::string::npos) {
            engines.emplace_back(arg.substr(0, arg.find('=')), arg.substr(arg.find('=') + 1));
        } else {
            std::fprintf(stderr,
                         "usage: %s [--sizes 1000,10000,100000] [--rounds N] [NAME=LIBRARY ...]\n",
                         argv[0]);
            return 2;
        }
    }
    if (engines.empty())
        engines.emplace_back("this", MYR_ENGINE_LIBRARY);

    char templ[] = "/tmp/myr-engine-bench-XXXXXX";
    if (!mkdtemp(templ))
        Die("cannot create a temporary folder");
    const std::string dir = templ;
    setenv("MYR_SYSTEM_REGISTRY", (dir + "/system.reg").c_str(), 1);
    setenv("MYR_ENGINE_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    const std::string self = Self();
    const std::string reader = self.substr(0, self.rfind('/')) + "/min_reader";

    // The peak memory of a process that loads the engine and reads a file of no aliases: what
    // the engine's memory for the aliases is measured above.
    const std::string emptyCfg = dir + "/EMPTY.CFG";
    {
        std::ofstream empty(emptyCfg, std::ios::binary);
        empty << ";MYRCFG 1 UTF-8\n";
    }
    std::vector<Sample> baseline(engines.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t e = 0; e < engines.size(); ++e)
            baseline[e].Add(Run({self, "--child-list", engines[e].second, emptyCfg}));

    for (int n : sizes) {
        const Files f = Write(dir + "/" + std::to_string(n), n);
        const std::map<std::string, std::string> odbcEnv = {{"ODBCINI", f.odbcIni},
                                                            {"ODBCSYSINI", f.sysDir}};
        Sample minimal, odbc;
        std::vector<Sample> whole(engines.size());
        for (int round = 0; round < rounds; ++round) {
            minimal.Add(Run({reader, f.cfg}));
            ProcessRun o = Run({"odbcinst", "-q", "-s"}, odbcEnv);
            o.out = std::to_string(CountLines(o.out));
            odbc.Add(o);
            for (size_t e = 0; e < engines.size(); ++e)
                whole[e].Add(Run({self, "--child-list", engines[e].second, f.cfg}));
        }
        const double fileMiB = double(f.cfgBytes) / (1024.0 * 1024.0);
        std::printf("\n== %d aliases: configuration file %.1f MB (%.1f MiB), odbc.ini %.1f MB, %d "
                    "rounds (medians)\n",
                    n, double(f.cfgBytes) / 1e6, fileMiB, double(f.odbcIniBytes) / 1e6, rounds);
        std::printf("whole process                        wall ms    cpu ms  peak MiB  peak/file   "
                    "names\n");
        auto row = [&](const std::string &what, const Sample &s) {
            std::printf("  %-32s %9.2f %9.2f %9.1f %9.2fx %7zu\n", what.c_str(), Median(s.wall),
                        Median(s.cpu), Median(s.peak), Median(s.peak) / fileMiB, s.names);
        };
        row("minimal reader", minimal);
        row("odbcinst -q -s", odbc);
        for (size_t e = 0; e < engines.size(); ++e)
            row("engine " + engines[e].first + ": init+list+exit", whole[e]);
        for (size_t e = 0; e < engines.size(); ++e) {
            const double base = Median(baseline[e].peak);
            std::printf("  engine %s: peak %.1f MiB - %.1f MiB of a file of no aliases = %.1f MiB, "
                        "%.2fx the file (target: at most 2x)\n",
                        engines[e].first.c_str(), Median(whole[e].peak), base,
                        Median(whole[e].peak) - base, (Median(whole[e].peak) - base) / fileMiB);
        }
        for (size_t e = 0; e < engines.size(); ++e) {
            const Sample &s = whole[e];
            std::printf(
                "  engine %s: %.2f us per alias; %.2fx the minimal reader (wall), %.2fx (cpu); "
                "%.2fx odbcinst (wall) listing its %zu names of %d; per name listed %.2fx "
                "odbcinst's\n",
                engines[e].first.c_str(), Median(s.wall) * 1e3 / n,
                Median(s.wall) / Median(minimal.wall), Median(s.cpu) / Median(minimal.cpu),
                Median(s.wall) / Median(odbc.wall), odbc.names, n,
                odbc.names > 0 ? (Median(s.wall) / n) / (Median(odbc.wall) / double(odbc.names))
                               : 0.0);
        }
        std::printf("in process                          init ms   list ms  init+list cpu ms  "
                    "DbiExit ms (cpu)\n");
        for (size_t e = 0; e < engines.size(); ++e) {
            const ProcessRun r =
                Run({self, "--child-inproc", engines[e].second, f.cfg, std::to_string(rounds)});
            double init, list, exit, cpu, exitCpu;
            if (std::sscanf(r.out.c_str(), "%lf %lf %lf %lf %lf", &init, &list, &exit, &cpu,
                            &exitCpu) != 5)
                Die("no figures from the in-process run");
            std::printf("  %-32s %9.2f %9.2f %17.2f %9.3f (%.3f)\n",
                        ("engine " + engines[e].first).c_str(), init, list, cpu, exit, exitCpu);
        }
        const int saveRounds = std::max(rounds, 15);
        std::printf(
            "save after one change, %d rounds in one process    wall ms: median   min   cpu ms: "
            "median   min\n"
            "  (baseline: write + fsync + rename of the same bytes; engine: the same plus the "
            "lock,\n"
            "   the check for a save by another process and the fsync of the folder)\n",
            saveRounds);
        for (size_t e = 0; e < engines.size(); ++e) {
            const ProcessRun r =
                Run({self, "--child-save", engines[e].second, f.cfg, std::to_string(saveRounds),
                     AliasName(n / 2, n > 10000 ? 6 : 5)});
            double v[12];
            if (std::sscanf(r.out.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0],
                            &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                            &v[11]) != 12)
                Die("no figures from the save run");
            const std::string name = "engine " + engines[e].first;
            const std::pair<std::string, const double *> rows[] = {
                {name + ": save", v},
                {"  write + fsync + rename", v + 4},
                {"  the same + fsync of the folder", v + 8}};
            for (const auto &[what, x] : rows)
                std::printf("  %-40s %12.2f %7.2f %16.2f %7.2f\n", what.c_str(), x[0], x[1], x[2],
                            x[3]);
            std::printf("  %s: save / write+fsync+rename: %.2fx wall (min %.2fx), %.2fx cpu (min "
                        "%.2fx); / with the folder's fsync: %.2fx wall (min %.2fx)\n",
                        name.c_str(), v[0] / v[4], v[1] / v[5], v[2] / v[6], v[3] / v[7],
                        v[0] / v[8], v[1] / v[9]);
        }
        std::printf("save after one change that merges another program's save of another alias, "
                    "%d rounds\n                                           wall ms: median   min   "
                    "cpu ms: median   min\n",
                    saveRounds);
        for (size_t e = 0; e < engines.size(); ++e) {
            const int width = n > 10000 ? 6 : 5;
            const ProcessRun r =
                Run({self, "--child-merge", engines[e].second, f.cfg, std::to_string(saveRounds),
                     AliasName(n / 2, width), AliasName(n / 4, width)});
            double v[8];
            if (std::sscanf(r.out.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2],
                            &v[3], &v[4], &v[5], &v[6], &v[7]) != 8)
                Die("no figures from the merge run");
            const std::string name = "engine " + engines[e].first;
            std::printf("  %-40s %12.2f %7.2f %16.2f %7.2f\n", (name + ": plain save").c_str(),
                        v[0], v[1], v[2], v[3]);
            std::printf("  %-40s %12.2f %7.2f %16.2f %7.2f\n", (name + ": merged save").c_str(),
                        v[4], v[5], v[6], v[7]);
            std::printf(
                "  %s: merged / plain save: %.2fx wall (min %.2fx), %.2fx cpu (min %.2fx)\n",
                name.c_str(), v[4] / v[0], v[5] / v[1], v[6] / v[2], v[7] / v[3]);
        }
        std::fflush(stdout);
    }
    Run({"rm", "-rf", dir});
    return 0;
}
