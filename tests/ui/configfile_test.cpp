// The window and myrcfg on one configuration file: the window follows the other program's
// saves (trees read again in place, or the file-changed bar while edits are pending), its own
// saves merge with them, and a refused save leaves the edits pending and the file on disk shown.
#include "tests/support/defaultsession.h"
#include "tests/ui/windowtestenv.h"

#include "databases/databases.h"
#include "databases/db.h"
#include "databases/inputreq.h"
#include "framework/property.h"
#include "tests/leaksuppressions.h"
#include "tests/otheruser.h"
#include "ui/filechangedbar.h"
#include "ui/qtuserinterface.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

struct TCliRun {
    int Exit = -1;
    QString Err;
};

class ConfigFileTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        // The engine's questions reach the user as in the program.
        m_inputRequests = std::make_unique<TInputReqClass>(Session(), CurrentUI());
        m_form->ShowConfigFile(ConfigFile());
        Settle();
    }
    void TearDown() override
    {
        m_inputRequests.reset();
        TWindowTest::TearDown();
    }

    // myrcfg on the window's file, as a script runs it.
    TCliRun Cli(const QStringList &args)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"),
                           QStringLiteral("libodbcinst.so.2 libodbc.so.2"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("verify_asan_link_order=0"));
        environment.insert(
            QStringLiteral("LSAN_OPTIONS"),
            QStringLiteral("suppressions=") +
                m_dir.WriteFile(QStringLiteral("lsan.supp"), myr::test::kLeakSuppressions));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(MYR_CLI_PROGRAM),
                      QStringList{QStringLiteral("--config"), ConfigFile()} + args);
        EXPECT_TRUE(process.waitForFinished(60000)) << "myrcfg did not finish";
        TCliRun run;
        run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.Err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    void CliOk(const QStringList &args)
    {
        const TCliRun run = Cli(args);
        ASSERT_EQ(run.Exit, 0) << args.join(u' ').toStdString() << '\n' << run.Err.toStdString();
    }
    // Runs events until done() holds (the watcher waits for the end of a burst of changes).
    static bool WaitFor(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired())
            QTest::qWait(50);
        return done();
    }
    TFileChangedBar *Bar() const { return m_form->FileChangedBar(); }
    bool BarShown() const { return Bar()->isVisible(); }
    QString DemoPath() const
    {
        return File()
            .Value(QStringLiteral("\\DATABASES\\DEMO\\DB INFO"), QStringLiteral("PATH"))
            .value_or(QStringLiteral("<none>"));
    }
    QByteArray FileBytes() const
    {
        QFile file(ConfigFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList DatabasesShown() const { return ShownChildren(IndexOf(Databases())); }
    void Apply()
    {
        Command(QStringLiteral("MApply"))->trigger();
        Settle();
    }

    std::unique_ptr<TInputReqClass> m_inputRequests;
};

}  // namespace

// Without pending edits another program's save shows at once, in place: the new alias is in the
// tree, the expanded node and the selection stay, and no bar or box appears.
TEST_F(ConfigFileTest, AnotherProgramsSaveReloadsTheTreesInPlace)
{
    Select(Alias(QStringLiteral("DEMO")));
    QWidget *focused = QApplication::focusWidget();
    CliOk({"new", "alias", "CLI1", "--driver", "STANDARD", "PATH=/cli/1"});
    ASSERT_TRUE(WaitFor([&] { return DatabasesShown().contains(QStringLiteral("CLI1")); }))
        << DatabasesShown().join(u',').toStdString();
    EXPECT_TRUE(DatabasesTree()->isExpanded(IndexOf(Databases())));
    EXPECT_EQ(DatabasesTree()->currentIndex().data().toString(), QStringLiteral("DEMO"));
    EXPECT_EQ(PageTitle(), QStringLiteral("Definition of DEMO"));
    EXPECT_FALSE(BarShown());
    EXPECT_TRUE(m_ui->Questions().empty());
    EXPECT_EQ(QApplication::focusWidget(), focused);

    CliOk({"set", "Databases/DEMO", "PATH=/cli/demo"});
    ASSERT_TRUE(WaitFor([&] { return Rows().contains(QStringLiteral("PATH=/cli/demo")); }))
        << Rows().join(u',').toStdString();
}

