// Open, Merge and Save As Configuration and Options, end to end on files on disk with the real
// engine: the file in use, the window's caption, the trees, the backup copy and the registry
// values after each command.
#include "tests/config/enginepeer.h"
#include "tests/databases/treetestenv.h"

#include "config/cfgfiles.h"
#include "config/saveoptions.h"
#include "config/system.h"
#include "databases/databases.h"
#include "databases/db.h"

#include "framework/actions.h"
#include "framework/explorelist.h"
#include "framework/zavroot.h"
#include "platform/registry.h"
#include "shell/session.h"
#include "tests/support/defaultsession.h"

#include <QDir>
#include <QFile>

namespace {

const QString kInvalid = QStringLiteral("Invalid configuration file.");

// The window as the commands see it, through its root: the caption's file and the rebuilds.
class TRecordingWindow : public TZaVWindow, private TExploreObserver {
public:
    // Ignores the form it is given; the tests only look at what the root reports through the
    // observer.
    void SetZaVRoot(TZaVForm *) override {}
    // Handing back this makes the root report to the two methods below, so Caption and the
    // counters record what each command did to the window.
    TExploreObserver *RootObserver() override { return this; }
    // Keeps the last file the root reported as shown; it stays empty when a command reports none,
    // as in the refused Open.
    void ConfigFileShown(TExploreObject *, const QString &file) override { Caption = file; }
    // Rebuilds counts only starts, while Depth rises on a start and falls on an end. A start,
    // start, end, end sequence leaves Rebuilds 2 and Depth 0, so a Depth of 0 after a command
    // means every rebuild that began also ended.
    void DisplayRebuild(TExploreObject *, bool starting) override
    {
        if (starting) {
            ++Rebuilds;
            ++Depth;
        } else {
            --Depth;
        }
    }

    QString Caption;
    int Rebuilds = 0;
    int Depth = 0;
};

// Adds a recording window as the root's form to the tree fixture, and a persistent ODBC-bridge
// driver MYODBC to the configuration, with AUTO ODBC taken from m_autoOdbc.
class CfgFilesTest : public TTreeTest {
protected:
    void SetUp() override
    {
        TTreeTest::SetUp();
        // The fixture owns the window, and tests read it through the raw m_window pointer.
        m_ownWindow = std::make_unique<TRecordingWindow>();
        m_window = m_ownWindow.get();
        m_root->SetForm(m_window);
    }
    // m_autoOdbc must already hold its final value when this runs; CfgOptionsTest sets it in its
    // constructor for that reason.
    void PrepareConfiguration() override
    {
        TTreeTest::PrepareConfiguration();
        // An ODBC-bridge driver (persistent) beside the virtual ones of the SQLite driver.
        Session().ModifyConfigParams(
            QStringLiteral("\\SYSTEM\\INIT"),
            {QStringLiteral("AUTO ODBC=") + (m_autoOdbc ? "TRUE" : "FALSE")});
        // MYODBC names SQLite3 as its ODBC driver. The Options test expects MYODBC under ODBC in
        // Persistent mode and SQLite3 in Virtual mode.
        Session().AddDriver(QStringLiteral("MYODBC"),
                            {QStringLiteral("TYPE=SERVER"), QStringLiteral("DLL32=VKODBC32.DLL"),
                             QStringLiteral("ODBC DRIVER=SQLite3")});
    }

