// Editors, value lists and actions: the fixed value list, registration lookup newest first,
// attaching editors to properties, and the action registry.

#include "fixture.h"

#include "framework/actions.h"
#include "framework/propertyeditor.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TOtherKind : public TTestNode {
    MYR_EXPLORE_CLASS(TOtherKind, TTestNode)

public:
    explicit TOtherKind(TExploreObject *parent) : TTestNode(parent) {}
};

// Registrations made by a test are freed by it, so that the process-wide list is as before.
class TRegistrationScope {
public:
    ~TRegistrationScope()
    {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it)
            delete *it;
    }
    template<typename T, typename... Args>
    T *Make(Args &&...args)
    {
        T *made = new T(std::forward<Args>(args)...);
        m_made.push_back(made);
        return made;
    }

private:
    std::vector<TZaVObject *> m_made;
};

// ---------------------------------------------------------------- fixed value lists

TEST(CoreStringValues, EditCyclesThroughTheValues)
{
    TTreeHolder tree({QStringLiteral("a")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    a->PropSpecs = {{QStringLiteral("FLAG"), ZaVAttr::Editable, ZaVType::String, {}}};
    TEStringValues values(QStringList{QStringLiteral("FALSE"), QStringLiteral("TRUE")});
    TEProperty *flag = a->GetProperty(QStringLiteral("FLAG"));
    flag->SetEditor(&values);
    EXPECT_TRUE(flag->GetEffectiveAttributes().testFlag(ZaVAttr::Values));

    const QStringList expected{QStringLiteral("FALSE"), QStringLiteral("TRUE"),
                               QStringLiteral("FALSE")};
    for (const QString &next : expected) {
        flag->Edit();
        EXPECT_EQ(flag->GetText(0), next);
    }
    flag->StoreValue(QStringLiteral("OTHER"));
    flag->Edit();
    EXPECT_EQ(flag->GetText(0), QStringLiteral("FALSE"));

    QStringList offered;
    flag->GetValues([&offered](const QString &text) { offered.append(text); });
    EXPECT_EQ(offered, (QStringList{QStringLiteral("FALSE"), QStringLiteral("TRUE")}));
    EXPECT_EQ(values.IndexOfValue(QStringLiteral("TRUE")), 1);
    EXPECT_EQ(values.IndexOfValue(QStringLiteral("true")), -1);

    TEStringValues empty;
    flag->SetEditor(&empty);
    flag->Edit();  // nothing to cycle through
    EXPECT_EQ(flag->GetText(0), QStringLiteral("FALSE"));
}

// ---------------------------------------------------------------- registered editors

TEST(CoreRegisteredEditors, FindRegisteredMatchesClassTypeNameAndPropertyNewestFirst)
{
    TRegistrationScope scope;
    auto *anyPath = scope.Make<TERegisteredEditor>(nullptr, QString(), QStringLiteral("PATH"));
    auto *nodePath = scope.Make<TERegisteredValues>(
        ClassOf<TTestNode>(), QStringLiteral("TestNode"), QStringLiteral("PATH"));
    auto *otherAny = scope.Make<TERegisteredEditor>(ClassOf<TOtherKind>(), QString(), QString());

    struct TCase {
        const char *Label;
        TExploreClass Class;
        const char *TypeName;
        const char *Property;
        TERegisteredPE *Expected;
    };
    const TCase cases[] = {
        {"own class and type", ClassOf<TTestNode>(), "TestNode", "PATH", nodePath},
        {"other type name falls back to any", ClassOf<TTestNode>(), "Db", "PATH", anyPath},
        {"letter case of the property differs", ClassOf<TTestNode>(), "TestNode", "Path", nullptr},
        {"derived class, newest wins", ClassOf<TOtherKind>(), "TestNode", "PATH", otherAny},
        {"derived class, any property", ClassOf<TOtherKind>(), "X", "ANY", otherAny},
        {"unrelated class", ClassOf<TExploreObject>(), "TestNode", "PATH", anyPath},
        {"no class given", nullptr, "TestNode", "PATH", anyPath},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TERegisteredPE::FindRegistered(c.Class, QString::fromLatin1(c.TypeName),
                                                 QString::fromLatin1(c.Property)),
                  c.Expected)
            << c.Label;

    // A later registration for any type name hides the earlier one for a particular type.
    auto *laterAny =
        scope.Make<TERegisteredValues>(ClassOf<TTestNode>(), QString(), QStringLiteral("PATH"));
    EXPECT_EQ(TERegisteredPE::FindRegistered(ClassOf<TTestNode>(), QStringLiteral("TestNode"),
                                             QStringLiteral("PATH")),
              laterAny);
    EXPECT_EQ(anyPath->Attributes(), ZaVAttr::Editor);
    EXPECT_EQ(nodePath->Attributes(), ZaVAttr::Values);
}

TEST(CoreRegisteredEditors, PropertyAttachesItsEditorOnceOnFirstUse)
{
    TRegistrationScope scope;
    auto *editor =
        scope.Make<TERegisteredEditor>(ClassOf<TTestNode>(), QString(), QStringLiteral("DIR"));
    const int before = int(TERegisteredPE::Registrations().size());
    TTreeHolder tree({QStringLiteral("a")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    a->PropSpecs = {
        {QStringLiteral("DIR"), ZaVAttr::Editable, ZaVType::String, QStringLiteral("/tmp")},
        {QStringLiteral("OTHER"), ZaVAttr::Editable, ZaVType::String, {}}};
    TEProperty *dir = a->GetProperty(QStringLiteral("DIR"));
    EXPECT_TRUE(dir->Attributes().testFlag(ZaVAttr::GetEditor));
    EXPECT_EQ(dir->GetEditor(), editor);
    EXPECT_FALSE(dir->Attributes().testFlag(ZaVAttr::GetEditor));
    EXPECT_TRUE(dir->Attributes().testFlag(ZaVAttr::Editor));
    EXPECT_EQ(a->GetProperty(QStringLiteral("OTHER"))->GetEditor(), nullptr);
    EXPECT_EQ(int(TERegisteredPE::Registrations().size()), before);
}

// ---------------------------------------------------------------- actions

class TCountingAction : public TERegisteredAction {
public:
    using TERegisteredAction::TERegisteredAction;
    int Runs = 0;
    void Execute(TExploreObject *) override { ++Runs; }
};

TEST(CoreActions, StatesByClassTypeNameAndPendingEdits)
{
    TRegistrationScope scope;
    auto *any = scope.Make<TCountingAction>(nullptr, QStringLiteral("&Any..."), QString());
    auto *forOther = scope.Make<TCountingAction>(ClassOf<TOtherKind>(), QStringLiteral("&Other"),
                                                 QStringLiteral("OtherKind"));
    TTreeHolder tree({QStringLiteral("a")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    auto *other = TExploreObject::New<TOtherKind>(tree.Root);
    other->SetName(QStringLiteral("o"));
    other->EndBusy(ZaVBusy::Idle);

    EXPECT_EQ(any->GetState(a), ZaVAction::Enabled);
    EXPECT_EQ(forOther->GetState(a), ZaVAction::NotOffered);
    EXPECT_EQ(forOther->GetState(other), ZaVAction::Enabled);
    a->Rename(QStringLiteral("b"));
    EXPECT_EQ(any->GetState(a), ZaVAction::Disabled);

    for (TEAction *refused : {static_cast<TEAction *>(any), static_cast<TEAction *>(forOther)}) {
        try {
            RunAction(refused, a);
            ADD_FAILURE() << "no error";
        } catch (const EZaVError &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Operation not supported"));
        }
    }
    EXPECT_EQ(any->Runs + forOther->Runs, 0);
    RunAction(forOther, other);
    RunAction(nullptr, other);
    EXPECT_EQ(forOther->Runs, 1);
}

TEST(CoreActions, RegistryFindsCaptionsExactlyAndIsEveryObjectsActionList)
{
    TRegistrationScope scope;
    auto *version =
        scope.Make<TCountingAction>(nullptr, QStringLiteral("&Version Information..."), QString());
    TEActions &registry = TERegisteredActions::Instance();
    EXPECT_EQ(registry.Find(QStringLiteral("&Version Information...")), version);
    EXPECT_EQ(registry.Find(QStringLiteral("Version Information...")), nullptr);
    EXPECT_EQ(registry.Find(QStringLiteral("&Version Information")), nullptr);
    try {
        registry.Get(QStringLiteral("&Nothing"));
        ADD_FAILURE() << "no error";
    } catch (const EZaVError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Object &Nothing does not exist"));
    }
    TTreeHolder tree;
    EXPECT_EQ(tree.Root->GetActions(), &registry);
    EXPECT_EQ(registry.Item(registry.Count() - 1), version);
}

}  // namespace