// A password that another program wrote into the file is never shown: the inspector's row
// says "********", its editor hides what is typed, and nothing the window shows holds it.
TEST_F(ConfigFileTest, APasswordTheFileHoldsIsShownMasked)
{
    QFile file(ConfigFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    const QString written = ConfigFile() + QStringLiteral(".new");
    QFile out(written);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(before + "\n[\\DATABASES\\SECRET\\DB INFO]\nTYPE=STANDARD\nPATH=/s\n\n"
                       "[\\DATABASES\\SECRET\\DB OPEN]\nPASSWORD=hunter2\n");
    out.close();
    ASSERT_TRUE(QFile::remove(ConfigFile()) && QFile::rename(written, ConfigFile()));
    ASSERT_TRUE(WaitFor([&] { return DatabasesShown().contains(QStringLiteral("SECRET")); }))
        << DatabasesShown().join(u',').toStdString();
    Select(Alias(QStringLiteral("SECRET")));
    EXPECT_TRUE(Rows().contains(QStringLiteral("PASSWORD=********")))
        << Rows().join(u',').toStdString();
    EXPECT_FALSE(Rows().join(u',').contains(QStringLiteral("hunter2")));
    Shot(m_form, QStringLiteral("inspector_password_masked"));
    TPropExplBox *box = Definition();
    for (int i = 0; i < box->Count(); ++i) {
        if (box->Item(i)->Name() == QStringLiteral("PASSWORD"))
            box->SetCurrentIndex(i);
    }
    const auto *edit = box->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(edit->text().contains(QStringLiteral("hunter2")));
}

// Another program's save that adds an alias and changes another one's settings: the tree is
// told of that one row, every other row keeps its node and its object, and the selected alias,
// which did not change, keeps the rows its inspector shows.
TEST_F(ConfigFileTest, AnotherProgramsSaveChangesOnlyTheRowsThatChanged)
{
    CliOk({"new", "alias", "OTHER", "--driver", "STANDARD", "PATH=/other"});
    ASSERT_TRUE(WaitFor([&] { return DatabasesShown().contains(QStringLiteral("OTHER")); }));
    TExploreObject *demo = Alias(QStringLiteral("DEMO"));
    TExploreObject *other = Alias(QStringLiteral("OTHER"));
    Select(demo);
    TEProperties *demoRows = demo->MadeProperties();
    ASSERT_TRUE(demoRows && demoRows->Loaded());
    const QPersistentModelIndex demoIndex = IndexOf(demo);
    const QPersistentModelIndex otherIndex = IndexOf(other);
    QAbstractItemModel *model = DatabasesTree()->model();
    int inserted = 0;
    int removed = 0;
    int reset = 0;
    QObject::connect(
        model, &QAbstractItemModel::rowsInserted, model,
        [&](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
    QObject::connect(
        model, &QAbstractItemModel::rowsRemoved, model,
        [&](const QModelIndex &, int first, int last) { removed += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::modelReset, model, [&] { ++reset; });

    CliOk({"set", "Databases/OTHER", "PATH=/cli/other"});
    CliOk({"new", "alias", "CLI1", "--driver", "STANDARD", "PATH=/cli/1"});
    ASSERT_TRUE(WaitFor([&] { return DatabasesShown().contains(QStringLiteral("CLI1")); }));
    Settle();
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(reset, 0);
    EXPECT_EQ(TExplorerModel::ObjectOf(demoIndex), demo);
    EXPECT_EQ(TExplorerModel::ObjectOf(otherIndex), other);
    EXPECT_EQ(Alias(QStringLiteral("OTHER")), other);
    EXPECT_EQ(DatabasesTree()->currentIndex(), QModelIndex(demoIndex));
    EXPECT_TRUE(DatabasesTree()->isExpanded(IndexOf(Databases())));
    EXPECT_EQ(demo->MadeProperties(), demoRows);
    EXPECT_TRUE(demoRows->Loaded());
    EXPECT_EQ(PageTitle(), QStringLiteral("Definition of DEMO"));
    Select(other);
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/cli/other")))
        << Rows().join(u',').toStdString();
}

// The window and myrcfg save the same file in both orders, each changing its own alias: both
// changes are on disk and the window shows both, without a question.
TEST_F(ConfigFileTest, TheWindowAndMyrcfgSaveTheSameFileInBothOrders)
{
    for (const bool windowFirst : {true, false}) {
        SCOPED_TRACE(windowFirst ? "window first" : "myrcfg first");
        const QString gui =
            windowFirst ? QStringLiteral("/gui/first") : QStringLiteral("/gui/last");
        const QString cli = windowFirst ? QStringLiteral("CLIAFTER") : QStringLiteral("CLIBEFORE");
        TDb *demo = Alias(QStringLiteral("DEMO"));
        Select(demo);
        EditValue(QStringLiteral("PATH"), gui);
        m_ui->AnswerMessage(QStringLiteral("Save all edits to DEMO?"), TMsgButton::Ok);
        if (windowFirst) {
            Apply();
            CliOk({"new", "alias", cli, "--driver", "STANDARD", "PATH=/cli"});
        } else {
            CliOk({"new", "alias", cli, "--driver", "STANDARD", "PATH=/cli"});
            ASSERT_TRUE(WaitFor([&] { return BarShown(); })) << "pending edits: the bar tells";
            Apply();
        }
        EXPECT_EQ(DemoPath(), gui);
        EXPECT_TRUE(File().Section(QStringLiteral("\\DATABASES\\") + cli + "\\DB INFO"));
        EXPECT_FALSE(FontOf(Alias(QStringLiteral("DEMO"))).italic());
        EXPECT_EQ(m_ui->Pending(), 0u);
        for (const TRecordedQuestion &question : m_ui->Questions())
            EXPECT_NE(question.Kind, TQuestionKind::InputRequest) << "no conflict question";
        if (BarShown())
            QTest::mouseClick(Bar()->findChild<QPushButton *>("FileChangedReload"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return DatabasesShown().contains(cli); }))
            << DatabasesShown().join(u',').toStdString();
    }
}

// Both changed DEMO: the bar shows while the edit is pending, Apply asks about DEMO by name,
// Cancel keeps the edit pending with its marker and leaves the other program's file; cancelling
// the edit shows what is on disk, Refresh shows the other program's alias, and a later apply
// meets no question and keeps the other program's settings.
TEST_F(ConfigFileTest, AConflictDeclinedKeepsTheEditPendingAndCancelShowsTheFile)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    EditValue(QStringLiteral("PATH"), QStringLiteral("/gui/changed"));
    ASSERT_TRUE(FontOf(demo).italic());

    CliOk({"new", "alias", "CLI1", "--driver", "STANDARD", "PATH=/cli/1"});
    CliOk({"set", "Configuration/System/INIT", "MEMSIZE=20"});
    CliOk({"set", "Databases/DEMO", "PATH=/cli/demo"});
    ASSERT_TRUE(WaitFor([&] { return BarShown(); }));
    EXPECT_EQ(Bar()->Text(), QStringLiteral("Another program saved the configuration file. Your "
                                            "edits are still pending."));
    EXPECT_EQ(Bar()->toolTip(), ConfigFile());
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/gui/changed")));
    EXPECT_TRUE(FontOf(demo).italic());
    Shot(m_form, QStringLiteral("filechangedbar"));

    m_ui->AnswerMessage(QStringLiteral("Save all edits to DEMO?"), TMsgButton::Ok);
    m_ui->AnswerInputRequest(TInputAnswer{3, false});  // Cancel
    m_ui->AnswerMessage(QString(), TMsgButton::Ok);    // the engine error
    Apply();
    ASSERT_TRUE(m_ui->LastInputRequest());
    EXPECT_TRUE(m_ui->LastInputRequest()->Message.contains(QStringLiteral("alias DEMO")))
        << m_ui->LastInputRequest()->Message.toStdString();
    EXPECT_TRUE(
        m_ui->MessageTexts().join(u'\n').contains(QStringLiteral("Apply the changes again")))
        << m_ui->MessageTexts().join(u'\n').toStdString();
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/gui/changed"))) << "still pending";
    EXPECT_TRUE(FontOf(demo).italic());
    EXPECT_EQ(DemoPath(), QStringLiteral("/cli/demo")) << "the other program's file stays";
    EXPECT_TRUE(File().Section(QStringLiteral("\\DATABASES\\CLI1\\DB INFO")));

    m_ui->AnswerMessage(QStringLiteral("Cancel all edits to DEMO?"), TMsgButton::Ok);
    Command(QStringLiteral("MCancel"))->trigger();
    Settle();
    demo = Alias(QStringLiteral("DEMO"));  // the trees were read again
    EXPECT_FALSE(FontOf(demo).italic());
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/cli/demo")))
        << Rows().join(u',').toStdString();
    EXPECT_TRUE(DatabasesShown().contains(QStringLiteral("CLI1")))
        << "no edits pending: the other program's alias shows without a refresh";
    EXPECT_FALSE(BarShown());

    Select(Databases());
    QTest::keyClick(DatabasesTree(), Qt::Key_R, Qt::ControlModifier);
    Settle();
    EXPECT_TRUE(DatabasesShown().contains(QStringLiteral("CLI1")))
        << DatabasesShown().join(u',').toStdString();

    const auto asked = m_ui->Questions().size();
    demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    EditValue(QStringLiteral("PATH"), QStringLiteral("/gui/again"));
    m_ui->AnswerMessage(QStringLiteral("Save all edits to DEMO?"), TMsgButton::Ok);
    Apply();
    EXPECT_EQ(m_ui->Questions().size(), asked + 1) << "only the apply's own confirmation";
    EXPECT_EQ(DemoPath(), QStringLiteral("/gui/again"));
    EXPECT_EQ(File().Value(QStringLiteral("\\SYSTEM\\INIT"), QStringLiteral("MEMSIZE")),
              QStringLiteral("20"));
    EXPECT_TRUE(File().Section(QStringLiteral("\\DATABASES\\CLI1\\DB INFO")));
}

// The bar's choices: Keep mine leaves the edit pending, and applying it merges it with the
// other program's save; Reload drops the edit and shows the file.
TEST_F(ConfigFileTest, TheBarKeepsOrDropsThePendingEdits)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    EditValue(QStringLiteral("PATH"), QStringLiteral("/gui/kept"));
    QWidget *focused = QApplication::focusWidget();
    CliOk({"new", "alias", "CLI2", "--driver", "STANDARD", "PATH=/cli/2"});
    ASSERT_TRUE(WaitFor([&] { return BarShown(); }));
    EXPECT_EQ(QApplication::focusWidget(), focused) << "the bar does not take the focus";
    QTest::mouseClick(Bar()->findChild<QPushButton *>("FileChangedKeep"), Qt::LeftButton);
    EXPECT_FALSE(BarShown());
    EXPECT_TRUE(FontOf(demo).italic());
    m_ui->AnswerMessage(QStringLiteral("Save all edits to DEMO?"), TMsgButton::Ok);
    Apply();
    EXPECT_EQ(DemoPath(), QStringLiteral("/gui/kept"));
    EXPECT_TRUE(File().Section(QStringLiteral("\\DATABASES\\CLI2\\DB INFO")));

    EditValue(QStringLiteral("PATH"), QStringLiteral("/gui/dropped"));
    CliOk({"new", "alias", "CLI3", "--driver", "STANDARD", "PATH=/cli/3"});
    ASSERT_TRUE(WaitFor([&] { return BarShown(); }));
    QTest::mouseClick(Bar()->findChild<QPushButton *>("FileChangedReload"), Qt::LeftButton);
    Settle();
    EXPECT_FALSE(BarShown());
    EXPECT_TRUE(DatabasesShown().contains(QStringLiteral("CLI3")));
    demo = Alias(QStringLiteral("DEMO"));
    EXPECT_FALSE(FontOf(demo).italic());
    EXPECT_EQ(DemoPath(), QStringLiteral("/gui/kept"));
    EXPECT_EQ(DatabasesTree()->currentIndex().data().toString(), QStringLiteral("DEMO"));
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/gui/kept")))
        << Rows().join(u',').toStdString();
}

// Both changed DEMO and the user keeps theirs: at once, without a refresh, DEMO shows the other
// program's value without a pending marker, the other program's new alias is in the tree, the
// selection and expansion stay, and the file holds the other program's DEMO and both aliases.
TEST_F(ConfigFileTest, KeepTheirsShowsWhatTheSaveKeptAndTheOtherProgramsAlias)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    EditValue(QStringLiteral("PATH"), QStringLiteral("/gui/changed"));
    CliOk({"new", "alias", "CLI1", "--driver", "STANDARD", "PATH=/cli/1"});
    CliOk({"set", "Databases/DEMO", "PATH=/cli/demo"});
    ASSERT_TRUE(WaitFor([&] { return BarShown(); }));

    m_ui->AnswerMessage(QStringLiteral("Save all edits to DEMO?"), TMsgButton::Ok);
    m_ui->AnswerInputRequest(TInputAnswer{2, false});  // Keep theirs
    Apply();
    ASSERT_TRUE(m_ui->LastInputRequest());
    EXPECT_EQ(m_ui->Pending(), 0u);
    EXPECT_EQ(DemoPath(), QStringLiteral("/cli/demo"));
    EXPECT_TRUE(File().Section(QStringLiteral("\\DATABASES\\CLI1\\DB INFO")));

    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/cli/demo")))
        << Rows().join(u',').toStdString();
    EXPECT_FALSE(FontOf(Alias(QStringLiteral("DEMO"))).italic());
    EXPECT_TRUE(DatabasesShown().contains(QStringLiteral("CLI1")))
        << DatabasesShown().join(u',').toStdString();
    EXPECT_EQ(DatabasesTree()->currentIndex().data().toString(), QStringLiteral("DEMO"));
    EXPECT_TRUE(DatabasesTree()->isExpanded(IndexOf(Databases())));
    EXPECT_FALSE(BarShown());
    EXPECT_FALSE(Command(QStringLiteral("MApply"))->isEnabled());
}

