/*
 * Runs a window's object commands on its active explore object and reaches the window only through
 * the TCommandWindow interface. Most commands follow one path: end any label edit or inspector
 * input, beep when the object does not offer the operation, ask Confirm, then pass the operation
 * to RunNodeCommand. RunNodeCommand wraps it in BeginUpdate/EndUpdate, a wait cursor and Guarded
 * error reporting. Commands that create objects (New, Save As, drop) finish through
 * AdoptNewObject, which closes the creation step, names the result and selects it. Persistent
 * model indexes tell whether an object is still in its tree after an operation that may rebuild or
 * drop rows.
 */
#include "ui/nodecommands.h"

#include "config/adminforms.h"
#include "databases/admincontext.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "framework/errors.h"
#include "framework/exploreobject.h"
#include "framework/helpcontexts.h"
#include "framework/userinterface.h"
#include "shell/session.h"
#include "ui/errorhandler.h"
#include "ui/explorermodel.h"
#include "ui/propexplbox.h"
#include "ui/windowcommands.h"

#include <QAction>
#include <QApplication>
#include <QPersistentModelIndex>
#include <QScopeGuard>
#include <QTimer>

QModelIndex TNodeCommands::RowOf(const TExploreObject *object) const
{
    TExplorerTree *tree = m_window.TreeOf(object);
    // No showing tree gives an invalid index, which callers read as "not in any tree".
    return tree ? tree->Model()->IndexOf(object) : QModelIndex();
}

bool TNodeCommands::Confirm(TQuestion question, TExploreObject *object, const QString &newName)
{
    // Delete and Rename are asked about only for an unchanged object that derives from TERoot and
    // does not offer Apply. In every other case the answer is yes without a question.
    if ((question == TQuestion::Delete || question == TQuestion::Rename) &&
        (object->EditState() != ZaVEdit::Unchanged || !object->InheritsFrom(ClassOf<TERoot>()) ||
         (object->EnabledOps() & ZaVOp::Apply)))
        return true;
    // Applying a pending delete, or cancelling an object that is still new, ends with the object
    // gone, so the question is worded as a delete.
    if ((question == TQuestion::Apply && object->EditState() == ZaVEdit::Deleted) ||
        (question == TQuestion::Cancel && object->EditState() == ZaVEdit::New))
        question = TQuestion::Delete;
    QString text;
    switch (question) {
    case TQuestion::Delete:
        text = QStringLiteral("Delete %1?").arg(object->Name());
        break;
    case TQuestion::Rename:
        text = QStringLiteral("Rename %1 to %2?").arg(object->Name(), newName);
        break;
    case TQuestion::Apply:
        text = QStringLiteral("Save all edits to %1?").arg(object->Name());
        break;
    case TQuestion::Cancel:
        text = QStringLiteral("Cancel all edits to %1?").arg(object->Name());
        break;
    }
    // With confirmations switched off, the command goes ahead without showing the message.
    if (!m_window.Commands()->IsChecked(TCommand::ShowConfirms))
        return true;
    return ShowMessage(m_window.UI(), QStringLiteral("Confirm"), text,
                       TMsgButton::Ok | TMsgButton::Cancel,
                       TMsgIcon::Confirmation) == TMsgButton::Ok;
}

void TNodeCommands::OpenOrClose()
{
    TExploreObject *o = m_window.ActiveObject();
    if (!o)
        return;
    TExplorerTree *tree = m_window.CurrentTree();
    // Its row stays while the object is in its tree (and so alive).
    const QPersistentModelIndex row = RowOf(o);
    // The row is collapsed before closing, so the view does not keep an expanded branch whose
    // children are being let go.
    if (o->IsOpen()) {
        if (tree)
            tree->collapse(tree->Model()->IndexOf(o));
        // The first argument is true, so the pages are filled again when the update ends.
        RunNodeCommand(
            true, [](TExploreObject *x) { x->SetOpen(false); }, o);
    } else {
        RunNodeCommand(
            true, [](TExploreObject *x) { x->SetOpen(true); }, o);
    }
    // Opening rebuilds the node's children and may move the selection: the object stays active.
    if (row.isValid() && m_window.ActiveObject() != o)
        m_window.SetActiveObject(o);
    TExploreObject *now = m_window.ActiveObject();
    // The Open tool button's checked state follows whichever object is active afterwards, which
    // may be none.
    m_window.Commands()->Action(TCommand::ToolOpen)->setChecked(now && now->IsOpen());
    m_window.UpdateCommands();
}

