// Choosing the configuration file at start, the registered default and the question at exit,
// on the real engine with temporary hives and the scripted user interface.
#include "tests/databases/treetestenv.h"

#include "app/startup.h"
#include "databases/databases.h"
#include "framework/explorelist.h"
#include "databases/db.h"
#include "framework/zavroot.h"
#include "platform/registry.h"
#include "shell/session.h"
#include "tests/support/defaultsession.h"
#include "ui/application.h"
#include "ui/explorermodel.h"
#include "ui/mainwindow.h"
#include "ui/nodeimages.h"

#include <QFile>
#include <QScopeGuard>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Adds helpers that make other configuration files in the test directory and read the default
// configuration file registered in the machine hive.
class StartupTest : public TTreeTest {
protected:
    // A copy of the test's configuration file with one more alias.
    QString OtherFile() const
    {
        const QString other = m_dir.FilePath(QStringLiteral("OTHER.CFG"));
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier call is
        // removed first.
        QFile::remove(other);
        EXPECT_TRUE(QFile::copy(ConfigFile(), other));
        QFile file(other);
        EXPECT_TRUE(file.open(QIODevice::Append));
        // The leading newline keeps the new section heading on a line of its own even when the
        // copied file does not end in one. The section adds alias OTHER with driver STANDARD,
        // which the trees then list after DEMO. `file` closes when the function returns, so the
        // text is on disk before the caller uses the path.
        file.write("\n[\\DATABASES\\OTHER\\DB INFO]\nTYPE=STANDARD\nPATH=/other\n");
        return other;
    }
    // A configuration file whose fourth line is not a setting.
    QString BrokenFile() const
    {
        const QString broken = m_dir.FilePath(QStringLiteral("BROKEN.CFG"));
        QFile file(broken);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(";MYRCFG 1 UTF-8\n\n[\\DATABASES\\X\\DB INFO]\nno equals sign here\n");
        return broken;
    }
    QString RegisteredDefault() const
    {
        // The key is opened for reading only. The result is empty when the key is absent and
        // "(none)" when the key exists but has no CONFIGFILE01 value, so a test can tell the two
        // cases apart.
        auto key = myr::RegistryKey::Open(
            myr::Hive::LocalMachine, "Software\\Tarvex\\Database Engine", myr::RegAccess::Read);
        return key ? QString::fromStdString(key->ReadString("CONFIGFILE01").value_or("(none)"))
                   : QString();
    }
};

// With only the program name as argument, the registered default (the fixture's file) is chosen,
// becomes active and no question is asked.
TEST_F(StartupTest, WithoutAnArgumentTheRegisteredDefaultIsChosen)
{
    Databases();  // starts the engine
    EXPECT_EQ(ChooseConfigFile(*m_context, {QStringLiteral("myradmin")}), ConfigFile());
    EXPECT_EQ(ActiveConfigFile(*m_context), ConfigFile());
    EXPECT_TRUE(m_ui->Questions().empty());
}

TEST_F(StartupTest, AnAcceptedArgumentBecomesActiveAndTheTreesShowIt)
{
    // Before the switch only DEMO is listed, so OTHER appearing afterwards shows that the tree was
    // read again from the new file.
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
    const QString other = OtherFile();
    EXPECT_EQ(ChooseConfigFile(*m_context, {QStringLiteral("myradmin"), other}), other);
    EXPECT_EQ(ActiveConfigFile(*m_context), other);
    EXPECT_EQ(ChildNames(Databases()), (QStringList{"DEMO", "OTHER"}));
}

TEST_F(StartupTest, ARefusedArgumentKeepsThePreviousFileAndSaysSo)
{
    Databases();
    const QString text =
        QStringLiteral("You have specified an invalid configuration file on the command line.  "
                       "The default config file will be used instead.");
    // A window switch given alone is tried as a file name too.
    for (const QString &argument :
         {QStringLiteral("-ZaV"), m_dir.FilePath(QStringLiteral("missing.cfg"))}) {
        // Each refused argument shows the message once, so an Ok answer is queued before every
        // call.
        m_ui->AnswerMessage(text, TMsgButton::Ok);
        EXPECT_EQ(ChooseConfigFile(*m_context, {QStringLiteral("myradmin"), argument}),
                  ConfigFile());
        EXPECT_EQ(ActiveConfigFile(*m_context), ConfigFile());
    }
    // Only the last question is checked here; each refusal already had its own answer queued.
    EXPECT_EQ(m_ui->Questions().back().Caption, QStringLiteral("Invalid Config File Specified"));
}

TEST_F(StartupTest, AMalformedFileIsReportedWithItsLine)
{
    Databases();
    const QString broken = BrokenFile();
    m_ui->AnswerMessage(QString(), TMsgButton::Ok);
    ReportUnusableConfigFile(broken);
    ASSERT_EQ(m_ui->MessageTexts().size(), 1);
    EXPECT_TRUE(m_ui->MessageTexts().first().contains(broken))
        << m_ui->MessageTexts().first().toStdString();
    // The reported line number is the fourth line that BrokenFile writes.
    EXPECT_TRUE(m_ui->MessageTexts().first().contains(QStringLiteral("line 4")));
}

