#pragma once

// TCliUserInterface: the user-interface seam of the command-line program. Nobody sits at a
// terminal: messages become lines on standard error, and every question is answered from what
// the command line said (the answers a command prepared, "--on-conflict" for the engine's
// "another program saved the file" request) or, failing that, with the safe answer, which is
// reported too. Forms are filled from prepared answers and run their own checks on OK.

#include "config/adminforms.h"
#include "framework/userinterface.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// What the engine's "another program saved the file" request is answered with.
enum class TConflictAnswer { Fail, Overwrite };

class TCliUserInterface : public TUserInterface, public TAdminForms {
public:
    // Installs itself as the current user interface for its lifetime.
    TCliUserInterface();
    ~TCliUserInterface() override;
    TCliUserInterface(const TCliUserInterface &) = delete;
    TCliUserInterface &operator=(const TCliUserInterface &) = delete;

    void SetConflictAnswer(TConflictAnswer answer) { m_conflict = answer; }
    // A message box whose text is exactly `text` is answered with `button` (when offered).
    void PrepareAnswer(const QString &text, TMsgButton button) { m_answers.insert(text, button); }
    void PrepareNewOdbcDriver(const TNewOdbcDriverAnswer &answer) { m_newOdbcDriver = answer; }
    void PrepareNewAlias(const QString &driver) { m_newAlias = driver; }
    // The file the next file chooser returns; asked again, the chooser is cancelled quietly.
    void PrepareFileName(const QString &file) { m_fileName = file; }
    void PrepareSaveAs(const QString &name) { m_saveAs = name; }
    void PrepareSaveOptions(const TSaveOptionAnswer &answer) { m_saveOptions = answer; }

    // Error messages shown so far (message boxes with the error icon).
    const QStringList &Errors() const { return m_errors; }
    // The rows of the last version information request; empty when none came.
    const QList<QStringList> &VersionRows() const { return m_versionRows; }

    TMsgButton MessageBox(const TMessageRequest &request) override;
    std::optional<QString> OpenFileName(const TFileRequest &request) override;
    std::optional<QString> SaveFileName(const TFileRequest &request) override;
    std::optional<QString> DirectoryName(const TDirectoryRequest &request) override;
    std::optional<TInputAnswer> InputRequest(const TInputRequest &request) override;
    std::optional<TSaveOptionAnswer> SaveOptions(const TSaveOptionRequest &request) override;
    void VersionInfo(const TVersionInfoRequest &request) override;
    std::optional<TNewOdbcDriverAnswer>
    NewOdbcDriver(const TNewOdbcDriverRequest &request) override;
    std::optional<QString> NewAlias(const TNewAliasRequest &request) override;
    std::optional<QString> SaveAs(const TSaveAsRequest &request) override;
    void About() override;
    void BeginWait() override;
    void EndWait() override;
    void Beep() override;
    void Help(THelpContext helpContext) override;

private:
    // Writes "myrcfg: text" to standard error.
    static void Report(const QString &text);
    // Reports a question nobody could answer and what it was answered with.
    static void ReportUnanswered(const QString &question, const QString &answer);

    TUserInterface *m_previous = nullptr;
    TConflictAnswer m_conflict = TConflictAnswer::Fail;
    QHash<QString, TMsgButton> m_answers;
    std::optional<TNewOdbcDriverAnswer> m_newOdbcDriver;
    std::optional<QString> m_newAlias;
    std::optional<QString> m_fileName;
    bool m_fileNameGiven = false;
    std::optional<QString> m_saveAs;
    std::optional<TSaveOptionAnswer> m_saveOptions;
    QStringList m_errors;
    QList<QStringList> m_versionRows;
};

// The control characters of a text written as escapes (\n, \t, \x1b ...), so that a message
// or a line of output cannot move the cursor, ring or split a line.
QString EscapeControls(const QString &text);
// Writes "myrcfg: text" to standard error, a line for each line of text, escaped.
void ReportMessage(const QString &text);

// The name of one button ("OK", "Cancel", ...).
QString ButtonName(TMsgButton button);
