#include "framework/zavroot.h"

#include "framework/explorelist.h"
#include "framework/mdmanager.h"
#include "framework/property.h"
#include "framework/valuelistcache.h"

#include <QScopeGuard>

namespace {

QList<TExploreClass> &TopLevelList()
{
    static QList<TExploreClass> list;
    return list;
}

}  // namespace

void RegisterTopLevelClass(TExploreClass cls)
{
    TopLevelList().append(cls);
}

const QList<TExploreClass> &TopLevelClasses()
{
    return TopLevelList();
}

void FreeTopLevelClasses()
{
    TopLevelList().clear();
}

// ---------------------------------------------------------------- TZaVRoot

TExploreObject *TZaVRoot::RefuseSecondRoot(TExploreObject *parent, const TZaVContext *context)
{
    if (!parent && context && context->m_root)
        RaiseInternalError(QStringLiteral("ZaVRoot already exists"));
    return parent;
}

TZaVRoot::TZaVRoot(TExploreObject *parent, TZaVContext *context)
    : TExploreObject(RefuseSecondRoot(parent, context))
{
    if (context) {
        SetContext(context);
        if (!parent)
            context->m_root = this;
    }
    SetCapabilities(Capabilities() | ZaVOp::Refresh | ZaVOp::Apply | ZaVOp::Cancel);
}

TZaVRoot::~TZaVRoot()
{
    if (TZaVContext *context = FindContext(); context && context->m_root == this)
        context->m_root = nullptr;
}

void TZaVRoot::AfterConstruction()
{
    // The name is the class name of the object as made, known only once it is whole.
    SetName(ClassName());
    TExploreObject::AfterConstruction();
}

QString TZaVRoot::GetPath() const
{
    if (!Parent())
        return QStringLiteral("/");
    return TExploreObject::GetPath();
}

void TZaVRoot::LoadChildren()
{
    Properties()->Load();
    // A copy: a top-level class created now must not see classes registered meanwhile.
    const QList<TExploreClass> classes = TopLevelClasses();
    for (TExploreClass cls : classes)
        cls->Create(this);
}

void TZaVRoot::RefreshChildren(bool onlyLoaded)
{
    // Walk a copy: a child may leave the list during its own refresh, which would make an
    // index walk skip the next one. A member that has left is passed over.
    TExploreList *children = Children();
    children->Count();
    const QList<TExploreObject *> members = children->Items();
    for (TExploreObject *child : members) {
        if (children->IndexOf(child) < 0)
            continue;
        if (onlyLoaded && !child->Children()->Loaded())
            continue;
        if (child->EnabledOps() & ZaVOp::Refresh)
            child->Refresh();
    }
}

void TZaVRoot::DoRefresh()
{
    GetManager().Load();
    TValueListCache::Instance().Clear();
    Properties()->Unload();
    RefreshChildren(false);
    Properties()->Load();
}

void TZaVRoot::SetShowSystemData(bool value)
{
    if (value == m_showSystemData)
        return;
    m_showSystemData = value;
    if (Children()->Loaded())
        RefreshChildren(true);
}

void TZaVRoot::ShowConfigFile(const QString &file)
{
    Tell(&TExploreObserver::ConfigFileShown, file);
}

void TZaVRoot::RebuildDisplay(const std::function<void()> &work)
{
    const auto end = qScopeGuard([this] { Tell(&TExploreObserver::DisplayRebuild, false); });
    Tell(&TExploreObserver::DisplayRebuild, true);
    work();
}

// ---------------------------------------------------------------- TZaVForm

TZaVForm::TZaVForm(TExploreObject *parent, TZaVContext *context) : TZaVRoot(parent, context)
{
}

TZaVForm::~TZaVForm() = default;

TZaVWindow *TZaVForm::SetForm(TZaVWindow *window)
{
    TZaVWindow *previous = m_form;
    if (window == previous)
        return previous;
    if (previous) {
        m_form = nullptr;
        SetObserver(nullptr);
        previous->m_boundTo = nullptr;
        previous->SetZaVRoot(nullptr);
    }
    if (window) {
        if (window->m_boundTo)
            window->m_boundTo->SetForm(nullptr);
        m_form = window;
        window->m_boundTo = this;
        SetObserver(window->RootObserver());
        window->SetZaVRoot(this);
    }
    return previous;
}

void TZaVForm::BeforeDestruction()
{
    SetForm(nullptr);
    TZaVRoot::BeforeDestruction();
}

// ---------------------------------------------------------------- TZaVWindow

TZaVWindow::~TZaVWindow()
{
    // What the window itself had to do on leaving (storing its settings) its own destructor
    // did; the root only forgets it.
    if (m_boundTo) {
        m_boundTo->m_form = nullptr;
        m_boundTo->SetObserver(nullptr);
    }
}