// A save that merged another program's alias into the file shows it at once, while another
// alias still has pending edits: those stay pending, and the alias shows once they are applied.
TEST_F(ConfigFileTest, AMergedSaveShowsTheOtherProgramsAliasOnceNoEditsArePending)
{
    // Two aliases: one applied now, one left pending.
    CliOk({"new", "alias", "SECOND", "--driver", "STANDARD", "PATH=/second"});
    ASSERT_TRUE(WaitFor([&] { return DatabasesShown().contains(QStringLiteral("SECOND")); }));
    Select(Alias(QStringLiteral("SECOND")));
    EditValue(QStringLiteral("PATH"), QStringLiteral("/gui/second"));
    Select(Alias(QStringLiteral("DEMO")));
    EditValue(QStringLiteral("PATH"), QStringLiteral("/gui/demo"));
    CliOk({"new", "alias", "CLI1", "--driver", "STANDARD", "PATH=/cli/1"});
    ASSERT_TRUE(WaitFor([&] { return BarShown(); }));
    QTest::mouseClick(Bar()->findChild<QPushButton *>("FileChangedKeep"), Qt::LeftButton);

    m_ui->AnswerMessage(QStringLiteral("Save all edits to DEMO?"), TMsgButton::Ok);
    Apply();
    EXPECT_EQ(DemoPath(), QStringLiteral("/gui/demo"));
    EXPECT_TRUE(File().Section(QStringLiteral("\\DATABASES\\CLI1\\DB INFO")));
    EXPECT_TRUE(FontOf(Alias(QStringLiteral("SECOND"))).italic()) << "still pending";
    EXPECT_TRUE(BarShown()) << "the trees are older than the file while edits are pending";

    Select(Alias(QStringLiteral("SECOND")));
    m_ui->AnswerMessage(QStringLiteral("Save all edits to SECOND?"), TMsgButton::Ok);
    Apply();
    EXPECT_TRUE(DatabasesShown().contains(QStringLiteral("CLI1")))
        << DatabasesShown().join(u',').toStdString();
    EXPECT_EQ(DatabasesTree()->currentIndex().data().toString(), QStringLiteral("SECOND"));
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/gui/second")))
        << Rows().join(u',').toStdString();
    EXPECT_FALSE(BarShown());
    EXPECT_EQ(File()
                  .Value(QStringLiteral("\\DATABASES\\SECOND\\DB INFO"), QStringLiteral("PATH"))
                  .value_or(QString()),
              QStringLiteral("/gui/second"));
}