    // The caption must match the registered one exactly, "&" included. Without a node, the action
    // runs on the Databases node.
    void Run(const QString &caption, TExploreObject *node = nullptr)
    {
        RunAction(TERegisteredActions::Instance().Get(caption), node ? node : Databases());
    }
    // A file with one alias of its own, written directly.
    QString WriteCfg(const QString &name, const QString &alias) const
    {
        // The file has the header line and one STANDARD alias whose PATH is "/" plus the alias
        // name, so alias OTHER gets PATH=/OTHER. The path m_dir gives back is returned.
        return m_dir.WriteFile(
            name, QStringLiteral(
                      ";MYRCFG 1 UTF-8\n\n[\\DATABASES\\%1\\DB INFO]\nTYPE=STANDARD\nPATH=/%1\n")
                      .arg(alias)
                      .toUtf8());
    }
    QString Broken() const
    {
        return m_dir.WriteFile(QStringLiteral("BROKEN.CFG"),
                               ";MYRCFG 1 UTF-8\n\n[\\SYSTEM\\INIT]\nno equals\n");
    }
    // Gives an empty array when the file cannot be opened, so a missing file compares equal to an
    // empty one.
    QByteArray Bytes(const QString &file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Counts only questions of Message kind. Because seen++ compares before it increments, index 0
    // is the first message. Returns -1 when there are fewer messages than index + 1.
    int HelpOfMessage(int index) const
    {
        int seen = 0;
        for (const TRecordedQuestion &q : m_ui->Questions()) {
            if (q.Kind == TQuestionKind::Message && seen++ == index)
                return int(q.HelpContext);
        }
        return -1;
    }
    // Returns nullopt when the engine key or the value is absent. This keeps "never written"
    // (nullopt) apart from "written empty" (an empty QString), and the Options test checks both.
    std::optional<QString> EngineValue(const char *name) const
    {
        auto key = myr::RegistryKey::Open(
            myr::Hive::LocalMachine, "Software\\Tarvex\\Database Engine", myr::RegAccess::Read);
        auto value = key ? key->ReadString(name) : std::nullopt;
        return value ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt;
    }
    // Goes from the configuration node to Drivers, then to its ODBC child.
    TExploreObject *OdbcDrivers()
    {
        return Child(Child(Config(), QStringLiteral("Drivers")), QStringLiteral("ODBC"));
    }

    std::unique_ptr<TRecordingWindow> m_ownWindow;
    TRecordingWindow *m_window = nullptr;
    bool m_autoOdbc = false;
};

// With the ODBC driver manager's drivers as virtual drivers beside the stored one.
class CfgOptionsTest : public CfgFilesTest {
protected:
    // Runs before SetUp, so PrepareConfiguration writes AUTO ODBC=TRUE and the ODBC manager's
    // drivers appear as virtual drivers.
    CfgOptionsTest() { m_autoOdbc = true; }
};

// Opening another file should change the file in use, the caption and the alias tree, with one
// completed rebuild and the expected file dialog settings.
TEST_F(CfgFilesTest, OpenMakesTheSecondFileTheOneInUseAndTheCaptionAndTreesFollow)
{
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
    const QString other = WriteCfg(QStringLiteral("OTHER.CFG"), QStringLiteral("OTHER"));
    m_ui->AnswerOpenFile(other);
    Run(QStringLiteral("O&pen Configuration..."));

    EXPECT_EQ(ActiveConfigFile(*m_context), other);
    EXPECT_EQ(m_window->Caption, other);
    // The file has no System section: its built-in defaults hold, AUTO ODBC=TRUE among them, so
    // the data source is there as a virtual alias.
    EXPECT_EQ(ChildNames(Databases()), (QStringList{"Orders", "OTHER"}));
    // One start and a Depth back at 0: a single rebuild that began and ended.
    EXPECT_EQ(m_window->Rebuilds, 1);
    EXPECT_EQ(m_window->Depth, 0);
    EXPECT_TRUE(m_ui->MessageTexts().isEmpty());
    const TFileRequest &request = *m_ui->LastFileRequest();
    // Compared as QDir so that a different spelling of the same folder still matches.
    EXPECT_EQ(QDir(request.InitialDir), QDir(m_dir.Path()));
    EXPECT_EQ(request.Filter, QStringLiteral("Configuration files (*.CFG)|*.CFG"));
    EXPECT_EQ(request.DefaultExt, QStringLiteral("CFG"));
    EXPECT_TRUE(request.FileMustExist && request.ShowHelp && request.HideReadOnly);
    EXPECT_EQ(request.HelpContext, THelpContext{4020});
    EXPECT_EQ(m_ui->WaitDepth(), 0);
}

// The answers queue the broken file, an acknowledgment of the message and then a cancel of the
// second dialog.
TEST_F(CfgFilesTest, OpenOfAnInvalidFileSaysWhyAndOffersTheDialogAgain)
{
    Databases();
    const QByteArray before = Bytes(ConfigFile());
    m_ui->AnswerOpenFile(Broken())
        .AnswerMessage(QString(), TMsgButton::Ok)
        .AnswerOpenFile(std::nullopt);
    Run(QStringLiteral("O&pen Configuration..."));

    ASSERT_EQ(m_ui->MessageTexts().size(), 1);
    const QString text = m_ui->MessageTexts().first();
    EXPECT_TRUE(text.startsWith(kInvalid)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("line 4"))) << text.toStdString();
    EXPECT_EQ(HelpOfMessage(0), 4006);
    // No answer is left over, so the dialog really was offered a second time.
    EXPECT_EQ(m_ui->Pending(), 0u);
    EXPECT_EQ(ActiveConfigFile(*m_context), ConfigFile());
    // The failed open must leave the file in use untouched, byte for byte.
    EXPECT_EQ(Bytes(ConfigFile()), before);
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
}

// An Open attempted while another engine application holds the configuration is refused, yet the
// display is still rebuilt.
TEST_F(CfgFilesTest, OpenWhileAnotherEngineApplicationRunsIsRefusedAndTheDisplayStillRebuilt)
{
    Databases();
    const QString other = WriteCfg(QStringLiteral("OTHER.CFG"), QStringLiteral("OTHER"));
    {
        // The peer lives only inside this block, so the checks below run after it is gone.
        TEnginePeer peer(ConfigFile());
        m_ui->AnswerOpenFile(other).AnswerMessage(
            QStringLiteral(
                "Unable to open configuration file until all other MYR applications are closed."),
            TMsgButton::Ok);
        Run(QStringLiteral("O&pen Configuration..."));
    }
    EXPECT_EQ(HelpOfMessage(0), 4007);
    EXPECT_EQ(ActiveConfigFile(*m_context), ConfigFile());
    // The refused open reports no file shown, so Caption keeps its initial empty value.
    EXPECT_EQ(m_window->Caption, QString());
    EXPECT_EQ(m_window->Rebuilds, 1);
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
}

// A merge should back up the old bytes, write the merged alias into the file and keep the same
// file in use.
TEST_F(CfgFilesTest, MergeKeepsABackupOfTheOldBytesAndWritesTheMergedAliases)
{
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
    const QByteArray before = Bytes(ConfigFile());
    const QString merged = WriteCfg(QStringLiteral("MERGE.CFG"), QStringLiteral("MERGED"));
    m_ui->AnswerOpenFile(merged)
        .AnswerMessage(QStringLiteral("Merge cannot be undone.  Continue?"), TMsgButton::Ok)
        .AnswerMessage(QStringLiteral("Merge successful."), TMsgButton::Ok);
    Run(QStringLiteral("Mer&ge Configuration..."));

    // The backup sits beside the configuration file, under its name with the extension replaced by
    // "bak".
    EXPECT_EQ(Bytes(m_dir.FilePath(QStringLiteral("MYR.bak"))), before);
    EXPECT_EQ(File().Children(QStringLiteral("\\DATABASES")), (QStringList{"DEMO", "MERGED"}));
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\MERGED\\DB INFO"), QStringLiteral("PATH")),
              QStringLiteral("/MERGED"));
    EXPECT_EQ(ChildNames(Databases()), (QStringList{"DEMO", "MERGED"}));
    EXPECT_EQ(ActiveConfigFile(*m_context), ConfigFile());
    // Help contexts follow the order of the messages: 4009 for the confirmation and 4011 for the
    // success note.
    EXPECT_EQ(HelpOfMessage(0), 4009);
    EXPECT_EQ(HelpOfMessage(1), 4011);
    EXPECT_EQ(m_ui->LastFileRequest()->HelpContext, THelpContext{4021});
    EXPECT_EQ(m_window->Rebuilds, 1);
}

