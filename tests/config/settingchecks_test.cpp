// What a typed setting value must be, checked in the node layer both front ends share: a
// setting the engine describes as a whole number refuses anything else with a message that
// names it and the numbers it takes; a word of a closed list is stored in the list's own
// spelling; a value the file already holds stays loadable and is checked only once edited.
#include "tests/databases/treetestenv.h"

#include "config/cfgeo.h"
#include "config/system.h"
#include "databases/db.h"

#include "framework/errors.h"
#include "framework/explorelist.h"
#include "framework/exploreobject.h"
#include "shell/session.h"
#include "tests/support/defaultsession.h"

#include <optional>

namespace {

class SettingCheckTest : public TTreeTest {
protected:
    void PrepareConfiguration() override
    {
        TTreeTest::PrepareConfiguration();
        // A value no edit could store, as another tool or an old version left it.
        Session().ModifyConfigParams(QStringLiteral("\\SYSTEM\\INIT"),
                                     {QStringLiteral("MAXFILEHANDLES=lots")});
    }
    void SetUp() override
    {
        TTreeTest::SetUp();
        m_context->SetRestartWarningShown(true);
    }
    TExploreObject *Node(const QString &name)
    {
        TExploreObject *system = Child(Config(), QStringLiteral("System"));
        if (name == QStringLiteral("INIT"))
            return Child(system, name);
        if (name == QStringLiteral("Date"))
            return Child(Child(system, QStringLiteral("Formats")), name);
        if (name == QStringLiteral("PARADOX"))
            return Child(
                Child(Child(Config(), QStringLiteral("Drivers")), QStringLiteral("Native")), name);
        return Alias(name);
    }
    // Types text into the setting as the inspector and myrcfg do; the refusal's message, if any.
    static std::optional<QString> Type(TExploreObject *node, const QString &setting,
                                       const QString &text)
    {
        try {
            node->SetPropertyText(setting, text);
        } catch (const EZaVError &refused) {
            return refused.Message();
        }
        return std::nullopt;
    }
};

}  // namespace

TEST_F(SettingCheckTest, TypedValuesAreCheckedAgainstWhatTheSettingTakes)
{
    const struct {
        const char *node;
        const char *setting;
        const char *typed;
        const char *stored;   // what the row holds after it was taken
        const char *refusal;  // or the message of the failed check
    } cases[] = {
        {"INIT", "MEMSIZE", "abc", nullptr,
         "MEMSIZE takes a whole number from 1 to 2147483647; \"abc\" is not one"},
        {"INIT", "MEMSIZE", "-5", nullptr,
         "MEMSIZE takes a whole number from 1 to 2147483647; \"-5\" is not one"},
        {"INIT", "MEMSIZE", "99999999999", nullptr,
         "MEMSIZE takes a whole number from 1 to 2147483647; \"99999999999\" is not one"},
        {"INIT", "MAXFILEHANDLES", "70000", nullptr,
         "MAXFILEHANDLES takes a whole number from 1 to 65535; \"70000\" is not one"},
        {"INIT", "MAXFILEHANDLES", "1.5", nullptr,
         "MAXFILEHANDLES takes a whole number from 1 to 65535; \"1.5\" is not one"},
        {"INIT", "MAXFILEHANDLES", " 200 ", "200", nullptr},
        {"INIT", "MEMSIZE", "", "", nullptr},  // emptied: the engine's default applies
        {"INIT", "LOCAL SHARE", "true", "TRUE", nullptr},
        {"INIT", "LOCAL SHARE", "yes", "TRUE", nullptr},
        {"INIT", "AUTO ODBC", "On", "TRUE", nullptr},
        {"INIT", "LOCAL SHARE", "maybe", nullptr, "LOCAL SHARE cannot have a value of maybe"},
        {"Date", "MODE", "3", nullptr, "MODE takes a whole number from 0 to 2; \"3\" is not one"},
        {"Date", "FOURDIGITYEAR", "tRuE", "TRUE", nullptr},
        {"Date", "YEARBIASED", "no", "FALSE", nullptr},
        {"DEMO", "ENABLE BCD", "true", "TRUE", nullptr},
        {"DEMO", "DEFAULT DRIVER", "dbase", "DBASE", nullptr},
        {"PARADOX", "FILL FACTOR", "101", nullptr,
         "FILL FACTOR takes a whole number from 1 to 100; \"101\" is not one"},
        {"PARADOX", "FILL FACTOR", "80", "80", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.node) + " " + c.setting + "=" + c.typed);
        TExploreObject *node = Node(QString::fromLatin1(c.node));
        const QString setting = QString::fromLatin1(c.setting);
        const std::optional<QString> refusal = Type(node, setting, QString::fromLatin1(c.typed));
        if (c.refusal) {
            EXPECT_EQ(refusal.value_or(QStringLiteral("<taken>")), QString::fromLatin1(c.refusal));
            EXPECT_EQ(node->CheckLevel(), ZaVCheck::Failed);
            EXPECT_FALSE(node->EnabledOps() & ZaVOp::Apply) << "nothing can be applied";
        } else {
            EXPECT_EQ(refusal, std::nullopt);
            EXPECT_EQ(node->GetPropertyText(setting, 1), QString::fromLatin1(c.stored));
            EXPECT_TRUE(node->EnabledOps() & ZaVOp::Apply);
        }
        node->Cancel();
    }
}

// A file holding a value no edit could store still opens and shows it; edits to other settings
// apply without a word about it, and the words typed are stored in the list's spelling.
TEST_F(SettingCheckTest, AStoredValueStaysLoadableAndIsCheckedOnlyOnceEdited)
{
    TExploreObject *init = Node(QStringLiteral("INIT"));
    EXPECT_TRUE(PropertyLines(init).contains(QStringLiteral("MAXFILEHANDLES=lots")));
    EXPECT_EQ(Type(init, QStringLiteral("MEMSIZE"), QStringLiteral("20")), std::nullopt);
    EXPECT_EQ(Type(init, QStringLiteral("LOCAL SHARE"), QStringLiteral("yes")), std::nullopt);
    init->Apply();
    const TCfgFileView file = File();
    EXPECT_EQ(file.Value(QStringLiteral("\\SYSTEM\\INIT"), QStringLiteral("MEMSIZE")),
              QStringLiteral("20"));
    EXPECT_EQ(file.Value(QStringLiteral("\\SYSTEM\\INIT"), QStringLiteral("LOCAL SHARE")),
              QStringLiteral("TRUE"));
    EXPECT_EQ(file.Value(QStringLiteral("\\SYSTEM\\INIT"), QStringLiteral("MAXFILEHANDLES")),
              QStringLiteral("lots"));
    EXPECT_TRUE(Type(init, QStringLiteral("MAXFILEHANDLES"), QStringLiteral("lotsmore")));
}
