/*
 * Tests GetSimpleValues, which builds a TESimpleValues list from a setting's Values entries in the
 * definition text and keeps it in TValueListCache. TDefinitionScope picks the definition sources
 * for one test, either the built-in text or a file written into a TTempDir, and the fixture frees
 * the cache after every test. A list is either open, accepting any value, or closed, checking a
 * property's value against its words while ignoring case. An owner root's own section is cached
 * under a key separate from the general one, and a setting with no entry is cached as a miss.
 */
#include "eobjects/simplevalues.h"

#include "eobjects/eroot.h"
#include "framework/explorelist.h"
#include "framework/mdmanager.h"
#include "framework/property.h"
#include "framework/valuelistcache.h"
#include "tests/support/definitionscope.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

namespace {

// A node with one string property, for validation through a real property.
class TSettingNode : public TExploreObject {
    MYR_EXPLORE_CLASS(TSettingNode, TExploreObject)

public:
    explicit TSettingNode(TExploreObject *parent) : TExploreObject(parent) {}
    QString SettingName = "OPEN MODE";
    // When left empty, error messages name the setting itself; once set, they use this name
    // instead, as the end of the validation test shows.
    QString DisplayName;

    void LoadProperties() override
    {
        auto *property = new TEProperty(Properties());
        property->SetName(SettingName);
        property->SetDisplayName(DisplayName);
        property->SetValueType(ZaVType::String);
        property->SetAttributes(ZaVAttr::Editable);
    }
};

// Its type name ORACLE makes a lookup with this owner read the "[ORACLE Properties]" section.
class TOracleRoot : public TERoot {
    MYR_EXPLORE_CLASS(TOracleRoot, TERoot)

public:
    explicit TOracleRoot(TExploreObject *parent) : TERoot(parent) {}
    QString GetTypeName() const override { return QStringLiteral("ORACLE"); }
};

// Exists only so the factory test can tell, by dynamic_cast, that its factory made the list.
class TMarkedValues : public TESimpleValues {};

struct TReleaseAtEnd {
    TExploreObject *Object;
    ~TReleaseAtEnd() { Object->Release(); }
};

class SimpleValues : public testing::Test {
protected:
    void TearDown() override { TValueListCache::Free(); }
};

// ---- lists from the program's own definition text -------------------------------------

TEST_F(SimpleValues, EmbeddedTextGivesClosedListsWithoutTheMarker)
{
    // Uses the program's built-in definition text.
    TDefinitionScope scope(DefaultDefinitionLocations());
    const struct {
        const char *setting;
        QStringList words;
    } table[] = {
        {"OPEN MODE", {"READ/WRITE", "READ ONLY"}},
        {"COLLCHAR", {"0", "1", "2"}},
        {"NET PROTOCOL",
         {"TNS", "TCP/IP", "SPX/IPX", "NETBIOS", "NAMED PIPES", "DECNET", "3270", "VINES", "APPC",
          "ASYNC"}},
        {"open mode", {"READ/WRITE", "READ ONLY"}},  // the same cache entry
    };
    for (const auto &t : table) {
        TESimpleValues *list = GetSimpleValues(t.setting);
        ASSERT_NE(list, nullptr) << t.setting;
        EXPECT_FALSE(list->IsOpen()) << t.setting;
        EXPECT_EQ(list->Values(), t.words) << t.setting;
    }
    EXPECT_EQ(GetSimpleValues("OPEN MODE"), GetSimpleValues("Open Mode"));
    EXPECT_EQ(GetSimpleValues("PATH"), nullptr);
    // There are four entries: the three lists plus PATH cached as having none; "open mode" and
    // "Open Mode" reuse the OPEN MODE entry.
    EXPECT_EQ(TValueListCache::Instance().Count(), 4);
}

TEST_F(SimpleValues, ClosedListValidatesThePropertyValueIgnoringCase)
{
    TDefinitionScope scope(DefaultDefinitionLocations());
    TESimpleValues *list = GetSimpleValues("OPEN MODE");
    ASSERT_NE(list, nullptr);
    auto *node = TExploreObject::New<TSettingNode>(nullptr);
    TReleaseAtEnd end{node};
    TEProperty *property = node->GetProperty("OPEN MODE");

    const struct {
        QVariant value;
        const char *error;  // nullptr: accepted
    } table[] = {
        {QString("read only"), nullptr},
        {QString("READ/WRITE"), nullptr},
        {QVariant(), nullptr},
        {QString(""), nullptr},
        {QString("READONLY"), "OPEN MODE cannot have a value of READONLY"},
        {QString("READ ONLY "), "OPEN MODE cannot have a value of READ ONLY "},
    };
    // Null and empty values pass and case is ignored, but the whole word must match, so a missing
    // space or an extra trailing one is refused with the setting's name in the message.
    for (const auto &t : table) {
        property->StoreValue(t.value);
        TZaVErrorPtr error = list->Check(property);
        if (t.error) {
            ASSERT_NE(error, nullptr) << t.error;
            EXPECT_EQ(error->Message(), t.error);
        } else {
            EXPECT_EQ(error, nullptr) << (error ? error->Message().toStdString() : "");
        }
    }
    property->SetDisplayName("Open Mode");
    property->StoreValue(QString("X"));
    EXPECT_EQ(list->Check(property)->Message(), "Open Mode cannot have a value of X");
    // Matching ignores case but takes whole words only, and indexes count from 0.
    EXPECT_EQ(list->IndexOfWord("read only"), 1);
    EXPECT_EQ(list->IndexOfWord("READ"), -1);
}

// ---- reading and caching --------------------------------------------------------------

TEST_F(SimpleValues, MarkersAndItemForms)
{
    TTempDir dir;
    // Each entry is MARKER,items. A lower-case open marker gives an open list, an empty marker a
    // closed one, and an unknown marker throws. In items, ""y"" reads as "y", name="v" as name=v,
    // k=v=w stays whole, and an unclosed "z keeps its quote. Values1 and Values2 continue one
    // list.
    const QString file =
        dir.WriteFile("ZaV.DbI", "[Properties]\n"
                                 "OPENED:Values=open,a,b\n"
                                 "NOMARK:Values=,a\n"
                                 "BAD:Values=Half,a\n"
                                 "QUOTED:Values=Closed,\"x\",\"\"y\"\",name=\"v\",k=v=w,\"z\n"
                                 "SPLIT:Values1=Closed,a\n"
                                 "SPLIT:Values2=b\n"
                                 "ONLYMARK:Values=Closed\n");
    TDefinitionScope scope({QString(), file});

    TESimpleValues *opened = GetSimpleValues("OPENED");
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->IsOpen());
    EXPECT_EQ(opened->Values(), QStringList({"a", "b"}));

