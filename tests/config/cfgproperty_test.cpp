// Setting properties built from configuration entries, and the lines collected from them for
// the engine's merge-write.
#include "config/cfgproperty.h"

#include "framework/exploreobject.h"
#include "framework/property.h"

#include <gtest/gtest.h>

namespace {

// A node whose settings are given entries.
class TEntriesNode : public TExploreObject {
    MYR_EXPLORE_CLASS(TEntriesNode, TExploreObject)
public:
    explicit TEntriesNode(TExploreObject *parent) : TExploreObject(parent)
    {
        SetCapabilities(ZaVOp::Apply | ZaVOp::Cancel | ZaVOp::Edit);
    }
    void LoadProperties() override
    {
        // Identity is always added first, so the node carries one property more than Entries has
        // and each entry's property sits one index later.
        new TSystemIdentity(Properties());
        for (const QString &entry : Entries)
            new TSystemProperty(Properties(), entry);
    }
    // Shared by every test. Each test assigns it before building a TNodeHolder, because
    // LoadProperties reads it when the node loads its properties.
    static inline QStringList Entries;
};

// The node is created without a parent and released in the destructor, so it is freed even when an
// ASSERT returns early from the test.
struct TNodeHolder {
    TEntriesNode *Node = TExploreObject::New<TEntriesNode>(nullptr);
    ~TNodeHolder() { Node->Release(); }
};

TEST(CfgPropertyTest, EntriesSplitAtTheFirstEqualsSign)
{
    TEntriesNode::Entries = {QStringLiteral("PLAIN"), QStringLiteral("FORMULA=a=b"),
                             QStringLiteral("EMPTY="), QStringLiteral("MODE=0")};
    TNodeHolder holder;
    TEProperties *properties = holder.Node->Properties();
    // Four entries plus Identity give 5.
    ASSERT_EQ(properties->Count(), 5);
    struct Expected {
        const char *name;
        const char *value;
    } expected[] = {
        {"Identity", ""}, {"PLAIN", ""}, {"FORMULA", "a=b"}, {"EMPTY", ""}, {"MODE", "0"}};
    for (int i = 0; i < 5; ++i) {
        TEProperty *property = properties->Property(i);
        EXPECT_EQ(property->Name(), QString::fromLatin1(expected[i].name));
        EXPECT_EQ(ValueToText(property->GetValue()), QString::fromLatin1(expected[i].value));
        EXPECT_EQ(property->PendingState(), ZaVEdit::Unchanged);
        EXPECT_EQ(property->ValueType(), ZaVType::String);
        // Only Identity, at index 0, is read-only.
        EXPECT_EQ(property->Attributes().testFlag(ZaVAttr::Editable), i > 0) << expected[i].name;
    }
    EXPECT_EQ(holder.Node->EditState(), ZaVEdit::Unchanged);
}

TEST(CfgPropertyTest, CollectedLinesCarryEmptiedValuesAsNameEquals)
{
    TEntriesNode::Entries = {QStringLiteral("A=1"), QStringLiteral("B=2"), QStringLiteral("C=")};
    TNodeHolder holder;
    // Emptying B through an edit makes it collect as "B=", the same line as C, whose stored value
    // was already empty.
    holder.Node->SetPropertyChecked(QStringLiteral("B"), QString());
    EXPECT_EQ(CollectValues(holder.Node), (QStringList{"Identity=", "A=1", "B=", "C="}));
}

TEST(CfgPropertyTest, SetValueLineReplacesRemovesOrAppends)
{
    QStringList lines{QStringLiteral("A=1"), QStringLiteral("B=2")};
    // The name matches "B=2" despite the case difference, and the line is rewritten with the name
    // as passed, giving "b=3".
    SetValueLine(lines, QStringLiteral("b"), QStringLiteral("3"));
    EXPECT_EQ(lines, (QStringList{"A=1", "b=3"}));
    // An empty value removes the line rather than writing "A=".
    SetValueLine(lines, QStringLiteral("A"), QString());
    EXPECT_EQ(lines, QStringList{"b=3"});
    // A name not found is appended at the end.
    SetValueLine(lines, QStringLiteral("C"), QStringLiteral("x"));
    EXPECT_EQ(lines, (QStringList{"b=3", "C=x"}));
}

}  // namespace
