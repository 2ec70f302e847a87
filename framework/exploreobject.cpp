/*
 * Runs the life cycle of explore objects and how they react to their members. The constructor
 * raises unless EnterNew has granted a permit on this thread. Each object is owned either by its
 * parent's TExploreList or, with no parent, by a per-thread map of parked objects, and SetParent
 * moves ownership between them. A busy count governs lifetime: an EndBusy that brings it to -1
 * disposes the object, whose memory is freed only when the outermost TDeferredFree scope ends.
 * Member notifications pass through HandleMemberChange, which may hold the object busy while edit
 * state, check level and enabled operations are recomputed.
 */
#include "framework/exploreobject.h"

#include "framework/actions.h"
#include "framework/context.h"
#include "framework/explorelist.h"
#include "framework/property.h"
#include "framework/propertyeditor.h"
#include "framework/scanner.h"
#include "framework/texthelpers.h"
#include "framework/zavroot.h"

#include <QSet>

#include <exception>
#include <unordered_map>
#include <vector>

namespace {

// New's permission for the base constructor; a counter, so that a constructor may itself
// create further objects with New.
thread_local int t_newPermits = 0;

// The owners of objects outside any list. Explore objects live on the thread that made them.
// Objects still parked when the thread ends are not freed, as the program ends with them.
struct TOwners {
    // Objects without a parent: roots, and members that left their list while busy.
    std::unordered_map<TExploreObject *, TExploreObject::TOwned> Detached;
    // Objects disposed of, freed when the last deferral ends.
    std::vector<TExploreObject::TOwned> Disposed;
    // The number of open TDeferredFree scopes; Disposed is emptied only when it drops to zero.
    int Deferrals = 0;
};

TOwners &Owners()
{
    // Allocated once per thread and never deleted, so objects still parked at thread end are not
    // destroyed.
    thread_local TOwners *owners = new TOwners;
    return *owners;
}

// A null object is ignored. Entries are keyed by address, which is how TakeFromOwner finds them
// again.
void Park(TExploreObject::TOwned object)
{
    if (object) {
        TExploreObject *key = object.get();
        Owners().Detached.emplace(key, std::move(object));
    }
}

void FreeDisposed()
{
    TOwners &owners = Owners();
    // Raising Deferrals keeps TDeferredFree scopes opened by the destructors below from calling
    // FreeDisposed again inside this loop.
    ++owners.Deferrals;
    while (!owners.Disposed.empty()) {
        // Moving the vector out and clearing it leaves a fresh one, so destructors that dispose
        // further objects append to it, and the next round frees those.
        std::vector<TExploreObject::TOwned> batch = std::move(owners.Disposed);
        owners.Disposed.clear();
        batch.clear();
    }
    --owners.Deferrals;
}

// Counts at or below this mark a dying object; no EndBusy can bring them back to -1.
constexpr qint16 DyingCount = -16383;

// Digits, ASCII letters, '$', '_' and any code unit from 128 up may start a bare path step.
bool IsNameStartChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'$' || u == u'_' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') ||
           (u >= u'a' && u <= u'z') || u >= 128;
}

// Built once and shared. It decides quoting in GetPath and ends tokens in FindStep.
const TCharSet &PathQuoteSet()
{
    static const TCharSet set = TCharSet{0} + TCharSet::Range(0x21, 0x23) +
                                TCharSet::Range(0x25, 0x2D) + TCharSet{0x2F} +
                                TCharSet::Range(0x3A, 0x40);
    return set;
}

}  // namespace

bool IsPathQuoteChar(QChar c)
{
    // The null character is tested directly, as well as being a member of the set.
    return c.unicode() == 0 || PathQuoteSet().Contains(c);
}

// ---------------------------------------------------------------- collector

QStringList TCheckCollector::Messages() const
{
    QStringList messages;
    for (const TCheckEntry &entry : Entries)
        messages.append(entry.Message);
    return messages;
}

TCheckCollector *TCheckCollector::Automatic()
{
    // Never written to: ReportError raises for it.
    static TCheckCollector automatic;
    return &automatic;
}

// ---------------------------------------------------------------- identity and lifetime

const TClassInfo &TExploreObject::StaticClassInfo()
{
    static const TClassInfo info("TExploreObject", typeid(TExploreObject), nullptr,
                                 TClassInfo::FactoryFor<TExploreObject>());
    return info;
}

const TClassInfo &TExploreObject::ClassInfoImpl() const
{
    return StaticClassInfo();
}

