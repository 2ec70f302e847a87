// Choosing the configuration file at start, the registered default and the question at exit,
// on the real engine with temporary hives and the scripted user interface.
#include "tests/databases/treetestenv.h"

#include "app/startup.h"
#include "databases/databases.h"
#include "framework/explorelist.h"
#include "platform/registry.h"

#include <QFile>

namespace {

class StartupTest : public TTreeTest {
protected:
    // A copy of the test's configuration file with one more alias.
    QString OtherFile() const
    {
        const QString other = m_dir.FilePath(QStringLiteral("OTHER.CFG"));
        QFile::remove(other);
        EXPECT_TRUE(QFile::copy(ConfigFile(), other));
        QFile file(other);
        EXPECT_TRUE(file.open(QIODevice::Append));
        file.write("\n[\\DATABASES\\OTHER\\DB INFO]\nTYPE=STANDARD\nPATH=/other\n");
        return other;
    }
    QString RegisteredDefault() const
    {
        auto key = myr::RegistryKey::Open(myr::Hive::LocalMachine, "Software\\Tarvex\\Database Engine",
                                          myr::RegAccess::Read);
        return key ? QString::fromStdString(key->ReadString("CONFIGFILE01").value_or("(none)")) : QString();
    }
};

TEST_F(StartupTest, WithoutAnArgumentTheRegisteredDefaultIsChosen)
{
    Databases();  // starts the engine
    EXPECT_EQ(ChooseConfigFile({QStringLiteral("myradmin")}), ConfigFile());
    EXPECT_EQ(ActiveConfigFile(), ConfigFile());
    EXPECT_TRUE(m_ui->Questions().empty());
}

TEST_F(StartupTest, AnAcceptedArgumentBecomesActiveAndTheTreesShowIt)
{
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
    const QString other = OtherFile();
    EXPECT_EQ(ChooseConfigFile({QStringLiteral("myradmin"), other}), other);
    EXPECT_EQ(ActiveConfigFile(), other);
    EXPECT_EQ(ChildNames(Databases()), (QStringList{"DEMO", "OTHER"}));
}

TEST_F(StartupTest, ARefusedArgumentKeepsThePreviousFileAndSaysSo)
{
    Databases();
    const QString text = QStringLiteral("You have specified an invalid configuration file on the command line.  "
                                        "The default config file will be used instead.");
    // A window switch given alone is tried as a file name too.
    for (const QString &argument : {QStringLiteral("-ZaV"), m_dir.FilePath(QStringLiteral("missing.cfg"))}) {
        m_ui->AnswerMessage(text, TMsgButton::Ok);
        EXPECT_EQ(ChooseConfigFile({QStringLiteral("myradmin"), argument}), ConfigFile());
        EXPECT_EQ(ActiveConfigFile(), ConfigFile());
    }
    EXPECT_EQ(m_ui->Questions().back().Caption, QStringLiteral("Invalid Config File Specified"));
}

TEST_F(StartupTest, AMalformedFileIsReportedWithItsLine)
{
    Databases();
    const QString broken = m_dir.FilePath(QStringLiteral("BROKEN.CFG"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(";MYRCFG 1 UTF-8\n\n[\\DATABASES\\X\\DB INFO]\nno equals sign here\n");
    file.close();
    m_ui->AnswerMessage(QString(), TMsgButton::Ok);
    ReportUnusableConfigFile(broken);
    ASSERT_EQ(m_ui->MessageTexts().size(), 1);
    EXPECT_TRUE(m_ui->MessageTexts().first().contains(broken)) << m_ui->MessageTexts().first().toStdString();
    EXPECT_TRUE(m_ui->MessageTexts().first().contains(QStringLiteral("line 4")));
}

TEST_F(StartupTest, TheExitQuestionIsAskedOnlyForAnotherFileAndYesRegistersIt)
{
    Databases();
    // Same file in another letter case: no question.
    WriteDefaultConfigFile(ConfigFile().toLower());
    EXPECT_FALSE(OfferDefaultConfigFile());
    EXPECT_TRUE(m_ui->Questions().empty());

    const QString other = OtherFile();
    ASSERT_TRUE(SwitchConfigFile(other));
    m_ui->AnswerMessage(QStringLiteral("Use ") + other + QStringLiteral(" as default configuration?"), TMsgButton::No);
    EXPECT_FALSE(OfferDefaultConfigFile());
    EXPECT_EQ(RegisteredDefault(), ConfigFile().toLower());

    m_ui->AnswerMessage(QString(), TMsgButton::Yes);
    EXPECT_TRUE(OfferDefaultConfigFile());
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
    m_hives.WriteMachine(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"
                                        "\"DLLPATH\"=\"%1\"\n\"CONFIGFILE01\"=\"%2\"\n")
                             .arg(QStringLiteral(MYR_ENGINE_DIR), broken));
    Databases();
    EXPECT_EQ(ActiveConfigFile(), QString());
    EXPECT_FALSE(OfferDefaultConfigFile());
    EXPECT_TRUE(m_ui->Questions().empty());
    EXPECT_EQ(RegisteredDefault(), broken);
}

TEST_F(StartupTest, ViewModeLettersGiveTheViewMask)
{
    const struct {
        const char *Value;  // nullptr: no value
        int Mask;
    } cases[] = {{nullptr, 7}, {"SPV", 7}, {"VPS", 7}, {"P", 2}, {"SV", 5}, {"", 0}, {"spv", 0}};
    for (const auto &c : cases) {
        QString body = QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n");
        if (c.Value)
            body += QStringLiteral("\"ViewMode\"=\"%1\"\n").arg(QLatin1String(c.Value));
        m_hives.WriteMachine(body);
        EXPECT_EQ(ReadViewMode(), c.Mask) << (c.Value ? c.Value : "(none)");
    }
}

}  // namespace
