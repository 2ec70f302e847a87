/*
 * Tests the default behaviour of TERoot and TEObjects through small stubs: an openable root that
 * counts its reference fills, a root without open/close, and an object whose properties come from
 * a row table and count their loads. Each test creates its object with TExploreObject::New and
 * hands it to TReleaseAtEnd, so an assertion that returns early still releases it. The tests check
 * that reading children opens a closed root, that Refresh defers reloading until the next access,
 * what the base root methods return by default, and which values CopyPropertyValues carries
 * across.
 */
#include "eobjects/eroot.h"

#include "framework/explorelist.h"
#include "framework/property.h"

#include <gtest/gtest.h>

namespace {

// A root that can open and close, as the alias nodes are.
class TOpenableRoot : public TERoot {
    MYR_EXPLORE_CLASS(TOpenableRoot, TERoot)

public:
    explicit TOpenableRoot(TExploreObject *parent) : TERoot(parent)
    {
        // Refresh is not in this set, yet the first test finds it among the root's capabilities.
        ChangeCapabilities(ZaVOp::OpenClose | ZaVOp::Data, {});
    }
    bool IsOpen() const override { return m_open; }
    void DoSetOpen(bool open) override
    {
        m_open = open;
        // The flag that IsOpen reports is recorded first, and then the base class's own open
        // handling still runs.
        TERoot::DoSetOpen(open);
    }
    // It only counts calls, so tests can see how many times references were filled.
    void FillObjectRefs(TEObjectRefs &) override { ++Fills; }
    QString GetTypeName() const override { return QStringLiteral("ORACLE"); }

    int Fills = 0;

private:
    bool m_open = false;
};

// A root without the open/close capability.
class TFixedRoot : public TERoot {
    MYR_EXPLORE_CLASS(TFixedRoot, TERoot)

public:
    explicit TFixedRoot(TExploreObject *parent) : TERoot(parent) {}
    void FillObjectRefs(TEObjectRefs &) override {}
};

// An object with properties given by the test.
class TPropsObject : public TEObjects {
    MYR_EXPLORE_CLASS(TPropsObject, TEObjects)

public:
    struct TPropertyRow {
        QString Name;
        bool Editable;
        QString Value;
    };
    TPropsObject(TExploreObject *parent) : TEObjects(parent)
    {
        ChangeCapabilities(ZaVOp::Edit | ZaVOp::Data, {});
    }
    QList<TPropertyRow> Rows;
    int PropertyLoads = 0;