// A malformed file named on the command line gets the reason Open Configuration gives.
TEST_F(StartupTest, ARefusedArgumentSaysWhyTheEngineRefusedIt)
{
    Databases();
    const QString broken = BrokenFile();
    m_ui->AnswerMessage(QString(), TMsgButton::Ok);
    EXPECT_EQ(ChooseConfigFile(*m_context, {QStringLiteral("myradmin"), broken}), ConfigFile());
    ASSERT_EQ(m_ui->Questions().size(), 1u);
    // The question's details carry the engine's reason: the file name and the line that failed.
    const QString reason = m_ui->Questions().front().Details;
    EXPECT_TRUE(reason.contains(broken)) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("line 4"))) << reason.toStdString();
}

TEST_F(StartupTest, TheExitQuestionIsAskedOnlyForAnotherFileAndYesRegistersIt)
{
    Databases();
    // Same file in another letter case: no question.
    WriteDefaultConfigFile(ConfigFile().toLower());
    // Only the letter case differs from the active file, so no question is asked and nothing is
    // registered.
    EXPECT_FALSE(OfferDefaultConfigFile(*m_context));
    EXPECT_TRUE(m_ui->Questions().empty());

    const QString other = OtherFile();
    ASSERT_TRUE(SwitchConfigFile(*m_context, other));
    m_ui->AnswerMessage(QStringLiteral("Use ") + other +
                            QStringLiteral(" as default configuration?"),
                        TMsgButton::No);
    EXPECT_FALSE(OfferDefaultConfigFile(*m_context));
    // After No, the registry still holds the lower-case value written above, so No writes nothing.
    EXPECT_EQ(RegisteredDefault(), ConfigFile().toLower());

    m_ui->AnswerMessage(QString(), TMsgButton::Yes);
    EXPECT_TRUE(OfferDefaultConfigFile(*m_context));
    // Yes writes the active file to the registry, and ReadDefaultConfigFile reads back the same
    // value.
    EXPECT_EQ(RegisteredDefault(), other);
    EXPECT_EQ(ReadDefaultConfigFile(), other);
}

