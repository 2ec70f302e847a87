/*
 * Converts text at the engine boundary: UTF-8, then the ANSI-to-OEM code page on the way in;
 * OEM-to-ANSI, then UTF-8 on the way out. Line lists are split or joined around those two
 * conversions.
 */
#include "shell/enginestrings.h"

#include "platform/codepage.h"

namespace myr {

std::string ToEngine(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return AnsiToOem(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString FromEngine(const char *text)
{
    return QString::fromUtf8(OemToAnsi(text ? text : ""));
}

QStringList LinesFromEngine(const char *text)
{
    QStringList lines = FromEngine(text).split(QLatin1Char('\n'));
    // The closing "\n" would leave an empty last entry, so "a\nb\n" gives two lines, not three.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

bool LinesToEngine(const QStringList &lines, std::string *out, QString *badLine)
{
    out->clear();
    for (const QString &line : lines) {
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) {
            if (badLine)
                *badLine = line;
            return false;
        }
        *out += ToEngine(line);
        *out += '\n';
    }
    return true;
}

}  // namespace myr