    void LoadProperties() override
    {
        ++PropertyLoads;
        for (const TPropertyRow &row : Rows) {
            auto *property = new TEProperty(Properties());
            property->SetName(row.Name);
            property->SetValueType(ZaVType::String);
            // Rows that are not editable get empty attributes, and an empty Value stores nothing,
            // leaving the property without a value.
            property->SetAttributes(row.Editable ? ZaVAttr::Editable : TEPropertyAttributes());
            if (!row.Value.isEmpty())
                property->StoreValue(row.Value);
        }
    }
};

struct TReleaseAtEnd {
    TExploreObject *Object;
    // Releases the object when the test's scope ends.
    ~TReleaseAtEnd() { Object->Release(); }
};

TEST(ERoot, ExpandingAClosedRootOpensItAndShowsNoChildren)
{
    auto *root = TExploreObject::New<TOpenableRoot>(nullptr);
    TReleaseAtEnd end{root};
    EXPECT_EQ(root->Root(), root);
    EXPECT_TRUE(root->Capabilities() & ZaVOp::Refresh);
    EXPECT_FALSE(root->IsOpen());

    // Asking a closed root for its child count opens it and loads an empty list, filling
    // references once.
    EXPECT_EQ(root->Children()->Count(), 0);
    EXPECT_TRUE(root->IsOpen());
    EXPECT_TRUE(root->Children()->Loaded());
    EXPECT_EQ(root->Fills, 1);
    EXPECT_EQ(root->ObjectRefs().Entries().size(), 0);
    EXPECT_EQ(root->Fills, 1) << "references are filled once";

    // Refresh keeps it open, drops its children and references.
    root->Refresh();
    EXPECT_TRUE(root->IsOpen());
    EXPECT_FALSE(root->Children()->Loaded());
    EXPECT_FALSE(root->ObjectRefs().Filled());
    EXPECT_EQ(root->Children()->Count(), 0);
    // Reading Count after Refresh reloads the children, which fills references again, so the count
    // moves from 1 to 2.
    EXPECT_EQ(root->Fills, 2);
}

TEST(ERoot, ExpandingARootWithoutOpenCloseFailsAndLeavesChildrenUnloaded)
{
    auto *root = TExploreObject::New<TFixedRoot>(nullptr);
    TReleaseAtEnd end{root};
    // Without OpenClose, loading the children throws "Operation not supported", and the list stays
    // unloaded.
    try {
        root->Children()->Count();
        FAIL() << "expanded without the open/close capability";
    } catch (const EZaVError &e) {
        EXPECT_EQ(e.Message(), "Operation not supported");
    }
    EXPECT_FALSE(root->Children()->Loaded());
}

TEST(ERoot, DefaultOperations)
{
    auto *root = TExploreObject::New<TOpenableRoot>(nullptr);
    TReleaseAtEnd end{root};
    TERoot *base = root;
    // Calls the TERoot version directly, bypassing the stub's override, to show that the base
    // version throws.
    EXPECT_THROW(base->TERoot::FillObjectRefs(root->ObjectRefs()), EZaVError);
    EXPECT_THROW(base->FindObjectDef("X"), EZaVError);
    EXPECT_THROW(base->ObjectKindsReserved(), EZaVError);
    EXPECT_EQ(base->Reserved(), 0);
    EXPECT_FALSE(base->TestObjectSet("X"));
    EXPECT_EQ(base->ItemSeparator(true), "");
    EXPECT_EQ(base->ItemSeparator(false), "\n\n");
    // Either argument gives the type name, and Qualify puts it in front of the section, giving
    // "ORACLE Properties".
    EXPECT_EQ(base->DefinitionSectionName(0), "ORACLE");
    EXPECT_EQ(base->DefinitionSectionName(1), "ORACLE");
    EXPECT_EQ(TMDManager::Qualify(root, 0, "Properties"), "ORACLE Properties");

    // Field types 1 and 16 quote text and double any embedded quote (a"b becomes "a""b"), type 2
    // leaves text bare, a null value becomes "", and type 3 prints 42 as is.
    const struct {
        QVariant value;
        int fieldType;
        const char *text;
    } formats[] = {
        {QString("abc"), 1, "\"abc\""},
        {QString("a\"b"), 16, "\"a\"\"b\""},
        {QString("abc"), 2, "abc"},
        {QVariant(), 1, "\"\""},
        {42, 3, "42"},
    };
    for (const auto &f : formats)
        EXPECT_EQ(base->FormatValue(f.value, f.fieldType), f.text) << f.text;
}

TEST(EObjects, CopyTakesOnlyTheValuesEditableHere)
{
    auto *source = TExploreObject::New<TPropsObject>(nullptr);
    TReleaseAtEnd endSource{source};
    source->Rows = {{"PATH", true, "/data"},
                    {"LOCKED", true, "src"},
                    {"ONLY THERE", true, "x"},
                    {"EMPTY", true, ""}};
    auto *target = TExploreObject::New<TPropsObject>(nullptr);
    TReleaseAtEnd endTarget{target};
    target->Rows = {{"PATH", true, "/old"},
                    {"LOCKED", false, "keep"},
                    {"EMPTY", true, "was"},
                    {"ONLY HERE", true, "here"}};

    // Only names editable in the target take the source's value. PATH becomes /data, read-only
    // LOCKED keeps "keep", EMPTY is cleared by the source's empty value, ONLY HERE is left alone,
    // and ONLY THERE is not added.
    target->CopyPropertyValues(source);
    EXPECT_EQ(target->GetPropertyText("PATH"), "/data");
    EXPECT_EQ(target->GetPropertyText("LOCKED"), "keep");
    EXPECT_EQ(target->GetPropertyText("EMPTY"), "");
    EXPECT_EQ(target->GetPropertyText("ONLY HERE"), "here");
    EXPECT_EQ(target->Properties()->Find("ONLY THERE"), nullptr);
}

TEST(EObjects, RefreshDropsLoadedPropertiesAndChildren)
{
    auto *object = TExploreObject::New<TPropsObject>(nullptr);
    TReleaseAtEnd end{object};
    object->Rows = {{"PATH", true, "/data"}};
    // After Refresh both lists are unloaded, and the next GetPropertyText loads the properties
    // again, which is why PropertyLoads reaches 2.
    object->EnsureLoaded();
    EXPECT_EQ(object->PropertyLoads, 1);
    object->Refresh();
    EXPECT_FALSE(object->Properties()->Loaded());
    EXPECT_FALSE(object->Children()->Loaded());
    EXPECT_EQ(object->GetPropertyText("PATH"), "/data");
    EXPECT_EQ(object->PropertyLoads, 2);
}

}  // namespace
