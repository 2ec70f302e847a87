/*
 * Answers the program's user-interface requests without a person. Each dialog method hands out an
 * answer a command stored beforehand through the Prepare calls, or else falls back to a cancel, an
 * OK or the button SafeAnswer picks, and reports the fallbacks on standard error. Message-box
 * answers are keyed by their exact text and reused. File, form and option answers are single-use
 * and taken out with std::exchange. Construction installs the object as the current interface, and
 * destruction reinstates the one it displaced.
 */
#include "cli/cliui.h"

#include <cstdio>

namespace {

const QString kOverwrite = QStringLiteral("Overwrite mine");
const QString kCancel = QStringLiteral("Cancel");

// The 1-based position of the option with that keyword (ignoring letter case), or 0.
int OptionIndex(const TInputRequest &request, const QString &keyword)
{
    // The position returned is i + 1 so that 0 can mean absent: with options [Cancel, Overwrite
    // mine], the keyword "overwrite MINE" gives 2 and "Retry" gives 0.
    for (int i = 0; i < request.Options.size(); ++i) {
        if (request.Options.at(i).Keyword.compare(keyword, Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

}  // namespace

QString EscapeControls(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Code units from U+0020 up pass through except DEL (0x7F) and the C1 range U+0080 to
        // U+009F, so letters outside ASCII, from U+00A0 on, are kept as they are.
        if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) {
            escaped += c;
            continue;
        }
        switch (u) {
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            // Every code unit reaching here is below 0xA0, so two hex digits always hold the whole
            // value: ESC (0x1B) becomes \x1b and U+0085 becomes \x85.
            escaped += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        }
    }
    return escaped;
}

QString ButtonName(TMsgButton button)
{
    switch (button) {
    case TMsgButton::Ok:
        return QStringLiteral("OK");
    case TMsgButton::Cancel:
        return QStringLiteral("Cancel");
    case TMsgButton::Yes:
        return QStringLiteral("Yes");
    case TMsgButton::No:
        return QStringLiteral("No");
    case TMsgButton::Abort:
        return QStringLiteral("Abort");
    case TMsgButton::Retry:
        return QStringLiteral("Retry");
    case TMsgButton::Ignore:
        return QStringLiteral("Ignore");
    case TMsgButton::Help:
        return QStringLiteral("Help");
    case TMsgButton::None:
        break;
    }
    return QString();
}

// m_previous keeps what SetCurrentUI returns while this object is installed, and the destructor
// hands exactly that back.
TCliUserInterface::TCliUserInterface() : m_previous(SetCurrentUI(this))
{
}

TCliUserInterface::~TCliUserInterface()
{
    SetCurrentUI(m_previous);
}

// The text is split before escaping so each line gets its own prefix. Because split keeps empty
// parts, a text ending in a newline also prints a last line holding only the prefix, and a
// carriage return inside a line shows as \r.
void ReportMessage(const QString &text)
{
    for (const QString &line : text.split(u'\n'))
        std::fprintf(stderr, "myrcfg: %s\n", qUtf8Printable(EscapeControls(line)));
}

void TCliUserInterface::Report(const QString &text)
{
    ReportMessage(text);
}

void TCliUserInterface::ReportUnanswered(const QString &question, const QString &answer)
{
    Report(QStringLiteral("%1 [answered %2: no one to ask]").arg(question, answer));
}

TMsgButton TCliUserInterface::MessageBox(const TMessageRequest &request)
{
    const TMsgButtons offered = request.Buttons;
    // A prepared answer is used only when the box offers that button. It stays in the hash, so
    // every later box with the same exact text gets it too.
    const auto prepared = m_answers.constFind(request.Text);
    if (prepared != m_answers.constEnd() && offered.testFlag(*prepared))
        return *prepared;
    // An error, or a box that only informs (OK, perhaps Help), is a message: its text is the
    // output, and the careful button closes it.
    const bool question = (offered & ~TMsgButtons(TMsgButton::Ok | TMsgButton::Help)).toInt() != 0;
    // Buttons other than OK and Help make a question. With Ok|Cancel, Cancel is left after the
    // mask, so SafeAnswer chooses; with Ok|Help nothing is left, so OK is returned.
    const TMsgButton answer = question ? SafeAnswer(offered) : TMsgButton::Ok;
    // Recording the error is what lets RunPreparedAction notice it, since that function compares
    // the size of Errors() before and after an action.
    if (request.Icon == TMsgIcon::Error)
        m_errors.append(request.Text);
    if (!question || request.Icon == TMsgIcon::Error)
        Report(request.Text);
    else
        ReportUnanswered(request.Text, ButtonName(answer));
    return answer;
}

std::optional<QString> TCliUserInterface::OpenFileName(const TFileRequest &request)
{
    // Handing out the prepared name sets m_fileNameGiven, which stays set for the object's life; a
    // later request then returns nullopt without printing.
    if (m_fileName) {
        m_fileNameGiven = true;
        return std::exchange(m_fileName, std::nullopt);
    }
    // Asked again after the file given was refused: the refusal has been reported.
    if (m_fileNameGiven)
        return std::nullopt;
    ReportUnanswered(request.Title.isEmpty() ? QStringLiteral("Open file") : request.Title,
                     kCancel);
    return std::nullopt;
}

std::optional<QString> TCliUserInterface::SaveFileName(const TFileRequest &request)
{
    if (m_fileName) {
        m_fileNameGiven = true;
        return std::exchange(m_fileName, std::nullopt);
    }
    // Asked again after the file given was refused: the refusal has been reported.
    if (m_fileNameGiven)
        return std::nullopt;
    ReportUnanswered(request.Title.isEmpty() ? QStringLiteral("Save file") : request.Title,
                     kCancel);
    return std::nullopt;
}

std::optional<QString> TCliUserInterface::DirectoryName(const TDirectoryRequest &request)
{
    ReportUnanswered(request.Title.isEmpty() ? QStringLiteral("Choose a directory") : request.Title,
                     kCancel);
    return std::nullopt;
}

std::optional<TInputAnswer> TCliUserInterface::InputRequest(const TInputRequest &request)
{
    const int overwrite = OptionIndex(request, kOverwrite);
    const int cancel = OptionIndex(request, kCancel);
    // Only a request offering both keywords is taken as the conflict question. The index is
    // OptionIndex's 1-based position: options [Overwrite mine, Cancel] under TConflictAnswer::Fail
    // give {2, false}.
    if (overwrite > 0 && cancel > 0) {
        const bool fail = m_conflict == TConflictAnswer::Fail;
        Report(QStringLiteral("%1 [answered %2: --on-conflict %3]")
                   .arg(request.Message, fail ? kCancel : kOverwrite,
                        fail ? QStringLiteral("fail") : QStringLiteral("overwrite")));
        return TInputAnswer{fail ? cancel : overwrite, false};
    }
    ReportUnanswered(request.Message, QStringLiteral("the engine's default"));
    return std::nullopt;
}

std::optional<TSaveOptionAnswer> TCliUserInterface::SaveOptions(const TSaveOptionRequest &request)
{
    if (m_saveOptions)
        return std::exchange(m_saveOptions, std::nullopt);
    Q_UNUSED(request);
    ReportUnanswered(QStringLiteral("Options"), kCancel);
    return std::nullopt;
}

void TCliUserInterface::VersionInfo(const TVersionInfoRequest &request)
{
    m_versionRows = request.Rows;
}

std::optional<TNewOdbcDriverAnswer>
TCliUserInterface::NewOdbcDriver(const TNewOdbcDriverRequest &request)
{
    if (!m_newOdbcDriver) {
        ReportUnanswered(QStringLiteral("New ODBC Driver"), kCancel);
        return std::nullopt;
    }
    // The prepared answer is taken out before the check, so an answer the form refuses is not
    // offered again on a later request.
    const TNewOdbcDriverAnswer answer = *std::exchange(m_newOdbcDriver, std::nullopt);
    // OK runs the form's own check; a refused answer has been reported by it, and with no
    // one to correct it the form is cancelled.
    if (request.Accept && !request.Accept(answer))
        return std::nullopt;
    return answer;
}

std::optional<QString> TCliUserInterface::NewAlias(const TNewAliasRequest &request)
{
    if (m_newAlias)
        return std::exchange(m_newAlias, std::nullopt);
    Q_UNUSED(request);
    ReportUnanswered(QStringLiteral("New Database Alias"), kCancel);
    return std::nullopt;
}

std::optional<QString> TCliUserInterface::SaveAs(const TSaveAsRequest &request)
{
    if (!m_saveAs) {
        ReportUnanswered(QStringLiteral("Save %1 as").arg(request.ObjectName), kCancel);
        return std::nullopt;
    }
    QString name = *std::exchange(m_saveAs, std::nullopt);
    if (request.Accept && !request.Accept(name))
        return std::nullopt;
    return name;
}

void TCliUserInterface::About()
{
}
void TCliUserInterface::BeginWait()
{
}
void TCliUserInterface::EndWait()
{
}
void TCliUserInterface::Beep()
{
}
void TCliUserInterface::Help(THelpContext)
{
}
