// Starts the engine through the loader in a process of its own, so that a test can give it a
// library search path (LD_LIBRARY_PATH) the test process itself cannot change. Prints the
// result of the initialisation and the id of the copy that answers; on failure, the loader's
// reason on standard error.
#include "shell/enginetable.h"
#include "shell/libldr.h"

#include <cstdio>

int main()
{
    const myr::LibLdrResult result = myr::LibLdrInitEngine(400, nullptr);
    intptr_t copy = 0;
    if (result == 0) {
        hDBISes session = nullptr;
        if (myr::dbi::DbiGetCurrSession(&session) == 0)
            copy = reinterpret_cast<intptr_t>(session);
        myr::LibLdrExitEngine();
    }
    std::printf("%u %ld\n", static_cast<unsigned>(result), static_cast<long>(copy));
    if (result != 0)
        std::fprintf(stderr, "%s\n", myr::LibLdrLastLoadDetail().c_str());
    return 0;
}