TEST_F(StartupTest, WithTheBuiltInDefaultsInUseNothingReplacesTheRegisteredFile)
{
    // The registered file does not parse, so the engine starts on its built-in defaults.
    const QString broken = m_dir.FilePath(QStringLiteral("BROKEN.CFG"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage\n");
    file.close();
    // DLLPATH points at the engine and CONFIGFILE01 at the unparsable file, so the engine starts
    // on its built-in defaults and reports no active file.
    m_hives.WriteMachine(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"
                                        "\"DLLPATH\"=\"%1\"\n\"CONFIGFILE01\"=\"%2\"\n")
                             .arg(QStringLiteral(MYR_ENGINE_DIR), broken));
    Databases();
    EXPECT_EQ(ActiveConfigFile(*m_context), QString());
    EXPECT_FALSE(OfferDefaultConfigFile(*m_context));
    EXPECT_TRUE(m_ui->Questions().empty());
    // The unusable registration stays as it was because there is no active file to offer in its
    // place.
    EXPECT_EQ(RegisteredDefault(), broken);
}

TEST_F(StartupTest, ViewModeLettersGiveTheViewMask)
{
    // The letters may come in any order. The empty value and lower-case letters both give an empty
    // mask, so the letters match only in upper case. A missing value gives every mode.
    const struct {
        const char *Value;  // nullptr: no value
        TConfigModes Mask;
    } cases[] = {{nullptr, kAllConfigModes},
                 {"SPV", kAllConfigModes},
                 {"VPS", kAllConfigModes},
                 {"P", TConfigMode::Persistent},
                 {"SV", TConfigMode::Session | TConfigMode::Virtual},
                 {"", {}},
                 {"spv", {}}};
    for (const auto &c : cases) {
        QString body = QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n");
        if (c.Value)
            body += QStringLiteral("\"ViewMode\"=\"%1\"\n").arg(QLatin1String(c.Value));
        m_hives.WriteMachine(body);
        EXPECT_EQ(ReadViewMode(), c.Mask) << (c.Value ? c.Value : "(none)");
    }
}

// The whole start-up on the real engine: the window it binds and what its trees show.
class StartUpTest : public StartupTest {
protected:
    // Adds a server-type driver MYOLE and an alias OLESHOP on it, so the trees list DEMO and
    // OLESHOP, plus OTHER when that file is used.
    void PrepareConfiguration() override
    {
        StartupTest::PrepareConfiguration();
        TSession &session = Session();
        session.AddDriver(QStringLiteral("MYOLE"),
                          {QStringLiteral("TYPE=SERVER"), QStringLiteral("DLL32=VKOLE32.DLL")});
        session.AddAlias(QStringLiteral("OLESHOP"), QStringLiteral("MYOLE"), {});
    }
    void SetUp() override
    {
        // QApplication keeps references to argc and argv, so they are static and outlive it. The
        // application is made once for every test in the process and is never deleted.
        static int argc = 1;
        static char name[] = "app_tests";
        static char *argv[] = {name, nullptr};
        static QApplication *app = new TMyrApplication(argc, argv);
        (void)app;
        StartupTest::SetUp();
        // Start-up makes the program's own root.
        m_root->Release();
        m_root = nullptr;
    }
    void TearDown() override
    {
        // The program's order: the window goes before the tree.
        m_window.reset();
        StartupTest::TearDown();
    }
    void Start(const QStringList &args)
    {
        // StartUp returns the window it bound to the context's root. Showing it and processing
        // events lets the trees fill before the test looks at them.
        m_window = StartUp(*m_context, args);
        m_form = m_window.get();
        m_root = static_cast<TDbXMYRAdmin *>(m_context->Root());
        m_form->show();
        QApplication::processEvents();
    }
    // Reads the names under the top row of the tree object named "Tree_" plus treeName. When that
    // tree is absent the list is empty. first, when given, receives the object behind the first
    // name.
    QStringList Shown(const QString &treeName, TExploreObject **first = nullptr) const
    {
        auto *tree = m_form->findChild<TExplorerTree *>(QStringLiteral("Tree_") + treeName);
        QStringList names;
        if (!tree)
            return names;
        const QModelIndex top = tree->model()->index(0, 0);
        for (int row = 0; row < tree->model()->rowCount(top); ++row)
            names << tree->model()->index(row, 0, top).data().toString();
        if (first)
            *first = TExplorerModel::ObjectOf(tree->model()->index(0, 0, top));
        return names;
    }
    std::unique_ptr<TDbExplorerForm> m_window;
    TDbExplorerForm *m_form = nullptr;
};

TEST_F(StartUpTest, AFileGivenAsFirstArgumentIsShownInBothTrees)
{
    const QString other = OtherFile();
    // No is answered so that nothing is registered; the offer at the end is expected to return
    // false.
    m_ui->AnswerMessage(QStringLiteral("Use ") + other +
                            QStringLiteral(" as default configuration?"),
                        TMsgButton::No);
    Start({QStringLiteral("myradmin"), other});
    // The title is the program name, two spaces, then the file given on the command line.
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("MYR Administrator  ") + other);
    EXPECT_EQ(Shown(QStringLiteral("Databases")), (QStringList{"DEMO", "OLESHOP", "OTHER"}));
    auto *tree = m_form->findChild<TExplorerTree *>(QStringLiteral("Tree_Databases"));
    EXPECT_TRUE(tree->isExpanded(tree->model()->index(0, 0)));
    // The Configuration tree shows its marker and its branches once opened.
    auto *config = m_form->findChild<TExplorerTree *>(QStringLiteral("Tree_Config"));
    ASSERT_NE(config, nullptr);
    const QModelIndex top = config->model()->index(0, 0);
    EXPECT_TRUE(config->model()->hasChildren(top));
    config->expand(top);
    EXPECT_EQ(Shown(QStringLiteral("Config")), (QStringList{"Drivers", "System"}));
    EXPECT_TRUE(OfferDefaultConfigFile(*m_context) == false);
}

// The file named on the command line is the only one read at start: the registered default is
// not even opened (its settings, such as listing every ODBC data source, would cost the start).
TEST_F(StartUpTest, AFileGivenAsFirstArgumentIsTheOnlyFileRead)
{
    const QString other = OtherFile();
    // The watch is non-blocking and reports only opens of the registered default. The scope guard
    // closes it even when an ASSERT leaves the test early.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    const auto closeWatch = qScopeGuard([watch] { close(watch); });
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(ConfigFile()).constData(), IN_OPEN), 0);
    Start({QStringLiteral("myradmin"), other});
    EXPECT_EQ(ActiveConfigFile(*m_context), other);
    EXPECT_EQ(Shown(QStringLiteral("Databases")), (QStringList{"DEMO", "OLESHOP", "OTHER"}));
    char events[4096];
    // With nothing queued, a non-blocking read fails instead of waiting, so a negative result
    // means the registered default was never opened.
    EXPECT_LT(read(watch, events, sizeof events), 0) << "the registered default was opened";
    EXPECT_TRUE(m_ui->Questions().empty());
}

TEST_F(StartUpTest, AliasesOfOleDbDriversAreListedWithTheirOwnClass)
{
    // The registered file is named explicitly, so the aliases come from it along with those
    // PrepareConfiguration added.
    Start({QStringLiteral("myradmin"), ConfigFile()});
    TExploreObject *first = nullptr;
    ASSERT_EQ(Shown(QStringLiteral("Databases"), &first), (QStringList{"DEMO", "OLESHOP"}));
    TExploreObject *ole = Child(Databases(), QStringLiteral("OLESHOP"));
    // OLESHOP's driver MYOLE has TYPE=SERVER, and the alias is made as a TDbOLEDB rather than the
    // class used for ODBC aliases.
    EXPECT_TRUE(ole->InheritsFrom(ClassOf<TDbOLEDB>())) << ole->ClassName().toStdString();
    // It shows the database image, not the one of ODBC aliases.
    EXPECT_EQ(ClassImageName(ole), QStringLiteral("zav_db"));
}

}  // namespace