const TClassInfo &TExploreObject::ClassType() const
{
    const TClassInfo &info = ClassInfoImpl();
    // A derived class that does not declare its own class info would report its base's info;
    // comparing against the dynamic type catches that.
    if (info.Type() != typeid(*this))
        RaiseInternalError(QStringLiteral("a class derived from %1 lacks MYR_EXPLORE_CLASS")
                               .arg(info.ClassName()));
    return info;
}

void TExploreObject::TDeleter::operator()(TExploreObject *object) const
{
    delete object;
}

TExploreObject::TDeferredFree::TDeferredFree()
{
    // Scopes nest, and only the outermost one frees disposed objects when it ends.
    ++Owners().Deferrals;
}

TExploreObject::TDeferredFree::~TDeferredFree()
{
    if (--Owners().Deferrals == 0)
        FreeDisposed();
}

// Guards form a singly linked list through m_next, newest first; a null object links nothing.
TExploreObject::TLifeGuard::TLifeGuard(TExploreObject *object) : m_object(object)
{
    if (m_object) {
        m_next = m_object->m_guards;
        m_object->m_guards = this;
    }
}

TExploreObject::TLifeGuard::~TLifeGuard()
{
    if (!m_object)
        return;
    // Unlinks only this guard; Dispose or the destructor sets m_object to null, so a guard that
    // outlives its object does not touch it.
    for (TLifeGuard **link = &m_object->m_guards; *link; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            break;
        }
    }
}

void TExploreObject::EnterNew()
{
    ++t_newPermits;
}

void TExploreObject::LeaveNew()
{
    // Never takes the counter below zero, so calling it after the constructor has used the permit
    // changes nothing.
    if (t_newPermits > 0)
        --t_newPermits;
}

TExploreObject::TExploreObject(TExploreObject *parent)
{
    if (t_newPermits == 0)
        RaiseInternalError(QStringLiteral("explore objects are created with TExploreObject::New"));
    // One permit is spent per construction, so objects made inside a constructor need permits of
    // their own.
    --t_newPermits;
    m_disabledOps = ZaVOp::InitiallyDisabled;
    if (parent) {
        // An object made with a parent starts with a creation hold, count 1. The link itself waits
        // for AfterConstruction, and only the context is taken from the parent now.
        BeginBusy(ZaVBusy::Creating);
        m_pendingParent = parent;
        m_context = parent->m_context;
    }
}

TExploreList *TExploreObject::Children() const
{
    if (!m_children) {
        // Made on first use even from const callers, and ordered by name from the start.
        m_children = std::make_unique<TExploreList>(const_cast<TExploreObject *>(this));
        m_children->SetNameOrder();
    }
    return m_children.get();
}

TZaVContext &TExploreObject::Context() const
{
    if (!m_context)
        RaiseInternalError(QStringLiteral("%1 belongs to no tree with a context").arg(m_name));
    return *m_context;
}

void TExploreObject::FinishNew(TOwned object)
{
    // Parked first so the object has an owner; if AfterConstruction raises, the object is disposed
    // and the error passes on.
    Park(std::move(object));
    try {
        AfterConstruction();
    } catch (...) {
        Dispose();
        throw;
    }
}

void TExploreObject::AfterConstruction()
{
    // Linking waits until the object is whole, so that the parent and the window see its
    // real class in the child-added notification.
    if (TExploreObject *parent = m_pendingParent) {
        m_pendingParent = nullptr;
        SetParent(parent);
    }
}

TExploreObject::~TExploreObject()
{
    // Reached on normal disposal with m_tornDown already set, so this branch only runs teardown
    // that was skipped.
    if (!m_tornDown) {
        // Only a failed constructor gets here without BeforeDestruction.
        m_busyMode = ZaVBusy::Released;
        m_busyCount = DyingCount;
        ClearChildren();
        if (m_properties)
            m_properties->Clear();
        SetParent(nullptr);
    }
    m_properties.reset();
    m_children.reset();
    // Guards still alive see a null object from here on.
    for (TLifeGuard *guard = m_guards; guard; guard = guard->m_next)
        guard->m_object = nullptr;
    m_guards = nullptr;
}

TExploreObject::TOwned TExploreObject::TakeFromOwner()
{
    // Clears m_parent and tries the parent's list, then the parked map; gives null when neither
    // owns the object.
    if (TExploreObject *parent = std::exchange(m_parent, nullptr)) {
        if (TOwned owned = parent->Children()->Remove(this))
            return owned;
    }
    auto &detached = Owners().Detached;
    const auto at = detached.find(this);
    if (at == detached.end())
        return nullptr;
    TOwned owned = std::move(at->second);
    detached.erase(at);
    return owned;
}