// Three runs share one fixture, and each refusal must stop the merge at its own point.
TEST_F(CfgFilesTest, MergeStopsAtEachRefusal)
{
    Databases();
    const QByteArray before = Bytes(ConfigFile());
    const QString merged = WriteCfg(QStringLiteral("MERGE.CFG"), QStringLiteral("MERGED"));

    // Not confirmed: nothing happens, not even the backup.
    m_ui->AnswerOpenFile(merged).AnswerMessage(QStringLiteral("Merge cannot be undone.  Continue?"),
                                               TMsgButton::Cancel);
    Run(QStringLiteral("Mer&ge Configuration..."));
    EXPECT_FALSE(QFile::exists(m_dir.FilePath(QStringLiteral("MYR.bak"))));

    // A file the engine cannot read: the backup is made already, the dialog comes again.
    m_ui->AnswerOpenFile(Broken())
        .AnswerMessage(QStringLiteral("Merge cannot be undone.  Continue?"), TMsgButton::Ok)
        .AnswerMessage(QString(), TMsgButton::Ok)
        .AnswerOpenFile(std::nullopt);
    Run(QStringLiteral("Mer&ge Configuration..."));
    EXPECT_TRUE(m_ui->MessageTexts().last().startsWith(kInvalid));
    EXPECT_EQ(Bytes(m_dir.FilePath(QStringLiteral("MYR.bak"))), before);

    // The backup cannot be written: the merge, which cannot be undone, does not start.
    QFile::remove(m_dir.FilePath(QStringLiteral("MYR.bak")));
    // Making MYR.bak a folder keeps the backup file from being written at that path.
    ASSERT_TRUE(QDir().mkpath(m_dir.FilePath(QStringLiteral("MYR.bak/x"))));
    m_ui->AnswerOpenFile(merged)
        .AnswerMessage(QStringLiteral("Merge cannot be undone.  Continue?"), TMsgButton::Ok)
        .AnswerMessage(QString(), TMsgButton::Ok);
    Run(QStringLiteral("Mer&ge Configuration..."));
    const QString refusal = m_ui->MessageTexts().last();
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Unable to make the backup copy ") +
                                   m_dir.FilePath(QStringLiteral("MYR.bak"))))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("Merge canceled.")));

    // After all three runs every queued answer was used, and neither the file nor the tree gained
    // the merged alias.
    EXPECT_EQ(m_ui->Pending(), 0u);
    EXPECT_EQ(Bytes(ConfigFile()), before);
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
}

