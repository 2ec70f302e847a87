/*
 * Answers the core's questions from a script for tests. Each request method turns its request into
 * a TRecordedQuestion and passes it to Take. Take logs the question, runs the WhileAsking work,
 * and pops the front script step only when the kind matches and, if the step has expected text,
 * the text matches too. The answer is then unpacked with std::get for the variant alternative that
 * the matching Answer method stored, so each Answer method pairs with the request method of the
 * same kind. Forms with an Accept check loop over further steps through RunCheck. The destructor
 * fails the test for leftover steps and an unbalanced wait cursor.
 */
#include "tests/support/scriptedui.h"

#include "framework/errors.h"

#include <gtest/gtest.h>

namespace {

// Builds a comma-separated list of the buttons in the set, in the table's order rather than the
// caller's. For example, Yes|No|Cancel gives "Cancel,Yes,No", and an empty set gives an empty
// string.
QString ButtonNames(TMsgButtons buttons)
{
    static const std::pair<TMsgButton, const char *> names[] = {
        {TMsgButton::Ok, "OK"},         {TMsgButton::Cancel, "Cancel"},
        {TMsgButton::Yes, "Yes"},       {TMsgButton::No, "No"},
        {TMsgButton::Abort, "Abort"},   {TMsgButton::Retry, "Retry"},
        {TMsgButton::Ignore, "Ignore"}, {TMsgButton::Help, "Help"}};
    QStringList list;
    for (const auto &[button, name] : names)
        if (HasButton(buttons, button))
            list << QString::fromLatin1(name);
    return list.join(u',');
}

// Fills only the fields every kind shares. Buttons, Icon, Details and ButtonTexts stay at their
// defaults unless MessageBox sets them.
TRecordedQuestion Question(TQuestionKind kind, const QString &caption, const QString &text = {},
                           THelpContext helpContext = THelpContext::None)
{
    TRecordedQuestion q;
    q.Kind = kind;
    q.Caption = caption;
    q.Text = text;
    q.HelpContext = helpContext;
    return q;
}

}  // namespace

// Every enumerator has a case, so "?" is returned only for a value outside the enumeration.
const char *QuestionKindName(TQuestionKind kind)
{
    switch (kind) {
    case TQuestionKind::Message:
        return "message box";
    case TQuestionKind::OpenFile:
        return "open-file dialog";
    case TQuestionKind::SaveFile:
        return "save-file dialog";
    case TQuestionKind::Directory:
        return "directory dialog";
    case TQuestionKind::InputRequest:
        return "Input Requested form";
    case TQuestionKind::SaveOptions:
        return "Options form";
    case TQuestionKind::VersionInfo:
        return "version information form";
    case TQuestionKind::NewOdbcDriver:
        return "New ODBC Driver form";
    case TQuestionKind::NewAlias:
        return "New Database Alias form";
    case TQuestionKind::SaveAs:
        return "Save As form";
    case TQuestionKind::Login:
        return "Database Login form";
    case TQuestionKind::About:
        return "About box";
    }
    return "?";
}

// Appends only the parts that are set. An open-file request titled "Open" with initial directory
// "/tmp" reads: open-file dialog caption "Open" text "/tmp".
QString TRecordedQuestion::Describe() const
{
    QString d = QString::fromLatin1(QuestionKindName(Kind));
    if (!Caption.isEmpty())
        d += QStringLiteral(" caption \"%1\"").arg(Caption);
    if (!Text.isEmpty())
        d += QStringLiteral(" text \"%1\"").arg(Text);
    if (Buttons.toInt() != 0)
        d += QStringLiteral(" buttons [%1]").arg(ButtonNames(Buttons));
    if (HelpContext != THelpContext::None)
        d += QStringLiteral(" help context %1").arg(int(HelpContext));
    return d;
}

// Installs this object as the current interface and keeps what SetCurrentUI returned, so the
// destructor can put it back. Scripted interfaces therefore nest as scopes.
TScriptedUI::TScriptedUI() : m_previous(SetCurrentUI(this))
{
}