void TExploreObject::BeforeDestruction()
{
    // An object already at DyingCount skips the Destroyed notice and the final check; one arriving
    // from EndBusy at -1 gets both.
    if (m_busyCount > -2) {
        Tell(&TExploreObserver::Destroyed);
        m_busyMode = ZaVBusy::Released;
        m_busyCount = DyingCount;
        Check(ZaVCheck::None);
    }
    ClearChildren();
    if (m_properties)
        m_properties->Unload();
    SetParent(nullptr);
    m_tornDown = true;
}

void TExploreObject::Dispose()
{
    TDeferredFree later;
    // The failure is kept so the teardown finishes before it is raised again.
    std::exception_ptr failure;
    try {
        BeforeDestruction();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!m_tornDown) {
        // A hook raised during the teardown; finish it without further hooks' help.
        m_busyMode = ZaVBusy::Released;
        m_busyCount = DyingCount;
        try {
            ClearChildren();
            SetParent(nullptr);
        } catch (...) {
        }
        m_tornDown = true;
    }
    m_disposed = true;
    for (TLifeGuard *guard = m_guards; guard; guard = guard->m_next)
        guard->m_object = nullptr;
    m_guards = nullptr;
    // The object goes into Disposed rather than being deleted here; the local TDeferredFree frees
    // it when Dispose returns, unless an outer scope is still open.
    if (TOwned owned = TakeFromOwner())
        Owners().Disposed.push_back(std::move(owned));
    if (failure)
        std::rethrow_exception(failure);
}

// ---------------------------------------------------------------- busy count

TBusyMode TExploreObject::BeginBusy(TBusyMode mode)
{
    // The previous mode is returned so the caller can restore it when the hold ends, as TBusyScope
    // does.
    const TBusyMode previous = m_busyMode;
    m_busyMode = mode;
    ++m_busyCount;
    return previous;
}

int TExploreObject::EndBusy(TBusyMode mode)
{
    m_busyMode = mode;
    const int count = --m_busyCount;
    // Example: made with a parent, the object goes 1 after construction, 0 after EndBusy(Idle),
    // and -1 after Release, which disposes it. DyingCount keeps later calls from reaching -1 a
    // second time.
    if (count == -1)
        Dispose();
    return count;
}

int TExploreObject::EndBusyCheck(TBusyMode mode, bool failed)
{
    TDeferredFree later;
    const int count = EndBusy(mode);
    // The check runs only when the last hold ends at exactly zero; Check may dispose the object,
    // and the result is then -1.
    if (count != 0)
        return count;
    Check(failed ? ZaVCheck::Failed : ZaVCheck::None);
    return m_disposed ? -1 : m_busyCount;
}

int TExploreObject::EndBusyAndCheck(TBusyMode mode)
{
    // Counts as failed while an exception is propagating.
    return EndBusyCheck(mode, std::uncaught_exceptions() > 0);
}

int TExploreObject::RunBusy(TBusyMode mode, const std::function<void(TExploreObject *)> &operation)
{
    // If operation raises, the scope's destructor ends the hold as failed; a negative result means
    // the object was disposed.
    TBusyScope busy(this, mode, TBusyScope::TEnd::Checked);
    operation(this);
    return busy.End();
}

TBusyScope::~TBusyScope()
{
    if (!m_object)
        return;
    try {
        // Failed only when more exceptions are in flight than when the scope began. Errors are
        // dropped because a destructor must not throw.
        Finish(std::uncaught_exceptions() > m_exceptions);
    } catch (...) {
        qWarning("an error raised while ending a busy hold was dropped");
    }
}

int TBusyScope::End()
{
    return m_object ? Finish(false) : -1;
}

int TBusyScope::Finish(bool failed)
{
    // Clearing m_object makes End and the destructor finish the hold only once.
    TExploreObject *object = std::exchange(m_object, nullptr);
    return m_end == TEnd::Checked ? object->EndBusyAndCheck(m_previous, failed)
                                  : object->EndBusy(m_previous);
}

void TExploreObject::Release()
{
    EndBusy(ZaVBusy::Released);
}

// ---------------------------------------------------------------- virtual operations

void TExploreObject::SetName(const QString &name)
{
    if (name == m_name)
        return;
    // The old name is kept for Renamed, which must find the index entry under it. A member still
    // being created does not tell its parent.
    const QString old = std::exchange(m_name, name);
    if (m_parent && m_listed)
        m_parent->Children()->Renamed(this, old);
    if (m_busyMode != ZaVBusy::Creating)
        TellParent([this](TExploreList &list) { list.ChildRenamed(this); });
    Tell(&TExploreObserver::NameChanged, name);
}