// Refresh with pending edits: offered only once the file changed on disk, and then it asks.
// Cancel changes nothing; Keep mine shows the other program's alias around the pending edit
// (which a later apply merges onto the file); Reload drops the edit and shows the file.
TEST_F(ConfigFileTest, RefreshWithPendingEditsAsksToKeepOrDropThem)
{
    const auto refresh = [this] {
        Select(Databases());
        Command(QStringLiteral("MRefresh"))->trigger();
        Settle();
    };
    Select(Alias(QStringLiteral("DEMO")));
    EditValue(QStringLiteral("PATH"), QStringLiteral("/gui/kept"));
    Select(Databases());
    EXPECT_FALSE(Command(QStringLiteral("MRefresh"))->isEnabled()) << "the file did not change";

    CliOk({"new", "alias", "CLI4", "--driver", "STANDARD", "PATH=/cli/4"});
    ASSERT_TRUE(WaitFor([&] { return BarShown(); }));
    const QByteArray onDisk = FileBytes();
    Select(Databases());
    EXPECT_TRUE(Command(QStringLiteral("MRefresh"))->isEnabled());
    m_ui->AnswerMessage(QString(), TMsgButton::Cancel);
    refresh();
    ASSERT_FALSE(m_ui->Questions().empty());
    const TRecordedQuestion asked = m_ui->Questions().back();
    EXPECT_EQ(asked.Text, QStringLiteral("Another program saved the configuration file while "
                                         "your edits are pending."));
    EXPECT_EQ(asked.Buttons, TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel);
    ASSERT_EQ(asked.ButtonTexts.size(), 2);
    EXPECT_EQ(asked.ButtonTexts[0].Text, QStringLiteral("&Keep mine"));
    EXPECT_EQ(asked.ButtonTexts[1].Text, QStringLiteral("&Reload"));
    EXPECT_FALSE(DatabasesShown().contains(QStringLiteral("CLI4")));
    EXPECT_TRUE(FontOf(Alias(QStringLiteral("DEMO"))).italic());
    EXPECT_TRUE(BarShown());

    m_ui->AnswerMessage(QString(), TMsgButton::Yes);  // Keep mine
    refresh();
    EXPECT_TRUE(DatabasesShown().contains(QStringLiteral("CLI4")))
        << DatabasesShown().join(u',').toStdString();
    TDb *demo = Alias(QStringLiteral("DEMO"));
    EXPECT_TRUE(FontOf(demo).italic());
    EXPECT_FALSE(BarShown());
    EXPECT_EQ(FileBytes(), onDisk) << "nothing saved";
    EXPECT_FALSE(Command(QStringLiteral("MRefresh"))->isEnabled()) << "nothing new on disk";
    Select(demo);
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/gui/kept")));
    const auto asked2 = m_ui->Questions().size();
    m_ui->AnswerMessage(QStringLiteral("Save all edits to DEMO?"), TMsgButton::Ok);
    Apply();
    EXPECT_EQ(m_ui->Questions().size(), asked2 + 1) << "no conflict question";
    EXPECT_EQ(DemoPath(), QStringLiteral("/gui/kept"));
    EXPECT_TRUE(File().Section(QStringLiteral("\\DATABASES\\CLI4\\DB INFO")));

    EditValue(QStringLiteral("PATH"), QStringLiteral("/gui/dropped"));
    CliOk({"new", "alias", "CLI5", "--driver", "STANDARD", "PATH=/cli/5"});
    ASSERT_TRUE(WaitFor([&] { return BarShown(); }));
    QStringList captions;
    ASSERT_TRUE(WithRealForm(refresh, [&](QWidget *box) {
        Shot(box, QStringLiteral("refreshkeepmine"));
        for (const QAbstractButton *button : box->findChildren<QAbstractButton *>())
            captions << button->text();
    }));
    captions.sort();
    EXPECT_EQ(captions.join(u','), QStringLiteral("&Keep mine,&Reload,Cancel"));
    EXPECT_TRUE(FontOf(Alias(QStringLiteral("DEMO"))).italic()) << "the box closed: kept";
    m_ui->AnswerMessage(QString(), TMsgButton::No);  // Reload
    refresh();
    EXPECT_TRUE(DatabasesShown().contains(QStringLiteral("CLI5")));
    EXPECT_FALSE(FontOf(Alias(QStringLiteral("DEMO"))).italic());
    EXPECT_FALSE(BarShown());
    Select(Alias(QStringLiteral("DEMO")));
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/gui/kept")))
        << Rows().join(u',').toStdString();
    EXPECT_EQ(DemoPath(), QStringLiteral("/gui/kept"));
    EXPECT_EQ(m_ui->Pending(), 0u);
}

