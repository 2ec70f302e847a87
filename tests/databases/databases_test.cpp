// The Databases tree against the real engine: listing by mode, alias properties, names, the
// edit cycle of aliases (each apply checked in the configuration file on disk), open and close,
// and the session's notifications.
#include "tests/databases/treetestenv.h"

#include "databases/admincontext.h"
#include "databases/databases.h"
#include "databases/db.h"

#include "framework/explorelist.h"
#include "framework/property.h"
#include "framework/zavroot.h"
#include "shell/database.h"
#include "shell/dbengineerror.h"
#include "shell/session.h"

#include "shell/enginetable.h"
#include "tests/support/defaultsession.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <memory>

namespace {

const QString kDemoOpen = QStringLiteral("\\DATABASES\\DEMO\\DB OPEN");

class DatabasesTest : public TTreeTest {};

TEST_F(DatabasesTest, ListsEveryAliasOnceInItsHighestModeSortedWithoutCase)
{
    TSession &session = Session();
    {
        TConfigModeScope mode(session, TConfigMode::Session);
        session.AddAlias(QStringLiteral("DEMO"), QStringLiteral("STANDARD"),
                         {QStringLiteral("PATH=") + DataDir()});
        session.AddAlias(QStringLiteral("alpha"), QStringLiteral("STANDARD"), {});
    }
    EXPECT_EQ(ChildNames(Databases()), (QStringList{"alpha", "DEMO"}));
    EXPECT_EQ(Databases()->GetStatusText(), QStringLiteral("All Database Aliases"));
    EXPECT_EQ(Alias("DEMO")->ConfigMode(), TConfigMode::Session);
    EXPECT_EQ(Alias("alpha")->ConfigMode(), TConfigMode::Session);
    // The listing leaves the session's mode as it found it.
    EXPECT_EQ(session.ConfigMode(), kAllConfigModes);
}

// Where asked (myrcfg), a lookup by name in a list not loaded makes the one alias it names, as
// the listing would make it; loading the list later makes the others beside it.
TEST_F(DatabasesTest, ALookupMakesOnlyTheAliasItNamesAndALaterLoadMakesTheOthersOnce)
{
    TSession &session = Session();
    {
        TConfigModeScope mode(session, TConfigMode::Session);
        session.AddAlias(QStringLiteral("DEMO"), QStringLiteral("STANDARD"),
                         {QStringLiteral("PATH=") + DataDir()});
        session.AddAlias(QStringLiteral("alpha"), QStringLiteral("STANDARD"), {});
    }
    TExploreList *list = Databases()->Children();
    ASSERT_FALSE(list->Loaded());
    Databases()->SetLookupsMakeOneAlias(true);
    auto *demo = dynamic_cast<TDb *>(list->FindByName(QStringLiteral("demo")));
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->Name(), QStringLiteral("DEMO"));
    EXPECT_EQ(demo->ConfigMode(), TConfigMode::Session) << "the highest mode that lists it";
    EXPECT_EQ(list->FindByName(QStringLiteral("NOPE")), nullptr);
    EXPECT_EQ(list->FindByName(QStringLiteral("DEMO")), demo);
    EXPECT_FALSE(list->Loaded());
    EXPECT_EQ(list->Items().size(), 1);
    EXPECT_EQ(ChildNames(Databases()), (QStringList{"alpha", "DEMO"}));
    EXPECT_EQ(Alias(QStringLiteral("DEMO")), demo);
    EXPECT_EQ(session.ConfigMode(), kAllConfigModes);
}

TEST_F(DatabasesTest, PersistentOnlyViewMaskHidesSessionAliases)
{
    TConfigModeScope mode(Session(), TConfigMode::Session);
    Session().AddAlias(QStringLiteral("ONLYHERE"), QStringLiteral("STANDARD"), {});
    Databases()->SetViewMask(TConfigMode::Persistent);
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
    EXPECT_EQ(Alias("DEMO")->ConfigMode(), TConfigMode::Persistent);
    // Deleting the hidden alias is no error, and the tree stays as it is.
    EXPECT_NO_THROW(Session().DeleteAlias(QStringLiteral("ONLYHERE")));
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
}