void TNodeCommands::RefreshNode()
{
    TExploreObject *o = m_window.ActiveObject();
    TExplorerTree *tree = m_window.CurrentTree();
    if (!o || !tree)
        return;
    // Objects that do not offer Refresh get a beep and no change.
    if (!(o->EnabledOps() & ZaVOp::Refresh)) {
        m_window.UI().Beep();
        return;
    }
    // A node whose children are read again in place stays expanded; one whose children were
    // let go is expanded again, reading them.
    // Its row stays while the object is in its tree (and so alive), the tree with it.
    const QPersistentModelIndex row = tree->Model()->IndexOf(o);
    const bool expanded = tree->isExpanded(row);
    RunNodeCommand(
        false, [](TExploreObject *x) { x->Refresh(); }, o);
    // The node is reloaded and expanded again only if four things hold: it was expanded, it is
    // still in the tree, it is still the shown object, and the refresh left it collapsed.
    if (expanded && row.isValid() && o == m_window.ShownObject() && !tree->isExpanded(row)) {
        Guarded([this, o] {
            TWaitCursor wait(m_window.UI());
            o->EnsureLoaded();
        });
        // Loading runs framework code that may remove the row, so validity is checked again before
        // expanding.
        if (row.isValid())
            tree->expand(row);
    }
    // The pages were filled before the children were read again: the count follows them.
    if (row.isValid())
        m_window.ShowStatusOf(o);
}

void TNodeCommands::NewObject()
{
    if (TExplorerTree *tree = m_window.CurrentTree())
        tree->EndEdit(false);
    TExploreObject *o = m_window.ActiveObject();
    if (!o)
        return;
    if (!(o->EnabledOps() & ZaVOp::New)) {
        m_window.UI().Beep();
        return;
    }
    QVariant argument;
    // Database and Db nodes need a driver for their child, so the user picks one of the engine's
    // drivers first. That choice becomes the argument of CreateChild.
    if (o->InheritsFrom(ClassOf<TDatabases>()) || o->InheritsFrom(ClassOf<TDb>())) {
        QStringList drivers;
        // If the driver names cannot be read, the error has already been reported and nothing is
        // created.
        if (!Guarded([&] { drivers = EngineSession(*o).GetDriverNames(); }))
            return;
        std::optional<QString> driver =
            AdminForms(o->Context()).NewAlias(TNewAliasRequest{drivers, HelpContext::NewAlias});
        if (!driver)
            return;  // Cancel ends the command silently
        argument = *driver;
    }
    m_window.BeginUpdate();
    {
        // The guard ends the update even when the creation throws, and ends it before the label
        // edit below starts.
        auto end = qScopeGuard([this] { m_window.EndUpdate(); });
        Guarded([&] {
            TExploreObject *child = o->CreateChild(argument);
            AdoptNewObject(child, QString(), true);
        });
    }
    TExploreObject *now = m_window.ActiveObject();
    TExplorerTree *tree = m_window.CurrentTree();
    // The edit below runs only when a new object other than the parent became active.
    if (!now || !tree || now == o)
        return;
    const QModelIndex index = tree->Model()->IndexOf(now);
    // Objects without open/close are expanded at once with the children they already have.
    if (!(now->Capabilities() & ZaVOp::OpenClose))
        tree->ExpandLoaded(index);
    // A renamable new object opens straight into label editing so the user can name it.
    if (now->EnabledOps() & ZaVOp::Rename) {
        tree->setFocus();
        tree->edit(index);
    }
}

void TNodeCommands::AdoptNewObject(TExploreObject *x, const QString &name, bool unique)
{
    if (!x)
        return;
    // Until the end of its creation step x is held (the edit hold of a created child, the
    // creation hold of a linked copy): nothing frees it before endCreation ends that hold. The
    // end of that hold may tear it down; it stays readable until this command ends.
    const TExploreObject::TDeferredFree hold;
    auto select = [&] {
        if (!x->Disposed())
            m_window.SetActiveObject(x);
    };
    // Run quietly: a framework error goes to the status bar.
    auto endCreation = [&] {
        try {
            if (x->BusyMode() == ZaVBusy::Editing)
                x->EndEdit();
            else if (x->BusyMode() == ZaVBusy::Creating && x->BusyCount() > 0)
                x->EndBusyAndCheck(ZaVBusy::Idle);
        } catch (const EZaVError &e) {
            m_window.SetStatusText(e.Message());
        }
    };
    try {
        try {
            // An empty name with no Rename offer keeps the object's name. Otherwise MakeName
            // builds the name from the given or current name, and unique decides whether MakeName
            // may alter it to avoid a clash.
            if (!name.isEmpty() || (x->EnabledOps() & ZaVOp::Rename))
                x->Rename(x->MakeName(name.isEmpty() ? x->Name() : name, unique));
        } catch (...) {
            endCreation();
            throw;
        }
        endCreation();
        // Apply runs only when a name was given (Save As and drop) and the object still exists and
        // offers Apply.
        if (!x->Disposed() && !name.isEmpty() && (x->EnabledOps() & ZaVOp::Apply))
            x->Apply();
    } catch (...) {
        // The object is selected on the failing path too, unless it was torn down.
        select();
        throw;
    }
    select();
}

