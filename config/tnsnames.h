#pragma once

// The net service names of a tnsnames.ora file, read the way the Oracle server-name list of
// an alias reads them, and where that file is found.

#include <QString>
#include <QStringList>

#include <optional>

// The names offered for these lines of a tnsnames.ora file, in file order: for every entry
// whose parentheses balance, the text before its "=" without blanks (spaces and tabs). From a
// "#" to the end of its line is a comment; a "=" followed by anything but "(" opens an entry
// that never closes, so nothing after it is offered. A list of names before one "="
// ("A, B.world = (...)") offers each of them.
QStringList ScanTnsNames(const QStringList &lines);

// The tnsnames.ora the machine hive's "Software\ORACLE" names: in TNS_ADMIN when that value is
// set, else in ORACLE_HOME's net80/admin when that directory exists, else in its network/admin.
// nullopt when the key cannot be opened.
std::optional<QString> LocateTnsNames();

// The names of the file at path; EZaVError naming the file when it cannot be read.
QStringList ReadTnsNames(const QString &path);
