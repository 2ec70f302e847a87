#pragma once

// TExploreObject: the base class of every node of the explorer tree. It holds a name, a
// lazily loaded property list and children list, the operation sets the window offers, the
// edit state and check level of the edit cycle, a busy count that defers checks and
// destruction while operations run, and the one observer told of its changes.
// Subclasses supply content by overriding the virtual operations and the Do* hooks; the
// public operations are implemented here once.
//
// Lifetime: an object is created with TExploreObject::New<T>(parent, ...) (or a class
// reference's Create), which constructs it completely and only then links it into the
// parent's children list. Its owner is that list; an object without a parent (a root, or a
// member that left its list while one of its operations still runs) is parked, owned by the
// set of detached objects. When its busy count falls to -1 (Release() of an idle object, or
// the end of the last operation running on a released one) the object is disposed of: it is
// torn down at once (announced, children released, out of its list) and handed to the queue
// of disposed objects, which frees it when the outermost TDeferredFree ends, or at once when
// none runs. The framework's own steps that call out while they hold objects (a notification's
// handling, a walk over a children list, the end of an operation and its check, apply and
// cancel) run under a TDeferredFree, so they never meet freed memory; they ask Disposed()
// where they must not go on with an object that has been torn down.

#include "framework/classinfo.h"
#include "framework/errors.h"
#include "framework/exploreobserver.h"
#include "framework/helpcontexts.h"
#include "framework/objectstates.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

class TEActions;
class TEProperties;
class TEProperty;
class TExploreList;
class TScanner;
class TZaVContext;

// One problem found by a check: the message and the failing object or property.
struct TCheckEntry {
    QString Message;
    TZaVObject *Subject = nullptr;
};

// A collector of check problems. Operations take a pointer: null means "raise the first
// error"; Automatic() means the same and marks the automatic check.
class TCheckCollector {
public:
    QList<TCheckEntry> Entries;

    int Count() const { return int(Entries.size()); }
    void Add(const QString &message, TZaVObject *subject) { Entries.append({message, subject}); }
    QStringList Messages() const;

    static TCheckCollector *Automatic();
    static bool Raises(const TCheckCollector *collector)
    {
        return collector == nullptr || collector == Automatic();
    }
};

// How LinkObject puts an object under another: a copy of it, or a reference to it (a column
// among its siblings). Bit n of a GetLinkKinds set stands for kind n.
enum class TLinkKind : int { Copy = 0, Reference = 1 };
constexpr quint32 LinkKindBit(TLinkKind kind)
{
    return 1u << unsigned(kind);
}

class TExploreObject : public TZaVObject {
public:
    using TZaVSelf = TExploreObject;
    static const TClassInfo &StaticClassInfo();

    // Constructs T with the arguments (the first being the parent), then links it into the
    // parent's children list. The object starts in busy mode 4 with a creation hold when it
    // has a parent; the parent's loading step (or CreateChild) ends the hold.
    template<typename T, typename... Args>
    static T *New(TExploreObject *parent, Args &&...args);

    // Construction outside New is refused with an internal error.
    explicit TExploreObject(TExploreObject *parent);

    // Frees an object: only the owner of the object (its parent's list, the detached set or the
    // queue of disposed objects) ever does.
    struct TDeleter {
        void operator()(TExploreObject *object) const;
    };
    using TOwned = std::unique_ptr<TExploreObject, TDeleter>;

    // While one exists, objects disposed of are kept until the last one ends, then freed.
    class TDeferredFree {
    public:
        TDeferredFree();
        ~TDeferredFree();
        TDeferredFree(const TDeferredFree &) = delete;
        TDeferredFree &operator=(const TDeferredFree &) = delete;
    };

    // A weak reference for work outside the framework that can outlive the object (a queued
    // window action, a command that goes on after a delete): Alive() turns false when the object
    // is disposed of.
    class TLifeGuard {
    public:
        explicit TLifeGuard(TExploreObject *object);
        ~TLifeGuard();
        TLifeGuard(const TLifeGuard &) = delete;
        TLifeGuard &operator=(const TLifeGuard &) = delete;
        bool Alive() const { return m_object != nullptr; }

    private:
        friend class TExploreObject;
        TExploreObject *m_object;
        TLifeGuard *m_next = nullptr;
    };