QString TExploreObject::GetPath() const
{
    // A name is written in double quotes when it holds a character of the quoting set, and
    // also when FindStep could not read it back as a bare step (empty, or starting with a
    // character that does not start a name, such as a blank or "[").
    bool quoted = m_name.isEmpty() || !IsNameStartChar(m_name.front());
    for (QChar c : m_name)
        quoted = quoted || IsPathQuoteChar(c);
    const QString own = quoted ? Quote(m_name) : m_name;
    if (m_parent)
        return m_parent->GetPath() + u'/' + own;
    return own;
}

TObjectKind TExploreObject::GetKind() const
{
    return ZaVKind::None;
}

QString TExploreObject::GetTypeName() const
{
    const QString name = ClassName();
    // Drops one leading 'T', so "TExploreObject" gives "ExploreObject".
    return name.startsWith(u'T') ? name.mid(1) : name;
}

bool TExploreObject::IsOpen() const
{
    return false;
}

void TExploreObject::DoSetOpen(bool open)
{
    constexpr TOperationSet editing = ZaVOp::New | ZaVOp::Delete | ZaVOp::Edit | ZaVOp::Rename;
    // Opening disables the editing operations; closing enables them again, within the
    // capabilities.
    if (open)
        SetOperations({}, editing);
    else
        SetOperations(editing, {});
    Tell(&TExploreObserver::OpenStateChanged, open);
}

TOperationSet TExploreObject::UpdateOperations()
{
    TOperationSet enable;
    TOperationSet disable;
    if (m_editState == ZaVEdit::Unchanged) {
        TOperationSet editing = ZaVOp::New | ZaVOp::Delete | ZaVOp::Edit | ZaVOp::Rename;
        // With the children loaded New is left out of the enable set, as is Refresh from editing;
        // Refresh is still enabled below.
        if (m_children && Children()->Loaded())
            editing &= ~(ZaVOp::New | ZaVOp::Refresh);
        // An open object enables no editing operation; those keep their previous disabled state.
        if (IsOpen())
            editing = {};
        enable = editing | ZaVOp::Data | ZaVOp::OpenClose | ZaVOp::Refresh;
        disable = ZaVOp::Apply | ZaVOp::Cancel;
    } else {
        // With pending edits, Cancel is always enabled, and Apply is enabled only when no check
        // problem stands or the edit is a deletion.
        const bool clean = m_checkLevel == ZaVCheck::None || m_editState == ZaVEdit::Deleted;
        enable = ZaVOp::Cancel;
        disable = ZaVOp::Data | ZaVOp::OpenClose | ZaVOp::Refresh;
        (clean ? enable : disable) |= ZaVOp::Apply;
        if (m_editState == ZaVEdit::Deleted)
            disable |= ZaVOp::Delete | ZaVOp::Edit | ZaVOp::Rename;
    }
    // Mirrors the rule SetOperations applies, so that TextEditable follows whether Edit will end
    // up enabled.
    const TOperationSet disabled = disable | (m_disabledOps & ~enable);
    if ((m_capabilities & ~disabled) & ZaVOp::Edit)
        enable |= ZaVOp::TextEditable;
    else
        disable |= ZaVOp::TextEditable;
    SetOperations(enable, disable);
    return m_enabledOps;
}

TExploreObject *TExploreObject::FindStep(TScanner &scanner)
{
    const QChar c = scanner.NextChar(0);
    // A first '.' stays here, and each further one climbs a parent: ".." is the parent and "..."
    // the grandparent; climbing past the root gives null.
    if (c == u'.') {
        scanner.Advance();
        TExploreObject *current = this;
        while (current && scanner.CharIs(0, u'.')) {
            scanner.Advance();
            current = current->Parent();
        }
        return current;
    }
    if (c == u'/') {
        scanner.Advance();
        return this;
    }
    // ':' picks the first child whose type name matches, loading the children to do so.
    if (c == u':') {
        scanner.Advance();
        const QString typeName = scanner.ReadToken(PathQuoteSet());
        const int count = Children()->Count();
        for (int i = 0; i < count; ++i) {
            TExploreObject *child = Children()->Item(i);
            if (child->GetTypeName() == typeName)
                return child;
        }
        return nullptr;
    }
    if (c == u'"') {
        // A quote inside a quoted name is doubled, as GetPath writes it.
        scanner.DoubledQuotes = true;
        QString name = scanner.ReadQuoted();
        scanner.DoubledQuotes = false;
        return Children()->FindByName(name.replace(QStringLiteral("\"\""), QStringLiteral("\"")));
    }
    // Any other character, or the end of the text, is an error that carries the path text.
    if (scanner.InBounds() && IsNameStartChar(c))
        return Children()->FindByName(scanner.ReadToken(PathQuoteSet()));
    throw EZaVError::WithDetail(QString::fromLatin1(ZaVText::InternalError),
                                QString::fromLatin1(ZaVText::BadFindPath) + scanner.Text);
}