namespace {

// One way for a save to fail, made to fail by the test: Plant sets the obstacle up before the
// apply (returning its undo); Error is part of what the error says; Asks: the save asks about
// a conflict, answered Cancel.
struct TSaveFailure {
    const char *Point;
    const char *Error;
    bool Asks;
    std::function<std::function<void()>(const QString &file)> Plant;
};

// The value that one setting has in the configuration file bytes, section by section.
QByteArray WithSetting(QByteArray bytes, const QByteArray &section, const QByteArray &line)
{
    const qsizetype at = bytes.indexOf("[" + section + "]\n");
    const QByteArray name = line.left(line.indexOf('=') + 1);
    const qsizetype from = bytes.indexOf("\n" + name, at) + 1;
    const qsizetype end = bytes.indexOf('\n', from);
    EXPECT_TRUE(at >= 0 && from > at && end > from) << section.toStdString();
    return bytes.replace(from, end - from, line);
}

// Another user's `flock -s` on a lock file, in a process of its own (as user nobody when the
// tests run as root), held until the object ends.
class TForeignFlock {
public:
    explicit TForeignFlock(const QString &lock)
    {
        QStringList args{QStringLiteral("-s"), QStringLiteral("-o"), lock, QStringLiteral("-c"),
                         QStringLiteral("echo ready; read line")};
        QString program = QStringLiteral("flock");
        if (myr::test::RunningAsRoot()) {
            args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups"), program} +
                   args;
            program = QStringLiteral("setpriv");
        }
        m_process.start(program, args);
        m_holds = m_process.waitForReadyRead(10000) && m_process.readAll().startsWith("ready");
    }
    ~TForeignFlock()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool Holds() const { return m_holds; }
    qint64 Pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    bool m_holds = false;
};

}  // namespace

