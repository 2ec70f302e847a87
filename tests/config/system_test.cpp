// The Configuration tree's shape and its System half against the real engine: settings read
// from their sections, written back by merge on apply (checked in the file on disk), the
// restart warning once per run, cancel and refresh; and ReleaseConfiguration's questions.
#include "tests/databases/treetestenv.h"

#include "config/cfgeo.h"
#include "config/cfgproperty.h"
#include "config/releaseconfig.h"
#include "config/system.h"
#include "databases/databases.h"
#include "databases/db.h"

#include "framework/explorelist.h"
#include "framework/property.h"
#include "framework/zavroot.h"
#include "shell/dbengineerror.h"
#include "shell/enginecallback.h"
#include "shell/session.h"
#include "tests/support/defaultsession.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The restart warning that a successful write shows; tests queue an Ok for it before applying.
const QString kRestartWarning =
    QStringLiteral("All MYR applications must be restarted for changes to take effect.");

class SystemTest : public TTreeTest {
protected:
    // Paths under Configuration: System, then INIT or Formats and a named format below it.
    TExploreObject *System() { return Child(Config(), QStringLiteral("System")); }
    TExploreObject *Init() { return Child(System(), QStringLiteral("INIT")); }
    TExploreObject *Formats() { return Child(System(), QStringLiteral("Formats")); }
    TExploreObject *Format(const char *name) { return Child(Formats(), QString::fromLatin1(name)); }
};

TEST_F(SystemTest, TreeHasItsShapeCaptionsCapabilitiesAndHelpContexts)
{
    EXPECT_EQ(ChildNames(Root()), (QStringList{"Databases", "Configuration"}));
    EXPECT_EQ(Config()->GetStatusText(), QStringLiteral("Drivers and System"));
    EXPECT_EQ(ChildNames(Config()), (QStringList{"Drivers", "System"}));
    EXPECT_EQ(ChildNames(System()), (QStringList{"Formats", "INIT"}));
    EXPECT_EQ(ChildNames(Formats()), (QStringList{"Date", "Number", "Time"}));

    // Container nodes can refresh but not edit, the leaves can edit but not refresh.
    const TOperationSet container = ZaVOp::Apply | ZaVOp::Cancel | ZaVOp::Refresh;
    const TOperationSet leaf = ZaVOp::Apply | ZaVOp::Cancel | ZaVOp::Edit;
    struct Node {
        TExploreObject *node;
        const char *typeName;
        TOperationSet capabilities;
        THelpContext help;
    } nodes[] = {
        {Config(), "Config", container, {}},
        {System(), "Sys", container, {}},
        {Formats(), "Formats", container, {}},
        {Init(), "SysInit", leaf, THelpContext{4061}},
        {Format("Date"), "SysDate", leaf, THelpContext{4062}},
        {Format("Time"), "SysTime", leaf, THelpContext{4063}},
        {Format("Number"), "SysNumber", leaf, THelpContext{4064}},
    };
    for (const Node &n : nodes) {
        SCOPED_TRACE(n.typeName);
        EXPECT_EQ(n.node->GetTypeName(), QString::fromLatin1(n.typeName));
        EXPECT_EQ(n.node->Capabilities(), n.capabilities);
        EXPECT_EQ(n.node->HelpContext(), n.help);
    }
    // INIT's child list counts as loaded while empty.
    EXPECT_TRUE(Init()->Children()->Loaded());
    EXPECT_EQ(Init()->Children()->Count(), 0);
}

