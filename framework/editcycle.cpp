// The edit cycle of TExploreObject: edit states, check levels and the public edit
// operations (new, rename, delete, edit, text, link, apply, cancel).

#include "framework/exploreobject.h"

#include "framework/explorelist.h"
#include "framework/property.h"

#include <QSet>

namespace {

void RequireOperation(const TExploreObject *object, TOperationSet operation)
{
    if (!(object->EnabledOps() & operation))
        RaiseNotSupported();
}

// The threshold above which a check request of a level is only recorded.
int CheckThreshold(TCheckLevel level)
{
    switch (level) {
    case ZaVCheck::None:
        return 32767;
    case ZaVCheck::Pending:
        return 0;
    default:
        return -1;
    }
}

// The hook of Apply (mode 6) or Cancel (mode 7).
void RunSettleHook(TExploreObject *self, TBusyMode mode)
{
    if (mode == ZaVBusy::Applying)
        self->DoApply();
    else
        self->DoCancel();
}

}  // namespace

void TExploreObject::RaiseEditState(TEditState state)
{
    if (state > m_editState || (state == ZaVEdit::Unchanged && m_editState != ZaVEdit::Unchanged))
        SetEditState(state);
}

TOperationSet TExploreObject::SetEditState(TEditState state)
{
    TellParent([&](TExploreList &list) { list.ChildEditStateChanged(this, state); });
    if (state != m_editState)
        Tell(&TExploreObserver::EditStateChanged, state);
    m_editState = state;
    switch (state) {
    case ZaVEdit::Unchanged:
        m_oldName.reset();
        if (m_properties && m_properties->ChangedCount() > 0)
            m_properties->SetAllPendingStates(TEditState::Unchanged);
        if (Children()->ChangedCount() > 0)
            Children()->SetChildrenState(ZaVEdit::Unchanged);
        SetCheckLevel(ZaVCheck::None);
        break;
    case ZaVEdit::New:
    case ZaVEdit::Deleted:
        if (const QString old = OldName(); !old.isEmpty())
            SetName(old);
        m_oldName.reset();
        Properties()->SetAllPendingStates(state);
        Children()->SetChildrenState(state);
        if (state == ZaVEdit::Deleted)
            SetCheckLevel(ZaVCheck::None);
        else
            Check(ZaVCheck::Pending);
        break;
    default:
        Check(ZaVCheck::Pending);
        break;
    }
    return UpdateOperations();
}

void TExploreObject::SetCheckLevel(TCheckLevel level)
{
    Tell(&TExploreObserver::CheckStateChanged, level);
    m_checkLevel = level;
    TellParent([&](TExploreList &list) { list.ChildCheckLevelChanged(level); });
    if (m_busyCount >= 0)
        UpdateOperations();
}

void TExploreObject::Check(TCheckLevel level)
{
    if (!(level > m_checkLevel || (level == ZaVCheck::None && m_checkLevel != ZaVCheck::None)))
        return;
    if (m_editState < ZaVEdit::ChildrenChanged || m_editState > ZaVEdit::New)
        return;
    if (m_busyCount < 0) {
        SetCheckLevel(ZaVCheck::None);
        return;
    }
    if (m_busyMode == ZaVBusy::Checking || m_busyCount > CheckThreshold(level)) {
        SetCheckLevel(level);
        return;
    }
    try {
        RunCheck(TCheckCollector::Automatic());
    } catch (const EZaVError &) {
        // An automatic check shows its failure as the check level, never as an error.
    }
}

void TExploreObject::RunCheck(TCheckCollector *collector)
{
    TBusyScope busy(this, ZaVBusy::Checking);
    const bool automatic = collector == TCheckCollector::Automatic();
    const int entriesBefore = collector && !automatic ? collector->Count() : 0;
    try {
        if (!automatic || m_busyCount == 1) {
            DoCheck(collector);
            if (automatic)
                Check(NeedsOpen() ? ZaVCheck::None : Children()->MaxCheckLevel());
            else
                Check(!collector || collector->Count() <= entriesBefore ? ZaVCheck::None
                                                                        : ZaVCheck::Failed);
        } else {
            // An automatic check while another operation runs: look, but do not run DoCheck.
            TCheckLevel level = Properties()->MaxCheckLevel();
            if (level == ZaVCheck::None && !NeedsOpen())
                level = Children()->MaxCheckLevel();
            Check(level == ZaVCheck::Failed ? ZaVCheck::Failed : ZaVCheck::Pending);
        }
    } catch (const EZaVError &) {
        Check(ZaVCheck::Failed);
        if (TCheckCollector::Raises(collector))
            throw;
    }
    busy.End();
}

