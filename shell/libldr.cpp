#include "shell/libldr.h"

#include "platform/atomicfile.h"
#include "platform/fileio.h"
#include "platform/libload.h"
#include "platform/registry.h"
#include "velko.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace myr {

namespace {

constexpr const char *kEngineKey = DBI_ENGINE_REGKEY;
constexpr const char *kEngineFileName = "VELKO32.DLL";

// The loader's lock, created once; a function-local static does within one process what a
// named mutex guarding its creation would do between threads. Recursive, because the engine
// may call LibLdrRelease from inside DbiInitFn or DbiExit on the same thread. Never destroyed:
// the default session closes the engine during the program's static destruction.
std::recursive_mutex &LoaderMutex()
{
    static auto *mutex = new std::recursive_mutex;
    return *mutex;
}

thread_local LoadFailure t_lastLoadFailure = LoadFailure::None;
thread_local std::string t_lastLoadDetail;

// Engine instance state, changed only under the loader lock.
ModuleHandle g_engineModule = nullptr;
uint16_t g_engineCount = 0;

constexpr LibLdrClient kClient = {{'M', 'Y', 'R', '\0'}, 1, &LibLdrRelease};

class LockGuard {
public:
    LockGuard() { LibLdrLock(); }
    ~LockGuard() { LibLdrUnlock(); }
    LockGuard(const LockGuard &) = delete;
    LockGuard &operator=(const LockGuard &) = delete;
};

bool IsRegularFile(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Directory and file name joined by one separator (none after a directory that ends in one,
// such as the root).
std::string JoinPath(const std::string &directory, const std::string &fileName)
{
    if (directory.empty() || directory.back() == '/')
        return directory + fileName;
    return directory + '/' + fileName;
}

ModuleHandle LoadRemembering(const std::string &nameOrPath)
{
    LoadFailure failure = LoadFailure::None;
    std::string message;
    ModuleHandle module = LoadModule(nameOrPath, &failure, &message);
    t_lastLoadFailure = module ? LoadFailure::None : failure;
    if (!module && failure != LoadFailure::NotFound)
        t_lastLoadDetail = message;
    return module;
}

// A library file or folder that others could have put there or could change is refused with
// the reason, instead of being loaded or searched on.
ModuleHandle Refuse(const std::string &why)
{
    t_lastLoadFailure = LoadFailure::Other;
    t_lastLoadDetail = why;
    return nullptr;
}

std::string MachineHiveName()
{
    const std::string file = HiveFilePath(Hive::LocalMachine);
    const char *env = std::getenv("MYR_SYSTEM_REGISTRY");
    return "The machine hive " + file +
           (env && *env ? " (named by MYR_SYSTEM_REGISTRY)"
                        : " (the default place; MYR_SYSTEM_REGISTRY names another)");
}

// The library in a directory of DLLPATH or one the caller named: loaded only when the folder
// and the file may be trusted.
struct DirectoryLoad {
    ModuleHandle module = nullptr;
    bool found = false;    // the file is there
    bool refused = false;  // the folder or the file may not be trusted: the search ends
};

DirectoryLoad LoadFromDirectory(const std::string &dir, const std::string &file)
{
    DirectoryLoad load;
    if (std::string why = TrustProblem(dir); !why.empty()) {
        load.refused = true;
        Refuse("The library folder " + dir + " is not searched: " + why);
        return load;
    }
    const std::string path = JoinPath(dir, file);
    load.found = IsRegularFile(path);
    if (!load.found)
        return load;
    if (std::string why = TrustProblem(path); !why.empty()) {
        load.refused = true;
        Refuse("The library " + path + " is not loaded: " + why);
        return load;
    }
    load.module = LoadRemembering(path);
    return load;
}

}  // namespace

void LibLdrInitRecord(LibLdrRecord &record, const char *fileName, std::atomic<void *> *slots,
                      void *const *initialSlots, uint16_t count)
{
    std::snprintf(record.FileName, sizeof record.FileName, "%s", fileName);
    record.EntryCount = count;
    record.Slots = slots;
    record.InitialSlots = initialSlots;
    record.LoadedByLoader = 0;
    record.Module.store(nullptr, std::memory_order_relaxed);
    for (size_t i = 0; i < count; ++i)
        slots[i].store(initialSlots[i], std::memory_order_relaxed);
}

void LibLdrUnbind(LibLdrRecord &record)
{
    LockGuard lock;
    // Freeing the record's own reference too, so that a later bind really loads afresh.
    for (size_t i = 0; i < record.EntryCount; ++i)
        record.Slots[i].store(record.InitialSlots[i], std::memory_order_release);
    void *module = record.Module.exchange(nullptr, std::memory_order_acq_rel);
    if (module && record.LoadedByLoader)
        FreeModule(module);
    record.LoadedByLoader = 0;
}

const LibLdrClient &LibLdrClientRecord()
{
    return kClient;
}

int LibLdrLock()
{
    LoaderMutex().lock();
    return 1;
}

void LibLdrUnlock()
{
    LoaderMutex().unlock();
}

void *LibLdrSearchLoad(const char *directory, const char *fileName)
{
    const std::string file = MapLibraryName(fileName ? fileName : "");
    t_lastLoadFailure = LoadFailure::NotFound;
    t_lastLoadDetail.clear();
    if (file.empty())
        return nullptr;

    // The current directory is never searched: a library planted wherever the user happens to
    // be would run with the user's rights. A directory the caller names comes first.
    if (directory && *directory) {
        const DirectoryLoad load = LoadFromDirectory(directory, file);
        if (load.module || load.refused)
            return load.module;
    }

    // The machine hive chooses the code that runs, so one that others could have written is
    // refused outright. One that cannot be read leaves DLLPATH unknown (a missing key or
    // value, 10756, only skips to the system's search); the reason is kept for the message.
    const std::string hive = HiveFilePath(Hive::LocalMachine);
    if (std::string why = TrustProblem(hive); !why.empty())
        return Refuse(MachineHiveName() + " is not used: " + why);
    if (std::string why = HiveReadError(Hive::LocalMachine); !why.empty()) {
        t_lastLoadDetail = MachineHiveName() + " could not be read, so DLLPATH is unknown: " + why;
    } else if (auto key = RegistryKey::Open(Hive::LocalMachine, kEngineKey, RegAccess::Read)) {
        if (auto dllPath = key->ReadString("DLLPATH")) {
            // A relative directory is taken from the hive's folder, never the current one.
            const std::string base = ParentDirectory(ResolveFile(hive));
            for (const std::string &dir : PathListDirectories(*dllPath, base)) {
                const DirectoryLoad load = LoadFromDirectory(dir, file);
                if (load.module || load.refused)
                    return load.module;
                if (load.found)
                    break;  // found but not loadable: the system's search decides
            }
        }
    }

    const std::string detail = t_lastLoadDetail;
    ModuleHandle module = LoadRemembering(file);
    if (!module && t_lastLoadFailure == LoadFailure::NotFound)
        t_lastLoadDetail = detail;
    return module;
}

const std::string &LibLdrLastLoadDetail()
{
    return t_lastLoadDetail;
}

LibLdrResult LibLdrLastLoadError()
{
    switch (t_lastLoadFailure) {
    case LoadFailure::NotFound:
        return kLdrNotFound;
    case LoadFailure::NoMemory:
        return kLdrNoMemory;
    default:
        return kLdrLoadFailed;
    }
}

LibLdrResult LibLdrAttach(LibLdrRecord *record)
{
    const std::string mapped = MapLibraryName(record->FileName);
    uint16_t loadedByLoader = 0;
    ModuleHandle module = FindLoadedModule(mapped);
    if (!module) {
        module = LibLdrSearchLoad(nullptr, record->FileName);
        if (!module)
            return kLdrAttachFailed;
        loadedByLoader = 1;
    }
    record->LoadedByLoader |= loadedByLoader;
    record->Module.store(module, std::memory_order_release);

    // The export's result is not looked at.
    using InitFunction = uint16_t (*)(const LibLdrInitInfo *);
    if (auto init = reinterpret_cast<InitFunction>(ProcByName(module, "DLLINITFUNCTION"))) {
        const LibLdrInitInfo info = {1, kEngineFileName, &kClient};
        init(&info);
    }
    return 0;
}

uintptr_t LibLdrBind(LibLdrRecord *record, size_t index, uint16_t ordinal)
{
    LockGuard lock;
    if (!record->Module.load(std::memory_order_acquire)) {
        if (LibLdrResult result = LibLdrAttach(record))
            return result;
    }
    void *address = ProcByOrdinal(record->Module.load(std::memory_order_relaxed), ordinal);
    if (!address)
        return kLdrNoExport;
    record->Slots[index].store(address, std::memory_order_release);
    return reinterpret_cast<uintptr_t>(address);
}

LibLdrResult LibLdrInitEngine(uint16_t version, void *environment)
{
    // The whole initialisation runs under the lock, the search included, so that two threads
    // starting the engine at once cannot both load it.
    LockGuard lock;
    bool loadedHere = false;
    ModuleHandle module = g_engineModule;
    if (!module) {
        module = LibLdrSearchLoad(nullptr, kEngineFileName);
        if (!module)
            return LibLdrLastLoadError();
        loadedHere = true;
    }

    using InitFn = uint16_t (*)(uint16_t, void *);
    LibLdrResult result = kLdrNoInitFunction;
    if (auto init = reinterpret_cast<InitFn>(ProcByName(module, "DbiInitFn")))
        result = init(version, environment);
    if (result == 0) {
        if (g_engineCount == 0)
            g_engineModule = module;
        ++g_engineCount;
        return 0;
    }
    if (loadedHere)
        FreeModule(module);
    return result;
}

LibLdrResult LibLdrExitEngine()
{
    LockGuard lock;
    using ExitFn = uint16_t (*)();
    auto exitFn =
        g_engineModule ? reinterpret_cast<ExitFn>(ProcByName(g_engineModule, "DbiExit")) : nullptr;
    if (!exitFn)
        return kLdrNoExport;
    if (LibLdrResult result = exitFn())
        return result;
    if (g_engineCount > 0 && --g_engineCount == 0) {
        // Slots first: they may point into the library that is about to go.
        LibLdrUnbind(EngineRecord());
        FreeModule(g_engineModule);
        g_engineModule = nullptr;
    }
    return 0;
}

LibLdrResult LibLdrDetach()
{
    LockGuard lock;
    LibLdrRecord &record = EngineRecord();
    if (void *module = record.Module.load(std::memory_order_acquire)) {
        using ExitFn = void (*)();
        using ExitFn2 = void (*)(const LibLdrClient *);
        if (auto exit1 = reinterpret_cast<ExitFn>(ProcByName(module, "DLLEXITFUNCTION")))
            exit1();
        else if (auto exit2 = reinterpret_cast<ExitFn2>(ProcByName(module, "DLLEXITFUNCTION2")))
            exit2(&kClient);
        // Unbinding the slots too: left on the library, a later call would jump into a
        // library the host may be about to unload.
        LibLdrUnbind(record);
    }
    return 0;
}

void LibLdrRelease(void *)
{
    // The lock of this loader lives as long as the process, so releasing only passes through it.
    LockGuard lock;
}

uint16_t LibLdrEngineInitCount()
{
    LockGuard lock;
    return g_engineCount;
}

}  // namespace myr