// Save As applies a name rule: a name without an extension gets ".CFG", a ".cfg" in any case is
// kept, and any other extension gets ".CFG" appended.
TEST_F(CfgFilesTest, SaveAsStoresUnderTheCfgNameAndUsesTheNewFile)
{
    Databases();
    // KEEP.txt maps to this existing file under the rule, so the last case meets a replace
    // question it declines.
    m_dir.WriteFile(QStringLiteral("KEEP.txt.CFG"), "theirs");
    const struct {
        const char *Typed;
        const char *Stored;  // nullptr: the user declines replacing a file the rule names
    } cases[] = {
        {"NEW", "NEW.CFG"},         {"lower.cfg", "lower.cfg"},
        {"Mixed.Cfg", "Mixed.Cfg"}, {"NOTES.txt", "NOTES.txt.CFG"},
        {"KEEP.txt", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        const QString typed = m_dir.FilePath(QString::fromLatin1(c.Typed));
        m_ui->AnswerSaveFile(typed);
        // Only the declining case queues the question, and its text names the stored name rather
        // than the typed one.
        if (!c.Stored)
            m_ui->AnswerMessage(m_dir.FilePath(QStringLiteral("KEEP.txt.CFG")) +
                                    QStringLiteral(" already exists.  Replace it?"),
                                TMsgButton::Cancel);
        // Read before each run, because every successful case changes the file in use.
        const QString inUse = ActiveConfigFile(*m_context);
        Run(QStringLiteral("Save As Con&figuration..."));
        EXPECT_EQ(m_ui->Pending(), 0u);
        if (!c.Stored) {
            EXPECT_EQ(Bytes(m_dir.FilePath(QStringLiteral("KEEP.txt.CFG"))), QByteArray("theirs"));
            EXPECT_EQ(ActiveConfigFile(*m_context), inUse);
            continue;
        }
        const QString stored = m_dir.FilePath(QString::fromLatin1(c.Stored));
        EXPECT_EQ(TCfgFileView(stored).Children(QStringLiteral("\\DATABASES")),
                  QStringList{"DEMO"});
        EXPECT_EQ(ActiveConfigFile(*m_context), stored);
        EXPECT_EQ(m_window->Caption, stored);
        // When the rule changed the name, nothing may be written at the typed path.
        if (stored != typed) {
            EXPECT_FALSE(QFile::exists(typed));
        }
    }
    // This is the request of the last case, KEEP.txt.
    const TFileRequest &request = *m_ui->LastFileRequest();
    EXPECT_TRUE(request.OverwritePrompt && request.PathMustExist && request.ShowHelp);
    EXPECT_EQ(request.HelpContext, THelpContext{4022});
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
}

// Each step stores the save form and a view mask, then checks the registry, the tree's mask and
// which ODBC drivers show.
TEST_F(CfgOptionsTest, OptionsStoreTheSaveFormAndTheViewMaskAndTheDriverBranchesFollow)
{
    EXPECT_EQ(ChildNames(OdbcDrivers()), (QStringList{"MYODBC", "SQLite3"}));
    EXPECT_EQ(EngineValue("ViewMode"), std::nullopt);

    // The steps run in order on one fixture, so Rebuilds is cumulative: 1, 1, 2, 3. The second
    // step changes only the save form, and no new rebuild follows.
    const struct {
        bool Win31;
        TConfigModes Mask;
        const char *ViewMode;
        QStringList Odbc;
        int Rebuilds;
    } steps[] = {
        {false, TConfigMode::Persistent, "P", {"MYODBC"}, 1},
        {true, TConfigMode::Persistent, "P", {"MYODBC"}, 1},  // unchanged modes: no rebuild
        {false, TConfigMode::Session | TConfigMode::Virtual, "SV", {"SQLite3"}, 2},
        {false, {}, "", {}, 3},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.ViewMode);
        // The mask goes to the dialog answer through ViewModesOf; the registry then holds the
        // letters shown in ViewMode.
        m_ui->AnswerSaveOptions(TSaveOptionAnswer{step.Win31, ViewModesOf(step.Mask)});
        Run(QStringLiteral("Op&tions..."), OdbcDrivers());
        EXPECT_EQ(EngineValue("SaveConfig"), QString::fromLatin1(step.Win31 ? "WIN31" : "WIN32"));
        EXPECT_EQ(EngineValue("ViewMode"), QString::fromLatin1(step.ViewMode));
        // Reading the mask back from the registry must give the same mask the step stored.
        EXPECT_EQ(ReadViewMode(), step.Mask);
        EXPECT_EQ(Databases()->ViewMask(), step.Mask);
        EXPECT_EQ(ChildNames(OdbcDrivers()), step.Odbc);
        EXPECT_EQ(m_window->Rebuilds, step.Rebuilds);
    }
    // With the empty mask of the last step, the Databases node shows no alias at all.
    EXPECT_EQ(ChildNames(Databases()), QStringList());
    EXPECT_EQ(m_ui->LastSaveOptions()->HelpContext, THelpContext{4017});
    EXPECT_TRUE(m_ui->LastSaveOptions()->SaveWin31 == false);

    // Cancel changes nothing.
    m_ui->AnswerSaveOptions(std::nullopt);
    // A cancelled dialog surfaces as EAbortOp out of Run. ViewMode keeps the empty value from the
    // last step.
    EXPECT_THROW(Run(QStringLiteral("Op&tions..."), OdbcDrivers()), EAbortOp);
    EXPECT_EQ(EngineValue("ViewMode"), QString());
}

