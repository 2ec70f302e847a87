// Language drivers and the fixed value lists on the real trees and the real engine: the list
// read from the engine, LANGDRIVER shown as description and stored as symbolic name, LEVEL,
// BLOCK SIZE, DLL32 and VENDOR INIT, and the checks that keep a value outside a closed list
// out of the configuration file.
#include "tests/databases/treetestenv.h"

#include "config/langdrivers.h"
#include "config/system.h"

#include "framework/property.h"
#include "shell/session.h"
#include "tests/support/defaultsession.h"

#include <QFile>

namespace {

// Collects the texts a property offers for its value, in the order GetValues reports them.
QStringList Values(TEProperty *property)
{
    QStringList values;
    property->GetValues([&values](const QString &text) { values.append(text); });
    return values;
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file gives empty bytes, which is why the caller asserts the first read is not
    // empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The engine's language drivers by description, as the list sorts them.
const QStringList kAllDescriptions = {"",
                                      "ASCII ANSI",
                                      "dBASE ANSI 1252",
                                      "dBASE Nordic 865",
                                      "dBASE US 437",
                                      "dBASE Western 850",
                                      "FoxPro ANSI 1252",
                                      "FoxPro US 437",
                                      "FoxPro Western 850",
                                      "Paradox ANSI",
                                      "Paradox Cyrillic",
                                      "Paradox Intl 437",
                                      "Paradox Nordic 865",
                                      "SQL ANSI 1252",
                                      "SQL UTF-8",
                                      "Unicode UTF-8"};
// The descriptions of the drivers with type code 2 or 18, the only ones the dBASE and FoxPro
// drivers list.
const QStringList kDBaseAndFoxPro = {"dBASE ANSI 1252",   "dBASE Nordic 865", "dBASE US 437",
                                     "dBASE Western 850", "FoxPro ANSI 1252", "FoxPro US 437",
                                     "FoxPro Western 850"};

class LangDriversTest : public TTreeTest {
protected:
    // Reaches a native driver node through Config()'s Drivers and Native children.
    TExploreObject *Driver(const char *name)
    {
        return Child(Child(Child(Config(), QStringLiteral("Drivers")), QStringLiteral("Native")),
                     QLatin1String(name));
    }
    TExploreObject *SysInit()
    {
        return Child(Child(Config(), QStringLiteral("System")), QStringLiteral("INIT"));
    }
};

TEST_F(LangDriversTest, ListIsReadFromTheEngineOnFirstNeedSortedWithTheEmptyEntryFirst)
{
    // Nothing has been read from the engine yet; only asking for the values fills the list.
    EXPECT_TRUE(LanguageDrivers().isEmpty());
    TEProperty *langDriver = SysInit()->GetProperty(QStringLiteral("LANGDRIVER"));
    const int waitsBefore = m_ui->WaitCount();
    // The order ignores letter case: "dBASE Western 850" comes before "FoxPro ANSI 1252", though
    // 'd' sorts after 'F' when case counts.
    EXPECT_EQ(Values(langDriver), kAllDescriptions);
    EXPECT_EQ(m_ui->WaitCount(), waitsBefore + 1);  // the hourglass while the engine is read
    // The wait shown during the read was closed again.
    EXPECT_EQ(m_ui->WaitDepth(), 0);
    // The empty entry also leads the cached list, with an empty driver name.
    EXPECT_EQ(LanguageDrivers().first().Driver.Name, QString());
    Values(langDriver);
    EXPECT_EQ(m_ui->WaitCount(), waitsBefore + 1);  // read once

    // dBASE and FoxPro drivers offer only the type codes 2 and 18.
    for (const char *driver : {"DBASE", "FOXPRO"})
        EXPECT_EQ(Values(Driver(driver)->GetProperty(QStringLiteral("LANGDRIVER"))),
                  kDBaseAndFoxPro)
            << driver;
    // The converse holds too: every driver outside that list has neither type code.
    for (const TLdEntry &entry : LanguageDrivers()) {
        if (kDBaseAndFoxPro.contains(entry.Description))
            EXPECT_TRUE(entry.Driver.TypeCode == 2 || entry.Driver.TypeCode == 18);
        else
            EXPECT_FALSE(entry.Driver.TypeCode == 2 || entry.Driver.TypeCode == 18)
                << qPrintable(entry.Description);
    }
}

TEST_F(LangDriversTest, LangDriverShowsTheDescriptionStoresTheSymbolicNameAndChecksTheText)
{
    TExploreObject *init = SysInit();
    TEProperty *langDriver = init->GetProperty(QStringLiteral("LANGDRIVER"));
    // The row shows the description while Value holds the symbolic name.
    EXPECT_EQ(langDriver->GetText(1), QStringLiteral("Paradox ANSI"));
    EXPECT_EQ(langDriver->Value().toString(), QStringLiteral("PXANSI"));

    // Lower-case text still finds its entry; both the stored name and the shown text switch to the
    // list's spelling.
    langDriver->SetText(1, QStringLiteral("paradox intl 437"));  // letter case ignored
    EXPECT_EQ(langDriver->Value().toString(), QStringLiteral("PXINTL"));
    EXPECT_EQ(langDriver->GetText(1), QStringLiteral("Paradox Intl 437"));
    EXPECT_EQ(langDriver->Check(), nullptr);

    langDriver->SetText(1, QString());  // the empty description stores an empty value
    EXPECT_TRUE(IsNullValue(langDriver->Value()));
    EXPECT_EQ(langDriver->Check(), nullptr);

    try {
        langDriver->SetText(1, QStringLiteral("Klingon"));
        FAIL() << "a text outside the list is refused";
    } catch (const EZaVError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("LANGDRIVER cannot have a value of Klingon"));
    }
    // The refused text stays in the row until Cancel drops the edit.
    EXPECT_EQ(langDriver->GetText(1), QStringLiteral("Klingon"));  // stays as entered
    init->Cancel();

    // A stored name the engine does not list is shown as it is and fails the check.
    Session().ModifyConfigParams(QStringLiteral("\\SYSTEM\\INIT"),
                                 {QStringLiteral("LANGDRIVER=OLDLD")});
    // After Refresh the property is looked up again rather than reused from before.
    Config()->Refresh();
    TEProperty *stored = SysInit()->GetProperty(QStringLiteral("LANGDRIVER"));
    EXPECT_EQ(stored->GetText(1), QStringLiteral("OLDLD"));
    // The editor's check is called directly, since the stored value was never edited.
    const TZaVErrorPtr error = stored->GetEditor()->Check(stored);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Message(), QStringLiteral("LANGDRIVER cannot have a value of OLDLD"));
    // Setting the text the row already shows records no edit, so the unlisted value passes through
    // untouched.
    stored->SetText(1, QStringLiteral("OLDLD"));  // unchanged value: no edit, no check
    EXPECT_EQ(stored->PendingState(), ZaVEdit::Unchanged);
}