void TExploreObject::CheckIfPending(TCheckCollector *collector)
{
    if (m_checkLevel != ZaVCheck::None)
        RunCheck(collector);
}

void TExploreObject::ReportError(TCheckCollector *collector, TZaVObject *subject,
                                 TZaVErrorPtr error)
{
    if (!error)
        return;
    if (TCheckCollector::Raises(collector))
        throw EZaVError(*error);
    collector->Add(error->Message(), subject);
}

void TExploreObject::DoCheck(TCheckCollector *collector)
{
    ReportError(collector, this, CheckName(m_name));
    if (m_enabledOps & ZaVOp::TextEditable)
        ReportError(collector, this, CheckText(GetText(0)));
    if (m_editState > ZaVEdit::ChildrenChanged)
        Properties()->CheckAll(collector);
    if (!NeedsOpen())
        Children()->CheckPending(collector);
}

TExploreObject *TExploreObject::CreateChild(const QVariant &argument)
{
    if (!NeedsOpen())
        EnsureLoaded();
    RequireOperation(this, ZaVOp::New);
    TExploreObject *child = nullptr;
    try {
        DoCreateChild(child, argument);
    } catch (...) {
        if (child && child->m_busyCount > 0) {
            child->Check(ZaVCheck::Failed);
            child->EndBusy(ZaVBusy::Idle);
        }
        throw;
    }
    if (!child)
        return nullptr;
    // The creation hold becomes the edit hold that EndEdit gives up.
    if (child->m_busyCount > 0)
        child->m_busyMode = ZaVBusy::Editing;
    return child;
}

void TExploreObject::Rename(const QString &name)
{
    if (!NeedsOpen())
        EnsureLoaded();
    RequireOperation(this, ZaVOp::Rename);
    const int count = RunBusy(ZaVBusy::Editing, [&name](TExploreObject *self) {
        self->RaiseEditState(ZaVEdit::Modified);
        self->Check(ZaVCheck::Pending);
        const QString final = self->MakeName(name, false);
        if (final != self->m_name)
            self->DoRename(final);
    });
    if (count == 0 && m_checkLevel != ZaVCheck::None)
        ReportError(nullptr, this, CheckName(name));
}

void TExploreObject::Delete()
{
    if (!NeedsOpen())
        EnsureLoaded();
    RequireOperation(this, ZaVOp::Delete);
    RunBusy(ZaVBusy::Editing, [](TExploreObject *self) { self->DoDelete(); });
}

void TExploreObject::BeginEdit()
{
    if (!NeedsOpen())
        EnsureLoaded();
    RequireOperation(this, ZaVOp::Edit);
    if (m_busyMode != ZaVBusy::Idle && m_busyMode != ZaVBusy::Editing)
        RaiseNotSupported();
    BeginBusy(ZaVBusy::Editing);
    RaiseEditState(ZaVEdit::Modified);
}

void TExploreObject::EndEdit()
{
    if (m_busyMode != ZaVBusy::Editing)
        RaiseNotSupported();
    const int count = EndBusy(m_busyCount > 1 ? ZaVBusy::Editing : ZaVBusy::Idle);
    if (count == 0)
        CheckIfPending(nullptr);
}

QString TExploreObject::GetText(int level)
{
    if (level < 2 && m_editState == ZaVEdit::Deleted)
        return {};
    return DoGetText(level);
}

void TExploreObject::SetText(const QString &text)
{
    if (!NeedsOpen())
        EnsureLoaded();
    RequireOperation(this, ZaVOp::Text);
    const int count = RunBusy(ZaVBusy::Editing, [&text](TExploreObject *self) {
        self->RaiseEditState(ZaVEdit::Modified);
        self->Check(ZaVCheck::Pending);
        self->DoSetText(text);
    });
    if (count == 0 && m_checkLevel != ZaVCheck::None)
        ReportError(nullptr, this, CheckText(text));
}

