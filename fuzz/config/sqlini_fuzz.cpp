// Any bytes as a sql.ini file: reading must not crash or hang, every server offered is a
// non-empty part of one line, and no line offers more than one.
#include "config/sqlini.h"
#include "config/vendorfiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = VendorTextLines(bytes);
    qsizetype bracketLines = 0;
    for (const QString &line : lines)
        bracketLines += line.startsWith(u'[');
    const QStringList names = ScanSqlIniServers(lines);
    if (names.size() > bracketLines)
        std::abort();
    for (const QString &name : names) {
        if (name.isEmpty() || name.contains(u'\n') || name.contains(u'\r'))
            std::abort();
    }
    return 0;
}
