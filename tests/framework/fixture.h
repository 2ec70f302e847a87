#pragma once

// A small tree of explore objects for the framework's own tests: nodes whose children and
// properties are given by the test, which count their live instances and record every
// notification they send.

#include "framework/explorelist.h"
#include "framework/exploreobject.h"
#include "framework/property.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <ostream>

// Readable QString values in assertion messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

struct TPropSpec {
    QString Name;
    TEPropertyAttributes Attributes = ZaVAttr::Editable;
    int ValueType = ZaVType::String;
    QVariant Value;
    int Level = 1;
};

class TTestNode : public TExploreObject {
    MYR_EXPLORE_CLASS(TTestNode, TExploreObject)

public:
    static constexpr TOperationSet EditOps =
        ZaVOp::Data | ZaVOp::Refresh | ZaVOp::New | ZaVOp::Delete | ZaVOp::Edit | ZaVOp::Rename |
        ZaVOp::Apply | ZaVOp::Cancel | ZaVOp::Text | ZaVOp::TextEditable;

    explicit TTestNode(TExploreObject *parent) : TExploreObject(parent)
    {
        ++Live;
        SetCapabilities(EditOps);
    }

    static inline int Live = 0;

    // What LoadChildren and LoadProperties make.
    QStringList ChildNames;
    QList<TPropSpec> PropSpecs;
    // Each child made by LoadChildren gets these child names in turn (one level deep).
    QStringList GrandchildNames;
    // The properties of children made by LoadChildren or CreateChild.
    QList<TPropSpec> ChildPropSpecs;
    // Refresh drops the children, to be read again on the next access.
    bool RefreshUnloads = false;
    int LoadChildrenCalls = 0;
    int RefreshCalls = 0;
    int ApplyCalls = 0;
    int CancelCalls = 0;
    bool FailLoadAfterFirstChild = false;
    bool AbortApply = false;
    QString Text;
    std::function<void(TTestNode *)> OnRefresh;
    std::function<void(TTestNode *)> OnChildMade;
    std::function<void(TTestNode *)> OnCheck;

    void LoadChildren() override
    {
        ++LoadChildrenCalls;
        for (const QString &name : ChildNames) {
            auto *child = New<TTestNode>(this);
            child->SetName(name);
            child->ChildNames = GrandchildNames;
            child->PropSpecs = ChildPropSpecs;
            child->ChildPropSpecs = ChildPropSpecs;
            child->RefreshUnloads = RefreshUnloads;
            if (OnChildMade)
                OnChildMade(child);
            if (FailLoadAfterFirstChild)
                throw EZaVError(QStringLiteral("load failed"));
        }
    }

    void LoadProperties() override
    {
        for (const TPropSpec &spec : PropSpecs) {
            auto *property = new TEProperty(Properties());
            property->SetName(spec.Name);
            property->SetLevel(spec.Level);
            property->SetValueType(spec.ValueType);
            property->SetAttributes(spec.Attributes |
                                    (property->Attributes() & ZaVAttr::GetEditor));
            if (spec.Value.isValid())
                property->StoreValue(spec.Value);
        }
    }

    void DoRefresh() override
    {
        ++RefreshCalls;
        if (RefreshUnloads)
            Children()->Unload();
        if (OnRefresh)
            OnRefresh(this);
    }

    void DoCreateChild(TExploreObject *&child, const QVariant &argument) override
    {
        auto *node = New<TTestNode>(this);
        child = node;
        node->PropSpecs = ChildPropSpecs;
        node->ChildPropSpecs = ChildPropSpecs;
        node->RefreshUnloads = RefreshUnloads;
        node->SetName(node->MakeName(argument.toString(), true));
        TExploreObject::DoCreateChild(child, argument);
    }

    void DoApply() override
    {
        ++ApplyCalls;
        if (AbortApply)
            throw EAbortOp();
        TExploreObject::DoApply();
    }

    void DoCancel() override
    {
        ++CancelCalls;
        TExploreObject::DoCancel();
    }

    void DoCheck(TCheckCollector *collector) override
    {
        if (OnCheck)
            OnCheck(this);
        TExploreObject::DoCheck(collector);
    }

    QString DoGetText(int) override { return Text; }
    void DoSetText(const QString &text) override { Text = text; }
    TZaVErrorPtr CheckText(const QString &text) override
    {
        if (text.contains(u'!'))
            return MakeZaVError(QStringLiteral("bad text"));
        return nullptr;
    }

protected:
    ~TTestNode() override { --Live; }
};

// An openable node (Open/Close capability).
class TOpenNode : public TTestNode {
    MYR_EXPLORE_CLASS(TOpenNode, TTestNode)

public:
    explicit TOpenNode(TExploreObject *parent) : TTestNode(parent)
    {
        ChangeCapabilities(ZaVOp::OpenClose, {});
    }
    bool IsOpen() const override { return m_open; }
    void DoSetOpen(bool open) override
    {
        m_open = open;
        TTestNode::DoSetOpen(open);
    }

private:
    bool m_open = false;
};