void TExploreObject::LinkChanged(TExploreObject *other, bool added, bool asTarget)
{
    // Only the parent side, told as target, forwards the change to its list.
    if (asTarget)
        Children()->ChildLinked(other, added);
}

void TExploreObject::NameChanged(TExploreObject *)
{
}

void TExploreObject::LoadProperties()
{
}

void TExploreObject::LoadChildren()
{
}

bool TExploreObject::LoadChildNamed(const QString &, TExploreObject **child)
{
    *child = nullptr;
    return false;
}

TEActions *TExploreObject::GetActions()
{
    return &TERegisteredActions::Instance();
}

QString TExploreObject::GetStatusText()
{
    try {
        // A check with no collector raises its error, and the message becomes the status text; no
        // error gives empty text.
        CheckIfPending(nullptr);
    } catch (const EZaVError &error) {
        return error.Message();
    }
    return {};
}

quint32 TExploreObject::GetLinkKinds(TExploreObject *) const
{
    return 0;
}

// ---------------------------------------------------------------- default hooks

void TExploreObject::DoRefresh()
{
}

void TExploreObject::DoLink(TExploreObject *&object, TLinkKind)
{
    // Null means no link was made.
    object = nullptr;
}

void TExploreObject::DoCreateChild(TExploreObject *&child, const QVariant &)
{
    if (child)
        child->RaiseEditState(ZaVEdit::New);
}

void TExploreObject::DoRename(const QString &name)
{
    // Only the name from before the first rename is kept, and only for objects that can apply or
    // cancel; MarkApplied clears it.
    if (m_editState < ZaVEdit::New && (!m_oldName || m_oldName->isEmpty()) &&
        (m_capabilities & (ZaVOp::Apply | ZaVOp::Cancel)))
        m_oldName = std::make_unique<QString>(m_name);
    SetName(name);
}

void TExploreObject::DoDelete()
{
    if (m_editState != ZaVEdit::New) {
        RaiseEditState(ZaVEdit::Deleted);
        return;
    }
    // A new object was never written: it leaves at once and dies when Delete ends.
    SetParent(nullptr);
    Release();
}

void TExploreObject::DoApply()
{
    FinishChildren();
    FinishSelf();
}

void TExploreObject::DoCancel()
{
    FinishChildren();
    FinishSelf();
}

void TExploreObject::MarkApplied()
{
    m_oldName.reset();
    if (m_editState == ZaVEdit::Deleted)
        return;
    // With no changed children the object returns to Unchanged; otherwise it stays
    // ChildrenChanged, and its own pending property states are reset.
    if (Children()->ChangedCount() == 0) {
        RaiseEditState(ZaVEdit::Unchanged);
        return;
    }
    SetEditState(ZaVEdit::ChildrenChanged);
    if (m_properties && m_properties->ChangedCount() > 0)
        m_properties->SetAllPendingStates(ZaVEdit::Unchanged);
}

TZaVErrorPtr TExploreObject::CheckName(const QString &name)
{
    if (name.isEmpty())
        return MakeZaVErrorFmt(QString::fromLatin1(ZaVText::NotAValidName), {QString()});
    if (m_parent) {
        // In a list not loaded, a sibling of that name may be one not made yet.
        TExploreList *siblings = m_parent->Children();
        bool answered = false;
        // In a list not loaded this may make the sibling; HasOtherNamed then covers the members
        // already present.
        const TExploreObject *named = siblings->FindWithoutLoading(name, &answered);
        if ((answered && named && named != this) || siblings->HasOtherNamed(name, this))
            return MakeZaVErrorFmt(QString::fromLatin1(ZaVText::NotAUniqueName), {name});
    }
    return nullptr;
}

TZaVErrorPtr TExploreObject::CheckText(const QString &)
{
    return nullptr;
}

void TExploreObject::AttachEditor(TEProperty *property)
{
    property->SetEditor(
        TERegisteredPE::FindRegistered(&ClassType(), GetTypeName(), property->Name()));
}

void TExploreObject::PropertyChanged(TEProperty *)
{
}

QString TExploreObject::DoGetText(int)
{
    return {};
}

void TExploreObject::DoSetText(const QString &)
{
    RaiseNotSupported();
}

