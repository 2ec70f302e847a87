#pragma once

// Actions: named commands an explore object offers besides the fixed ones. TERegisteredAction
// objects are registered once, process-wide, for a class and type name of object and decide
// per object whether they are offered, enabled or disabled.

#include "framework/classinfo.h"
#include "framework/helpcontexts.h"

#include <QList>
#include <QString>

class TEAction;
class TExploreObject;

// Action states (GetState): shown disabled, shown enabled, or not shown for that object.
enum class TActionState { Disabled, Enabled, NotOffered };
namespace ZaVAction {
using enum TActionState;
}  // namespace ZaVAction

class TEActions : public TZaVObject {
public:
    TEActions() = default;
    // Frees every action.
    ~TEActions() override;
    TEActions(const TEActions &) = delete;
    TEActions &operator=(const TEActions &) = delete;

    const QList<TEAction *> &Items() const { return m_items; }
    virtual int Count();
    virtual TEAction *Item(int index);

    // The first action whose Caption equals caption exactly, or null.
    TEAction *Find(const QString &caption);
    // Find, or EZaVError "Object %s does not exist".
    TEAction *Get(const QString &caption);

private:
    friend class TEAction;
    QList<TEAction *> m_items;
};

// The one process-wide registry of registered actions.
class TERegisteredActions : public TEActions {
public:
    static TERegisteredActions &Instance();
    // Frees the registry and its actions (unit finalization); the next Instance() makes a
    // new, empty one.
    static void Free();
};

class TEAction : public TZaVObject {
public:
    // Appends the action to owner (when given); the owner frees it.
    explicit TEAction(TEActions *owner);
    ~TEAction() override;
    TEAction(const TEAction &) = delete;
    TEAction &operator=(const TEAction &) = delete;

    TEActions *Owner() const { return m_owner; }
    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption) { m_caption = caption; }
    THelpContext HelpContext() const { return m_helpContext; }
    void SetHelpContext(THelpContext context) { m_helpContext = context; }

    // 1 when the object has no pending edits, otherwise 0.
    virtual TActionState GetState(TExploreObject *object);
    // dynamic operation; default nothing
    virtual void Execute(TExploreObject *object);

private:
    friend class TEActions;
    TEActions *m_owner = nullptr;
    QString m_caption;
    THelpContext m_helpContext = THelpContext::None;
};

class TERegisteredAction : public TEAction {
public:
    // Registers the action in TERegisteredActions::Instance().
    TERegisteredAction(TExploreClass forClass, const QString &caption, const QString &typeName);

    TExploreClass ForClass() const { return m_forClass; }
    const QString &TypeName() const { return m_typeName; }

    TActionState GetState(TExploreObject *object) override;

private:
    TExploreClass m_forClass;
    QString m_typeName;
};

// Runs action on object: nothing for a null action; EZaVError "Operation not supported"
// unless its state is 1.
void RunAction(TEAction *action, TExploreObject *object);