TEST_F(SystemTest, InitShowsItsSettingsInNameOrderWithVersionReadOnly)
{
    TExploreObject *init = Init();
    const QStringList lines = PropertyLines(init);
    ASSERT_FALSE(lines.isEmpty());
    // Identity comes first; the settings after it must be in case-insensitive name order.
    EXPECT_EQ(lines.first(), QStringLiteral("Identity="));
    QStringList settings = lines.mid(1);
    QStringList sorted = settings;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(settings, sorted);
    EXPECT_TRUE(settings.contains(QStringLiteral("LOCAL SHARE=FALSE")));

    TEProperty *identity = init->GetProperty(QStringLiteral("Identity"));
    // Identity shows the title, is read-only and has no editor.
    EXPECT_EQ(identity->GetDisplayName(), QStringLiteral("mytitle"));
    EXPECT_FALSE(identity->Attributes().testFlag(ZaVAttr::Editable));
    EXPECT_EQ(identity->GetEditor(), nullptr);
    EXPECT_FALSE(
        init->GetProperty(QStringLiteral("VERSION"))->Attributes().testFlag(ZaVAttr::Editable));
    EXPECT_TRUE(
        init->GetProperty(QStringLiteral("LOCAL SHARE"))->Attributes().testFlag(ZaVAttr::Editable));
    EXPECT_EQ(init->GetProperty(QStringLiteral("LOCAL SHARE"))->GetDescription(),
              QStringLiteral("Share local tables with programs that do not use the engine"));
    EXPECT_EQ(Format("Date")->GetProperty(QStringLiteral("SEPARATOR"))->GetDescription(),
              QStringLiteral("Character between day, month and year"));
    // The definition text's list, closed, for a setting that has one.
    ASSERT_NE(init->GetProperty(QStringLiteral("LOCAL SHARE"))->GetEditor(), nullptr);
    // The definition text's list is closed, so a value outside it is refused with EZaVError.
    EXPECT_THROW(init->SetPropertyText(QStringLiteral("LOCAL SHARE"), QStringLiteral("MAYBE")),
                 EZaVError);
    // Cancel returns INIT to its loaded values.
    init->Cancel();
}

TEST_F(SystemTest, ApplyMergesTheSettingsIntoTheFileAndWarnsOncePerRun)
{
    // The answer is queued before the apply that shows the warning.
    m_ui->AnswerMessage(kRestartWarning, TMsgButton::Ok);
    TExploreObject *init = Init();
    init->SetPropertyChecked(QStringLiteral("LOCAL SHARE"), QStringLiteral("TRUE"));
    init->Apply();
    EXPECT_EQ(init->EditState(), ZaVEdit::Unchanged);
    // The value is read back from the file on disk, under the INIT section.
    EXPECT_EQ(File().Value(QStringLiteral("\\SYSTEM\\INIT"), QStringLiteral("LOCAL SHARE")),
              QStringLiteral("TRUE"));
    EXPECT_TRUE(m_context->RestartWarningShown());
    // Exactly one question: the warning, with a warning icon and no help context.
    ASSERT_EQ(m_ui->Questions().size(), 1u);
    EXPECT_EQ(m_ui->Questions()[0].Icon, TMsgIcon::Warning);
    EXPECT_EQ(m_ui->Questions()[0].HelpContext, THelpContext::None);

    // A second write in the same run says nothing.
    TExploreObject *time = Format("Time");
    // Applying from Configuration writes the Time format's change, and the count stays one because
    // the warning was already shown in this run.
    time->SetPropertyChecked(QStringLiteral("AMSTRING"), QStringLiteral("vorm."));
    Config()->Apply();
    EXPECT_EQ(File().Value(QStringLiteral("\\SYSTEM\\FORMATS\\TIME"), QStringLiteral("AMSTRING")),
              QStringLiteral("vorm."));
    EXPECT_EQ(m_ui->Questions().size(), 1u);
}

