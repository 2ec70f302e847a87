// myr-defaultcfg OUTFILE [DEMODIR]: writes a configuration file with the engine's built-in
// drivers and settings, and with DEMODIR two demonstration aliases (the machine-wide default of
// the packages has none). An existing OUTFILE is left alone.
#include "builtin.h"
#include "cfgfile.h"
#include "engine.h"

#include <cstdio>
#include <sys/stat.h>

using namespace velko;

int main(int argc, char **argv)
{
    // Exit code 2 marks a usage or argument error, and 1 an existing file or a failed write.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: myr-defaultcfg OUTFILE [DEMODIR]\n");
        return 2;
    }
    const std::string out = argv[1];
    const bool withDemo = argc == 3;
    const std::string demo = withDemo ? argv[2] : "";
    struct stat st {};
    // This is an early check before any work. It is repeated under the lock, because another
    // process may create the file in between.
    if (stat(out.c_str(), &st) == 0) {
        std::fprintf(stderr, "myr-defaultcfg: %s exists already; it was left unchanged\n",
                     out.c_str());
        return 1;
    }
    // CheckSettingValue also runs on the empty string when no DEMODIR is given, but its verdict
    // counts only with one.
    if (std::string why = CheckSettingValue(demo); withDemo && !why.empty()) {
        std::fprintf(stderr, "myr-defaultcfg: demonstration directory %s: %s\n", demo.c_str(),
                     why.c_str());
        return 2;
    }
    CfgTree tree = BuiltinDefaults();
    auto addAlias = [&](const char *name, const char *driver, const std::vector<CfgEntry> &open,
                        const std::string &path) {
        CfgNode &alias = tree.Ensure({"DATABASES", name});
        CfgNode &info = alias.EnsureChild("DB INFO");
        info.MarkSection();
        info.Set("TYPE", driver);
        // A STANDARD alias always gets PATH, even an empty one. Other drivers get PATH only when
        // it is non-empty, so DEMO_ORACLE has none.
        if (!path.empty() || std::string(driver) == "STANDARD")
            info.Set("PATH", path);
        CfgNode &dbOpen = alias.EnsureChild("DB OPEN");
        dbOpen.MarkSection();
        for (const CfgEntry &e : open)
            dbOpen.Set(e.name, e.value);
    };
    if (withDemo) {
        addAlias("DEMO", "STANDARD", {{"DEFAULT DRIVER", "PARADOX"}, {"ENABLE BCD", "FALSE"}},
                 demo);
        // DEMO_ORACLE's DB OPEN section takes the entries of the built-in ORACLE driver's DB OPEN
        // section.
        addAlias("DEMO_ORACLE", "ORACLE", tree.Find({"DRIVERS", "ORACLE", "DB OPEN"})->Entries(),
                 "");
    }
    try {
        // The bytes are built before the lock is taken, so only the second existence test and the
        // write happen while it is held.
        const std::string bytes = SerializeForSave(tree, out);
        FileLock lock(out);
        if (stat(out.c_str(), &st) == 0) {
            std::fprintf(stderr, "myr-defaultcfg: %s exists already; it was left unchanged\n",
                         out.c_str());
            return 1;
        }
        const myr::FileStamp nothing;  // decided under the lock: the name is still free
        WriteFileAtomic(out, bytes, &nothing);
    } catch (const EngineError &e) {
        std::fprintf(stderr, "myr-defaultcfg: %s\n", e.what());
        return 1;
    }
    return 0;
}
