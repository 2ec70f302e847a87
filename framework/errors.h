#pragma once

// The framework's exceptions: EZaVError, a failure with a message for the user, and EAbortOp,
// a silent abort that ends an operation without a message. Check hooks do not raise: they
// return a TZaVErrorPtr (null for no objection) that the caller raises or collects.

#include <QByteArray>
#include <QString>

#include <exception>
#include <initializer_list>
#include <memory>

class EZaVError : public std::exception {
public:
    explicit EZaVError(const QString &message);

    // "heading: detail", the form of internal and mapping errors.
    static EZaVError WithDetail(const QString &heading, const QString &detail);
    // The format with each "%s" or "%d" replaced by the next argument, in order ("%%" is "%").
    static EZaVError Fmt(const QString &format, std::initializer_list<QString> args);

    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A silent abort: the operation ends and nothing is shown.
class EAbortOp : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// An error object handed back by a check hook; null means no objection.
using TZaVErrorPtr = std::unique_ptr<EZaVError>;

TZaVErrorPtr MakeZaVError(const QString &message);
TZaVErrorPtr MakeZaVErrorFmt(const QString &format, std::initializer_list<QString> args);

// Raises a copy of the error when there is one; nothing otherwise.
void RaiseIfError(const TZaVErrorPtr &error);

// printf-like formatting of the framework's texts: each "%s" or "%d" takes the next
// argument; "%%" is a single percent sign; a placeholder without an argument stays as it is.
QString FormatZaV(const QString &format, std::initializer_list<QString> args);

// The framework's message texts (they have no string-table id).
namespace ZaVText {
inline const char *const OperationNotSupported = "Operation not supported";
inline const char *const InternalError = "Internal error";
inline const char *const PropertyDoesNotExist = "Property %s does not exist";
inline const char *const ObjectDoesNotExist = "Object %s does not exist";
inline const char *const CannotEdit = "Cannot edit %s";
inline const char *const CannotHaveValue = "%s cannot have a value of %s";
inline const char *const ValueRequired = "A value must be specified for %s";
inline const char *const NotAValidName = "\"%s\" is not a valid name";
inline const char *const NotAUniqueName = "\"%s\" is not a unique name";
inline const char *const BadFindPath = "Bad find path: ";
inline const char *const NotValidText =
    "\"%s\" is not valid text: it holds bytes that are not UTF-8 (shown as U+FFFD) or half "
    "of a surrogate pair; nothing was changed";
inline const char *const MappingError = "Mapping error";
}  // namespace ZaVText

// EZaVError "Operation not supported".
[[noreturn]] void RaiseNotSupported();
// EZaVError "List index out of bounds (<index>)", the error of an index outside a list.
[[noreturn]] void RaiseListIndexError(int index);
// EZaVError "Internal error: <detail>".
[[noreturn]] void RaiseInternalError(const QString &detail);
