#include "config/sqlini.h"

#include "config/vendorfiles.h"

#include <QFileInfo>

QStringList ScanSqlIniServers(const QStringList &lines)
{
    QStringList names;
    for (const QString &line : lines) {
        if (!line.startsWith(u'['))
            continue;
        // The name is what stands between "[" and the first "]", without blanks around it;
        // what follows the "]" (a comment) is no part of it.
        QStringView server = QStringView(line).mid(1);
        const qsizetype close = server.indexOf(u']');
        if (close >= 0)
            server.truncate(close);
        server = server.trimmed();
        if (!server.isEmpty())
            names.append(server.toString());
    }
    return names;
}

std::optional<QString> LocateSqlIni()
{
    const std::optional<QString> sybase =
        MachineString(QStringLiteral("Software\\SYBASE\\Setup"), QStringLiteral("SYBASE"));
    if (!sybase)
        return std::nullopt;
    return JoinVendorPath(*sybase, {QStringLiteral("ini"), QStringLiteral("sql.ini")});
}

QStringList SybaseServerNames()
{
    const std::optional<QString> file = LocateSqlIni();
    if (!file || !QFileInfo::exists(*file))
        return {};
    return ScanSqlIniServers(ReadVendorTextFile(*file).value_or(QStringList()));
}