    // ---- class identity
    // The class reference of this object (checked: a class that forgot MYR_EXPLORE_CLASS
    // raises an internal error here).
    const TClassInfo &ClassType() const;
    QString ClassName() const { return ClassType().ClassName(); }
    bool InheritsFrom(TExploreClass cls) const { return ClassType().InheritsFrom(cls); }

    // ---- fields
    const QString &Name() const { return m_name; }
    // The name before a pending rename; empty when none is pending.
    QString OldName() const { return m_oldName ? *m_oldName : QString(); }
    TOperationSet Capabilities() const { return m_capabilities; }
    TOperationSet DisabledOps() const { return m_disabledOps; }
    TOperationSet EnabledOps() const { return m_enabledOps; }
    TEditState EditState() const { return m_editState; }
    TCheckLevel CheckLevel() const { return m_checkLevel; }
    TBusyMode BusyMode() const { return m_busyMode; }
    int BusyCount() const { return m_busyCount; }
    // True once the busy count fell below zero and the object was torn down; it is freed when
    // the running operation ends.
    bool Disposed() const { return m_disposed; }
    // Made on first use: most objects of a long list never show or check their properties.
    TEProperties *Properties() const;
    // The property list when it has been made, else null (looking does not make it).
    TEProperties *MadeProperties() const { return m_properties.get(); }
    TExploreObject *Parent() const { return m_parent; }
    // Made on first use: most objects of a long list never have children.
    TExploreList *Children() const;
    // The children list when it has been made, else null (looking does not make it).
    TExploreList *MadeChildren() const { return m_children.get(); }
    // The context of the tree the object was made in (its root's, handed down at creation);
    // raises an internal error for an object made outside a tree with a context.
    TZaVContext &Context() const;
    TZaVContext *FindContext() const { return m_context; }
    THelpContext HelpContext() const { return m_helpContext; }
    void SetHelpContext(THelpContext context) { m_helpContext = context; }
    // The one observer told of this object's changes (null: none); not owned.
    TExploreObserver *Observer() const { return m_observer; }
    void SetObserver(TExploreObserver *observer) { m_observer = observer; }

    // ---- virtual operations
    virtual void SetName(const QString &name);
    virtual QString GetPath() const;
    virtual TObjectKind GetKind() const;
    virtual QString GetTypeName() const;
    virtual bool IsOpen() const;
    virtual void DoSetOpen(bool open);
    virtual TOperationSet UpdateOperations();
    virtual TExploreObject *FindStep(TScanner &scanner);
    virtual void LinkChanged(TExploreObject *other, bool added, bool asTarget);
    virtual void NameChanged(TExploreObject *other);
    virtual void LoadProperties();
    virtual void LoadChildren();
    // Makes the one child of this name while the children are not loaded, leaving the others
    // unmade: true when this object can (*child is then the child, null when there is none);
    // false, the default, when its children are made all at once. A later LoadChildren makes
    // the others beside it.
    virtual bool LoadChildNamed(const QString &name, TExploreObject **child);
    virtual TEActions *GetActions();
    virtual QString GetStatusText();
    virtual quint32 GetLinkKinds(TExploreObject *other) const;

    // ---- dynamic operations (hooks)
    virtual void DoCheck(TCheckCollector *collector);
    virtual void DoRefresh();
    virtual void DoLink(TExploreObject *&object, TLinkKind kind);
    virtual void DoCreateChild(TExploreObject *&child, const QVariant &argument);
    virtual void DoRename(const QString &name);
    virtual void DoDelete();
    virtual void DoApply();
    virtual void DoCancel();
    virtual void MarkApplied();
    virtual TZaVErrorPtr CheckName(const QString &name);
    virtual TZaVErrorPtr CheckText(const QString &text);
    virtual void AttachEditor(TEProperty *property);
    virtual void PropertyChanged(TEProperty *property);
    virtual QString DoGetText(int level);
    virtual void DoSetText(const QString &text);
    virtual QString MakeName(const QString &base, bool unique);

    // ---- busy count
    // Returns the previous mode.
    TBusyMode BeginBusy(TBusyMode mode);
    // Returns the new count; -1 means the object has been disposed of (freed unless an operation
    // still runs: do not touch it again).
    int EndBusy(TBusyMode mode);
    // EndBusy, then, when the count is 0, Check(0), or Check(2) while an exception unwinds
    // (a guard's destructor). Returns the count, -1 when the object has been disposed of.
    int EndBusyAndCheck(TBusyMode mode);
    // The same for a caller that knows whether its operation failed (a catch block).
    int EndBusyAndCheck(TBusyMode mode, bool failed) { return EndBusyCheck(mode, failed); }
    int RunBusy(TBusyMode mode, const std::function<void(TExploreObject *)> &operation);
    // Gives up the hold of the children list (or the owner's hold on a root).
    void Release();

