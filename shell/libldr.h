#pragma once

// Run-time loader of the engine library: finds and loads it, binds each entry point by
// ordinal on its first call and wraps the library's own initialisation and termination.
// The loader never throws; every failure is a 16-bit engine result.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace myr {

using LibLdrResult = uint16_t;

// Result codes produced by the loader itself (category in the high byte).
inline constexpr LibLdrResult kLdrNotFound = 8456;      // 0x2108: library file not found
inline constexpr LibLdrResult kLdrLoadFailed = 8457;    // 0x2109: found but could not be loaded
inline constexpr LibLdrResult kLdrAttachFailed = 8458;  // 0x210A: binder could not load the library
inline constexpr LibLdrResult kLdrNoMemory = 9473;      // 0x2501: not enough memory to load it
inline constexpr LibLdrResult kLdrNoExport =
    10063;  // 0x274F: no export with the ordinal / no DbiExit
inline constexpr LibLdrResult kLdrNoDllPath = 10756;  // 0x2A04: DLLPATH unreadable (internal only)
inline constexpr LibLdrResult kLdrNoInitFunction = 10758;  // 0x2A06: no DbiInitFn export

inline constexpr size_t kLibLdrFileNameSize = 32;

// The loader's record of one library. The fields keep the order of the 32-bit record that
// engine libraries expect; the module handle and the table addresses are pointer-sized.
struct LibLdrRecord {
    std::atomic<void *> Module{nullptr};      // 0 while the record is not bound to a loaded module
    uint16_t EntryCount = 0;                  // number of slots
    char FileName[kLibLdrFileNameSize] = {};  // logical (Windows) name, NUL-padded
    std::atomic<void *> *Slots = nullptr;     // what a call of entry point i goes to
    void *const *InitialSlots = nullptr;      // the stub addresses, to return to the unbound state
    uint16_t LoadedByLoader = 0;              // 1 when the loader itself loaded the library
};

// Packed record handed to the library's "DLLINITFUNCTION". The two address fields, four bytes
// in the 32-bit layout, are pointer-sized here; the order is unchanged.
#pragma pack(push, 1)
struct LibLdrClient {
    char Tag[4];                    // three-letter caller tag and its NUL
    uint16_t Version;               // 1
    void (*Release)(void *module);  // LibLdrRelease
};
struct LibLdrInitInfo {
    uint16_t Version;         // 1
    const char *LibraryName;  // "VELKO32.DLL"
    const LibLdrClient *Client;
};
#pragma pack(pop)

// Prepares `record` for `count` slots, each on its stub from `initialSlots`.
void LibLdrInitRecord(LibLdrRecord &record, const char *fileName, std::atomic<void *> *slots,
                      void *const *initialSlots, uint16_t count);
// Returns every slot of `record` to its stub and forgets the module (freeing it when the
// loader itself loaded it for this record).
void LibLdrUnbind(LibLdrRecord &record);

// The one constant client record the loader hands to the library.
const LibLdrClient &LibLdrClientRecord();

// Takes the process-wide loader lock (recursive, created on first use); returns 1.
int LibLdrLock();
void LibLdrUnlock();

// Searches `directory` when given, then the directories of "DLLPATH" in the machine hive (a
// relative one taken from the hive's folder), then the system's library search, and loads the
// first copy found; never the current directory. A machine hive, library folder or library
// that others could have written is refused (TrustProblem in platform/fileio.h). `fileName`
// is the logical name ("VELKO32.DLL"). Returns null on failure; the reason of the last failed
// load is left for LibLdrLastLoadError() and LibLdrLastLoadDetail().
void *LibLdrSearchLoad(const char *directory, const char *fileName);
// The engine result matching the last failed load of this thread (8456, 8457 or 9473).
LibLdrResult LibLdrLastLoadError();
// What went wrong in the last failed load of this thread beyond its result, naming the file:
// a refused hive, folder or library, a hive that could not be read, the system's reason why a
// library did not load; empty when there is nothing to add.
const std::string &LibLdrLastLoadDetail();

// Binds `record` to its library (already loaded elsewhere, or searched and loaded).
LibLdrResult LibLdrAttach(LibLdrRecord *record);

// Binds slot `index` of `record` to the export `ordinal`; returns the address or, below
// 65536, an engine result code.
uintptr_t LibLdrBind(LibLdrRecord *record, size_t index, uint16_t ordinal);

// Wrappers around the engine's "DbiInitFn" and "DbiExit", with the initialisation count.
LibLdrResult LibLdrInitEngine(uint16_t version, void *environment);
LibLdrResult LibLdrExitEngine();

// For hosts that are libraries being unloaded: lets the engine library know and unbinds.
LibLdrResult LibLdrDetach();

// Called by the engine library through LibLdrClient; does not touch the engine's record.
void LibLdrRelease(void *module);

// The engine's binding record ("VELKO32.DLL") and its initialisation count.
LibLdrRecord &EngineRecord();
uint16_t LibLdrEngineInitCount();

}  // namespace myr