TEST_F(SystemTest, EmptiedFormatValueIsWrittenEmptyAndNothingElseChanges)
{
    m_ui->AnswerMessage(kRestartWarning, TMsgButton::Ok);
    // The DATE section as it stood before the edit, the basis for the expected section.
    const std::optional<QStringList> before =
        File().Section(QStringLiteral("\\SYSTEM\\FORMATS\\DATE"));
    ASSERT_TRUE(before);
    TExploreObject *date = Format("Date");
    date->SetPropertyChecked(QStringLiteral("SEPARATOR"), QString());
    // The emptied value is held as "SEPARATOR=", and the Identity line is collected with the
    // values.
    EXPECT_EQ(CollectValues(date).filter(QStringLiteral("SEPARATOR")), QStringList{"SEPARATOR="});
    EXPECT_TRUE(CollectValues(date).contains(QStringLiteral("Identity=")));
    Formats()->Apply();

    // Only the SEPARATOR line may change; the regex anchors the whole line, and every other line
    // and the order must match the earlier section.
    QStringList expected = *before;
    expected.replaceInStrings(QRegularExpression(QStringLiteral("^SEPARATOR=.*$")),
                              QStringLiteral("SEPARATOR="));
    EXPECT_EQ(File().Section(QStringLiteral("\\SYSTEM\\FORMATS\\DATE")), expected);
}

TEST_F(SystemTest, CancelPutsTheLoadedValuesBack)
{
    TExploreObject *number = Format("Number");
    number->SetPropertyChecked(QStringLiteral("DECIMALSEPARATOR"), QStringLiteral(","));
    // An edit two levels down shows as ChildrenChanged on the root.
    EXPECT_EQ(Config()->EditState(), ZaVEdit::ChildrenChanged);
    Config()->Cancel();
    EXPECT_EQ(number->EditState(), ZaVEdit::Unchanged);
    // Cancel at the root puts back the loaded "." on the grandchild.
    EXPECT_EQ(number->GetPropertyText(QStringLiteral("DECIMALSEPARATOR")), QStringLiteral("."));
    EXPECT_EQ(Config()->EditState(), ZaVEdit::Unchanged);
}

TEST_F(SystemTest, RefusedWriteKeepsTheEditAndTheSessionMode)
{
    TExploreObject *init = Init();
    // Longer than any setting value the engine keeps.
    init->SetPropertyChecked(QStringLiteral("DATA REPOSITORY"), QString(2000, u'x'));
    // The engine refuses the too-long value with EDBEngineError.
    EXPECT_THROW(init->Apply(), EDBEngineError);
    // The refused apply keeps the edit pending, the session's config mode stays as it was, and no
    // warning is shown since nothing was written.
    EXPECT_EQ(init->EditState(), ZaVEdit::Modified);
    EXPECT_EQ(Session().ConfigMode(), kAllConfigModes);
    EXPECT_FALSE(m_context->RestartWarningShown());
    // The file still holds FALSE for LOCAL SHARE.
    EXPECT_EQ(File().Value(QStringLiteral("\\SYSTEM\\INIT"), QStringLiteral("LOCAL SHARE")),
              QStringLiteral("FALSE"));
}

