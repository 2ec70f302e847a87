/*
 * Keeps action lists that own their actions, a process-wide registry of registered actions made on
 * first use, and the rule for whether an action is offered, enabled or disabled for an explore
 * object. An action joins its owner's list when it is constructed and leaves it when it is
 * destroyed, so list and actions stay in step; RunAction checks GetState before it calls Execute.
 */
#include "framework/actions.h"

#include "framework/errors.h"
#include "framework/exploreobject.h"

#include <QtAlgorithms>

#include <memory>
#include <utility>

namespace {

// Made on first use; freed by Free, at the latest when the program ends.
std::unique_ptr<TERegisteredActions> g_registeredActions;

}  // namespace

// ---------------------------------------------------------------- TEActions

TEActions::~TEActions()
{
    // The list is emptied and each owner link cut before deleting, so the action destructors do
    // not try to remove themselves from the list being walked.
    const QList<TEAction *> doomed = std::exchange(m_items, {});
    for (TEAction *action : doomed)
        action->m_owner = nullptr;
    qDeleteAll(doomed);
}

int TEActions::Count()
{
    return int(m_items.size());
}

TEAction *TEActions::Item(int index)
{
    if (index < 0 || index >= m_items.size())
        RaiseListIndexError(index);
    return m_items.at(index);
}

TEAction *TEActions::Find(const QString &caption)
{
    // Goes through the virtual Count and Item, so a derived list that overrides them is searched
    // as it presents itself.
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        TEAction *action = Item(i);
        if (action->Caption() == caption)
            return action;
    }
    return nullptr;
}

TEAction *TEActions::Get(const QString &caption)
{
    if (TEAction *action = Find(caption))
        return action;
    throw EZaVError::Fmt(QString::fromLatin1(ZaVText::ObjectDoesNotExist), {caption});
}

TERegisteredActions &TERegisteredActions::Instance()
{
    // A registered action constructed after Free is placed in a new, empty registry made here.
    if (!g_registeredActions)
        g_registeredActions.reset(new TERegisteredActions);
    return *g_registeredActions;
}

void TERegisteredActions::Free()
{
    g_registeredActions.reset();
}

// ---------------------------------------------------------------- TEAction

TEAction::TEAction(TEActions *owner) : m_owner(owner)
{
    if (m_owner)
        m_owner->m_items.append(this);
}

TEAction::~TEAction()
{
    if (m_owner)
        m_owner->m_items.removeOne(this);
}

TActionState TEAction::GetState(TExploreObject *object)
{
    return object->EditState() == ZaVEdit::Unchanged ? ZaVAction::Enabled : ZaVAction::Disabled;
}

void TEAction::Execute(TExploreObject *)
{
}

TERegisteredAction::TERegisteredAction(TExploreClass forClass, const QString &caption,
                                       const QString &typeName)
    : TEAction(&TERegisteredActions::Instance()), m_forClass(forClass), m_typeName(typeName)
{
    SetCaption(caption);
}

TActionState TERegisteredAction::GetState(TExploreObject *object)
{
    // A null class or an empty type name sets no limit; an object failing either test is not
    // offered the action, otherwise the base rule applies (enabled only while the object has no
    // pending edits).
    if (m_forClass && !object->InheritsFrom(m_forClass))
        return ZaVAction::NotOffered;
    if (!m_typeName.isEmpty() && object->GetTypeName() != m_typeName)
        return ZaVAction::NotOffered;
    return TEAction::GetState(object);
}

void RunAction(TEAction *action, TExploreObject *object)
{
    if (!action)
        return;
    if (action->GetState(object) != ZaVAction::Enabled)
        RaiseNotSupported();
    action->Execute(object);
}