void TNodeCommands::DeleteObject()
{
    TExplorerTree *tree = m_window.CurrentTree();
    // True drops a label edit in progress, since the object is about to go.
    if (tree)
        tree->EndEdit(true);
    TExploreObject *o = m_window.ActiveObject();
    if (!o)
        return;
    if (!(o->EnabledOps() & ZaVOp::Delete)) {
        m_window.UI().Beep();
        return;
    }
    if (!Confirm(TQuestion::Delete, o))
        return;
    // The row is collapsed before the delete so no expanded children stay shown.
    if (tree)
        tree->collapse(tree->Model()->IndexOf(o));
    RunNodeCommand(
        false, [](TExploreObject *x) { x->Delete(); }, o);
}

void TNodeCommands::RenameObject()
{
    TExplorerTree *tree = m_window.CurrentTree();
    TExploreObject *o = m_window.ActiveObject();
    if (!tree || !o || !(o->EnabledOps() & ZaVOp::Rename)) {
        m_window.UI().Beep();
        return;
    }
    tree->setFocus();
    // Starts the label edit on the current row. The typed name comes back through Renamed.
    tree->edit(tree->currentIndex());
}

void TNodeCommands::Renamed(TExploreObject *object, const QString &text)
{
    m_window.BeginUpdate();
    // Its row stays while the object is in its tree (and so alive).
    const QPersistentModelIndex row = RowOf(object);
    Guarded([&] {
        QString name = text;
        // ValidateName may change the name it is given or throw. An unchanged result does not call
        // Rename at all.
        object->ValidateName(name);
        if (name != object->Name() && Confirm(TQuestion::Rename, object, name))
            object->Rename(name);
    });
    if (row.isValid()) {
        TExplorerTree *tree = m_window.TreeOf(object);
        // The row is repainted whether or not the rename happened, so a refused name returns to
        // the stored one.
        tree->Model()->UpdateObject(object);
        // Selected again once the editor has closed.
        QTimer::singleShot(0, tree, [this, row] {
            if (row.isValid())
                m_window.SetActiveObject(TExplorerModel::ObjectOf(row));
        });
    }
    m_window.EndUpdate();
}

void TNodeCommands::CommitInput(bool cancel)
{
    TExplorerTree *tree = m_window.CurrentTree();
    if (!tree)
        return;
    tree->EndEdit(cancel);
    // The value being typed into the inspector is stored before the command runs.
    TPropExplBox *inspector = m_window.Inspector();
    // Focus on the inspector or any of its children means a value may be half typed.
    if (inspector->isAncestorOf(QApplication::focusWidget()) ||
        QApplication::focusWidget() == inspector) {
        // Cancel leaves the typed value unstored. Either way, focus moves back to the tree.
        if (!cancel)
            inspector->Commit(TPropExplBox::TCommit::IfModified);
        tree->setFocus();
    }
}

void TNodeCommands::ApplyObject()
{
    // The inspector value is stored first so that Apply includes it.
    CommitInput(false);
    TExploreObject *o = m_window.ActiveObject();
    if (!o)
        return;
    if (!(o->EnabledOps() & ZaVOp::Apply)) {
        m_window.UI().Beep();
        return;
    }
    if (Confirm(TQuestion::Apply, o))
        RunNodeCommand(
            false, [](TExploreObject *x) { x->Apply(); }, o);
}

void TNodeCommands::CancelObject()
{
    // True drops any typed but unstored inspector value before the edits are cancelled.
    CommitInput(true);
    TExploreObject *o = m_window.ActiveObject();
    if (!o)
        return;
    if (!(o->EnabledOps() & ZaVOp::Cancel)) {
        m_window.UI().Beep();
        return;
    }
    if (Confirm(TQuestion::Cancel, o))
        RunNodeCommand(
            false, [](TExploreObject *x) { x->Cancel(); }, o);
}

