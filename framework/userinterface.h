#pragma once

// The user-interface seam: everything the core asks of the user (message boxes, file and
// directory choosers, the program's small forms, wait cursor, beep, help) goes through one
// abstract interface, so that node classes, actions and start-up never touch widgets. The
// widget layer installs the real implementation; tests install a scripted one.

#include "framework/helpcontexts.h"

#include <QString>
#include <QStringList>
#include <QList>

#include <QFlags>

#include <functional>
#include <optional>

// Buttons of a message box, combinable; also the answer (exactly one bit).
enum class TMsgButton : unsigned {
    None = 0,
    Ok = 0x0001,
    Cancel = 0x0002,
    Yes = 0x0004,
    No = 0x0008,
    Abort = 0x0010,
    Retry = 0x0020,
    Ignore = 0x0040,
    Help = 0x0080,
};
// A set of message box buttons.
Q_DECLARE_FLAGS(TMsgButtons, TMsgButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgButtons)
constexpr bool HasButton(TMsgButtons set, TMsgButton b)
{
    return set.testFlag(b);
}

enum class TMsgIcon { None, Information, Warning, Error, Confirmation };

// A caption of its own for one button of a message box ("&Keep mine" on Yes), where the
// standard caption would not say what the button does.
struct TMsgButtonText {
    TMsgButton Button = TMsgButton::None;
    QString Text;
};

// One message box question.
struct TMessageRequest {
    QString Caption;
    QString Text;
    TMsgButtons Buttons = TMsgButton::Ok;
    TMsgIcon Icon = TMsgIcon::None;
    THelpContext HelpContext = THelpContext::None;
    QString Details{};  // shown below the text (the reason for a failure); may be empty
    QList<TMsgButtonText> ButtonTexts{};  // captions replacing the standard ones; may be empty
};

// Open and save file choosers.
struct TFileRequest {
    QString Title;  // empty: the platform's default title
    QString InitialDir;
    QString Filter;      // "Text (*.x)|*.x|All (*.*)|*.*" pairs, as the string table writes filters
    QString DefaultExt;  // without the dot; empty: none
    QString FileName;    // initial file name
    bool FileMustExist = false;
    bool PathMustExist = false;
    bool OverwritePrompt = false;
    bool HideReadOnly = true;
    bool ShowHelp = false;
    THelpContext HelpContext = THelpContext::None;
};

struct TDirectoryRequest {
    QString Title;
    QString InitialDir;
    THelpContext HelpContext = THelpContext::None;
    bool CanCreate = true;  // the chooser offers to create a directory
};

// "Input Requested": the engine asks the user to choose among up to four options.
struct TInputRequestOption {
    QString Keyword;  // the radio button's caption
    QString Help;     // shown for the chosen option
};
struct TInputRequest {
    QString Message;
    QList<TInputRequestOption> Options;
    int Selected = 1;  // 1-based proposal; out of range means the first option
    bool DontPromptAgain = false;
};
struct TInputAnswer {
    int Selected = 1;  // 1-based
    bool DontPromptAgain = false;
};

// "New Data Source", "Edit Data Source": an ODBC data source of the driver manager.
// Whose data source: the user's (their odbc.ini) or every user's (the system odbc.ini).
enum class TDsnScope { User, System };
// One key of a data source and its value.
struct TDsnSetting {
    QString Name;
    QString Value;
};
using TDsnSettings = QList<TDsnSetting>;
// A data source as its file holds it, or as the form gives it back.
struct TDataSource {
    QString Name;
    TDsnScope Scope = TDsnScope::User;
    QString Driver;         // the ODBC driver's name in odbcinst.ini
    TDsnSettings Settings;  // every key but Driver, in file order

    // The value of key (letter case ignored); empty when there is none.
    QString Value(const QString &key) const;
};
// One field of the form: the key it writes and the label it shows.
struct TDsnField {
    QString Key;
    QString Label;
    bool Secret = false;  // shown masked
    bool File = false;    // a file name (offers a chooser)
};
struct TDataSourceRequest {
    bool New = true;            // a new data source; otherwise its name and scope stay
    TDataSource Current;        // what the form shows at first
    QStringList Drivers;        // the installed ODBC drivers
    bool SystemOffered = true;  // the user may write the system data sources
    // The fields of a driver's data source; every other key is edited as name=value.
    std::function<QList<TDsnField>(const QString &driver)> Fields;
    THelpContext HelpContext = THelpContext::None;
    // Called on OK; false (or an error, which is reported) keeps the form open.
    std::function<bool(const TDataSource &)> Accept;
};

// "Save %s as".
struct TSaveAsRequest {
    QString ObjectName;  // fills the caption template and the edit box
    THelpContext HelpContext = HelpContext::SaveAs;
    // Called on OK with the typed name, which it may change (the unique name); the form then
    // shows the changed name. False keeps the form open; so does an exception, which the form
    // reports as the application reports errors (nothing for EAbortOp).
    std::function<bool(QString &name)> Accept;
};