TEST_F(LangDriversTest, LevelAndBlockSizeFollowTheDriverAndItsLevel)
{
    struct TLevel {
        const char *driver;
        QStringList values;
    } levels[] = {
        {"PARADOX", {"3", "4", "5", "7"}}, {"DBASE", {"3", "4", "5", "7"}}, {"FOXPRO", {"25"}}};
    for (const TLevel &l : levels)
        EXPECT_EQ(Values(Driver(l.driver)->GetProperty(QStringLiteral("LEVEL"))), l.values)
            << l.driver;

    TExploreObject *paradox = Driver("PARADOX");
    TEProperty *blockSize = paradox->GetProperty(QStringLiteral("BLOCK SIZE"));
    const QStringList small = {"1024", "2048", "4096"};
    const QStringList large = small + QStringList{"16384", "32768"};
    struct TBlock {
        const char *level;
        QStringList values;
    } blocks[] = {{"4", small}, {"3", small}, {"5", large}, {"7", large}};
    for (const TBlock &b : blocks) {
        // Each level is set before the list is read, so the sizes follow the edited level: 3 and 4
        // give the small list, 5 and 7 add 16384 and 32768.
        paradox->SetPropertyChecked(QStringLiteral("LEVEL"), QString::fromLatin1(b.level));
        EXPECT_EQ(Values(blockSize), b.values) << "level " << b.level;
    }
    // The level is taken as text; the failure only shows once the block sizes are asked for.
    paradox->SetPropertyChecked(QStringLiteral("LEVEL"), QStringLiteral("seven"));
    try {
        Values(blockSize);
        FAIL() << "a level that is not a number has no block sizes";
    } catch (const EZaVError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'seven' is not a valid integer value"));
    }
    paradox->Cancel();
}