TExploreObject *TExploreObject::LinkObject(TExploreObject *object, TLinkKind kind)
{
    if (!NeedsOpen())
        EnsureLoaded();
    if (int(kind) < 0 || int(kind) > 7 || !(GetLinkKinds(object) & LinkKindBit(kind)))
        RaiseNotSupported();
    TExploreObject *result = object;
    try {
        DoLink(result, kind);
    } catch (...) {
        if (result && result != object && result->m_busyCount > 0) {
            result->Check(ZaVCheck::Failed);
            result->EndBusy(ZaVBusy::Idle);
        }
        throw;
    }
    return result;
}

namespace {

// Apply and Cancel: allowed on an idle object that is unchanged or offers the operation.
void SettleEdits(TExploreObject *object, TOperationSet operation, TBusyMode mode)
{
    if (!object->NeedsOpen())
        object->EnsureLoaded();
    if (object->BusyCount() != 0 ||
        (object->EditState() != ZaVEdit::Unchanged && !(object->EnabledOps() & operation)))
        RaiseNotSupported();
    if (object->EditState() == ZaVEdit::Unchanged)
        return;
    // A failed apply may have released the object; it stays whole until this ends.
    TExploreObject::TDeferredFree later;
    try {
        object->RunBusy(mode, [mode](TExploreObject *self) { RunSettleHook(self, mode); });
    } catch (const EZaVError &) {
        throw;
    } catch (...) {
        // Not a check that failed but the writing (the engine refused it, the file could not
        // be saved): the edits' own check decides whether Apply is offered again, so that the
        // user can retry once the cause is gone.
        if (mode == ZaVBusy::Applying && !object->Disposed() && object->BusyCount() == 0) {
            try {
                object->Check(ZaVCheck::None);
            } catch (...) {
                // The failure of the apply is the one to report.
            }
        }
        throw;
    }
}

}  // namespace

void TExploreObject::Apply()
{
    SettleEdits(this, ZaVOp::Apply, ZaVBusy::Applying);
}

void TExploreObject::Cancel()
{
    SettleEdits(this, ZaVOp::Cancel, ZaVBusy::Cancelling);
}

void TExploreObject::FinishChildren()
{
    const TBusyMode mode = m_busyMode;
    if (mode != ZaVBusy::Applying && mode != ZaVBusy::Cancelling)
        RaiseNotSupported();
    if (!Children()->Loaded() || Children()->ChangedCount() == 0)
        return;
    // Every changed member is settled once, in list order. Settling may move members (a
    // cancelled rename takes its member back to its sorted place), remove them or change
    // others, so each member is looked at again before it is settled, and the changed members
    // are taken again until none is left unsettled. Members removed are freed only after the
    // loop, so that no new object takes a visited one's address.
    TDeferredFree later;
    QSet<TExploreObject *> visited;
    for (bool settled = true; settled;) {
        settled = false;
        for (TExploreObject *member : Children()->ChangedMembers()) {
            if (member->m_parent != this || member->m_disposed ||
                member->m_editState == ZaVEdit::Unchanged || visited.contains(member) ||
                member->m_busyMode == ZaVBusy::Applying ||
                member->m_busyMode == ZaVBusy::Cancelling)
                continue;
            visited.insert(member);
            settled = true;
            try {
                member->RunBusy(mode, [mode](TExploreObject *self) { RunSettleHook(self, mode); });
            } catch (const EAbortOp &) {
                // A silent abort skips only this member.
            }
        }
    }
}

void TExploreObject::FinishSelf()
{
    const bool applying = m_busyMode == ZaVBusy::Applying;
    if (applying) {
        const QList<TEPropertyDef *> definitions = Properties()->Items();
        for (TEPropertyDef *definition : definitions) {
            auto *property = dynamic_cast<TEProperty *>(definition);
            if (property && property->PendingState() != ZaVEdit::Unchanged)
                property->Commit();
        }
    }
    const TEditState removal = applying ? ZaVEdit::Deleted : ZaVEdit::New;
    if (m_editState == removal) {
        SetParent(nullptr);
        Release();
        return;
    }
    if (Children()->ChangedCount() > 0)
        return;
    if (const QString old = OldName(); !applying && !old.isEmpty())
        SetName(old);
    m_oldName.reset();
    RaiseEditState(ZaVEdit::Unchanged);
}
