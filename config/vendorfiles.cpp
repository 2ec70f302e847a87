/*
 * Turns the client files of vendor database software into lines and builds their paths from
 * registry strings. ReadVendorTextFile reads the whole file through myr::ReadWholeFile and passes
 * the bytes to VendorTextLines, which converts them to UTF-8 with myr::DecodeFileText and splits
 * them at CR LF, LF or CR. JoinVendorPath and MachineString turn a HKEY_LOCAL_MACHINE string
 * value, written with backslashes, into a path on this platform.
 */
#include "config/vendorfiles.h"

#include "platform/fileio.h"
#include "platform/registry.h"
#include "platform/textcodec.h"

#include <QDir>
#include <QFile>

QStringList VendorTextLines(const QByteArray &bytes)
{
    const std::string utf8 =
        myr::DecodeFileText(std::string_view(bytes.constData(), size_t(bytes.size())));
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    const auto isBlank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
    };
    // Reading stops once nothing but white space follows the line just read.
    qsizetype lastNonBlank = text.size() - 1;
    while (lastNonBlank >= 0 && isBlank(text[lastNonBlank]))
        --lastNonBlank;
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (;;) {
        qsizetype end = start;
        while (end < size && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        lines.append(text.mid(start, end - start));
        qsizetype next = end;
        if (next < size && text[next] == u'\r')
            ++next;
        // A LF is taken after a CR or alone; for "a\r\n\r\nb" the lines are "a", "" and "b", each
        // CR LF consumed as one break.
        if (next < size && text[next] == u'\n' && (next == end || text[end] == u'\r'))
            ++next;
        // The stop test drops trailing blank lines: "x\n\n  " gives only "x", because the line
        // after "x" would start past index 0, the last non-blank character.
        if (next > lastNonBlank)
            break;
        start = next;
    }
    return lines;
}

std::optional<QStringList> ReadVendorTextFile(const QString &path, QString *error)
{
    // Never waits on a FIFO or reads a device or a huge file whole (myr::ReadWholeFile).
    bool missing = false;
    std::string why;
    const auto bytes =
        myr::ReadWholeFile(QFile::encodeName(path).toStdString(), nullptr, &missing, &why);
    if (!bytes) {
        if (error)
            *error = missing ? QStringLiteral("it does not exist") : QString::fromStdString(why);
        return std::nullopt;
    }
    // fromRawData wraps the bytes without copying, which works because bytes lives until
    // VendorTextLines returns its own strings.
    return VendorTextLines(QByteArray::fromRawData(bytes->data(), qsizetype(bytes->size())));
}

QString JoinVendorPath(const QString &directory, const QStringList &parts)
{
    QString path = QDir::fromNativeSeparators(directory);
    // fromNativeSeparators turns backslashes into slashes only on Windows, so the explicit replace
    // is what makes "C:\ora" with parts network, admin, tnsnames.ora become
    // "C:/ora/network/admin/tnsnames.ora" here.
    path.replace(u'\\', u'/');
    for (const QString &part : parts) {
        // An empty directory gets no leading slash, so the joined parts stay relative.
        if (!path.isEmpty() && !path.endsWith(u'/'))
            path += u'/';
        path += part;
    }
    return path;
}

std::optional<QString> MachineString(const QString &key, const QString &name)
{
    const auto opened =
        myr::RegistryKey::Open(myr::Hive::LocalMachine, key.toStdString(), myr::RegAccess::Read);
    if (!opened)
        return std::nullopt;
    const std::optional<std::string> value = opened->ReadString(name.toStdString());
    // An opened key with no such value yields an empty string, which callers can tell apart from
    // the nullopt of a key that is missing.
    return value ? QString::fromStdString(*value) : QString();
}
