#pragma once

// A user interface for tests: it records every question and answers from a script written in
// advance. A question the script does not expect (other kind, other text, or none left) fails
// the running test and names the question; so does an answer the test scripted but nobody asked
// for. Installed as the current user interface for its lifetime.

#include "config/adminforms.h"
#include "framework/userinterface.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

enum class TQuestionKind {
    Message,
    OpenFile,
    SaveFile,
    Directory,
    InputRequest,
    SaveOptions,
    VersionInfo,
    NewOdbcDriver,
    NewAlias,
    SaveAs,
    Login,
    About
};

const char *QuestionKindName(TQuestionKind kind);

// One question as the core asked it.
struct TRecordedQuestion {
    TQuestionKind Kind = TQuestionKind::Message;
    QString Caption;  // message caption, chooser title, form caption
    QString Text;     // message text; chooser initial directory; form object name
    QString Details;  // message details
    TMsgButtons Buttons;
    TMsgIcon Icon = TMsgIcon::None;
    THelpContext HelpContext = THelpContext::None;
    QList<TMsgButtonText> ButtonTexts;  // a message's own button captions

    QString Describe() const;
};

class TScriptedUI : public TUserInterface, public TAdminForms {
public:
    TScriptedUI();
    ~TScriptedUI() override;
    TScriptedUI(const TScriptedUI &) = delete;
    TScriptedUI &operator=(const TScriptedUI &) = delete;

    // Script steps, answered in order. An empty expected text accepts any text.
    TScriptedUI &AnswerMessage(const QString &expectedText, TMsgButton answer);
    TScriptedUI &AnswerOpenFile(std::optional<QString> fileName);
    TScriptedUI &AnswerSaveFile(std::optional<QString> fileName);
    TScriptedUI &AnswerDirectory(std::optional<QString> directory);
    TScriptedUI &AnswerInputRequest(std::optional<TInputAnswer> answer);
    TScriptedUI &AnswerSaveOptions(std::optional<TSaveOptionAnswer> answer);
    TScriptedUI &AnswerVersionInfo();
    // For forms that check on OK: each scripted answer is one press of OK; a refused answer
    // keeps the form open for the next scripted answer of the same form.
    TScriptedUI &AnswerNewOdbcDriver(std::optional<TNewOdbcDriverAnswer> answer);
    TScriptedUI &AnswerNewAlias(std::optional<QString> driverName);
    TScriptedUI &AnswerSaveAs(std::optional<QString> newName);
    TScriptedUI &AnswerAbout();
    // The login form: the user name and password typed, or nullopt for Cancel.
    TScriptedUI &AnswerLogin(std::optional<TLoginAnswer> answer);

    // Work run while each question is open, as a modal form's event loop runs queued work.
    void WhileAsking(std::function<void()> work) { m_whileAsking = std::move(work); }

    const std::vector<TRecordedQuestion> &Questions() const { return m_questions; }
    // Texts of the message boxes shown, in order.
    QStringList MessageTexts() const;
    // Script steps not used yet.
    size_t Pending() const { return m_script.size(); }

    // What the forms were shown with (the last of each kind).
    const std::optional<TInputRequest> &LastInputRequest() const { return m_lastInput; }
    const std::optional<TSaveOptionRequest> &LastSaveOptions() const { return m_lastSaveOptions; }
    const std::optional<TVersionInfoRequest> &LastVersionInfo() const { return m_lastVersionInfo; }
    const std::optional<TNewAliasRequest> &LastNewAlias() const { return m_lastNewAlias; }
    const std::optional<QList<TOdbcDriverEntry>> &LastOdbcDrivers() const
    {
        return m_lastOdbcDrivers;
    }
    const std::optional<TFileRequest> &LastFileRequest() const { return m_lastFile; }
    const std::optional<TLoginRequest> &LastLogin() const { return m_lastLogin; }
    // Names the save-as form showed after each OK (the check may change them).
    const QStringList &SaveAsShown() const { return m_saveAsShown; }
    // Messages of the errors a form's check raised (the form reported them and stayed open).
    const QStringList &ReportedErrors() const { return m_reportedErrors; }

    int WaitDepth() const { return m_waitDepth; }
    int WaitCount() const { return m_waitCount; }
    int Beeps() const { return m_beeps; }
    const std::vector<THelpContext> &HelpRequests() const { return m_help; }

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
    std::optional<TLoginAnswer> Login(const TLoginRequest &request) override;
    void About() override;
    void BeginWait() override;
    void EndWait() override;
    void Beep() override;
    void Help(THelpContext helpContext) override;

private:
    using TAnswer = std::variant<std::monostate, TMsgButton, std::optional<QString>,
                                 std::optional<TInputAnswer>, std::optional<TSaveOptionAnswer>,
                                 std::optional<TNewOdbcDriverAnswer>, std::optional<TLoginAnswer>>;
    struct TStep {
        TQuestionKind Kind;
        QString ExpectedText;
        TAnswer Answer;
    };

    TScriptedUI &Add(TQuestionKind kind, TAnswer answer, const QString &expectedText = {});
    // Records the question and takes the matching script step; nullopt (and a test failure
    // naming the question) when the script did not expect it.
    std::optional<TAnswer> Take(const TRecordedQuestion &question);
    std::optional<QString> FileAnswer(TQuestionKind kind, const TFileRequest &request);
    // Runs a form's check as the form would: an error it raises is reported and counts as
    // "stay open".
    bool RunCheck(const std::function<bool()> &check);

    TUserInterface *m_previous = nullptr;
    std::function<void()> m_whileAsking;
    std::deque<TStep> m_script;
    std::vector<TRecordedQuestion> m_questions;
    std::optional<TInputRequest> m_lastInput;
    std::optional<TSaveOptionRequest> m_lastSaveOptions;
    std::optional<TVersionInfoRequest> m_lastVersionInfo;
    std::optional<TNewAliasRequest> m_lastNewAlias;
    std::optional<QList<TOdbcDriverEntry>> m_lastOdbcDrivers;
    std::optional<TFileRequest> m_lastFile;
    std::optional<TLoginRequest> m_lastLogin;
    QStringList m_saveAsShown;
    QStringList m_reportedErrors;
    int m_waitDepth = 0;
    int m_waitCount = 0;
    int m_beeps = 0;
    std::vector<THelpContext> m_help;
};
