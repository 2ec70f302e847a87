// A stand-in engine library built in several variants (FAKE_ID tells the copies apart;
// FAKE_HAS_INIT 0 leaves out "DbiInitFn"; copy 4 is one an attacker planted). It exports by ordinal only the current-session
// entry point (72), so every other entry point of the binding table is missing in it.
#include "platform/exporttable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FAKE_EXPORT __attribute__((visibility("default")))

extern "C" {

FAKE_EXPORT int FakeId = FAKE_ID;
FAKE_EXPORT uint16_t FakeInitResult = 0;
FAKE_EXPORT uint16_t FakeExitResult = 0;
FAKE_EXPORT int FakeInitCalls = 0;
FAKE_EXPORT int FakeExitCalls = 0;
FAKE_EXPORT uint16_t FakeLastVersion = 0;
FAKE_EXPORT void *FakeLastEnvironment = nullptr;

#if FAKE_HAS_INIT
FAKE_EXPORT uint16_t DbiInitFn(uint16_t version, void *environment)
{
    ++FakeInitCalls;
    FakeLastVersion = version;
    FakeLastEnvironment = environment;
    return FakeInitResult;
}
#endif

FAKE_EXPORT int FakeExit1Calls = 0;
FAKE_EXPORT int FakeExit2Calls = 0;
FAKE_EXPORT const void *FakeExit2Client = nullptr;

// Copy 1 has only the second form of the library-exit export, copy 2 both.
#if FAKE_ID == 2
FAKE_EXPORT void DLLEXITFUNCTION()
{
    ++FakeExit1Calls;
}
#endif
FAKE_EXPORT void DLLEXITFUNCTION2(const void *client)
{
    ++FakeExit2Calls;
    FakeExit2Client = client;
}

FAKE_EXPORT uint16_t DbiExit()
{
    ++FakeExitCalls;
    return FakeExitResult;
}

}  // extern "C"

namespace {

#if FAKE_ID == 4
// The copy an attacker plants: the moment it is loaded it leaves a mark in the file that
// MYR_TEST_PLANTED_MARKER names, so a test sees that it ran even when nothing calls it.
__attribute__((constructor)) void MarkThatItRan()
{
    if (const char *marker = std::getenv("MYR_TEST_PLANTED_MARKER")) {
        if (FILE *out = std::fopen(marker, "a")) {
            std::fputs("the planted library ran\n", out);
            std::fclose(out);
        }
    }
}
#endif

// Answers with the copy's id as the handle, so a test sees which copy was bound.
uint16_t CurrentSession(void **handle)
{
    *handle = reinterpret_cast<void *>(static_cast<intptr_t>(FAKE_ID));
    return 0;
}

}  // namespace

MYR_EXPORT_TABLE const MyrExport MyrExportTable[] = {
    {72, reinterpret_cast<void *>(&CurrentSession)},
    {0, nullptr},
};
