/*
 * Sends messages and dialogs to whichever TUserInterface is current. SetCurrentUI installs one;
 * CurrentUI falls back to a static TNoUserInterface when none is set. The fallback writes messages
 * to standard error and answers with SafeAnswer's pick. It returns no value for file, directory,
 * input and save-as requests, so code running without windows gets no answers to those.
 * TWaitCursor pairs BeginWait and EndWait on a single interface.
 */
#include "framework/userinterface.h"

#include <cstdio>

namespace {

// Nothing here deletes this interface, and CurrentUI dereferences it, so it must outlive the time
// it is current.
TUserInterface *g_current = nullptr;

TNoUserInterface &DefaultUI()
{
    // A function-local static, created on first use.
    static TNoUserInterface ui;
    return ui;
}

}  // namespace

TMsgButton SafeAnswer(TMsgButtons buttons)
{
    // The first button offered, in this order, is chosen. Yes|No gives No, Retry|Cancel gives
    // Cancel, and no buttons at all gives Ok.
    for (TMsgButton b : {TMsgButton::Cancel, TMsgButton::No, TMsgButton::Abort, TMsgButton::Ok,
                         TMsgButton::Ignore, TMsgButton::Retry, TMsgButton::Yes})
        if (HasButton(buttons, b))
            return b;
    return TMsgButton::Ok;
}

QString TLockWaitRequest::Text() const
{
    // Milliseconds are shown as whole seconds by integer division, so WaitedMs 2500 shows 2. An
    // empty Holder shows "another program".
    return QStringLiteral("Waiting for the lock of %1, held by %2.\nLock file: %3\nWaited %4 s; "
                          "the save gives up after %5 s.")
        .arg(File, Holder.isEmpty() ? QStringLiteral("another program") : Holder, LockFile)
        .arg(WaitedMs / 1000)
        .arg(LimitMs / 1000);
}

bool TUserInterface::LockWait(const TLockWaitRequest &)
{
    // Answers true without showing anything.
    return true;
}

TMsgButton TNoUserInterface::MessageBox(const TMessageRequest &request)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(request.Caption), qUtf8Printable(request.Text));
    return SafeAnswer(request.Buttons);
}

std::optional<QString> TNoUserInterface::OpenFileName(const TFileRequest &)
{
    return std::nullopt;
}
std::optional<QString> TNoUserInterface::SaveFileName(const TFileRequest &)
{
    return std::nullopt;
}
std::optional<QString> TNoUserInterface::DirectoryName(const TDirectoryRequest &)
{
    return std::nullopt;
}
std::optional<TInputAnswer> TNoUserInterface::InputRequest(const TInputRequest &)
{
    return std::nullopt;
}
std::optional<TDataSource> TUserInterface::DataSource(const TDataSourceRequest &)
{
    return std::nullopt;
}

std::optional<TLoginAnswer> TUserInterface::Login(const TLoginRequest &)
{
    return std::nullopt;
}

QString TDataSource::Value(const QString &key) const
{
    // Names are compared ignoring case and the first match wins; with no match the result is an
    // empty string.
    for (const TDsnSetting &setting : Settings) {
        if (setting.Name.compare(key, Qt::CaseInsensitive) == 0)
            return setting.Value;
    }
    return {};
}

std::optional<QString> TNoUserInterface::SaveAs(const TSaveAsRequest &)
{
    return std::nullopt;
}
void TNoUserInterface::About()
{
}
void TNoUserInterface::BeginWait()
{
}
void TNoUserInterface::EndWait()
{
}
void TNoUserInterface::Beep()
{
}
void TNoUserInterface::Help(THelpContext)
{
}

TUserInterface &CurrentUI()
{
    return g_current ? *g_current : DefaultUI();
}

TUserInterface *SetCurrentUI(TUserInterface *ui)
{
    // Returns the previous interface so the caller can restore it. Passing nullptr goes back to
    // the fallback.
    TUserInterface *previous = g_current;
    g_current = ui;
    return previous;
}

TMsgButton ShowMessage(TUserInterface &ui, const QString &caption, const QString &text,
                       TMsgButtons buttons, TMsgIcon icon, THelpContext helpContext)
{
    return ui.MessageBox({caption, text, buttons, icon, helpContext, QString(), {}});
}

TMsgButton ShowMessage(const QString &caption, const QString &text, TMsgButtons buttons,
                       TMsgIcon icon, THelpContext helpContext)
{
    return ShowMessage(CurrentUI(), caption, text, buttons, icon, helpContext);
}

// The guard remembers the interface it started on, so a change of interface while the
// cursor shows cannot unbalance either one.
TWaitCursor::TWaitCursor() : m_ui(&CurrentUI())
{
    m_ui->BeginWait();
}

TWaitCursor::TWaitCursor(TUserInterface &ui) : m_ui(&ui)
{
    m_ui->BeginWait();
}

TWaitCursor::~TWaitCursor()
{
    // Ends the wait on the interface stored at construction, not on the current one.
    m_ui->EndWait();
}