TEST_F(LangDriversTest, Dll32ListsAndVendorInitFollowTheLink)
{
    struct TDll {
        const char *driver;
        QStringList values;
    } dlls[] = {
        {"SYBASE", {"LNKSYB32.DLL", "LNKSSC32.DLL"}}, {"MSACCESS", {"VKDAO32.DLL", "VKDA3532.DLL"}},
        {"ORACLE", {"LNKORA32.DLL", "LNKORA8.DLL"}},  {"INFORMIX", {"LNKINF32.DLL", "LNKINF9.DLL"}},
        {"DB2", {"LNKDB232.DLL", "LNKDB2V5.DLL"}},
    };
    // For each SQL link driver: the two DLLs it lists, its default passing the check, and every
    // listed value passing once set.
    for (const TDll &d : dlls) {
        TExploreObject *driver = Driver(d.driver);
        TEProperty *dll32 = driver->GetProperty(QStringLiteral("DLL32"));
        EXPECT_EQ(Values(dll32), d.values) << d.driver;
        EXPECT_EQ(dll32->GetEditor()->Check(dll32), nullptr) << d.driver;  // the engine's default
        for (const QString &value : d.values) {
            driver->SetPropertyChecked(QStringLiteral("DLL32"), value);
            EXPECT_EQ(dll32->Check(), nullptr) << d.driver;
        }
        // Cancel undoes the DLL32 edits before the next driver.
        driver->Cancel();
    }

    TExploreObject *oracle = Driver("ORACLE");
    TEProperty *vendorInit = oracle->GetProperty(QStringLiteral("VENDOR INIT"));
    // VENDOR INIT's list depends on DLL32: before the edit it holds only OCI.DLL.
    EXPECT_EQ(Values(vendorInit), QStringList{"OCI.DLL"});
    // Switching DLL32 to LNKORA32.DLL switches the list to two other names.
    oracle->SetPropertyChecked(QStringLiteral("DLL32"), QStringLiteral("LNKORA32.DLL"));
    EXPECT_EQ(Values(vendorInit), (QStringList{"MTXOCI.DLL", "ORA73.DLL"}));
    oracle->Cancel();
}

// A value outside a closed list is refused with its message and never reaches the file,
// whether the driver itself or the whole Configuration tree is applied.
TEST_F(LangDriversTest, ValueOutsideAClosedListNeverReachesTheFile)
{
    const QByteArray before = FileBytes(ConfigFile());
    ASSERT_FALSE(before.isEmpty());
    struct TBad {
        const char *driver;
        const char *setting;
        const char *text;
        const char *message;
    } cases[] = {
        {"SYBASE", "DLL32", "lnksyb32.dll", "DLL32 cannot have a value of lnksyb32.dll"},
        {"DB2", "DLL32", "LNKDB2V9.DLL", "DLL32 cannot have a value of LNKDB2V9.DLL"},
        {"PARADOX", "LANGDRIVER", "Paradox Esperanto",
         "LANGDRIVER cannot have a value of Paradox Esperanto"},
    };
    // Unlike LANGDRIVER's descriptions, DLL32 values keep their letter case: "lnksyb32.dll" is
    // refused though "LNKSYB32.DLL" is listed.
    for (const TBad &c : cases) {
        TExploreObject *driver = Driver(c.driver);
        try {
            driver->SetPropertyText(QLatin1String(c.setting), QLatin1String(c.text));
            FAIL() << c.driver << ": accepted " << c.text;
        } catch (const EZaVError &e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.message));
        }
        // The refused text still leaves a failed check on the node, and that disables Apply.
        EXPECT_EQ(driver->CheckLevel(), ZaVCheck::Failed) << c.driver;
        EXPECT_FALSE(driver->EnabledOps() & ZaVOp::Apply) << c.driver;
        // Both the driver's own Apply and the whole tree's refuse, and the file keeps its bytes
        // from before.
        EXPECT_THROW(driver->Apply(), EZaVError) << c.driver;
        EXPECT_THROW(Config()->Apply(), EZaVError) << c.driver;
        EXPECT_EQ(FileBytes(ConfigFile()), before) << c.driver;
        // Corrected, the value goes through.
        driver->Cancel();
        // Cancel drops the bad text, leaving no pending edit for the next case.
        EXPECT_EQ(driver->EditState(), ZaVEdit::Unchanged);
    }
    // Scripts Ok for the restart warning the coming apply shows.
    m_ui->AnswerMessage(QString(), TMsgButton::Ok);  // the restart warning
    // A listed value passes, and the tree's Apply writes it to the driver's INIT section.
    Driver("SYBASE")->SetPropertyText(QStringLiteral("DLL32"), QStringLiteral("LNKSSC32.DLL"));
    Config()->Apply();
    EXPECT_EQ(File().Value(QStringLiteral("\\DRIVERS\\SYBASE\\INIT"), QStringLiteral("DLL32")),
              QStringLiteral("LNKSSC32.DLL"));
}

}  // namespace
