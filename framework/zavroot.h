#pragma once

// The root of the explorer tree. TZaVRoot has no parent; its children are the top-level trees,
// one per registered top-level class; it gives paths their origin "/", carries the window's
// "System Data" and "EnableEdits" flags and reloads the definition text when refreshed.
// TZaVForm has the main window bound to it, which the framework knows only through TZaVWindow.
// TDbXMYRAdmin is the class the program instantiates.

#include "framework/classinfo.h"
#include "framework/context.h"
#include "framework/exploreobject.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TZaVForm;

// The main window as the root sees it: owned beside the root (by the program's main), bound to
// a root or to none. It observes the root: a root torn down while a window is bound unbinds it
// first, and a window freed while bound leaves the root first. Its owner frees it before the
// root, so that it stores its settings while the tree is still whole.
class TZaVWindow {
public:
    virtual ~TZaVWindow();
    TZaVWindow() = default;
    TZaVWindow(const TZaVWindow &) = delete;
    TZaVWindow &operator=(const TZaVWindow &) = delete;
    // The window's ZaVRoot property: binds (builds the trees, copies its EnableEdits switch into
    // the root) or, with null, unbinds.
    virtual void SetZaVRoot(TZaVForm *root) = 0;
    // The observer the bound root tells of its changes (ConfigFileShown, DisplayRebuild); null:
    // the window follows none.
    virtual TExploreObserver *RootObserver() { return nullptr; }

private:
    friend class TZaVForm;
    TZaVForm *m_boundTo = nullptr;
};

class TZaVRoot : public TExploreObject {
    MYR_EXPLORE_CLASS(TZaVRoot, TExploreObject)

public:
    // A parentless root made with a context is that context's root, and every object created
    // under it shares the context; a second one for the same context is refused with "Internal
    // error: ZaVRoot already exists" before anything changes. Roots of other contexts live
    // beside it.
    explicit TZaVRoot(TExploreObject *parent, TZaVContext *context = nullptr);

    bool ShowSystemData() const { return m_showSystemData; }
    // Stores the flag; when it changed, refreshes every loaded top-level tree that can refresh.
    void SetShowSystemData(bool value);
    bool EditsEnabled() const { return m_editsEnabled; }
    void SetEditsEnabled(bool value) { m_editsEnabled = value; }

    QString GetPath() const override;
    // The root's properties, then one child per top-level class, in list order.
    void LoadChildren() override;
    // Reloads the definition text, empties the value-list cache, refreshes the refreshable
    // top-level trees and reloads the root's properties.
    void DoRefresh() override;

    // Tells the root's observer (the bound window) that file is the configuration file in use.
    void ShowConfigFile(const QString &file);
    // Rebuilds the display after the configuration under the trees changed: runs work with the
    // observer told before (it holds its reactions to tree changes and clears the selection)
    // and after (it selects the first node of the current tree), also when work fails.
    void RebuildDisplay(const std::function<void()> &work);

protected:
    ~TZaVRoot() override;
    void AfterConstruction() override;

private:
    static TExploreObject *RefuseSecondRoot(TExploreObject *parent, const TZaVContext *context);
    // Refreshes each child whose enabled operations include Refresh and that passes the filter.
    void RefreshChildren(bool onlyLoaded);

    bool m_showSystemData = false;
    bool m_editsEnabled = false;
};

class TZaVForm : public TZaVRoot {
    MYR_EXPLORE_CLASS(TZaVForm, TZaVRoot)

public:
    explicit TZaVForm(TExploreObject *parent, TZaVContext *context = nullptr);

    TZaVWindow *Form() const { return m_form; }
    // Unbinds the bound window (if any), binds window (if any, unbinding it from another root
    // first) and returns the window bound before. The windows stay their owners'.
    TZaVWindow *SetForm(TZaVWindow *window);

protected:
    ~TZaVForm() override;
    // Unbinds the bound window first, then destroys the root.
    void BeforeDestruction() override;

private:
    friend class TZaVWindow;
    TZaVWindow *m_form = nullptr;
};

class TDbXMYRAdmin : public TZaVForm {
    MYR_EXPLORE_CLASS(TDbXMYRAdmin, TZaVForm)

public:
    explicit TDbXMYRAdmin(TExploreObject *parent, TZaVContext *context = nullptr)
        : TZaVForm(parent, context)
    {
    }

protected:
    ~TDbXMYRAdmin() override = default;
};

// The top-level class list: the classes whose instances are the root's children, in
// registration order (a class may be registered twice).
void RegisterTopLevelClass(TExploreClass cls);
const QList<TExploreClass> &TopLevelClasses();
// Empties the list (unit finalization).
void FreeTopLevelClasses();
