// Any bytes as a .reg file: parsing must not crash, and whatever parses must read back as the
// same tree after it is written out again.
#include "platform/regfile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool SameTree(const myr::RegNode &a, const myr::RegNode &b)
{
    if (a.name != b.name || a.values.size() != b.values.size() ||
        a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.values.size(); ++i) {
        if (a.values[i].name != b.values[i].name || a.values[i].type != b.values[i].type ||
            a.values[i].data != b.values[i].data)
            return false;
    }
    for (size_t i = 0; i < a.children.size(); ++i) {
        if (!SameTree(*a.children[i], *b.children[i]))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string error;
    const auto doc = myr::RegDocument::Parse(
        std::string_view(reinterpret_cast<const char *>(data), size), "fuzz.reg", &error);
    if (!doc) {
        if (error.rfind("fuzz.reg: line ", 0) != 0)
            std::abort();  // every parse error names the file and line
        return 0;
    }
    const std::string text = doc->Serialize();
    const auto again = myr::RegDocument::Parse(text, "written.reg", &error);
    if (!again || !SameTree(doc->Top(), again->Top()) || again->Serialize() != text)
        std::abort();
    return 0;
}