QString TExploreObject::MakeName(const QString &base, bool unique)
{
    if (!unique)
        return base;
    // Example: "Table12" yields stem "Table" and number 12, so Table12, Table13 and so on are
    // tried. An empty base starts from the type name plus "1". At most 9 trailing digits are read
    // as the number. After 4098 rejected candidates the last error is raised.
    const QString start = base.isEmpty() ? GetTypeName() + u'1' : base;
    qsizetype stemLength = start.size();
    while (stemLength > 0 && start.size() - stemLength < 9 && start.at(stemLength - 1) >= u'0' &&
           start.at(stemLength - 1) <= u'9')
        --stemLength;
    const QString stem = start.left(stemLength);
    const qint64 number = stemLength < start.size() ? start.mid(stemLength).toLongLong() : 0;
    for (qint64 i = 0;; ++i) {
        const QString candidate = i + number == 0 ? stem : stem + QString::number(i + number);
        TZaVErrorPtr error = CheckName(candidate);
        if (!error)
            return candidate;
        if (i == 4097)
            throw EZaVError(*error);
    }
}

// ---------------------------------------------------------------- notifications

void TExploreObject::TakeHold(bool &held)
{
    // At most one hold per handling, and none when the object is already busy.
    if (!held && m_busyCount == 0) {
        BeginBusy(m_busyMode);
        held = true;
    }
}

void TExploreObject::MakeCheckPending()
{
    if (m_editState != ZaVEdit::Unchanged && m_checkLevel != ZaVCheck::Pending)
        SetCheckLevel(ZaVCheck::Pending);
}

void TExploreObject::ChildStateRule(bool changed, bool &held)
{
    if (changed)
        TakeHold(held);
    // A changed child, an own edit beyond ChildrenChanged, or any changed member keeps
    // ChildrenChanged; otherwise the state goes back to Unchanged.
    if (changed || m_editState > ZaVEdit::ChildrenChanged || Children()->ChangedCount() != 0)
        RaiseEditState(ZaVEdit::ChildrenChanged);
    else
        RaiseEditState(ZaVEdit::Unchanged);
}

void TExploreObject::LoadOrClearChildren(bool load)
{
    TExploreList &list = *Children();
    const bool wasLoaded = list.m_loaded;
    // Set before LoadChildren runs, so a Count inside it does not start a second load; restored if
    // anything raises.
    list.m_loaded = load;
    try {
        if (!load) {
            ClearChildren();
            return;
        }
        const TExploreMembers members = list.Items();
        const QSet<TExploreObject *> before(members.begin(), members.end());
        // Members present now but not before LoadChildren: the children this load made.
        auto madeNow = [&] {
            QList<TExploreObject *> made;
            for (TExploreObject *member : list.Items())
                if (!before.contains(member))
                    made.append(member);
            return made;
        };
        try {
            LoadChildren();
        } catch (...) {
            // Children made before the failure go again, so that the next load does not
            // find them twice and none is left with its creation hold.
            const QList<TExploreObject *> made = madeNow();
            // Newest first. A child still holding its creation hold has it ended first, so Release
            // brings it to -1 and disposes it.
            for (auto it = made.crbegin(); it != made.crend(); ++it) {
                TExploreObject *child = *it;
                if (child->m_busyCount > 0)
                    child->EndBusy(ZaVBusy::Idle);
                child->Release();
            }
            throw;
        }
        // Each new child's operations are settled before its creation hold ends.
        for (TExploreObject *child : madeNow()) {
            child->UpdateOperations();
            child->EndBusy(ZaVBusy::Idle);
        }
    } catch (...) {
        list.m_loaded = wasLoaded;
        throw;
    }
}

template<typename Handle>
void TExploreObject::HandleMemberChange(bool mayHold, Handle &&handle)
{
    // A receiver may release this object; it stays whole until the handling ends.
    TDeferredFree later;
    bool held = false;
    // A hold is taken up front only when the object is idle with pending edits; TakeHold inside
    // handle can still take one when a change shows up.
    if (mayHold && m_busyCount == 0 && m_editState != ZaVEdit::Unchanged) {
        BeginBusy(m_busyMode);
        held = true;
    }
    try {
        handle(held);
    } catch (...) {
        if (held && !m_disposed)
            EndBusy(m_busyMode);
        throw;
    }
    // The hold is ended on both paths unless a receiver disposed the object meanwhile.
    if (held && !m_disposed)
        EndBusy(m_busyMode);
}

void TExploreObject::PropertiesChanged(TZaVObject *sender, TPropertiesChange change)
{
    HandleMemberChange(true, [&](bool &held) {
        Tell(&TExploreObserver::PropertiesChanged, change);
        if (m_disposed)
            return;
        // Loaded marks the object Modified when what loaded already carries pending values; Stored
        // only makes the check pending.
        if (change == TPropertiesChange::Loaded) {
            bool changed = false;
            if (auto *property = dynamic_cast<TEProperty *>(sender))
                changed = property->PendingState() != ZaVEdit::Unchanged;
            else if (sender == m_properties.get())
                changed = m_properties->ChangedCount() > 0;
            if (changed) {
                TakeHold(held);
                RaiseEditState(ZaVEdit::Modified);
            }
        } else if (change == TPropertiesChange::Stored) {
            MakeCheckPending();
        }
    });
}

