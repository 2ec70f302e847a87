/*
 * Builds the program's database exceptions. EDatabaseError keeps its message together with a UTF-8
 * copy. EDBEngineError carries the engine's error stack and joins the stack's distinct messages
 * into its own. FromEngine turns a result code into such an error: loader codes get text written
 * here, and other codes read the engine's stack or the engine's text for the code. DbiCheck throws
 * the result for any nonzero code.
 */
#include "shell/dbengineerror.h"

#include "shell/enginestrings.h"
#include "shell/enginetable.h"
#include "shell/libldr.h"

#include "platform/libload.h"

EDatabaseError::EDatabaseError(const QString &message)
{
    SetMessage(message);
}

void EDatabaseError::SetMessage(const QString &message)
{
    m_message = message;
    // The UTF-8 copy is rebuilt with every message, so the two always match.
    m_utf8 = message.toUtf8();
}

EDBEngineError::EDBEngineError(std::vector<TDBError> errors)
    : EDatabaseError(QString()), m_errors(std::move(errors))
{
    QStringList lines;
    for (const TDBError &error : m_errors) {
        // Distinct non-empty messages are kept in stack order, one per line; two entries both
        // saying "x" give "x" once.
        if (!error.Message.isEmpty() && !lines.contains(error.Message))
            lines << error.Message;
    }
    SetMessage(lines.join(QLatin1Char('\n')));
}

QString LoaderErrorText(uint16_t code)
{
    // Text exists only for loader codes; any other code gives an empty string, which is how
    // FromEngine tells the two kinds apart.
    const QString library = QString::fromStdString(myr::MapLibraryName("VELKO32.DLL"));
    QString text;
    switch (code) {
    case myr::kLdrNotFound:
        text = QStringLiteral("The database engine library %1 was not found in the directories "
                              "of DLLPATH or the system's library path.")
                   .arg(library);
        // The first three cases break out of the switch so the search detail can be put before
        // them; the other cases return without it.
        break;
    case myr::kLdrLoadFailed:
        text = QStringLiteral("The database engine library %1 was found but could not be loaded.")
                   .arg(library);
        break;
    case myr::kLdrAttachFailed:
        text = QStringLiteral("The database engine library %1 could not be found or loaded.")
                   .arg(library);
        break;
    case myr::kLdrNoMemory:
        return QStringLiteral("Not enough memory to load the database engine library %1.")
            .arg(library);
    case myr::kLdrNoExport:
        return QStringLiteral(
                   "The database engine library %1 lacks an entry point this program needs.")
            .arg(library);
    case myr::kLdrNoInitFunction:
        return QStringLiteral("The library %1 has no engine initialisation entry point; it is not "
                              "the database engine.")
            .arg(library);
    default:
        return {};
    }
    // Why the search failed, naming the file: a machine hive that could not be read or was
    // refused, a library or folder refused, the system's own reason.
    const std::string &detail = myr::LibLdrLastLoadDetail();
    if (!detail.empty())
        text = QString::fromStdString(detail) + QStringLiteral("\n") + text;
    return text;
}

EDBEngineError EDBEngineError::FromEngine(uint16_t code)
{
    std::vector<TDBError> errors;
    const QString loaderText = LoaderErrorText(code);
    // The loader's codes never leave an error stack, and asking a library that is not
    // loaded would load it.
    if (loaderText.isEmpty() && myr::EngineRecord().Module.load() != nullptr) {
        uint16_t count = 0;
        if (myr::dbi::DbiGetErrorCount(&count) == 0) {
            for (uint16_t i = 0; i < count; ++i) {
                TDBError error;
                char message[DBIMAXMSGLEN + 1] = {};
                // The loop stops at the first entry that cannot be read, keeping the entries
                // before it.
                if (myr::dbi::DbiGetErrorEntry(i, &error.ErrorCode, &error.NativeError, message,
                                               sizeof message) != 0)
                    break;
                error.Message = myr::FromEngine(message);
                errors.push_back(std::move(error));
            }
        }
        // When the engine keeps no stack, the code's own text from the engine stands in as the
        // single entry.
        if (errors.empty()) {
            char message[DBIMAXMSGLEN + 1] = {};
            TDBError error{code, 0, {}};
            if (myr::dbi::DbiGetErrorText(code, message, sizeof message) == 0)
                error.Message = myr::FromEngine(message);
            errors.push_back(std::move(error));
        }
    }
    if (errors.empty())
        errors.push_back({code, 0, loaderText});
    // As a last resort the code is shown in both bases: 11013 gives "Database engine error 11013
    // ($2b05)."
    if (errors.front().Message.isEmpty())
        errors.front().Message = QStringLiteral("Database engine error %1 ($%2).")
                                     .arg(code)
                                     .arg(code, 4, 16, QLatin1Char('0'));
    return EDBEngineError(std::move(errors));
}

void DbiCheck(uint16_t result)
{
    // Zero is success; every other code throws.
    if (result != 0)
        throw EDBEngineError::FromEngine(result);
}
