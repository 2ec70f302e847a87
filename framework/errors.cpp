/*
 * Builds the framework's user-facing errors and fills their texts by replacing placeholders in
 * order.
 */
#include "framework/errors.h"

// The UTF-8 copy is kept so the pointer that what() returns stays valid for as long as the
// exception exists.
EZaVError::EZaVError(const QString &message) : m_message(message), m_utf8(message.toUtf8())
{
}

EZaVError EZaVError::WithDetail(const QString &heading, const QString &detail)
{
    return EZaVError(heading + QStringLiteral(": ") + detail);
}

EZaVError EZaVError::Fmt(const QString &format, std::initializer_list<QString> args)
{
    return EZaVError(FormatZaV(format, args));
}

TZaVErrorPtr MakeZaVError(const QString &message)
{
    return std::make_unique<EZaVError>(message);
}

TZaVErrorPtr MakeZaVErrorFmt(const QString &format, std::initializer_list<QString> args)
{
    return std::make_unique<EZaVError>(FormatZaV(format, args));
}

void RaiseIfError(const TZaVErrorPtr &error)
{
    // The caller keeps ownership of the error, so a copy is thrown.
    if (error)
        throw EZaVError(*error);
}

QString FormatZaV(const QString &format, std::initializer_list<QString> args)
{
    QString result;
    result.reserve(format.size() + 32);
    auto next = args.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // Placeholders take arguments in order whatever their letter: FormatZaV("%s is %d%%",
        // {"x"}) gives "x is %d%", because %d finds no argument left; a lone % at the end is
        // copied unchanged.
        if (c == u'%' && i + 1 < format.size()) {
            const QChar spec = format.at(i + 1);
            if (spec == u'%') {
                result += u'%';
                ++i;
                continue;
            }
            if ((spec == u's' || spec == u'd') && next != args.end()) {
                result += *next++;
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

void RaiseNotSupported()
{
    throw EZaVError(QString::fromLatin1(ZaVText::OperationNotSupported));
}

void RaiseInternalError(const QString &detail)
{
    throw EZaVError::WithDetail(QString::fromLatin1(ZaVText::InternalError), detail);
}

void RaiseListIndexError(int index)
{
    // Uses %d with the number already turned into text, since every argument is a string.
    throw EZaVError(
        FormatZaV(QStringLiteral("List index out of bounds (%d)"), {QString::number(index)}));
}