// A write that failed through no fault of the node's values (another program saved the file,
// and the user chose not to overwrite it) can be applied again as it stands; a value that fails
// its own check still keeps Apply disabled until it is corrected or cancelled.
TEST_F(SystemTest, FailedSaveCanBeRetriedWithoutAnotherEdit)
{
    // The callback answers the engine's input requests; it returns overwrite by reference, so
    // changing overwrite later changes the next answer.
    CBInputReq record{};
    uint16_t overwrite = cbrUSEDEF;
    TEngineCallback callback(Session(), cbINPUTREQ, &record, sizeof record, [&](void *buffer) {
        // The choice is set on each call but counts only when the returned answer takes it.
        static_cast<CBInputReq *>(buffer)->iSelected = 1;  // "Overwrite", when it is taken
        return overwrite;
    });
    TExploreObject *init = Init();
    init->SetPropertyChecked(QStringLiteral("LOCAL SHARE"), QStringLiteral("TRUE"));
    init->SetPropertyChecked(QStringLiteral("MEMSIZE"), QStringLiteral("30"));
    // Another program changes one of those settings and another one, and saves the file.
    SaveSettingAsOtherProgram(ConfigFile(), QStringLiteral("\\SYSTEM\\INIT"),
                              QStringLiteral("MEMSIZE=20"));
    SaveSettingAsOtherProgram(ConfigFile(), QStringLiteral("\\SYSTEM\\INIT"),
                              QStringLiteral("MAXFILEHANDLES=64"));

    try {
        // With cbrUSEDEF the save must stop with DBIERR_CFGCHANGED.
        System()->Apply();
        ADD_FAILURE() << "saved over the other program's file";
    } catch (const EDBEngineError &error) {
        EXPECT_EQ(error.ErrorCode(), DBIERR_CFGCHANGED);
    }
    // The edits stay pending and the file keeps the other program's LOCAL SHARE value.
    EXPECT_EQ(init->EditState(), ZaVEdit::Modified);
    EXPECT_EQ(init->GetPropertyText(QStringLiteral("LOCAL SHARE")), QStringLiteral("TRUE"));
    EXPECT_EQ(File().Value(QStringLiteral("\\SYSTEM\\INIT"), QStringLiteral("LOCAL SHARE")),
              QStringLiteral("FALSE"));
    // The cast gives the braced list one element type; at every level there is no check failure
    // and Apply stays enabled for a retry.
    for (TExploreObject *node : {init, System(), static_cast<TExploreObject *>(Config())}) {
        SCOPED_TRACE(node->Name().toStdString());
        EXPECT_EQ(node->CheckLevel(), ZaVCheck::None);
        EXPECT_TRUE(node->EnabledOps() & ZaVOp::Apply);
    }

    // The failed save left the other program's file in memory: applied again, the edits are
    // saved on top of it (the answer settles the setting both changed), and the other
    // program's other setting stays.
    overwrite = cbrCHKINPUT;
    m_ui->AnswerMessage(kRestartWarning, TMsgButton::Ok);
    // The retry saves on top of the other program's file: MEMSIZE takes this node's 30,
    // MAXFILEHANDLES keeps 64.
    System()->Apply();
    EXPECT_EQ(init->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(Config()->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(File().Value(QStringLiteral("\\SYSTEM\\INIT"), QStringLiteral("LOCAL SHARE")),
              QStringLiteral("TRUE"));
    EXPECT_EQ(File().Value(QStringLiteral("\\SYSTEM\\INIT"), QStringLiteral("MEMSIZE")),
              QStringLiteral("30"));
    EXPECT_EQ(File().Value(QStringLiteral("\\SYSTEM\\INIT"), QStringLiteral("MAXFILEHANDLES")),
              QStringLiteral("64"));

    // A value refused by its own check is another matter.
    EXPECT_THROW(init->SetPropertyText(QStringLiteral("LOCAL SHARE"), QStringLiteral("MAYBE")),
                 EZaVError);
    // A value refused by its own check marks the node Failed and disables Apply.
    EXPECT_EQ(init->CheckLevel(), ZaVCheck::Failed);
    EXPECT_FALSE(init->EnabledOps() & ZaVOp::Apply);
    init->Cancel();
}

TEST_F(SystemTest, RefreshRebuildsTheBranchFromTheEngine)
{
    // Loading Number's properties loads System's children, which Refresh must then drop.
    Format("Number")->Properties()->Load();
    ASSERT_TRUE(System()->Children()->Loaded());
    // The setting is changed in the engine directly, behind the tree's back.
    Session().ModifyConfigParams(QStringLiteral("\\SYSTEM\\FORMATS\\NUMBER"),
                                 {QStringLiteral("DECIMALDIGITS=4")});
    System()->Refresh();
    // Refresh unloads the children; the next lookup rebuilds them and reads the new value.
    EXPECT_FALSE(System()->Children()->Loaded());
    EXPECT_EQ(Format("Number")->GetPropertyText(QStringLiteral("DECIMALDIGITS")),
              QStringLiteral("4"));
}

// ---- ReleaseConfiguration

TEST_F(SystemTest, ReleaseWithNothingPendingAndNothingOpenAsksNothing)
{
    // With no edits and no open database there is nothing to ask, and the result is false.
    EXPECT_FALSE(ReleaseConfiguration(*m_context, false, QString()));
    EXPECT_TRUE(m_ui->Questions().empty());
}

TEST_F(SystemTest, ReleaseCancelledAtTheCloseQuestionClosesNothing)
{
    TDb *demo = Alias("DEMO");
    demo->Open();
    m_ui->AnswerMessage(
        QStringLiteral("To continue operation, databases must be closed.  Close databases?"),
        TMsgButton::Cancel);
    // Cancelling the close question makes the result true and leaves DEMO open; the question
    // carries help context 4003.
    EXPECT_TRUE(ReleaseConfiguration(*m_context, false, QString()));
    EXPECT_TRUE(demo->IsOpen());
    EXPECT_EQ(m_ui->Questions().back().HelpContext, THelpContext{4003});

    m_ui->AnswerMessage(
        QStringLiteral("To continue operation, databases must be closed.  Close databases?"),
        TMsgButton::Ok);
    // Answering Ok closes DEMO and the result is false; closing keeps the alias in the file.
    EXPECT_FALSE(ReleaseConfiguration(*m_context, false, QString()));
    EXPECT_FALSE(demo->IsOpen());
    EXPECT_TRUE(File().Children(QStringLiteral("\\DATABASES")).contains(QStringLiteral("DEMO")));
}

TEST_F(SystemTest, ReleaseAsksOnceAboutPendingEditsAndAppliesEveryTree)
{
    // Both answers are queued first: the apply question, then the restart warning the writes
    // trigger.
    m_ui->AnswerMessage(QStringLiteral("Apply current configuration changes?"), TMsgButton::Yes);
    m_ui->AnswerMessage(kRestartWarning, TMsgButton::Ok);
    Alias("DEMO")->SetPropertyChecked(QStringLiteral("ENABLE BCD"), QStringLiteral("TRUE"));
    Init()->SetPropertyChecked(QStringLiteral("LOCAL SHARE"), QStringLiteral("TRUE"));
    // One question covers both an alias edit and a System edit, and every tree is applied.
    EXPECT_FALSE(ReleaseConfiguration(*m_context, false, QString()));
    EXPECT_EQ(Root()->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(
        File().Value(QStringLiteral("\\DATABASES\\DEMO\\DB OPEN"), QStringLiteral("ENABLE BCD")),
        QStringLiteral("TRUE"));
    EXPECT_EQ(File().Value(QStringLiteral("\\SYSTEM\\INIT"), QStringLiteral("LOCAL SHARE")),
              QStringLiteral("TRUE"));
    // The first question is the apply question, with help context 4001.
    EXPECT_EQ(m_ui->Questions()[0].HelpContext, THelpContext{4001});
}

TEST_F(SystemTest, ReleaseAnsweredNoCancelsThePendingEdits)
{
    m_ui->AnswerMessage(QStringLiteral("Apply current configuration changes?"), TMsgButton::No);
    Init()->SetPropertyChecked(QStringLiteral("LOCAL SHARE"), QStringLiteral("TRUE"));
    Format("Date")->SetPropertyChecked(QStringLiteral("MODE"), QStringLiteral("1"));
    // Answering No cancels every pending edit: the loaded values come back and the file is
    // unchanged, so no restart warning is queued.
    EXPECT_FALSE(ReleaseConfiguration(*m_context, false, QString()));
    EXPECT_EQ(Init()->GetPropertyText(QStringLiteral("LOCAL SHARE")), QStringLiteral("FALSE"));
    EXPECT_EQ(Format("Date")->GetPropertyText(QStringLiteral("MODE")), QStringLiteral("0"));
    EXPECT_EQ(File().Value(QStringLiteral("\\SYSTEM\\INIT"), QStringLiteral("LOCAL SHARE")),
              QStringLiteral("FALSE"));
}

}  // namespace