// "Database Login": the login of an alias that opens, asked for that open only.
struct TLoginRequest {
    QString Alias;
    QString UserName;  // the alias's USER NAME, proposed; the user may change it
    THelpContext HelpContext = THelpContext::None;
};
// The values go to the open and are never stored, shown or written anywhere.
struct TLoginAnswer {
    QString UserName;
    QString Password;
};

// A save waits for the lock of a file that another program holds.
struct TLockWaitRequest {
    QString File;      // the file being saved
    QString LockFile;  // the lock file beside it
    QString Holder;    // "process 1234 (myrcfg, user ann)"; empty when the system does not tell
    qint64 WaitedMs = 0;
    qint64 LimitMs = 0;  // when the save gives up on its own
    bool Ended = false;  // the wait is over (the last call of this wait)

    // "Waiting for the lock of FILE, held by HOLDER" and how long, as the user reads it.
    QString Text() const;
};

// The seam itself. Every "ask" answers std::nullopt (or Cancel) when the user cancels.
class TUserInterface {
public:
    virtual ~TUserInterface() = default;

    // Shows a message box and returns the button pressed (Help is never returned).
    virtual TMsgButton MessageBox(const TMessageRequest &request) = 0;
    virtual std::optional<QString> OpenFileName(const TFileRequest &request) = 0;
    virtual std::optional<QString> SaveFileName(const TFileRequest &request) = 0;
    virtual std::optional<QString> DirectoryName(const TDirectoryRequest &request) = 0;

    virtual std::optional<TInputAnswer> InputRequest(const TInputRequest &request) = 0;
    virtual std::optional<QString> SaveAs(const TSaveAsRequest &request) = 0;
    // The data source form; a user interface without one answers "cancelled".
    virtual std::optional<TDataSource> DataSource(const TDataSourceRequest &request);
    // The login form; a user interface without one answers "cancelled".
    virtual std::optional<TLoginAnswer> Login(const TLoginRequest &request);
    virtual void About() = 0;

    // Called about ten times a second while a save waits for a lock another program holds,
    // then once with Ended set; false gives the wait up at once (the save fails, nothing
    // written). Shows the wait and lets the user cancel it; without anyone to show it to, the
    // save waits on until the engine gives up.
    virtual bool LockWait(const TLockWaitRequest &request);

    // Wait cursor, nested: shown while the count is above zero. Use TWaitCursor.
    virtual void BeginWait() = 0;
    virtual void EndWait() = 0;
    virtual void Beep() = 0;
    // Opens the help topic of a help context; 0 opens the contents.
    virtual void Help(THelpContext helpContext) = 0;
};

// A user interface that asks nobody: message boxes write the question to standard error and
// answer the most careful button offered (Cancel, No, Abort, else the only one), choosers and
// forms answer "cancelled", the rest does nothing. In use whenever none is installed.
class TNoUserInterface : public TUserInterface {
public:
    TMsgButton MessageBox(const TMessageRequest &request) override;
    std::optional<QString> OpenFileName(const TFileRequest &request) override;
    std::optional<QString> SaveFileName(const TFileRequest &request) override;
    std::optional<QString> DirectoryName(const TDirectoryRequest &request) override;
    std::optional<TInputAnswer> InputRequest(const TInputRequest &request) override;
    std::optional<QString> SaveAs(const TSaveAsRequest &request) override;
    void About() override;
    void BeginWait() override;
    void EndWait() override;
    void Beep() override;
    void Help(THelpContext helpContext) override;
};

// The process-wide user interface; never null (TNoUserInterface when none is installed).
TUserInterface &CurrentUI();
// Installs ui (not owned; nullptr goes back to the default) and returns the previous one.
TUserInterface *SetCurrentUI(TUserInterface *ui);

// The answer a box offering these buttons gives when nobody can be asked.
TMsgButton SafeAnswer(TMsgButtons buttons);

// Shows a message box through ui.
TMsgButton ShowMessage(TUserInterface &ui, const QString &caption, const QString &text,
                       TMsgButtons buttons, TMsgIcon icon,
                       THelpContext helpContext = THelpContext::None);
// The same through the process-wide user interface (the window's own messages, start-up).
TMsgButton ShowMessage(const QString &caption, const QString &text, TMsgButtons buttons,
                       TMsgIcon icon, THelpContext helpContext = THelpContext::None);

// Shows the wait cursor for its lifetime.
class TWaitCursor {
public:
    TWaitCursor();
    // On ui: the user interface of the context the work is for.
    explicit TWaitCursor(TUserInterface &ui);
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;

private:
    TUserInterface *m_ui;
};