// Every way a save fails leaves the same state: the engine holds the file as it is on disk,
// the edit stays pending and marked, Cancel shows what is on disk, and the next apply of
// another alias writes only that alias (the cancelled value never reaches the file).
TEST_F(ConfigFileTest, EveryFailedSaveKeepsTheEditPendingAndCancelShowsTheFile)
{
    const auto setEnv = [](const char *value) {
        auto env = std::make_shared<TScopedEnv>("MYR_FAIL_REPLACE", QString::fromLatin1(value));
        return [env]() mutable { env.reset(); };
    };
    const TSaveFailure failures[] = {
        {"lock", "is not a regular file: it is a directory (remove it)", false,
         [](const QString &file) {
             // Something that is no lock file stands where the lock file goes.
             const QString lock = QFileInfo(file).dir().filePath(u'.' + QFileInfo(file).fileName() +
                                                                 QStringLiteral(".lock"));
             QFile::remove(lock);
             EXPECT_TRUE(QDir().mkdir(lock));
             return std::function<void()>([lock] { QDir(lock).removeRecursively(); });
         }},
        {"write-protected file", "is write-protected", false,
         [](const QString &file) {
             QFile(file).setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
             return std::function<void()>([file] {
                 QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                                            QFile::ReadGroup | QFile::ReadOther);
             });
         }},
        {"write of the temporary", "Input/output error", false,
         [&](const QString &) { return std::function<void()>(setEnv("write")); }},
        {"rename", "Input/output error", false,
         [&](const QString &) { return std::function<void()>(setEnv("rename")); }},
        {"conflict answered Cancel", "was saved by another program", true,
         [](const QString &file) {
             SaveSettingAsOtherProgram(file, QStringLiteral("\\DATABASES\\GAMMA\\DB INFO"),
                                       QStringLiteral("PATH=/other/gamma"));
             return std::function<void()>([] {});
         }},
    };
    CliOk({"new", "alias", "BETA", "--driver", "STANDARD", "PATH=/beta/0"});
    CliOk({"new", "alias", "GAMMA", "--driver", "STANDARD", "PATH=/gamma/0"});
    ASSERT_TRUE(WaitFor([&] { return DatabasesShown().contains(QStringLiteral("GAMMA")); }));
    const QString gammaInfo = QStringLiteral("\\DATABASES\\GAMMA\\DB INFO");
    for (const TSaveFailure &failure : failures) {
        SCOPED_TRACE(failure.Point);
        const QString point = QString::fromLatin1(failure.Point).replace(u' ', u'-');
        const QString gui = QStringLiteral("/gui/") + point;
        TDb *gamma = Alias(QStringLiteral("GAMMA"));
        Select(gamma);
        EditValue(QStringLiteral("PATH"), gui);
        const std::function<void()> undo = failure.Plant(ConfigFile());
        const QByteArray onDisk = FileBytes();
        const QString gammaOnDisk = File().Value(gammaInfo, QStringLiteral("PATH")).value_or("");

        m_ui->AnswerMessage(QStringLiteral("Save all edits to GAMMA?"), TMsgButton::Ok);
        if (failure.Asks)
            m_ui->AnswerInputRequest(TInputAnswer{3, false});  // Cancel
        m_ui->AnswerMessage(QString(), TMsgButton::Ok);        // the error
        Apply();
        undo();
        EXPECT_EQ(m_ui->Pending(), 0u);
        EXPECT_TRUE(m_ui->MessageTexts().join(u'\n').contains(QString::fromLatin1(failure.Error)))
            << m_ui->MessageTexts().join(u'\n').toStdString();
        EXPECT_EQ(FileBytes(), onDisk);
        EXPECT_TRUE(Session()
                        .GetAliasParams(QStringLiteral("GAMMA"))
                        .contains(QStringLiteral("PATH=") + gammaOnDisk))
            << "the engine holds the file";
        EXPECT_TRUE(FontOf(Alias(QStringLiteral("GAMMA"))).italic()) << "still pending";
        EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=") + gui));

        m_ui->AnswerMessage(QStringLiteral("Cancel all edits to GAMMA?"), TMsgButton::Ok);
        QTest::keyClick(DatabasesTree(), Qt::Key_Backspace, Qt::AltModifier);
        Settle();
        EXPECT_FALSE(FontOf(Alias(QStringLiteral("GAMMA"))).italic());
        EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=") + gammaOnDisk))
            << Rows().join(u',').toStdString();

        const QString beta = QStringLiteral("/beta/") + point;
        Select(Alias(QStringLiteral("BETA")));
        EditValue(QStringLiteral("PATH"), beta);
        m_ui->AnswerMessage(QStringLiteral("Save all edits to BETA?"), TMsgButton::Ok);
        Apply();
        EXPECT_EQ(m_ui->Pending(), 0u);
        EXPECT_EQ(FileBytes(), WithSetting(onDisk, "\\DATABASES\\BETA\\DB INFO",
                                           QStringLiteral("PATH=%1").arg(beta).toUtf8()))
            << FileBytes().toStdString();
        if (HasFailure())
            break;
    }
}