TEST_F(DatabasesTest, AliasShowsItsDriverAsTypeAndItsParametersInNameOrder)
{
    TDb *demo = Alias("DEMO");
    EXPECT_EQ(demo->GetKind(), ZaVKind::Database);
    EXPECT_EQ(demo->GetTypeName(), QStringLiteral("STANDARD"));
    EXPECT_EQ(PropertyLines(demo), (QStringList{"Identity=STANDARD", "DEFAULT DRIVER=PARADOX",
                                                "ENABLE BCD=FALSE", "PATH=" + DataDir()}));
    TEProperty *identity = demo->GetProperty(QStringLiteral("Identity"));
    EXPECT_EQ(identity->GetDisplayName(), QStringLiteral("Type"));
    EXPECT_FALSE(identity->Attributes().testFlag(ZaVAttr::Editable));
    EXPECT_EQ(identity->GetDescription(), QStringLiteral("The type of database"));
    TEProperty *path = demo->GetProperty(QStringLiteral("PATH"));
    EXPECT_TRUE(path->Attributes().testFlag(ZaVAttr::Editable));
    EXPECT_EQ(path->GetDescription(),
              QStringLiteral("Directory that holds the tables of the alias"));
    EXPECT_EQ(demo->HelpContext(), THelpContext{4045});
    // The definition text's list comes before any registered editor, and is closed.
    TEProperty *defaultDriver = demo->GetProperty(QStringLiteral("DEFAULT DRIVER"));
    ASSERT_NE(defaultDriver->GetEditor(), nullptr);
    EXPECT_TRUE(defaultDriver->GetEffectiveAttributes().testFlag(ZaVAttr::Values));
    QStringList offered;
    defaultDriver->GetValues([&offered](const QString &text) { offered.append(text); });
    EXPECT_EQ(offered, (QStringList{"PARADOX", "DBASE", "FOXPRO", "ASCIIDRV"}));
    try {
        demo->SetPropertyText(QStringLiteral("DEFAULT DRIVER"), QStringLiteral("NOPE"));
        ADD_FAILURE() << "a value outside the closed list was taken";
    } catch (const EZaVError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("DEFAULT DRIVER cannot have a value of NOPE"));
    }
    demo->Cancel();
    // Rename and delete are offered for stored aliases.
    EXPECT_TRUE(demo->Capabilities() & ZaVOp::Rename);
    EXPECT_TRUE(demo->Capabilities() & ZaVOp::Delete);
}

TEST_F(DatabasesTest, NamesAreCheckedForLengthCharactersAndUniqueness)
{
    TDb *demo = Alias("DEMO");
    struct Case {
        QString name;
        const char *error;  // null: valid
    } cases[] = {
        {QString(31, u'N'), nullptr},
        {QString(32, u'N'), "\"%1\" is not a valid name"},
        {QString(), "\"%1\" is not a valid name"},
        {QStringLiteral("a:b"), "\"%1\" is not a valid name"},
        {QStringLiteral("a\\b"), "\"%1\" is not a valid name"},
        // Eleven characters of three bytes each do not fit the engine's 31 bytes.
        {QString(11, QChar(0x20AC)), "\"%1\" is not a valid name"},
        {QStringLiteral("Other"), nullptr},
    };
    for (const Case &c : cases) {
        TZaVErrorPtr error = demo->CheckName(c.name);
        const QString message = error ? error->Message() : QString();
        const QString expected = c.error ? QString::fromLatin1(c.error).arg(c.name) : QString();
        EXPECT_EQ(message, expected) << c.name.toStdString();
    }
    TExploreObject *created = Databases()->CreateChild(QStringLiteral("STANDARD"));
    TZaVErrorPtr duplicate = created->CheckName(QStringLiteral("demo"));
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(duplicate->Message(), QStringLiteral("\"demo\" is not a unique name"));
    created->Rename(QStringLiteral("Fresh"));
    created->EndEdit();
    created->Cancel();
}

