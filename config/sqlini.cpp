#include "config/sqlini.h"

#include "config/vendorfiles.h"

#include <QFileInfo>

QStringList ScanSqlIniServers(const QStringList &lines)
{
    QStringList names;
    for (const QString &line : lines) {
        if (!line.startsWith(u'['))
            continue;
        QStringView server = QStringView(line).mid(1);
        while (!server.isEmpty() && (server.back() == u' ' || server.back() == u'\t'))
            server.chop(1);
        if (server.endsWith(u']'))
            server.chop(1);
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