// Restores the previous interface first. It then fails the test once for each unused step, and
// again if BeginWait and EndWait did not balance.
TScriptedUI::~TScriptedUI()
{
    SetCurrentUI(m_previous);
    for (const TStep &step : m_script)
        ADD_FAILURE() << "scripted answer never asked for: " << QuestionKindName(step.Kind)
                      << (step.ExpectedText.isEmpty()
                              ? std::string()
                              : " \"" + step.ExpectedText.toStdString() + "\"");
    EXPECT_EQ(m_waitDepth, 0) << "wait cursor left on";
}

// Steps go to the back of the queue and Take consumes from the front, so answers come in the order
// they were added.
TScriptedUI &TScriptedUI::Add(TQuestionKind kind, TAnswer answer, const QString &expectedText)
{
    m_script.push_back({kind, expectedText, std::move(answer)});
    return *this;
}

TScriptedUI &TScriptedUI::AnswerMessage(const QString &expectedText, TMsgButton answer)
{
    return Add(TQuestionKind::Message, answer, expectedText);
}
TScriptedUI &TScriptedUI::AnswerOpenFile(std::optional<QString> fileName)
{
    return Add(TQuestionKind::OpenFile, std::move(fileName));
}
TScriptedUI &TScriptedUI::AnswerSaveFile(std::optional<QString> fileName)
{
    return Add(TQuestionKind::SaveFile, std::move(fileName));
}
TScriptedUI &TScriptedUI::AnswerDirectory(std::optional<QString> directory)
{
    return Add(TQuestionKind::Directory, std::move(directory));
}
TScriptedUI &TScriptedUI::AnswerInputRequest(std::optional<TInputAnswer> answer)
{
    return Add(TQuestionKind::InputRequest, answer);
}
TScriptedUI &TScriptedUI::AnswerSaveOptions(std::optional<TSaveOptionAnswer> answer)
{
    return Add(TQuestionKind::SaveOptions, answer);
}
// Forms with nothing to answer store monostate; VersionInfo and About ignore what Take returns.
TScriptedUI &TScriptedUI::AnswerVersionInfo()
{
    return Add(TQuestionKind::VersionInfo, std::monostate{});
}
TScriptedUI &TScriptedUI::AnswerNewOdbcDriver(std::optional<TNewOdbcDriverAnswer> answer)
{
    return Add(TQuestionKind::NewOdbcDriver, std::move(answer));
}
TScriptedUI &TScriptedUI::AnswerNewAlias(std::optional<QString> driverName)
{
    return Add(TQuestionKind::NewAlias, std::move(driverName));
}
TScriptedUI &TScriptedUI::AnswerSaveAs(std::optional<QString> newName)
{
    return Add(TQuestionKind::SaveAs, std::move(newName));
}
TScriptedUI &TScriptedUI::AnswerAbout()
{
    return Add(TQuestionKind::About, std::monostate{});
}
TScriptedUI &TScriptedUI::AnswerLogin(std::optional<TLoginAnswer> answer)
{
    return Add(TQuestionKind::Login, std::move(answer));
}

// Filters the recorded questions, not the script, so messages that failed to match a step are
// included too.
QStringList TScriptedUI::MessageTexts() const
{
    QStringList texts;
    for (const TRecordedQuestion &q : m_questions)
        if (q.Kind == TQuestionKind::Message)
            texts << q.Text;
    return texts;
}