TEST_F(DatabasesTest, NewAliasIsNamedFromItsDriverAndWrittenToTheFileOnApply)
{
    TExploreObject *created = Databases()->CreateChild(QStringLiteral("STANDARD"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->EditState(), ZaVEdit::New);
    created->Rename(created->MakeName(QString(), true));
    EXPECT_EQ(created->Name(), QStringLiteral("STANDARD1"));
    created->SetPropertyChecked(QStringLiteral("PATH"), DataDir());
    created->SetPropertyChecked(QStringLiteral("DEFAULT DRIVER"), QString());
    created->EndEdit();
    EXPECT_FALSE(File().Section(QStringLiteral("\\DATABASES\\STANDARD1\\DB INFO")));

    Databases()->Apply();
    EXPECT_EQ(created->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\STANDARD1\\DB INFO"), "PATH"), DataDir());
    // An emptied value is left out of a new alias, which takes the driver's default.
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\STANDARD1\\DB OPEN"), "DEFAULT DRIVER"),
              QStringLiteral("PARADOX"));
}

TEST_F(DatabasesTest, NewOnAnAliasCreatesASiblingOfTheChosenDriver)
{
    TExploreObject *created = Alias("DEMO")->CreateChild(QStringLiteral("ORACLE"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->Parent(), Databases());
    EXPECT_EQ(created->GetTypeName(), QStringLiteral("ORACLE"));
    EXPECT_EQ(created->GetPropertyText(QStringLiteral("SERVER NAME")),
              QStringLiteral("ORA_SERVER"));
    EXPECT_EQ(created->HelpContext(), THelpContext{4034});
    created->Rename(created->MakeName(QString(), true));
    EXPECT_EQ(created->Name(), QStringLiteral("ORACLE1"));
    created->EndEdit();
    created->Cancel();
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
}

TEST_F(DatabasesTest, NewAliasWithAnInvalidNameIsRefusedAtApplyAndNothingIsWritten)
{
    TExploreObject *created = Databases()->CreateChild(QStringLiteral("STANDARD"));
    created->Rename(QStringLiteral("bad:name"));
    EXPECT_THROW(created->EndEdit(), EZaVError);
    EXPECT_EQ(created->CheckLevel(), ZaVCheck::Failed);
    EXPECT_THROW(created->Apply(), EZaVError);
    EXPECT_EQ(created->EditState(), ZaVEdit::New);
    EXPECT_FALSE(
        File().Children(QStringLiteral("\\DATABASES")).contains(QStringLiteral("bad:name")));
    created->Cancel();
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
}

// Two contexts side by side in one process, each with its own root, user interface and engine
// session: a pending edit in one tree leaves the other's as it was, and ending one context
// leaves the other working.
TEST_F(DatabasesTest, TwoContextsLiveSideBySide)
{
    TScriptedUI otherUI;
    UseUI(m_ui.get());
    auto other = std::make_unique<TAdminContext>(otherUI);
    TDbXMYRAdmin *otherRoot = other->CreateRoot();
    ASSERT_NE(otherRoot, Root());
    EXPECT_EQ(m_context->Root(), static_cast<TZaVRoot *>(Root()));
    auto *theirs = dynamic_cast<TDb *>(Child(FindDatabasesNode(*other), QStringLiteral("DEMO")));
    TDb *mine = Alias(QStringLiteral("DEMO"));
    ASSERT_NE(theirs, nullptr);
    ASSERT_NE(theirs, mine);
    EXPECT_EQ(&EngineSession(*theirs), &other->EngineSession());
    EXPECT_NE(&EngineSession(*theirs), &Session());
    EXPECT_EQ(&EngineSession(*mine), &Session());
    EXPECT_EQ(&theirs->Context().UI(), &otherUI);
    EXPECT_EQ(&mine->Context().UI(), m_ui.get());
    const QStringList before = PropertyLines(theirs);

    mine->SetPropertyChecked(QStringLiteral("ENABLE BCD"), QStringLiteral("TRUE"));
    EXPECT_EQ(mine->EditState(), ZaVEdit::Modified);
    EXPECT_EQ(theirs->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(PropertyLines(theirs), before);
    EXPECT_NE(PropertyLines(mine), before);

    other.reset();
    EXPECT_EQ(m_context->Root(), static_cast<TZaVRoot *>(Root()));
    mine->Apply();
    EXPECT_EQ(mine->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(File().Value(kDemoOpen, "ENABLE BCD"), QStringLiteral("TRUE"));
}

TEST_F(DatabasesTest, EmptiedParameterIsWrittenAsNameEquals)
{
    TDb *demo = Alias("DEMO");
    demo->SetPropertyChecked(QStringLiteral("DEFAULT DRIVER"), QString());
    demo->SetPropertyChecked(QStringLiteral("ENABLE BCD"), QStringLiteral("TRUE"));
    EXPECT_EQ(demo->EditState(), ZaVEdit::Modified);
    EXPECT_EQ(File().Value(kDemoOpen, "DEFAULT DRIVER"), QStringLiteral("PARADOX"));

    demo->Apply();
    EXPECT_EQ(demo->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(File().Value(kDemoOpen, "DEFAULT DRIVER"), QString());
    EXPECT_EQ(File().Value(kDemoOpen, "ENABLE BCD"), QStringLiteral("TRUE"));
}

// An alias written by hand with its PATH under DB OPEN: the inspector shows one PATH row with
// the value opening uses, and its edit is written into DB INFO with the stray line gone.
TEST_F(DatabasesTest, APathUnderDbOpenIsOneRowAndItsEditMovesItToDbInfo)
{
    QFile file(ConfigFile());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\n[\\DATABASES\\STRAY\\DB INFO]\nTYPE=STANDARD\n\n[\\DATABASES\\STRAY\\DB OPEN]\n"
               "DEFAULT DRIVER=PARADOX\nPATH=/x\n");
    file.close();
    Databases()->Refresh();
    TDb *stray = Alias("STRAY");
    EXPECT_EQ(PropertyLines(stray),
              (QStringList{"Identity=STANDARD", "DEFAULT DRIVER=PARADOX", "PATH=/x"}));

    stray->SetPropertyChecked(QStringLiteral("PATH"), DataDir());
    stray->Apply();
    EXPECT_EQ(File().Value("\\DATABASES\\STRAY\\DB INFO", "PATH"), DataDir());
    EXPECT_EQ(File().Value("\\DATABASES\\STRAY\\DB OPEN", "PATH"), std::nullopt);
    EXPECT_EQ(PropertyLines(stray),
              (QStringList{"Identity=STANDARD", "DEFAULT DRIVER=PARADOX", "PATH=" + DataDir()}));
}

TEST_F(DatabasesTest, CancelReadsTheEngineValuesAgain)
{
    TDb *demo = Alias("DEMO");
    demo->SetPropertyChecked(QStringLiteral("ENABLE BCD"), QStringLiteral("TRUE"));
    demo->Cancel();
    EXPECT_EQ(demo->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(demo->GetPropertyText(QStringLiteral("ENABLE BCD")), QStringLiteral("FALSE"));
}

TEST_F(DatabasesTest, RenamingAnUnchangedPersistentAliasRenamesItInTheFileAtOnce)
{
    TDb *demo = Alias("DEMO");
    demo->SetPropertyChecked(QStringLiteral("DEFAULT DRIVER"), QString());
    demo->Apply();

    demo->Rename(QStringLiteral("SHOP"));
    EXPECT_EQ(demo->Name(), QStringLiteral("SHOP"));
    EXPECT_EQ(demo->EditState(), ZaVEdit::Unchanged);
    const QStringList aliases = File().Children(QStringLiteral("\\DATABASES"));
    EXPECT_TRUE(aliases.contains(QStringLiteral("SHOP")));
    EXPECT_FALSE(aliases.contains(QStringLiteral("DEMO")));
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\SHOP\\DB INFO"), "PATH"), DataDir());
    // A value the user had emptied stays empty under the new name.
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\SHOP\\DB OPEN"), "DEFAULT DRIVER"),
              QString());
}

TEST_F(DatabasesTest, RenameOfAModifiedAliasWaitsForApplyAndCancelRestoresTheName)
{
    TDb *demo = Alias("DEMO");
    demo->SetPropertyChecked(QStringLiteral("ENABLE BCD"), QStringLiteral("TRUE"));
    demo->Rename(QStringLiteral("Shop"));
    EXPECT_EQ(demo->OldName(), QStringLiteral("DEMO"));
    EXPECT_TRUE(File().Children(QStringLiteral("\\DATABASES")).contains(QStringLiteral("DEMO")));
    demo->Cancel();
    EXPECT_EQ(demo->Name(), QStringLiteral("DEMO"));
    EXPECT_EQ(demo->GetPropertyText(QStringLiteral("ENABLE BCD")), QStringLiteral("FALSE"));

    demo->SetPropertyChecked(QStringLiteral("ENABLE BCD"), QStringLiteral("TRUE"));
    demo->Rename(QStringLiteral("Shop"));
    Databases()->Apply();
    EXPECT_EQ(demo->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(File().Children(QStringLiteral("\\DATABASES")), QStringList{"Shop"});
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\Shop\\DB OPEN"), "ENABLE BCD"),
              QStringLiteral("TRUE"));
}

TEST_F(DatabasesTest, RenamingASessionAliasSavesNothing)
{
    {
        TConfigModeScope mode(Session(), TConfigMode::Session);
        Session().AddAlias(QStringLiteral("TEMP"), QStringLiteral("STANDARD"), {});
    }
    const QByteArray before = m_dir.ReadFile(QStringLiteral("MYR.CFG"));
    TDb *temp = Alias("TEMP");
    temp->Rename(QStringLiteral("TEMP2"));
    EXPECT_EQ(temp->ConfigMode(), TConfigMode::Session);
    {
        TConfigModeScope mode(Session(), TConfigMode::Session);
        EXPECT_TRUE(Session().GetAliasNames().contains(QStringLiteral("TEMP2")));
        EXPECT_FALSE(Session().GetAliasNames().contains(QStringLiteral("TEMP")));
    }
    EXPECT_EQ(m_dir.ReadFile(QStringLiteral("MYR.CFG")), before);
}

TEST_F(DatabasesTest, RenameRefusedByTheEngineKeepsTheOldAlias)
{
    TDb *demo = Alias("DEMO");
    {
        // An alias the tree does not hear about, so only the engine refuses the name.
        TNotifyOff quiet(Session());
        Session().AddAlias(QStringLiteral("TAKEN"), QStringLiteral("STANDARD"), {});
    }
    EXPECT_THROW(demo->Rename(QStringLiteral("TAKEN")), EDBEngineError);
    TConfigModeScope mode(Session(), TConfigMode::Persistent);
    EXPECT_EQ(Session().GetAliasDriverName(QStringLiteral("DEMO")), QStringLiteral("STANDARD"));
    EXPECT_TRUE(Session().GetAliasParams(QStringLiteral("DEMO")).contains("PATH=" + DataDir()));
}

TEST_F(DatabasesTest, DeletingTheSessionAliasFallsBackToThePersistentOne)
{
    {
        TConfigModeScope mode(Session(), TConfigMode::Session);
        Session().AddAlias(QStringLiteral("DEMO"), QStringLiteral("STANDARD"),
                           {QStringLiteral("PATH=") + m_dir.Path()});
    }
    TDb *demo = Alias("DEMO");
    ASSERT_EQ(demo->ConfigMode(), TConfigMode::Session);
    EXPECT_EQ(demo->GetPropertyText(QStringLiteral("PATH")), m_dir.Path());
    demo->Delete();
    ASSERT_EQ(Alias("DEMO"), demo);
    EXPECT_EQ(demo->ConfigMode(), TConfigMode::Persistent);
    EXPECT_EQ(demo->GetPropertyText(QStringLiteral("PATH")), DataDir());
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\DEMO\\DB INFO"), "PATH"), DataDir());

    // The persistent alias goes at once, from the tree and from the file.
    demo->Delete();
    EXPECT_EQ(ChildNames(Databases()), QStringList());
    EXPECT_FALSE(File().Children(QStringLiteral("\\DATABASES")).contains(QStringLiteral("DEMO")));
}

TEST_F(DatabasesTest, DeletingAModifiedAliasWaitsForApply)
{
    TDb *demo = Alias("DEMO");
    demo->SetPropertyChecked(QStringLiteral("ENABLE BCD"), QStringLiteral("TRUE"));
    demo->Delete();
    EXPECT_EQ(demo->EditState(), ZaVEdit::Deleted);
    EXPECT_TRUE(File().Children(QStringLiteral("\\DATABASES")).contains(QStringLiteral("DEMO")));
    Databases()->Apply();
    EXPECT_EQ(ChildNames(Databases()), QStringList());
    EXPECT_FALSE(File().Children(QStringLiteral("\\DATABASES")).contains(QStringLiteral("DEMO")));
}

TEST_F(DatabasesTest, AliasesAddedAndDeletedElsewhereFollowTheSession)
{
    ASSERT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
    Session().AddAlias(QStringLiteral("Books"), QStringLiteral("STANDARD"), {});
    EXPECT_EQ(ChildNames(Databases()), (QStringList{"Books", "DEMO"}));
    EXPECT_EQ(Alias("Books")->ConfigMode(), TConfigMode::Persistent);
    Session().DeleteAlias(QStringLiteral("Books"));
    EXPECT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
}

TEST_F(DatabasesTest, OpenAndCloseFollowTheDatabase)
{
    TDb *demo = Alias("DEMO");
    demo->Open();
    EXPECT_TRUE(demo->IsOpen());
    ASSERT_NE(demo->Database(), nullptr);
    EXPECT_TRUE(demo->Database()->Connected());
    EXPECT_FALSE(demo->EnabledOps() & ZaVOp::Delete);
    demo->Close();
    EXPECT_FALSE(demo->IsOpen());
    EXPECT_EQ(Session().FindDatabase(QStringLiteral("DEMO")), nullptr);
    EXPECT_TRUE(demo->EnabledOps() & ZaVOp::Delete);

    // Opened and closed elsewhere in the program: the node follows.
    TDatabase *elsewhere = Session().OpenDatabase(QStringLiteral("demo"));
    EXPECT_TRUE(demo->IsOpen());
    EXPECT_EQ(demo->Database(), elsewhere);
    elsewhere->Close();
    EXPECT_FALSE(demo->IsOpen());
    delete elsewhere;
}

// A session alias of the same name added through the session (notifications on) takes the open
// persistent alias's node over: the node is closed, switches to the session mode and reads the
// session alias's parameters; the caller of AddAlias sees no error. The database the node had
// open is either the session's own (temporary) or one the program made itself.
TEST_F(DatabasesTest, OpenAliasTakenOverByASessionAliasIsClosedAndSwitchesMode)
{
    for (const bool temporary : {true, false}) {
        SCOPED_TRACE(temporary ? "temporary database" : "program's database");
        TDb *demo = Alias("DEMO");
        ASSERT_EQ(demo->ConfigMode(), TConfigMode::Persistent);
        std::unique_ptr<TDatabase> own;
        if (temporary) {
            demo->Open();
        } else {
            own = std::make_unique<TDatabase>(Session());
            own->SetDatabaseName(QStringLiteral("DEMO"));
            own->Open();
        }
        ASSERT_TRUE(demo->IsOpen());
        const QByteArray before = m_dir.ReadFile(QStringLiteral("MYR.CFG"));
        {
            TConfigModeScope mode(Session(), TConfigMode::Session);
            EXPECT_NO_THROW(Session().AddAlias(QStringLiteral("DEMO"), QStringLiteral("STANDARD"),
                                               {QStringLiteral("PATH=") + m_dir.Path()}));
        }
        EXPECT_EQ(Alias("DEMO"), demo);
        EXPECT_EQ(demo->ConfigMode(), TConfigMode::Session);
        EXPECT_FALSE(demo->IsOpen());
        EXPECT_EQ(demo->Database(), nullptr);
        EXPECT_TRUE(demo->EnabledOps() & ZaVOp::Rename);
        EXPECT_EQ(demo->GetPropertyText(QStringLiteral("PATH")), m_dir.Path());
        if (temporary)
            EXPECT_EQ(Session().FindDatabase(QStringLiteral("DEMO")), nullptr);
        else
            EXPECT_FALSE(own->Connected());
        EXPECT_EQ(m_dir.ReadFile(QStringLiteral("MYR.CFG")), before);

        // The node works on: closing again is nothing, and it opens and closes the session alias.
        EXPECT_NO_THROW(demo->Close());
        demo->Open();
        EXPECT_TRUE(demo->IsOpen());
        demo->Close();
        EXPECT_FALSE(demo->IsOpen());
        own.reset();

        // Deleting the session alias hands the node back to the persistent one, still closed.
        {
            TConfigModeScope mode(Session(), TConfigMode::Session);
            Session().DeleteAlias(QStringLiteral("DEMO"));
        }
        EXPECT_EQ(demo->ConfigMode(), TConfigMode::Persistent);
        EXPECT_FALSE(demo->IsOpen());
        EXPECT_EQ(demo->GetPropertyText(QStringLiteral("PATH")), DataDir());
    }
}

TEST_F(DatabasesTest, OpenFailureReachesTheCallerAndTheAliasStaysClosed)
{
    TDb *demo = Alias("DEMO");
    demo->SetPropertyChecked(QStringLiteral("PATH"), m_dir.FilePath(QStringLiteral("missing")));
    demo->Apply();
    EXPECT_THROW(demo->Open(), EDBEngineError);
    EXPECT_FALSE(demo->IsOpen());
}

TEST_F(DatabasesTest, DroppedAliasBecomesANewCopyWithItsValues)
{
    TDb *demo = Alias("DEMO");
    EXPECT_EQ(Databases()->GetLinkKinds(demo), 1u);
    EXPECT_EQ(demo->GetLinkKinds(demo), 0u);
    TExploreObject *copy = Databases()->LinkObject(demo, TLinkKind::Copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->EditState(), ZaVEdit::New);
    EXPECT_EQ(copy->GetPropertyText(QStringLiteral("PATH")), DataDir());
    copy->Rename(copy->MakeName(demo->Name(), true));
    EXPECT_EQ(copy->Name(), QStringLiteral("DEMO1"));
    // Its creation step is an edit, which the window ends as it adopts the copy.
    EXPECT_EQ(copy->BusyMode(), ZaVBusy::Editing);
    copy->EndEdit();
    copy->Apply();
    EXPECT_EQ(copy->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\DEMO1\\DB INFO"), "PATH"), DataDir());
}

TEST_F(DatabasesTest, ListingPicksUpAFileChangedOnDiskAndLeavesTheRefreshFlagAsItWas)
{
    ASSERT_EQ(ChildNames(Databases()), QStringList{"DEMO"});
    QFile file(ConfigFile());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QStringLiteral("\n[\\DATABASES\\FROMDISK\\DB INFO]\nTYPE=STANDARD\nPATH=%1\n")
                   .arg(DataDir())
                   .toUtf8());
    file.close();

    Databases()->Refresh();
    EXPECT_EQ(ChildNames(Databases()), (QStringList{"DEMO", "FROMDISK"}));
    uint16_t flag = 99;
    ASSERT_EQ(myr::dbi::DbiGetProp(Session().Handle(), sesCFGREFRESH, &flag, sizeof flag, nullptr),
              0);
    EXPECT_EQ(flag, 0);
}

TEST_F(DatabasesTest, RefreshKeepsTheListWhileAnAliasIsOpen)
{
    TDb *demo = Alias("DEMO");
    demo->Open();
    Session().AddAlias(QStringLiteral("Later"), QStringLiteral("STANDARD"), {});
    Databases()->Refresh();
    EXPECT_EQ(Alias("DEMO"), demo);
    EXPECT_TRUE(demo->IsOpen());
    demo->Close();
    Databases()->Refresh();
    EXPECT_TRUE(Databases()->Children()->Loaded());
    EXPECT_EQ(Alias("DEMO"), demo);
}

// Aliases another program changes, adds and removes, beside ones it leaves alone, one with
// settings read and one with an edit pending.
class DatabasesFollowTest : public TTreeTest {
protected:
    void PrepareConfiguration() override
    {
        TTreeTest::PrepareConfiguration();
        for (const char *name : {"KEPT", "READ", "EDITED", "GONE"})
            Session().AddAlias(QString::fromLatin1(name), QStringLiteral("STANDARD"),
                               {QStringLiteral("PATH=") + PathOf(name)});
    }
    QString PathOf(const char *name) const { return DataDir() + u'/' + QString::fromLatin1(name); }
    // Another program's save: the file's text edited, written anew and renamed over it.
    void SaveAsOtherProgram(const std::function<void(QString &)> &edit) const
    {
        QFile in(ConfigFile());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(in.readAll());
        in.close();
        edit(text);
        QFile other(ConfigFile() + QStringLiteral(".other"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(text.toUtf8());
        other.close();
        ASSERT_EQ(std::rename(QFile::encodeName(other.fileName()).constData(),
                              QFile::encodeName(ConfigFile()).constData()),
                  0);
    }
    static void AddAliasText(QString &text, const QString &name)
    {
        text += QStringLiteral("\n[\\DATABASES\\%1\\DB INFO]\nTYPE=STANDARD\nPATH=/%1\n").arg(name);
    }
};

// Refresh (nothing pending) or, while an edit is pending, the file read again and the list
// brought in line around the edit (what Keep mine does).
TEST_F(DatabasesFollowTest, OnlyTheNodesOfAliasesThatChangedChange)
{
    for (const bool editPending : {false, true}) {
        SCOPED_TRACE(editPending ? "edit pending" : "nothing pending");
        const QString added = editPending ? QStringLiteral("ADDED2") : QStringLiteral("ADDED");
        const char *gone = editPending ? "ADDED" : "GONE";
        TDb *kept = Alias("KEPT");
        TDb *read = Alias("READ");
        TDb *edited = Alias("EDITED");
        TExploreObject::TLifeGuard goneAlive(Alias(QString::fromLatin1(gone)));
        TEProperties *keptRows = kept->Properties();
        ASSERT_GT(keptRows->Count(), 0);
        ASSERT_GT(read->Properties()->Count(), 0);
        if (editPending)
            edited->SetPropertyChecked(QStringLiteral("PATH"), QStringLiteral("/mine"));
        const QString theirs = QStringLiteral("/theirs%1/").arg(int(editPending));
        SaveAsOtherProgram([&](QString &text) {
            text.replace(QRegularExpression(QStringLiteral("PATH=[^\\n]*/READ\\n")),
                         QStringLiteral("PATH=%1READ\n").arg(theirs));
            text.replace(QRegularExpression(QStringLiteral("PATH=[^\\n]*/EDITED\\n")),
                         QStringLiteral("PATH=%1EDITED\n").arg(theirs));
            QStringList sections = text.split(QStringLiteral("\n["));
            sections.removeIf([gone](const QString &section) {
                return section.startsWith(QStringLiteral("\\DATABASES\\%1\\").arg(gone));
            });
            text = sections.join(QStringLiteral("\n["));
            AddAliasText(text, added);
        });
        if (editPending) {
            Session().ReloadConfigFile();
            Databases()->FollowEngine();
        } else {
            Databases()->Refresh();
        }
        EXPECT_EQ(ChildNames(Databases()), (QStringList{added, "DEMO", "EDITED", "KEPT", "READ"}));
        EXPECT_FALSE(goneAlive.Alive());
        EXPECT_EQ(Alias("KEPT"), kept);
        EXPECT_EQ(Alias("READ"), read);
        EXPECT_EQ(Alias("EDITED"), edited);
        EXPECT_EQ(Alias(added)->DriverName(), QStringLiteral("STANDARD"));
        if (editPending) {
            EXPECT_EQ(edited->EditState(), ZaVEdit::Modified);
            EXPECT_TRUE(PropertyLines(edited).contains(QStringLiteral("PATH=/mine")));
            continue;
        }
        // The rows of an alias that did not change stay; those of one that did are read again.
        EXPECT_EQ(kept->MadeProperties(), keptRows);
        EXPECT_TRUE(keptRows->Loaded());
        EXPECT_TRUE(PropertyLines(read).contains(QStringLiteral("PATH=") + theirs + "READ"));
        EXPECT_TRUE(PropertyLines(edited).contains(QStringLiteral("PATH=") + theirs + "EDITED"));
    }
}

// An alias another program spells anew gets a node of the new spelling; its neighbours stay.
TEST_F(DatabasesFollowTest, AnAliasSpelledAnewElsewhereGetsANodeOfTheNewSpelling)
{
    TDb *kept = Alias("KEPT");
    TExploreObject::TLifeGuard oldAlive(Alias("READ"));
    SaveAsOtherProgram([](QString &text) {
        text.replace(QStringLiteral("\\DATABASES\\READ\\"), QStringLiteral("\\DATABASES\\Read\\"));
    });
    Databases()->Refresh();
    EXPECT_EQ(ChildNames(Databases()), (QStringList{"DEMO", "EDITED", "GONE", "KEPT", "Read"}));
    EXPECT_FALSE(oldAlive.Alive());
    EXPECT_EQ(Alias("KEPT"), kept);
}

// A list that changed in large part comes out the same whether it is read again whole (nothing
// pending) or node by node around an alias with an edit.
TEST_F(DatabasesFollowTest, ALargeChangeShowsEveryAliasAndKeepsAPendingEdit)
{
    for (const bool editPending : {false, true}) {
        SCOPED_TRACE(editPending ? "edit pending" : "nothing pending");
        TDb *edited = Alias("EDITED");
        if (editPending)
            edited->SetPropertyChecked(QStringLiteral("PATH"), QStringLiteral("/mine"));
        const QString prefix = editPending ? QStringLiteral("P") : QStringLiteral("N");
        SaveAsOtherProgram([&](QString &text) {
            for (int i = 0; i < 300; ++i)
                AddAliasText(text, prefix + QString::number(1000 + i));
        });
        if (editPending) {
            Session().ReloadConfigFile();
            Databases()->FollowEngine();
        } else {
            Databases()->Refresh();
        }
        const QStringList names = ChildNames(Databases());
        EXPECT_EQ(names.size(), (editPending ? 605 : 305));
        EXPECT_TRUE(names.contains(prefix + QStringLiteral("1299")));
        EXPECT_TRUE(
            std::is_sorted(names.begin(), names.end(), [](const QString &a, const QString &b) {
                return a.compare(b, Qt::CaseInsensitive) < 0;
            }));
        if (editPending) {
            EXPECT_EQ(Alias("EDITED"), edited);
            EXPECT_TRUE(PropertyLines(edited).contains(QStringLiteral("PATH=/mine")));
        }
    }
}

class VirtualAliasTest : public TTreeTest {
protected:
    void PrepareConfiguration() override
    {
        TTreeTest::PrepareConfiguration();
        Session().ModifyConfigParams(QStringLiteral("\\SYSTEM\\INIT"),
                                     {QStringLiteral("AUTO ODBC=TRUE")});
    }
};

TEST_F(VirtualAliasTest, VirtualAliasOffersNeitherRenameNorDeleteAndReadsItsParameters)
{
    TDb *orders = Alias("Orders");
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->ConfigMode(), TConfigMode::Virtual);
    EXPECT_FALSE(orders->Capabilities() & ZaVOp::Rename);
    EXPECT_FALSE(orders->Capabilities() & ZaVOp::Delete);
    EXPECT_EQ(orders->GetTypeName(), QStringLiteral("ODBC"));
    EXPECT_EQ(orders->GetPropertyText(QStringLiteral("ODBC DSN")), QStringLiteral("Orders"));
    EXPECT_EQ(orders->HelpContext(), THelpContext{4039});
    EXPECT_FALSE(orders->GetProperty(QStringLiteral("ODBC DSN"))->GetDescription().isEmpty());
    orders->Open();
    EXPECT_TRUE(orders->IsOpen());
    orders->Close();
}

}  // namespace