void TExploreObject::PropertyEditStateChanged(TEditState state)
{
    HandleMemberChange(true, [&](bool &held) {
        if (state != ZaVEdit::Unchanged) {
            TakeHold(held);
            RaiseEditState(ZaVEdit::Modified);
        }
        MakeCheckPending();
    });
}

void TExploreObject::ChildEditStateChanged(TExploreObject *child, TEditState state)
{
    HandleMemberChange(true, [&](bool &held) {
        if (child != this)
            ChildStateRule(state != ZaVEdit::Unchanged, held);
        MakeCheckPending();
    });
}

void TExploreObject::ChildCheckLevelChanged(TCheckLevel level)
{
    // Takes no hold: a level change alone triggers Check.
    HandleMemberChange(false, [&](bool &) { Check(level); });
}

void TExploreObject::ChildrenLoadedOrCleared(bool loaded)
{
    HandleMemberChange(true, [&](bool &held) {
        // Observers hear of a clear before the members go and of a load after they are made; an
        // observer that disposes this object ends the handling.
        if (!loaded) {
            Tell(&TExploreObserver::ChildrenCleared);
            if (m_disposed)
                return;
        }
        LoadOrClearChildren(loaded);
        UpdateOperations();
        if (loaded) {
            Tell(&TExploreObserver::ChildrenLoaded);
            if (m_disposed)
                return;
        } else {
            MakeCheckPending();
        }
        ChildStateRule(Children()->ChangedCount() > 0, held);
        if (loaded)
            MakeCheckPending();
    });
}

void TExploreObject::ChildLinked(TExploreObject *child, bool added)
{
    HandleMemberChange(true, [&](bool &held) {
        if (added)
            Tell(&TExploreObserver::ChildAdded, child);
        else
            Tell(&TExploreObserver::ChildRemoved, child);
        if (m_disposed)
            return;
        if (!added)
            MakeCheckPending();
        // Only an added member with pending edits counts as a change; otherwise the list's
        // ChangedCount decides.
        ChildStateRule(added && child->EditState() != ZaVEdit::Unchanged, held);
        if (added)
            MakeCheckPending();
    });
}

void TExploreObject::ChildRenamed(TExploreObject *child)
{
    HandleMemberChange(true, [&](bool &) { NameChanged(child); });
}

void TExploreObject::ChildMoved(TExploreObject *child)
{
    HandleMemberChange(true, [&](bool &) {
        Tell(&TExploreObserver::ChildMoved, child);
        if (m_disposed)
            return;
        MakeCheckPending();
    });
}

// ---------------------------------------------------------------- links and operations

void TExploreObject::SetParent(TExploreObject *parent)
{
    if (parent == m_parent)
        return;
    if (TExploreObject *old = m_parent) {
        // Parked until it has a new parent; the old parent stays its parent for the hooks.
        Park(old->Children()->Remove(this));
        LinkChanged(old, false, false);
        old->LinkChanged(this, false, true);
    }
    // Cleared first, so TakeFromOwner looks straight in the parked map.
    m_parent = nullptr;
    if (parent) {
        TOwned owned = TakeFromOwner();
        // An object that is neither listed nor parked, such as one already disposed, cannot be
        // linked.
        if (!owned)
            RaiseInternalError(QStringLiteral("an explore object without an owner was linked"));
        parent->Children()->Append(std::move(owned));
        m_parent = parent;
        LinkChanged(parent, true, false);
        parent->LinkChanged(this, true, true);
    }
}

bool TExploreObject::NeedsOpen() const
{
    // True when the open state differs from whether the object can open or close.
    return IsOpen() != ((m_capabilities & ZaVOp::OpenClose) != 0);
}

TEProperties *TExploreObject::Properties() const
{
    if (!m_properties)
        m_properties = std::make_unique<TEProperties>(const_cast<TExploreObject *>(this));
    return m_properties.get();
}

void TExploreObject::EnsureLoaded()
{
    Properties()->Load();
    Children()->Load();
}

void TExploreObject::Refresh()
{
    if (!(m_enabledOps & ZaVOp::Refresh))
        RaiseNotSupported();
    // A negative result means the object was disposed during the refresh, so its operations are
    // not updated.
    if (RunBusy(ZaVBusy::Refreshing, [](TExploreObject *self) { self->DoRefresh(); }) >= 0)
        UpdateOperations();
}