std::optional<TScriptedUI::TAnswer> TScriptedUI::Take(const TRecordedQuestion &question)
{
    // Recorded before the script is checked, so Questions() also holds questions that fail the
    // test.
    m_questions.push_back(question);
    // The WhileAsking work runs for every question, matched or not, before the script is
    // consulted.
    if (m_whileAsking)
        m_whileAsking();
    if (m_script.empty()) {
        ADD_FAILURE() << "unexpected question (script is empty): "
                      << question.Describe().toStdString();
        return std::nullopt;
    }
    // Only the front step is compared. A mismatch leaves it in place, so the next question is
    // checked against the same step.
    const TStep &step = m_script.front();
    if (step.Kind != question.Kind ||
        (!step.ExpectedText.isEmpty() && step.ExpectedText != question.Text)) {
        ADD_FAILURE() << "unexpected question: " << question.Describe().toStdString()
                      << "; the script expected: " << QuestionKindName(step.Kind)
                      << (step.ExpectedText.isEmpty()
                              ? std::string()
                              : " \"" + step.ExpectedText.toStdString() + "\"");
        return std::nullopt;
    }
    // Copied before pop_front, because step refers to the element being removed.
    TAnswer answer = step.Answer;
    m_script.pop_front();
    return answer;
}

TMsgButton TScriptedUI::MessageBox(const TMessageRequest &request)
{
    TRecordedQuestion q =
        Question(TQuestionKind::Message, request.Caption, request.Text, request.HelpContext);
    q.Buttons = request.Buttons;
    q.Icon = request.Icon;
    q.Details = request.Details;
    q.ButtonTexts = request.ButtonTexts;
    auto answer = Take(q);
    // When the script did not match, the box gets SafeAnswer for the offered buttons instead of a
    // scripted one.
    if (!answer)
        return SafeAnswer(request.Buttons);
    // Message steps always hold a TMsgButton: only AnswerMessage adds Message steps, and Take has
    // already checked the kind.
    const TMsgButton button = std::get<TMsgButton>(*answer);
    // A scripted button the box does not offer is reported, but it is still returned to the code
    // under test.
    EXPECT_TRUE(HasButton(request.Buttons, button))
        << "scripted answer is not a button of " << m_questions.back().Describe().toStdString();
    return button;
}

std::optional<QString> TScriptedUI::FileAnswer(TQuestionKind kind, const TFileRequest &request)
{
    // Stored before asking, so the last request is kept even when the script rejects the question.
    m_lastFile = request;
    auto answer = Take(Question(kind, request.Title, request.InitialDir, request.HelpContext));
    return answer ? std::get<std::optional<QString>>(*answer) : std::nullopt;
}

std::optional<QString> TScriptedUI::OpenFileName(const TFileRequest &request)
{
    return FileAnswer(TQuestionKind::OpenFile, request);
}

std::optional<QString> TScriptedUI::SaveFileName(const TFileRequest &request)
{
    return FileAnswer(TQuestionKind::SaveFile, request);
}

std::optional<QString> TScriptedUI::DirectoryName(const TDirectoryRequest &request)
{
    auto answer = Take(
        Question(TQuestionKind::Directory, request.Title, request.InitialDir, request.HelpContext));
    return answer ? std::get<std::optional<QString>>(*answer) : std::nullopt;
}

std::optional<TInputAnswer> TScriptedUI::InputRequest(const TInputRequest &request)
{
    // Stored before Take, so a rejected question still updates the last request; the same holds
    // for the other forms below.
    m_lastInput = request;
    auto answer = Take(
        Question(TQuestionKind::InputRequest, QStringLiteral("Input Requested"), request.Message));
    return answer ? std::get<std::optional<TInputAnswer>>(*answer) : std::nullopt;
}

std::optional<TSaveOptionAnswer> TScriptedUI::SaveOptions(const TSaveOptionRequest &request)
{
    m_lastSaveOptions = request;
    auto answer = Take(
        Question(TQuestionKind::SaveOptions, QStringLiteral("Options"), {}, request.HelpContext));
    return answer ? std::get<std::optional<TSaveOptionAnswer>>(*answer) : std::nullopt;
}

void TScriptedUI::VersionInfo(const TVersionInfoRequest &request)
{
    m_lastVersionInfo = request;
    Take(Question(TQuestionKind::VersionInfo, QStringLiteral("MYR Version Information"), {},
                  request.HelpContext));
}