    // ---- links, loading, operations
    void SetParent(TExploreObject *parent);
    bool NeedsOpen() const;
    void EnsureLoaded();
    void Refresh();
    void SetOpen(bool open);
    void Open() { SetOpen(true); }
    void Close() { SetOpen(false); }
    void SetCapabilities(TOperationSet set);
    void ChangeCapabilities(TOperationSet add, TOperationSet remove);
    void SetOperations(TOperationSet enable, TOperationSet disable);
    QString GetOldName() const;
    void ValidateName(QString &name);
    TExploreObject *FindByPath(const QString &path);
    void ShowMe();
    void PlaceInParent();
    void ClearChildren();

    // ---- property shortcuts (EZaVError "Property %s does not exist" for an unknown name)
    TEProperty *GetProperty(const QString &name);
    void SetPropertyValue(const QString &name, const QVariant &value, bool tell);
    void SetPropertyChecked(const QString &name, const QVariant &value);
    QString GetPropertyText(const QString &name, int level = 0);
    void SetPropertyText(const QString &name, const QString &text);

    // ---- edit cycle
    void RaiseEditState(TEditState state);
    TOperationSet SetEditState(TEditState state);
    void SetCheckLevel(TCheckLevel level);
    void Check(TCheckLevel level);
    void RunCheck(TCheckCollector *collector);
    void CheckIfPending(TCheckCollector *collector);
    static void ReportError(TCheckCollector *collector, TZaVObject *subject, TZaVErrorPtr error);

    TExploreObject *CreateChild(const QVariant &argument = {});
    void Rename(const QString &name);
    void Delete();
    void BeginEdit();
    void EndEdit();
    QString GetText(int level);
    void SetText(const QString &text);
    TExploreObject *LinkObject(TExploreObject *object, TLinkKind kind);
    void Apply();
    void Cancel();
    void FinishChildren();
    void FinishSelf();

protected:
    // Tells the observer, if there is one, of a change of this object.
    template<typename... Params, typename... Args>
    void Tell(void (TExploreObserver::*change)(TExploreObject *, Params...), Args &&...args)
    {
        if (TExploreObserver *observer = m_observer)
            (observer->*change)(this, std::forward<Args>(args)...);
    }

    virtual ~TExploreObject();

    // Implemented by MYR_EXPLORE_CLASS in every class.
    virtual const TClassInfo &ClassInfoImpl() const;
    // Called by New once the object is fully constructed: links it into its parent.
    virtual void AfterConstruction();
    // The first steps of destruction, run while the object is still whole (announce,
    // freeze the count, final check, release the children, unload the properties, leave the
    // parent). Overrides call the inherited one last.
    virtual void BeforeDestruction();
    // A root takes the context it is made with; the objects made under it inherit it.
    void SetContext(TZaVContext *context) { m_context = context; }

private:
    friend class TExploreList;
    friend class TEProperties;

    // Tears the object down and hands it to the queue of disposed objects.
    void Dispose();
    // Takes the object from its owner (its parent's list or the detached set).
    TOwned TakeFromOwner();
    // EndBusy, then the check of a finished operation: level 0, or 2 when it failed.
    // Returns the count, -1 when the object has been disposed of meanwhile.
    int EndBusyCheck(TBusyMode mode, bool failed);
    void MakeCheckPending();
    void ChildStateRule(bool changed, bool &held);
    void TakeHold(bool &held);
    void LoadOrClearChildren(bool load);
    // Whether what its members tell reaches the object now (not while it loads, is being made or
    // is released).
    bool HearsMembers() const
    {
        return m_busyMode != ZaVBusy::Loading && m_busyMode != ZaVBusy::Creating &&
               m_busyMode != ZaVBusy::Released;
    }
    // What an object's members tell it (its property list and properties, its children list
    // and children): the edit-cycle rules run here, and the observer is told.
    void PropertiesChanged(TZaVObject *sender, TPropertiesChange change);
    void PropertyEditStateChanged(TEditState state);
    void ChildEditStateChanged(TExploreObject *child, TEditState state);
    void ChildCheckLevelChanged(TCheckLevel level);
    void ChildrenLoadedOrCleared(bool loaded);
    void ChildLinked(TExploreObject *child, bool added);
    void ChildRenamed(TExploreObject *child);
    void ChildMoved(TExploreObject *child);
    // Runs handle(held) with this object held whole; with mayHold, an object with edits that no
    // operation holds is held busy for the length of the handling (held tells whether it is).
    template<typename Handle>
    void HandleMemberChange(bool mayHold, Handle &&handle);
    // Tells the parent's children list of a change of this object, unless the parent is
    // telling its own.
    template<typename Pass>
    void TellParent(Pass &&pass);
    static void EnterNew();
    static void LeaveNew();
    // Parks the new object, then links it into its parent.
    void FinishNew(TOwned object);

