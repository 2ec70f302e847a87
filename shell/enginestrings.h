#pragma once

// Text between the program and the engine: names and paths go to the engine converted from
// the ANSI to the OEM code page, texts read from it come back converted to ANSI.

#include <QString>
#include <QStringList>

#include <string>

namespace myr {

// A name or path for the engine, in its character set.
std::string ToEngine(const QString &text);
// A NUL-terminated text the engine wrote.
QString FromEngine(const char *text);
// The engine's multi-line text ("\n" after each line) as a list; no empty last entry.
QStringList LinesFromEngine(const char *text);
// A list of NAME=VALUE lines for the engine. Fails (returns false, *badLine set) on a line
// that holds a line break itself, which would otherwise reach the engine as a line of its own.
bool LinesToEngine(const QStringList &lines, std::string *out, QString *badLine);

}  // namespace myr
