/*
 * Turns a captured exception into what the user sees by rethrowing it, so the first catch clause
 * matching its type decides: nothing for a silent abort, the engine error dialog or a box listing
 * the error stack, or a box with the message. Guarded runs a command and hands anything it throws
 * here.
 */
#include "ui/errorhandler.h"

#include "framework/errors.h"
#include "framework/userinterface.h"
#include "shell/dbengineerror.h"
#include "ui/engineerrordialog.h"

#include <QCoreApplication>

#include <QStringList>

void HandleException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbortOp &) {
        // a silent abort ends the command without a message
    } catch (const EDBEngineError &e) {
        // The engine error dialog, once installed, unless it is showing one already.
        if (TDbEngineErrorDlg *dialog = TDbEngineErrorDlg::Instance();
            dialog && !dialog->IsShowingError() && !QCoreApplication::closingDown()) {
            // Not during shutdown, nor while the dialog is already in its modal loop; those cases
            // fall through to the plain box.
            dialog->ShowError(e);
            return;
        }
        QStringList lines;
        for (int i = 0; i < e.ErrorCount(); ++i) {
            const TDBError &entry = e.Errors(i);
            // One line per stack entry, the code as four hex digits padded with zeros: code 5
            // gives "[$0005]".
            lines << QStringLiteral("%1 [$%2]")
                         .arg(entry.Message)
                         .arg(entry.ErrorCode, 4, 16, QLatin1Char('0'));
        }
        // An error with no entries gives an empty message.
        ShowMessage(QStringLiteral("Engine Error"), lines.join(QLatin1Char('\n')), TMsgButton::Ok,
                    TMsgIcon::Error);
    } catch (const EDatabaseError &e) {
        ShowMessage(QStringLiteral("Error"), e.Message(), TMsgButton::Ok, TMsgIcon::Error);
    } catch (const EZaVError &e) {
        ShowMessage(QStringLiteral("Error"), e.Message(), TMsgButton::Ok, TMsgIcon::Error);
    } catch (const std::exception &e) {
        // what() is decoded as local 8-bit text.
        ShowMessage(QStringLiteral("Error"), QString::fromLocal8Bit(e.what()), TMsgButton::Ok,
                    TMsgIcon::Error);
    } catch (...) {
        ShowMessage(QStringLiteral("Error"), QStringLiteral("Unknown error"), TMsgButton::Ok,
                    TMsgIcon::Error);
    }
}

bool Guarded(const std::function<void()> &command)
{
    try {
        command();
        return true;
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}
