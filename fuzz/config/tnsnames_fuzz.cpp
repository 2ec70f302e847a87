// Any bytes as a tnsnames.ora file: reading must not crash or hang, and every name offered is
// one name (no blanks, comment or list separator in it).
#include "config/tnsnames.h"
#include "config/vendorfiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = VendorTextLines(bytes);
    if (lines.isEmpty())
        std::abort();
    for (const QString &line : lines) {
        if (line.contains(u'\n') || line.contains(u'\r'))
            std::abort();
    }
    for (const QString &name : ScanTnsNames(lines)) {
        if (name.isEmpty() || name.contains(u' ') || name.contains(u'\t') || name.contains(u'#') ||
            name.contains(u',') || name.contains(u'\n') || name.contains(u'\r'))
            std::abort();
    }
    return 0;
}
