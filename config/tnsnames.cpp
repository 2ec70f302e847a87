#include "config/tnsnames.h"

#include "config/vendorfiles.h"

#include "framework/errors.h"

#include <QDir>
#include <QFileInfo>

namespace {

// One name as written before "=", or several separated by commas; empty parts offer nothing.
void OfferEntryNames(const QString &written, QStringList &names)
{
    for (const QString &name : written.split(u',')) {
        if (!name.isEmpty())
            names.append(name);
    }
}

}  // namespace

QStringList ScanTnsNames(const QStringList &lines)
{
    QStringList names;
    // These carry over from line to line.
    bool inEntry = false;
    bool collecting = false;
    bool afterEquals = false;
    QString name;
    QString entryName;
    int opens = 0;
    int closes = 0;
    for (const QString &line : lines) {
        if (line.isEmpty() || line.front() == u'#')
            continue;
        for (const QChar c : line) {
            // "#" starts a comment wherever it stands: after blanks, after an entry closed on
            // this line (it never becomes part of the next name) and inside a description
            // (its parentheses are not counted).
            if (c == u'#')
                break;
            if (!inEntry)
                collecting = true;
            if (!collecting)
                name.clear();
            // Tabs are blanks as spaces are, so a tab-indented description still opens.
            if (c == u' ' || c == u'\t')
                continue;
            if (collecting && c == u'=') {
                collecting = false;
                afterEquals = true;
                inEntry = true;
                opens = closes = 0;
                entryName = name;
                continue;
            }
            if (afterEquals && c == u'(') {
                afterEquals = false;
                ++opens;
                continue;
            }
            collecting = false;
            afterEquals = false;
            if (!inEntry)
                name += c;
            if (opens > 0) {
                if (c == u'(')
                    ++opens;
                else if (c == u')')
                    ++closes;
                if (opens == closes) {
                    OfferEntryNames(entryName, names);
                    name.clear();
                    entryName.clear();
                    inEntry = false;
                    opens = closes = 0;
                }
            }
        }
    }
    return names;
}

std::optional<QString> LocateTnsNames()
{
    const QString key = QStringLiteral("Software\\ORACLE");
    const std::optional<QString> tnsAdmin = MachineString(key, QStringLiteral("TNS_ADMIN"));
    if (!tnsAdmin)
        return std::nullopt;
    const QString file = QStringLiteral("tnsnames.ora");
    if (!tnsAdmin->isEmpty())
        return JoinVendorPath(*tnsAdmin, {file});
    const QString home = MachineString(key, QStringLiteral("ORACLE_HOME")).value_or(QString());
    const QString net80 = JoinVendorPath(home, {QStringLiteral("net80"), QStringLiteral("admin")});
    if (QFileInfo(net80).isDir())
        return JoinVendorPath(net80, {file});
    return JoinVendorPath(home, {QStringLiteral("network"), QStringLiteral("admin"), file});
}

QStringList ReadTnsNames(const QString &path)
{
    QString error;
    const std::optional<QStringList> lines = ReadVendorTextFile(path, &error);
    if (!lines)
        throw EZaVError(QStringLiteral("Cannot read the Oracle service names from %1: %2")
                            .arg(QDir::toNativeSeparators(path), error));
    return ScanTnsNames(*lines);
}
