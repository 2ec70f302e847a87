#pragma once

// The word a count takes: "1 row", "3 rows", "0 rows".

#include <QString>

inline QString CountWord(qint64 count, const char *one, const char *many)
{
    return QString::fromLatin1(count == 1 ? one : many);
}