void TNodeCommands::SaveAsObject()
{
    if (TExplorerTree *tree = m_window.CurrentTree())
        tree->EndEdit(false);
    TExploreObject *o = m_window.ActiveObject();
    QAction *saveAs = m_window.Commands()->Action(TCommand::SaveAs);
    // The action's enabled state may be stale, so it is recomputed once. The command beeps only if
    // the action is still disabled, and then takes whichever object is active.
    if (!o || !saveAs->isEnabled()) {
        m_window.UpdateCommands();
        if (!saveAs->isEnabled()) {
            m_window.UI().Beep();
            return;
        }
        o = m_window.ActiveObject();
    }
    TSaveAsRequest request;
    request.ObjectName = o->Name();
    request.HelpContext = HelpContext::SaveAs;
    request.Accept = [o](QString &name) {
        o->ValidateName(name);
        return true;
    };
    const std::optional<QString> chosen = m_window.UI().SaveAs(request);
    if (!chosen)
        return;
    const QString n = *chosen;
    // The offered operations are read before any change, because the pending rename below can
    // alter them.
    const TOperationSet offered = o->EnabledOps();
    m_window.BeginUpdate();
    auto end = qScopeGuard([this] { m_window.EndUpdate(); });
    Guarded([&] {
        // A pending rename is undone first, so the object keeps its stored name and the copy takes
        // the chosen one.
        if (o->GetOldName() != o->Name() && (offered & ZaVOp::Rename))
            o->Rename(o->GetOldName());
        // Saving under the object's own name does nothing when it is unchanged and applies it when
        // Apply is offered. Otherwise a copy is made as for any other name.
        if (n == o->Name()) {
            if (o->EditState() == ZaVEdit::Unchanged)
                return;
            if (offered & ZaVOp::Apply) {
                o->Apply();
                return;
            }
        }
        TExploreObject *copy = o->Parent()->LinkObject(o, TLinkKind::Copy);
        // unique is false, so the copy keeps exactly the name the dialog accepted. A non-empty
        // name also makes AdoptNewObject apply it.
        AdoptNewObject(copy, n, false);
    });
}

bool TNodeCommands::CanDrop(TExploreObject *dragged, TExploreObject *target) const
{
    if (!dragged || !target)
        return false;
    quint32 kinds = 0;
    // An error while asking leaves kinds at 0, so the drop is refused.
    Guarded([&] { kinds = target->GetLinkKinds(dragged); });
    return kinds != 0;
}

void TNodeCommands::DropOn(TExploreObject *dragged, TExploreObject *target)
{
    if (!CanDrop(dragged, target))
        return;
    m_window.BeginUpdate();
    auto end = qScopeGuard([this] { m_window.EndUpdate(); });
    Guarded([&] {
        TExploreObject *parent = dragged->Parent();
        const TObjectKind kind = dragged->GetKind();
        // The target counts as a sibling when it is the dragged object's parent or shares that
        // parent.
        const bool sibling = target == parent || (target->Parent() && target->Parent() == parent);
        // A column or column reference dropped within its own parent becomes a reference when the
        // target allows one. Every other drop is a copy.
        const TLinkKind link =
            (kind == ZaVKind::Column || kind == ZaVKind::ColumnReference) && sibling &&
                    (target->GetLinkKinds(dragged) & LinkKindBit(TLinkKind::Reference))
                ? TLinkKind::Reference
                : TLinkKind::Copy;
        TExploreObject *copy = target->LinkObject(dragged, link);
        // The copy starts from the dragged object's name, and unique lets MakeName change it when
        // that name is taken.
        AdoptNewObject(copy, dragged->Name(), true);
    });
}

bool TNodeCommands::RunNodeCommand(bool forceRefresh,
                                   const std::function<void(TExploreObject *)> &operation,
                                   TExploreObject *object)
{
    m_window.BeginUpdate();
    auto end = qScopeGuard([this] { m_window.EndUpdate(); });
    // The page refresh is requested before the operation, so EndUpdate refills the pages even when
    // the operation fails.
    if (forceRefresh)
        m_window.RequestPageRefresh();
    // Returns false when Guarded caught and reported an error.
    return Guarded([&] {
        TWaitCursor wait(m_window.UI());
        operation(object);
    });
}