// Both changed DEMO, the other program two settings and the window one of them: the question
// names that setting with both values in a dialog that shows all its text; Overwrite mine
// writes only the window's setting and keeps the other program's other one.
TEST_F(ConfigFileTest, TheConflictQuestionShowsBothValuesAndOverwriteMineWritesOnlyMine)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    EditValue(QStringLiteral("PATH"), QStringLiteral("/gui"));
    CliOk({"set", "Databases/DEMO", "PATH=/cli", "ENABLE BCD=TRUE"});
    ASSERT_TRUE(WaitFor([&] { return BarShown(); }));
    const QString question =
        QStringLiteral("Another program saved the configuration file since this program read "
                       "it, and both changed the same settings:\nalias DEMO, PATH: theirs "
                       "\"/cli\", mine \"/gui\"\nWhich changes stay?");

    m_ui->AnswerMessage(QStringLiteral("Save all edits to DEMO?"), TMsgButton::Ok);
    m_ui->AnswerInputRequest(TInputAnswer{1, false});  // Overwrite mine
    Apply();
    EXPECT_EQ(m_ui->Pending(), 0u);
    ASSERT_TRUE(m_ui->LastInputRequest());
    EXPECT_EQ(m_ui->LastInputRequest()->Message, question);
    EXPECT_EQ(DemoPath(), QStringLiteral("/gui"));
    EXPECT_EQ(
        File().Value(QStringLiteral("\\DATABASES\\DEMO\\DB OPEN"), QStringLiteral("ENABLE BCD")),
        QStringLiteral("TRUE"))
        << "the other program's other setting stays";

    // The same question in the real dialog: every label shows its whole text, whichever option
    // is chosen.
    const TInputRequest asked = *m_ui->LastInputRequest();
    QStringList texts;
    ASSERT_TRUE(
        WithRealForm([&] { CurrentUI().InputRequest(asked); },
                     [&](QWidget *dialog) {
                         EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Input Requested"));
                         const auto radios = dialog->findChildren<QRadioButton *>();
                         ASSERT_EQ(radios.size(), 3);
                         for (QRadioButton *radio : radios) {
                             radio->click();
                             Settle();
                             if (radio == radios.front())
                                 Shot(dialog, QStringLiteral("conflictquestion"));
                             for (const QLabel *label : dialog->findChildren<QLabel *>()) {
                                 texts << label->text();
                                 EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                                     << label->text().toStdString();
                                 EXPECT_TRUE(dialog->rect().contains(label->geometry()))
                                     << label->text().toStdString();
                             }
                         }
                     }));
    EXPECT_TRUE(texts.contains(question)) << texts.join(u'\n').toStdString();
}