std::optional<TNewOdbcDriverAnswer> TScriptedUI::NewOdbcDriver(const TNewOdbcDriverRequest &request)
{
    m_lastOdbcDrivers = request.Drivers;
    // Each pass consumes one scripted press of OK. A cancel (nullopt), a form without Accept, or
    // an accepted answer ends the loop; a refused answer takes the next step, which must also be a
    // NewOdbcDriver step. Two steps, the first refused and the second accepted, record two
    // questions and return the second answer.
    for (;;) {
        auto answer = Take(Question(TQuestionKind::NewOdbcDriver, QStringLiteral("New ODBC Driver"),
                                    {}, request.HelpContext));
        if (!answer)
            return std::nullopt;
        auto result = std::get<std::optional<TNewOdbcDriverAnswer>>(*answer);
        if (!result || !request.Accept || RunCheck([&] { return request.Accept(*result); }))
            return result;
    }
}

std::optional<QString> TScriptedUI::NewAlias(const TNewAliasRequest &request)
{
    m_lastNewAlias = request;
    auto answer = Take(Question(TQuestionKind::NewAlias, QStringLiteral("New Database Alias"), {},
                                request.HelpContext));
    if (!answer)
        return std::nullopt;
    auto name = std::get<std::optional<QString>>(*answer);
    // A driver the form did not offer is reported as a failure but still returned.
    if (name) {
        EXPECT_TRUE(request.DriverNames.contains(*name))
            << "scripted driver " << name->toStdString() << " is not in the list offered";
    }
    return name;
}

std::optional<QString> TScriptedUI::SaveAs(const TSaveAsRequest &request)
{
    const QString caption = QStringLiteral("Save %1 as").arg(request.ObjectName);
    // The caption is built once, so every OK press on this form records the same caption and text.
    // An unmatched question ends the form as a cancel.
    for (;;) {
        auto answer =
            Take(Question(TQuestionKind::SaveAs, caption, request.ObjectName, request.HelpContext));
        if (!answer)
            return std::nullopt;
        auto name = std::get<std::optional<QString>>(*answer);
        // A scripted cancel ends the form without running the check or recording a name.
        if (!name)
            return std::nullopt;
        // The name is appended to SaveAsShown only after the check has run, and whether or not it
        // was accepted.
        const bool accepted = !request.Accept || RunCheck([&] { return request.Accept(*name); });
        m_saveAsShown << *name;
        if (accepted)
            return name;
    }
}

// EAbortOp refuses silently. An EZaVError also refuses, and its message is kept for
// ReportedErrors. Any other exception propagates to the test.
bool TScriptedUI::RunCheck(const std::function<bool()> &check)
{
    try {
        return check();
    } catch (const EAbortOp &) {
        return false;
    } catch (const EZaVError &error) {
        m_reportedErrors << error.Message();
        return false;
    }
}

std::optional<TLoginAnswer> TScriptedUI::Login(const TLoginRequest &request)
{
    m_lastLogin = request;
    auto answer = Take(Question(TQuestionKind::Login, QStringLiteral("Database Login"),
                                request.Alias, request.HelpContext));
    return answer ? std::get<std::optional<TLoginAnswer>>(*answer) : std::nullopt;
}

void TScriptedUI::About()
{
    Take(Question(TQuestionKind::About, QStringLiteral("About MYR Administrator")));
}

void TScriptedUI::BeginWait()
{
    // The depth tracks nesting and must be back to zero at destruction; the count totals every
    // begin.
    ++m_waitDepth;
    ++m_waitCount;
}

void TScriptedUI::EndWait()
{
    // An extra EndWait is reported but still decrements, so the depth can go negative and the
    // destructor's check fails as well.
    EXPECT_GT(m_waitDepth, 0) << "wait cursor ended more often than begun";
    --m_waitDepth;
}

void TScriptedUI::Beep()
{
    ++m_beeps;
}

void TScriptedUI::Help(THelpContext helpContext)
{
    // Help contexts are kept in the order requested, duplicates included.
    m_help.push_back(helpContext);
}
