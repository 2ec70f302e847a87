#pragma once

// TNodeCommands: the Object menu's commands as the main window runs them on its active
// explore object (Open/Close, New, Delete, Rename, Apply, Cancel, Save As, Refresh, and the drop
// of a dragged object). Each asks its question when confirmations are on, runs the object's
// public operation with errors reported, and selects the object that results.

#include <QModelIndex>
#include <QString>

#include <functional>

class TExploreObject;
class TExplorerTree;
class TPropExplBox;
class TUserInterface;
class TWindowCommands;

// The questions of Confirm.
enum class TQuestion { Delete, Rename, Apply, Cancel };

// What the commands need of the window that runs them.
class TCommandWindow {
public:
    // The user interface of the window's context.
    virtual TUserInterface &UI() const = 0;
    virtual TExploreObject *ActiveObject() const = 0;
    virtual void SetActiveObject(TExploreObject *object) = 0;
    virtual TExplorerTree *CurrentTree() const = 0;
    // The tree that shows object (null when no tree shows it).
    virtual TExplorerTree *TreeOf(const TExploreObject *object) const = 0;
    virtual TExploreObject *ShownObject() const = 0;
    virtual TPropExplBox *Inspector() const = 0;
    virtual TWindowCommands *Commands() const = 0;
    virtual void UpdateCommands() = 0;
    virtual void ShowStatusOf(TExploreObject *x) = 0;
    virtual void SetStatusText(const QString &text) = 0;
    // Nesting of running commands; the pages are filled again at the end when asked.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void RequestPageRefresh() = 0;

protected:
    ~TCommandWindow() = default;
};

class TNodeCommands {
public:
    explicit TNodeCommands(TCommandWindow &window) : m_window(window) {}

    void OpenOrClose();
    void RefreshNode();
    void NewObject();
    void DeleteObject();
    void RenameObject();
    // The end of a label edit in the tree: text is the new name typed.
    void Renamed(TExploreObject *object, const QString &text);
    void ApplyObject();
    void CancelObject();
    void SaveAsObject();
    bool CanDrop(TExploreObject *dragged, TExploreObject *target) const;
    void DropOn(TExploreObject *dragged, TExploreObject *target);
    // Runs operation on object inside an update with a wait cursor; forceRefresh refreshes
    // the pages at its end. False when it failed (the error was reported).
    bool RunNodeCommand(bool forceRefresh, const std::function<void(TExploreObject *)> &operation,
                        TExploreObject *object);

private:
    bool Confirm(TQuestion question, TExploreObject *object, const QString &newName = {});
    // Ends the creation of a new or copied object x, names it and selects it.
    void AdoptNewObject(TExploreObject *x, const QString &name, bool unique);
    // Ends the edit of a label and stores the value typed into the inspector (unless cancel).
    void CommitInput(bool cancel);

    // The row of object in the tree that shows it (invalid: none does).
    QModelIndex RowOf(const TExploreObject *object) const;

    TCommandWindow &m_window;
};
