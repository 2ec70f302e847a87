// The engine's input requests answered through the user interface: the record's translation,
// and two programs saving one configuration file, with the user answering "Overwrite" and then
// "Cancel".
#include "tests/config/enginepeer.h"
#include "tests/databases/treetestenv.h"

#include "databases/db.h"
#include "databases/databases.h"
#include "databases/inputreq.h"

#include "shell/dbengineerror.h"
#include "shell/session.h"
#include "tests/support/defaultsession.h"

#include <QDir>

#include <cstring>

namespace {

// Builds an input-request record as the engine would pass it: request id 7, the given count,
// proposal and save flag, the question "Which one?", and always four filled options K1..K4 with
// "help 1".."help 4", whatever count says. The value-initialising braces zero every field not set
// here.
CBInputReq Record(int count, int selected, int save)
{
    CBInputReq record{};
    record.iReqId = 7;
    record.iCount = int16_t(count);
    record.iSelected = int16_t(selected);
    record.iSave = int16_t(save);
    std::strcpy(record.szMsg, "Which one?");
    for (int i = 0; i < 4; ++i) {
        std::snprintf(record.options[i].szKeyword, sizeof record.options[i].szKeyword, "K%d",
                      i + 1);
        std::snprintf(record.options[i].szHelp, sizeof record.options[i].szHelp, "help %d", i + 1);
    }
    return record;
}

TEST(InputReqDialog, TheQuestionShowsTheRecordAndAnOutOfRangeProposalChoosesTheFirstOption)
{
    // Each case gives the record's count, proposal and save flag, then the expected option count,
    // 1-based proposal and "don't prompt again". Traced: {9,5,0} gives four options, and since 5
    // lies past those four (though within count 9) the proposal falls back to 1. {-3,1,0} gives no
    // options yet still proposes 1. Any non-zero save, 1 or -1, gives DontPrompt true.
    const struct {
        int Count, Selected, Save;
        int Options, Proposal;
        bool DontPrompt;
    } cases[] = {
        {2, 2, 0, 2, 2, false}, {2, 0, 0, 2, 1, false}, {2, 3, 1, 2, 1, true},
        {4, 4, -1, 4, 4, true}, {9, 5, 0, 4, 1, false}, {-3, 1, 0, 0, 1, false},
    };
    for (const auto &c : cases) {
        const TInputRequest request =
            TInputReqDialog::RequestOf(Record(c.Count, c.Selected, c.Save));
        EXPECT_EQ(request.Message, QStringLiteral("Which one?"));
        ASSERT_EQ(request.Options.size(), c.Options) << c.Count;
        // last() needs at least one option, so keyword and help are checked only when the case
        // expects some.
        if (c.Options > 0) {
            EXPECT_EQ(request.Options.last().Keyword, QStringLiteral("K%1").arg(c.Options));
            EXPECT_EQ(request.Options.last().Help, QStringLiteral("help %1").arg(c.Options));
        }
        EXPECT_EQ(request.Selected, c.Proposal) << c.Count << "/" << c.Selected;
        EXPECT_EQ(request.DontPromptAgain, c.DontPrompt);
    }
}

TEST(InputReqDialog, UnterminatedTextsAreReadOnlyToTheirWidth)
{
    CBInputReq record = Record(1, 1, 0);
    // memset fills each field to its full width with no terminating zero. The expected 128 and 32
    // characters are those widths, so RequestOf must stop at the field's end instead of reading
    // into the next field.
    std::memset(record.szMsg, 'm', sizeof record.szMsg);
    std::memset(record.options[0].szKeyword, 'k', sizeof record.options[0].szKeyword);
    const TInputRequest request = TInputReqDialog::RequestOf(record);
    EXPECT_EQ(request.Message, QString(128, u'm'));
    EXPECT_EQ(request.Options.first().Keyword, QString(32, u'k'));
}

TEST(InputReqDialog, OkWritesTheAnswerAndCancelLeavesTheRecordAlone)
{
    // Each AnswerInputRequest scripts the reply the next Answer gets; std::nullopt stands for the
    // dialog being cancelled.
    TScriptedUI ui;
    CBInputReq record = Record(3, 2, 1);
    // Cancelled: Answer returns cbrUSEDEF and leaves iSelected 2 and iSave 1 as the record had
    // them.
    ui.AnswerInputRequest(std::nullopt);
    EXPECT_EQ(TInputReqDialog::Answer(CurrentUI(), record), cbrUSEDEF);
    EXPECT_EQ(record.iSelected, 2);
    EXPECT_EQ(record.iSave, 1);

    // Accepted with option 3 and the box unticked: cbrCHKINPUT, iSelected 3, and iSave rewritten
    // to 0.
    ui.AnswerInputRequest(TInputAnswer{3, false});
    EXPECT_EQ(TInputReqDialog::Answer(CurrentUI(), record), cbrCHKINPUT);
    EXPECT_EQ(record.iSelected, 3);
    EXPECT_EQ(record.iSave, 0);

    // With the box ticked iSave becomes -1, the value the {4,4,-1} case above reads back as
    // DontPromptAgain.
    ui.AnswerInputRequest(TInputAnswer{1, true});
    EXPECT_EQ(TInputReqDialog::Answer(CurrentUI(), record), cbrCHKINPUT);
    EXPECT_EQ(record.iSelected, 1);
    EXPECT_EQ(record.iSave, -1);
}

class RacingSaveTest : public TTreeTest {
protected:
    // Another program saves the file with DEMO's PATH set to theirs, or with an alias of that
    // name added; then this program applies a new PATH of DEMO.
    void Race(const QString &theirs, const QString &ourPath, bool sameAlias)
    {
        // sameAlias writes DEMO's own PATH from outside, the change that conflicts with this
        // program's apply. Otherwise the peer process runs "addsave theirs" and must exit with 0;
        // Run gives -1 if it has not finished within 30 seconds.
        if (sameAlias) {
            SaveSettingAsOtherProgram(ConfigFile(), QStringLiteral("\\DATABASES\\DEMO\\DB INFO"),
                                      QStringLiteral("PATH=") + theirs);
        } else {
            ASSERT_EQ(TEnginePeer::Run(ConfigFile(), {QStringLiteral("addsave"), theirs}), 0);
        }
        // Our edit is applied only after the other program's save, so each race has the outside
        // change first.
        TDb *demo = Alias(QStringLiteral("DEMO"));
        demo->SetPropertyChecked(QStringLiteral("PATH"), ourPath);
        demo->Apply();
    }
    // Reads PATH back from the file itself, empty when the key is missing.
    QString DemoPath() const
    {
        return File()
            .Value(QStringLiteral("\\DATABASES\\DEMO\\DB INFO"), QStringLiteral("PATH"))
            .value_or(QString());
    }
};

// Another program's save of another alias is merged without a question; a save of DEMO itself
// is the user's question, naming DEMO, proposing not to overwrite.
TEST_F(RacingSaveTest, TheUserDecidesWhetherTheOtherProgramsSaveIsOverwritten)
{
    // Held for the whole test; the questions checked below are asked while it exists.
    TInputReqClass inputRequests(Session(), CurrentUI());
    // Read before any other program saves, so DEMO is the only alias known here.
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
    const QString ours = m_dir.FilePath(QStringLiteral("ours"));
    QDir().mkpath(ours);

    Race(QStringLiteral("THEIRS"), ours, false);
    EXPECT_FALSE(m_ui->LastInputRequest()) << "another alias: no question";
    EXPECT_EQ(File().Children(QStringLiteral("\\DATABASES")), (QStringList{"DEMO", "THEIRS"}));
    EXPECT_EQ(DemoPath(), ours);

    // Scripts option 1, "Overwrite mine", for the question the next race raises.
    m_ui->AnswerInputRequest(TInputAnswer{1, false});
    Race(QStringLiteral("/theirs"), DataDir(), true);
    ASSERT_TRUE(m_ui->LastInputRequest());
    const TInputRequest &asked = *m_ui->LastInputRequest();
    ASSERT_EQ(asked.Options.size(), 3);
    EXPECT_EQ(asked.Options[0].Keyword, QStringLiteral("Overwrite mine"));
    EXPECT_EQ(asked.Options[1].Keyword, QStringLiteral("Keep theirs"));
    EXPECT_EQ(asked.Options[2].Keyword, QStringLiteral("Cancel"));
    // Selected is 1-based: 3 proposes "Cancel".
    EXPECT_EQ(asked.Selected, 3);
    EXPECT_TRUE(asked.Message.contains(QStringLiteral("alias DEMO")))
        << asked.Message.toStdString();
    // Answering 1 put this program's path over the other program's "/theirs".
    EXPECT_EQ(DemoPath(), DataDir());

    // "Cancel" keeps the other program's file; the apply fails with the engine's error.
    m_ui->AnswerInputRequest(TInputAnswer{3, false});
    // The engine's error leaves Race through Apply as EDBEngineError.
    EXPECT_THROW(Race(QStringLiteral("/theirs2"), ours, true), EDBEngineError);
    EXPECT_EQ(DemoPath(), QStringLiteral("/theirs2"));
    EXPECT_EQ(File().Children(QStringLiteral("\\DATABASES")), (QStringList{"DEMO", "THEIRS"}));
    // No scripted answer is left over, so each race meant to ask did ask.
    EXPECT_EQ(m_ui->Pending(), 0u);
}

// While the question is open, work queued meanwhile (a timer, another window's action) must not
// reach into the save that asks: the engine refuses it, and the save ends as the user answered.
TEST_F(RacingSaveTest, EngineCallsWhileTheQuestionIsOpenAreRefusedAndTheSaveGoesOn)
{
    TInputReqClass inputRequests(Session(), CurrentUI());
    ASSERT_EQ(ChildNames(Databases()), QStringList{"DEMO"});  // read before the other program saves
    const QString ours = m_dir.FilePath(QStringLiteral("ours"));
    QDir().mkpath(ours);
    // One entry per call: 0 if the call went through, otherwise the engine's error code.
    std::vector<uint16_t> refused;
    // The callback runs while the question is open, making the three calls from inside the save
    // that asks.
    m_ui->WhileAsking([&refused] {
        for (const std::function<void()> &call : std::initializer_list<std::function<void()>>{
                 [] { Session().GetAliasNames(); },
                 [] {
                     Session().AddAlias(QStringLiteral("MEANWHILE"), QStringLiteral("STANDARD"),
                                        {});
                 },
                 [] { Session().SaveConfigFile(); }}) {
            try {
                call();
                refused.push_back(0);
            } catch (const EDBEngineError &error) {
                refused.push_back(error.ErrorCode());
            }
        }
    });
    m_ui->AnswerInputRequest(TInputAnswer{1, false});
    Race(QStringLiteral("/theirs"), ours, true);
    // Cleared before the checks below, which call the engine again outside any question.
    m_ui->WhileAsking({});

    EXPECT_EQ(refused, std::vector<uint16_t>(3, DBIERR_INCALLBACK));
    // MEANWHILE never got in, and answer 1 let our PATH win over "/theirs".
    EXPECT_EQ(File().Children(QStringLiteral("\\DATABASES")), QStringList{"DEMO"});
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\DEMO\\DB INFO"), QStringLiteral("PATH")),
              ours);
    EXPECT_FALSE(Session().GetAliasNames().contains(QStringLiteral("MEANWHILE")));
}

}  // namespace
