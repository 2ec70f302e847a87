#pragma once

// Reading the client files of other vendors' database software (tnsnames.ora, sql.ini): the
// text as lines, and the places the machine hive names for them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The lines of a vendor text file as its readers take them: UTF-8 (a byte-order mark dropped),
// UTF-16LE or the Windows-1252 code page; lines end at CR LF, LF or CR; reading stops when
// only white space (spaces, tabs, line ends) is left, but there is always at least one line.
QStringList VendorTextLines(const QByteArray &bytes);

// The lines of the file at path; nullopt with *error set when it cannot be read.
std::optional<QStringList> ReadVendorTextFile(const QString &path, QString *error = nullptr);

// directory joined with the relative path parts, with this platform's separator; a registry
// value written with backslashes is taken as the same directory.
QString JoinVendorPath(const QString &directory, const QStringList &parts);

// A string value of a key under HKEY_LOCAL_MACHINE; nullopt when the key cannot be opened,
// empty when it has no such value.
std::optional<QString> MachineString(const QString &key, const QString &name);