void TExploreObject::SetOpen(bool open)
{
    if (open == IsOpen())
        return;
    if (!(m_enabledOps & ZaVOp::OpenClose))
        RaiseNotSupported();
    Tell(&TExploreObserver::OpeningOrClosing, open);
    DoSetOpen(open);
}

void TExploreObject::SetCapabilities(TOperationSet set)
{
    m_capabilities = set;
    UpdateOperations();
}

void TExploreObject::ChangeCapabilities(TOperationSet add, TOperationSet remove)
{
    SetCapabilities(add | (m_capabilities & ~remove));
}

void TExploreObject::SetOperations(TOperationSet enable, TOperationSet disable)
{
    // Example: disabled {Apply}, enable {Apply}, disable {Data} gives disabled {Data}; operations
    // named in neither set keep their old state. Observers receive the previous set, and only when
    // it changed.
    m_disabledOps = disable | (m_disabledOps & ~enable);
    const TOperationSet previous = m_enabledOps;
    m_enabledOps = m_capabilities & ~m_disabledOps;
    if (m_enabledOps != previous)
        Tell(&TExploreObserver::OperationsChanged, previous);
}

QString TExploreObject::GetOldName() const
{
    return m_oldName && !m_oldName->isEmpty() ? *m_oldName : m_name;
}

void TExploreObject::ValidateName(QString &name)
{
    if (!IsWellFormedText(name))
        throw EZaVError::Fmt(QString::fromLatin1(ZaVText::NotValidText), {name});
    RaiseIfError(CheckName(name));
    // MakeName with unique false returns the name unchanged.
    name = MakeName(name, false);
}

TExploreObject *TExploreObject::FindByPath(const QString &path)
{
    TScanner scanner;
    scanner.SetText(path);
    TExploreObject *current = this;
    // Example: "../x" from o climbs to o's parent, the '/' is consumed as a step that stays put,
    // and "x" is then looked up among the parent's children.
    if (scanner.CharIs(0, u'/')) {
        // From the root of this object's tree: its context's, else the root it hangs from.
        if (m_context && m_context->Root()) {
            current = m_context->Root();
        } else {
            while (current->m_parent)
                current = current->m_parent;
            // Without a context root, a leading '/' only resolves when the topmost ancestor is a
            // TZaVRoot; otherwise the result is null.
            if (!current->InheritsFrom(ClassOf<TZaVRoot>()))
                current = nullptr;
        }
        scanner.Advance();
    }
    while (current && scanner.InBounds())
        current = current->FindStep(scanner);
    return current;
}

void TExploreObject::ShowMe()
{
    Tell(&TExploreObserver::ShowMe);
}

void TExploreObject::PlaceInParent()
{
    if (m_parent && m_parent->Children()->OrderCompare())
        m_parent->Children()->MoveToSortedPlace(this, true);
}

void TExploreObject::ClearChildren()
{
    if (!m_children)
        return;
    // Keeps released members from being freed while the loop still reads items.back().
    TDeferredFree later;
    std::vector<TOwned> &items = m_children->m_items;
    while (!items.empty()) {
        TExploreObject *member = items.back().get();
        // A member whose own operation still runs outlives this call: it leaves the list
        // now (parked), so that nothing reaches it through a list whose owner may be gone.
        if (member->m_busyCount > 0)
            member->SetParent(nullptr);
        // Release ends the list's hold; at count 0 the member reaches -1, and Dispose takes it out
        // of this list from the back.
        if (!member->m_disposed)
            member->Release();
        if (!items.empty() && items.back().get() == member) {
            // A member already being torn down: cut the link from both sides; its teardown
            // finds it parked.
            Children()->Forget(member);
            Park(std::move(items.back()));
            items.pop_back();
            member->m_parent = nullptr;
        }
    }
}

// ---------------------------------------------------------------- property shortcuts

TEProperty *TExploreObject::GetProperty(const QString &name)
{
    return Properties()->GetProperty(name);
}

void TExploreObject::SetPropertyValue(const QString &name, const QVariant &value, bool tell)
{
    TEProperty *property = GetProperty(name);
    property->StoreValue(value);
    // The object hears of the change only when tell is set.
    if (tell)
        PropertyChanged(property);
}

void TExploreObject::SetPropertyChecked(const QString &name, const QVariant &value)
{
    GetProperty(name)->SetValueChecked(value);
}

QString TExploreObject::GetPropertyText(const QString &name, int level)
{
    return GetProperty(name)->GetText(level);
}

void TExploreObject::SetPropertyText(const QString &name, const QString &text)
{
    GetProperty(name)->SetText(1, text);
}