// Another user holds the configuration's lock (as `flock -s` on a lock file an earlier save left
// readable): Apply waits in a modal dialog that names the holder, the window's timers run
// meanwhile, Cancel ends the wait at once, nothing is written and the edit stays pending.
TEST_F(ConfigFileTest, ALockWaitShowsTheHolderAndCancelKeepsTheEditPending)
{
    const QString lock = m_dir.FilePath(QStringLiteral(".MYR.CFG.lock"));
    ASSERT_EQ(chmod(QFile::encodeName(m_dir.Path()).constData(), 0755), 0);
    QFile(lock).open(QIODevice::WriteOnly | QIODevice::Append);
    ASSERT_EQ(chmod(QFile::encodeName(lock).constData(), 0644), 0);
    auto holder = std::make_unique<TForeignFlock>(lock);
    ASSERT_TRUE(holder->Holds());
    const TScopedEnv wait("MYR_LOCK_WAIT", QStringLiteral("120"));
    TQtUserInterface real;
    m_inputRequests.reset();  // one registration per session: the old one's end would undo it
    m_inputRequests = std::make_unique<TInputReqClass>(Session(), real);

    TDb *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    EditValue(QStringLiteral("PATH"), QStringLiteral("/gui/waited"));
    const QByteArray before = FileBytes();
    const QString onDisk = DemoPath();

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QString shown;
    int ticksWhenShown = -1, ticksWhenCancelled = -1;
    QElapsedTimer sinceCancel;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->windowTitle() != TQtUserInterface::LockWaitCaption ||
            ticksWhenCancelled >= 0)
            return;
        if (ticksWhenShown < 0) {
            ticksWhenShown = ticks;
            shown = dialog->labelText();
            Shot(dialog, QStringLiteral("lockwait"));
            return;
        }
        if (ticks < ticksWhenShown + 5)
            return;  // the window's timer keeps firing while the save waits
        ticksWhenCancelled = ticks;
        sinceCancel.start();
        const auto buttons = dialog->findChildren<QPushButton *>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.front()->text(), QStringLiteral("Cancel"));
        buttons.front()->click();
    });
    watcher.start(50);

    m_ui->AnswerMessage(QStringLiteral("Save all edits to DEMO?"), TMsgButton::Ok);
    m_ui->AnswerMessage(QString(), TMsgButton::Ok);  // the error: the wait was cancelled
    QElapsedTimer applying;
    applying.start();
    Apply();
    const qint64 afterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    watcher.stop();
    ticker.stop();

    ASSERT_GE(ticksWhenShown, 0) << "no lock wait dialog was shown";
    EXPECT_EQ(shown.toStdString(),
              QStringLiteral("Waiting for the lock of %1, held by process %2 (flock, "
                             "user %3).\nLock file: %4\nWaited 0 s; the save gives up "
                             "after 120 s.")
                  .arg(ConfigFile())
                  .arg(holder->Pid())
                  .arg(QString::fromStdString(myr::test::OtherUserName()), lock)
                  .toStdString());
    ASSERT_GE(ticksWhenCancelled, 0) << "Cancel was never pressed";
    EXPECT_LT(afterCancel, 5000) << "Cancel ended the wait only after " << afterCancel << " ms";
    EXPECT_LT(applying.elapsed(), 60000);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is gone";
    EXPECT_EQ(m_ui->Pending(), 0u);
    EXPECT_TRUE(m_ui->MessageTexts().join(u'\n').contains(
        QStringLiteral("is held by process %1").arg(holder->Pid()) +
        QStringLiteral(" (flock, user %1); the wait was cancelled")
            .arg(QString::fromStdString(myr::test::OtherUserName()))))
        << m_ui->MessageTexts().join(u'\n').toStdString();
    EXPECT_EQ(FileBytes(), before);
    EXPECT_TRUE(FontOf(Alias(QStringLiteral("DEMO"))).italic()) << "still pending";
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/gui/waited")));

    // Once the other user lets go, the kept edit saves as usual.
    holder.reset();
    m_ui->AnswerMessage(QStringLiteral("Save all edits to DEMO?"), TMsgButton::Ok);
    Apply();
    EXPECT_EQ(m_ui->Pending(), 0u);
    EXPECT_EQ(DemoPath(), QStringLiteral("/gui/waited"));
    EXPECT_NE(onDisk, DemoPath());
    m_inputRequests.reset();
}
