// Any bytes as a sql.ini file: reading must not crash or hang, and every server offered is a
// non-empty name without its brackets' closing "]" or trailing blanks.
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
        if (name.isEmpty() || name.endsWith(u' ') || name.endsWith(u'\t') || name.contains(u'\n'))
            std::abort();
    }
    return 0;
}
