#pragma once

// The server names of a Sybase sql.ini file, and where the machine hive says it is.

#include <QString>
#include <QStringList>

#include <optional>

// The server names of these sql.ini lines, in file order: every line whose first character is
// "[" names one, the text after the "[" up to the first "]" (or the line's end) without blanks
// around it. A line that names nothing ("[" or "[ ]") offers nothing.
QStringList ScanSqlIniServers(const QStringList &lines);

// The value "SYBASE" of "Software\SYBASE\Setup" under HKEY_LOCAL_MACHINE followed by
// ini/sql.ini; nullopt when the key cannot be opened.
std::optional<QString> LocateSqlIni();

// The server names of the sql.ini the machine names; empty when it has none or it does not
// exist or cannot be read.
QStringList SybaseServerNames();