    TESimpleValues *noMark = GetSimpleValues("NOMARK");
    ASSERT_NE(noMark, nullptr);
    EXPECT_FALSE(noMark->IsOpen());
    EXPECT_EQ(noMark->Values(), QStringList({"a"}));

    try {
        GetSimpleValues("BAD");
        FAIL() << "a bad marker was accepted";
    } catch (const EZaVError &e) {
        EXPECT_EQ(e.Message(), "Mapping error: Half not found in string list");
    }

    EXPECT_EQ(GetSimpleValues("QUOTED")->Values(),
              QStringList({"x", "\"y\"", "name=v", "k=v=w", "\"z"}));
    EXPECT_EQ(GetSimpleValues("SPLIT")->Values(), QStringList({"a", "b"}));
    TESimpleValues *onlyMark = GetSimpleValues("ONLYMARK");
    ASSERT_NE(onlyMark, nullptr);
    // A marker with no items gives an empty list.
    EXPECT_TRUE(onlyMark->Values().isEmpty());

    // An open list accepts anything.
    auto *node = TExploreObject::New<TSettingNode>(nullptr);
    TReleaseAtEnd end{node};
    TEProperty *property = node->GetProperty("OPEN MODE");
    property->StoreValue(QString("anything"));
    // The open list accepts a value that is not among its words.
    EXPECT_EQ(opened->Check(property), nullptr);
}

TEST_F(SimpleValues, SettingWithoutEntryIsCachedAsNoneUntilTheCacheIsCleared)
{
    TTempDir dir;
    const QString file = dir.WriteFile("ZaV.DbI", "[Properties]\nOTHER:Values=Closed,x\n");
    TDefinitionScope scope({QString(), file});
    // The miss itself is cached.
    EXPECT_EQ(GetSimpleValues("LATER"), nullptr);

    dir.WriteFile("ZaV.DbI", "[Properties]\nLATER:Values=Closed,x\n");
    // The manager reloads the new text, but the cached miss still wins until the cache is cleared.
    GetManager().Load();
    EXPECT_EQ(GetSimpleValues("LATER"), nullptr) << "the text must not be asked again";

    TValueListCache::Instance().Clear();
    ASSERT_NE(GetSimpleValues("LATER"), nullptr);
    EXPECT_EQ(GetSimpleValues("LATER")->Values(), QStringList({"x"}));
}

TEST_F(SimpleValues, FactoryMakesTheListAndAnOwnerReadsItsOwnSectionsFirst)
{
    TTempDir dir;
    const QString file = dir.WriteFile("ZaV.DbI", "[Properties]\n"
                                                  "MODE:Values=Closed,general\n"
                                                  "[ORACLE Properties]\n"
                                                  "MODE:Values=Closed,oracle\n");
    TDefinitionScope scope({QString(), file});
    // The factory makes the list object, so the result has the factory's type; with no owner, only
    // the general [Properties] section is read.
    TESimpleValues *marked = GetSimpleValues(
        "MODE", [] { return std::unique_ptr<TESimpleValues>(std::make_unique<TMarkedValues>()); });
    EXPECT_NE(dynamic_cast<TMarkedValues *>(marked), nullptr);
    EXPECT_EQ(marked->Values(), QStringList({"general"}));

    auto *root = TExploreObject::New<TOracleRoot>(nullptr);
    TReleaseAtEnd end{root};
    // With an owner root, its own section is read, and the list goes under a separate cache entry,
    // so it is a different object whose only word is "oracle".
    TESimpleValues *own = GetSimpleValues("MODE", nullptr, root);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, marked);
    EXPECT_EQ(own->Values(), QStringList({"oracle"}));
    TEStringValues *cached = nullptr;
    // Both lists stay cached: the owner's under a key that starts with its type, the general one
    // under a key with an empty owner part.
    EXPECT_TRUE(TValueListCache::Instance().Find("oracle:mode:values", cached));
    EXPECT_TRUE(TValueListCache::Instance().Find(":MODE:Values", cached));
}

}  // namespace
