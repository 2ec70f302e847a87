// Any bytes as a program or library file: the PE and ELF version readers must stay inside the
// buffer whatever the offsets in it say.
#include "platform/fileversion.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy lets the address sanitizer see any read past the end.
    std::vector<uint8_t> copy(data, data + size);
    std::string error;
    const auto pe = myr::ParsePeVersion(copy.data(), copy.size(), &error);
    if (!pe && error.empty())
        std::abort();  // a failure always says why
    myr::ParseElfVersion(copy.data(), copy.size(), &error);
    return 0;
}