// The kinds of change a recorder writes down, one per observer function; a whole children list
// loaded or emptied is written as ChildAdded or ChildRemoved without a child.
enum class TNotifyKind {
    OperationsChanged,  // Value: the previous EnabledOps
    PropertiesChanged,  // Value: the TPropertiesChange
    OpeningOrClosing,   // Value: the requested open state
    OpenStateChanged,   // Value: the new open state
    EditStateChanged,   // Value: the new EditState
    CheckStateChanged,  // Value: the new CheckLevel
    ChildAdded,         // Object: the child, or null for the whole list loaded
    ChildRemoved,       // Object: the child, or null for the whole list emptied
    NameChanged,        // Text: the new name
    ChildMoved,         // Object: the child whose sorted place changed
    ShowMe,
    Destroyed,
};
namespace ZaVNotify {
using enum TNotifyKind;
}  // namespace ZaVNotify

struct TNote {
    TExploreObject *Sender;
    TNotifyKind Kind;
    qint64 Value;
    TExploreObject *Object;
    QString Text;
};

// Records the notifications of the objects it listens to, each as its kind and what it carried.
class TNoteRecorder : public TExploreObserver {
public:
    QList<TNote> Notes;

    void Listen(TExploreObject *object) { object->SetObserver(this); }
    void OperationsChanged(TExploreObject *x, TOperationSet previous) override
    {
        Notes.append({x, ZaVNotify::OperationsChanged, previous, nullptr, {}});
    }
    void PropertiesChanged(TExploreObject *x, TPropertiesChange change) override
    {
        Notes.append({x, ZaVNotify::PropertiesChanged, qint64(change), nullptr, {}});
    }
    void OpeningOrClosing(TExploreObject *x, bool open) override
    {
        Notes.append({x, ZaVNotify::OpeningOrClosing, open, nullptr, {}});
    }
    void OpenStateChanged(TExploreObject *x, bool open) override
    {
        Notes.append({x, ZaVNotify::OpenStateChanged, open, nullptr, {}});
    }
    void EditStateChanged(TExploreObject *x, TEditState state) override
    {
        Notes.append({x, ZaVNotify::EditStateChanged, qint64(state), nullptr, {}});
    }
    void CheckStateChanged(TExploreObject *x, TCheckLevel level) override
    {
        Notes.append({x, ZaVNotify::CheckStateChanged, qint64(level), nullptr, {}});
    }
    void ChildAdded(TExploreObject *x, TExploreObject *child) override
    {
        Notes.append({x, ZaVNotify::ChildAdded, 0, child, {}});
    }
    void ChildrenLoaded(TExploreObject *x) override
    {
        Notes.append({x, ZaVNotify::ChildAdded, 0, nullptr, {}});
    }
    void ChildRemoved(TExploreObject *x, TExploreObject *child) override
    {
        Notes.append({x, ZaVNotify::ChildRemoved, 0, child, {}});
    }
    void ChildrenCleared(TExploreObject *x) override
    {
        Notes.append({x, ZaVNotify::ChildRemoved, 0, nullptr, {}});
    }
    void NameChanged(TExploreObject *x, const QString &name) override
    {
        Notes.append({x, ZaVNotify::NameChanged, 0, nullptr, name});
    }
    void ChildMoved(TExploreObject *x, TExploreObject *child) override
    {
        Notes.append({x, ZaVNotify::ChildMoved, 0, child, {}});
    }
    void ShowMe(TExploreObject *x) override
    {
        Notes.append({x, ZaVNotify::ShowMe, 0, nullptr, {}});
    }
    void Destroyed(TExploreObject *x) override
    {
        Notes.append({x, ZaVNotify::Destroyed, 0, nullptr, {}});
    }
    QList<TNotifyKind> Kinds() const
    {
        QList<TNotifyKind> kinds;
        for (const TNote &note : Notes)
            kinds.append(note.Kind);
        return kinds;
    }
    bool Has(TNotifyKind kind) const { return Kinds().contains(kind); }
    void Clear() { Notes.clear(); }
};

// Names of the members of a children list as they stand (no loading).
inline QStringList MemberNames(TExploreObject *object)
{
    QStringList names;
    for (TExploreObject *member : object->Children()->Items())
        names.append(member->Name());
    return names;
}

// A parentless test tree: root with the given children, released at the end of the scope.
class TTreeHolder {
public:
    explicit TTreeHolder(const QStringList &children = {}, const QStringList &grandchildren = {})
    {
        Root = TExploreObject::New<TTestNode>(nullptr);
        Root->SetName(QStringLiteral("root"));
        Root->ChildNames = children;
        Root->GrandchildNames = grandchildren;
    }
    ~TTreeHolder()
    {
        if (!Root)
            return;
        Unhook(Root);  // recorders of the test may be gone already
        Root->Release();
    }
    static void Unhook(TExploreObject *object)
    {
        object->SetObserver(nullptr);
        for (TExploreObject *member : object->Children()->Items())
            Unhook(member);
    }
    TTestNode *Child(const QString &name)
    {
        return static_cast<TTestNode *>(Root->Children()->FindByName(name));
    }

    TTestNode *Root = nullptr;
};