// Opening an alias disables Options, and closing it enables Options again.
TEST_F(CfgFilesTest, OptionsAreDisabledWhileAnAliasIsOpen)
{
    TEAction *options = TERegisteredActions::Instance().Get(QStringLiteral("Op&tions..."));
    EXPECT_EQ(options->GetState(Databases()), ZaVAction::Enabled);
    Alias(QStringLiteral("DEMO"))->Open();
    EXPECT_EQ(options->GetState(Databases()), ZaVAction::Disabled);
    Alias(QStringLiteral("DEMO"))->Close();
    EXPECT_EQ(options->GetState(Config()), ZaVAction::Enabled);
}

// Which registered actions each node offers, in menu order, and which are enabled.
TEST_F(CfgFilesTest, EachNodeOffersItsActionsInMenuOrder)
{
    // The SYBASE alias brings the server-only tools; Refresh makes the tree show it.
    Session().AddAlias(QStringLiteral("SYB"), QStringLiteral("SYBASE"), {});
    Databases()->Refresh();
    const QStringList files = {"O&pen Configuration...", "Mer&ge Configuration...",
                               "Save As Con&figuration...", "Op&tions..."};
    // Collects the captions a node offers, in the order its action list holds them, skipping those
    // not offered.
    const auto offered = [](TExploreObject *node) {
        QStringList captions;
        TEActions *actions = node->GetActions();
        for (int i = 0; i < actions->Count(); ++i) {
            if (actions->Item(i)->GetState(node) != ZaVAction::NotOffered)
                captions.append(actions->Item(i)->Caption());
        }
        return captions;
    };
    TExploreObject *drivers = Child(Config(), QStringLiteral("Drivers"));
    const struct {
        TExploreObject *Node;
        QStringList Own;
    } cases[] = {
        {Databases(), {"ODBC Adm&inistrator...", "Ne&w Data Source..."}},
        {Config(), {"&Version Information..."}},
        {Child(drivers, QStringLiteral("Native")), {"&Version Information..."}},
        {OdbcDrivers(),
         {"ODBC Adm&inistrator...", "&Version Information...", "Ne&w Data Source..."}},
        {Child(OdbcDrivers(), QStringLiteral("MYODBC")),
         {"ODBC Adm&inistrator...", "&Version Information...", "Ne&w Data Source..."}},
        {Child(Child(drivers, QStringLiteral("Native")), QStringLiteral("PARADOX")),
         {"&Version Information..."}},
        {Alias(QStringLiteral("SYB")),
         {"&Version Information...", "SQLEdit...", "Ping...", "SQL Advantage..."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Node->Name().toStdString());
        // A node's own actions come first, followed by the four file commands in menu order.
        EXPECT_EQ(offered(c.Node), c.Own + files);
    }

    // Pending edits disable the file commands (Options too: the root then offers no Refresh)
    // but not the tools.
    TDb *alias = Alias(QStringLiteral("SYB"));
    // Changing a property leaves the alias with a pending edit.
    alias->SetPropertyText(QStringLiteral("SERVER NAME"), QStringLiteral("elsewhere"));
    ASSERT_NE(alias->EditState(), ZaVEdit::Unchanged);
    TEActions *actions = alias->GetActions();
    for (int i = 0; i < actions->Count(); ++i) {
        TEAction *action = actions->Item(i);
        const TActionState state = action->GetState(alias);
        if (state == ZaVAction::NotOffered)
            continue;
        const bool file = files.contains(action->Caption());
        EXPECT_EQ(state, file ? ZaVAction::Disabled : ZaVAction::Enabled)
            << action->Caption().toStdString();
    }
    // Cancel drops the pending edit.
    alias->Cancel();
}

// Only another key exists under the machine hive, so the engine key is absent throughout this
// test.
TEST(SaveOptionsWithoutEngineKey, ReadsGiveTheDefaultsAndWritesCreateNothing)
{
    TTempHives hives;
    hives.WriteMachine(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"X\"=\"1\"\n"));
    // With no key, reads give the defaults: not WIN31, and all view modes.
    EXPECT_FALSE(ReadSaveConfig());
    EXPECT_EQ(ReadViewMode(), kAllConfigModes);
    WriteSaveConfig(true);
    // The context has no tree, so ApplyViewMode has no display to update.
    const TZaVContext noTree(CurrentUI());
    ApplyViewMode(noTree, TConfigMode::Session);
    EXPECT_FALSE(myr::RegistryKey::Open(myr::Hive::LocalMachine,
                                        "Software\\Tarvex\\Database Engine", myr::RegAccess::Read));
}

// BackupFileName replaces the last extension with "bak", or appends ".bak" when there is none; a
// dot in a folder name such as "/d.x" does not count. WithCfgExtension follows the Save As rule
// checked above.
TEST(CfgFileNames, BackupAndSaveAsNames)
{
    const struct {
        const char *File, *Backup, *SaveAs;
    } cases[] = {
        {"/d/MYR.CFG", "/d/MYR.bak", "/d/MYR.CFG"},
        {"/d/plain", "/d/plain.bak", "/d/plain.CFG"},
        {"/d.x/a.b.cfg", "/d.x/a.b.bak", "/d.x/a.b.cfg"},
        {"/d/notes.txt", "/d/notes.bak", "/d/notes.txt.CFG"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BackupFileName(QString::fromLatin1(c.File)), QString::fromLatin1(c.Backup));
        EXPECT_EQ(WithCfgExtension(QString::fromLatin1(c.File)), QString::fromLatin1(c.SaveAs));
    }
}

}  // namespace