    // Every object of a long list (100,000 aliases) carries these: the small members stand
    // together, and the name before a pending rename is made only by such a rename.
    QString m_name;
    std::unique_ptr<QString> m_oldName;
    TOperationSet m_capabilities = {};
    TOperationSet m_disabledOps = ZaVOp::InitiallyDisabled;
    TOperationSet m_enabledOps = {};
    THelpContext m_helpContext = THelpContext::None;
    qint16 m_busyCount = 0;
    TEditState m_editState = TEditState::Unchanged;
    TCheckLevel m_checkLevel = TCheckLevel::None;
    TBusyMode m_busyMode = TBusyMode::Idle;
    bool m_tornDown = false;
    // In its parent's children list (not only on the way in or out of it).
    bool m_listed = false;
    bool m_disposed = false;
    mutable std::unique_ptr<TEProperties> m_properties;
    TExploreObject *m_parent = nullptr;
    TZaVContext *m_context = nullptr;
    mutable std::unique_ptr<TExploreList> m_children;
    TExploreObserver *m_observer = nullptr;
    TExploreObject *m_pendingParent = nullptr;
    TLifeGuard *m_guards = nullptr;
};

// Holds an object busy in a mode for the length of a scope: BeginBusy on entry and, on leaving,
// EndBusy back to the mode it had. With TEnd::Checked the end is the check of a finished
// operation instead (level 2 when the scope is left by an exception). The object may be freed
// by the end of the hold; the scope never touches it after that.
// A scope left normally is ended with End(), which reports what the end raises; the
// destructor only ends a hold that End() did not (a scope left by an exception) and drops what
// that end raises, since the exception already unwinding is the one the caller reports.
class TBusyScope {
public:
    enum class TEnd { Plain, Checked };

    TBusyScope(TExploreObject *object, TBusyMode mode, TEnd end = TEnd::Plain)
        : m_object(object), m_previous(object->BeginBusy(mode)), m_end(end),
          m_exceptions(std::uncaught_exceptions())
    {
    }
    TBusyScope(const TBusyScope &) = delete;
    TBusyScope &operator=(const TBusyScope &) = delete;
    ~TBusyScope();

    TBusyMode Previous() const { return m_previous; }
    // Ends the hold before the scope does. Returns the count, -1 when the object was freed.
    int End();

private:
    int Finish(bool failed);

    TExploreObject *m_object;
    TBusyMode m_previous;
    TEnd m_end;
    int m_exceptions;
};

template<typename Pass>
void TExploreObject::TellParent(Pass &&pass)
{
    TBusyScope busy(this, ZaVBusy::Notifying);
    if (m_parent && m_parent->m_busyMode != ZaVBusy::Notifying)
        pass(*m_parent->Children());
    busy.End();
}

template<typename T, typename... Args>
T *TExploreObject::New(TExploreObject *parent, Args &&...args)
{
    static_assert(std::is_base_of_v<TExploreObject, T>, "New creates explore objects");
    static_assert(std::is_same_v<typename T::TZaVSelf, T>,
                  "explore-object class lacks MYR_EXPLORE_CLASS(Self, Base)");
    EnterNew();
    T *object = nullptr;
    try {
        object = new T(parent, std::forward<Args>(args)...);
    } catch (...) {
        LeaveNew();
        throw;
    }
    static_cast<TExploreObject *>(object)->FinishNew(TOwned(object));
    return object;
}

// The quoting set of paths: codes 0, 0x21-0x23, 0x25-0x2D, 0x2F, 0x3A-0x40.
bool IsPathQuoteChar(QChar c);
