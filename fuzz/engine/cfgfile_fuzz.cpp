// Any bytes: the reader either refuses them with a line number or gives a tree that the writer
// writes and the reader reads back to the same bytes, in both forms. When the reader says the
// bytes are exactly what the writer makes of them, they are; and a save that copies unchanged
// objects from them gives the same bytes as writing everything.
#include "cfgfile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace velko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    CfgParseError error;
    auto tree = ParseCfgText(bytes, &error);
    if (!tree) {
        if (error.line < 1 || error.message.empty())
            std::abort();
        return 0;
    }
    if (tree->SourceIsWritten()) {
        std::string why;
        if (SerializeCfg(*tree, CfgForm::Utf8, &why).value_or("") != bytes)
            std::abort();
        CfgChanges none, each;
        for (const auto &[groupKey, group] : tree->Root().Children()) {
            each.Add({std::string(groupKey)});
            for (const auto &[key, child] : group->Children())
                each.Add({std::string(groupKey), std::string(key)});
        }
        CfgChanges objects = each;
        objects.groups.clear();
        for (const CfgChanges *changes : {&none, &each, &objects})
            if (SpliceCfgText(*tree, bytes, *changes) != bytes)
                std::abort();
    }
    for (CfgForm form : {CfgForm::Utf8, CfgForm::Win31}) {
        std::string why;
        auto written = SerializeCfg(*tree, form, &why);
        if (!written) {
            if (form == CfgForm::Utf8 || why.empty())
                std::abort();  // the UTF-8 form holds everything the reader accepts
            continue;
        }
        CfgParseError again;
        auto reread = ParseCfgText(*written, &again);
        if (!reread)
            std::abort();
        auto rewritten = SerializeCfg(*reread, form, &why);
        if (!rewritten || *rewritten != *written)
            std::abort();
    }
    return 0;
}
