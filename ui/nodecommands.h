#pragma once

// TNodeCommands: the Object menu's commands as the main window runs them on its active
// explore object (Open/Close, New, Delete, Rename, Apply, Cancel, Save As, Refresh, and the drop
// of a dragged object). Each asks its question when confirmations are on, runs the object's
// public operation with errors reported, and selects the object that results.

#include <QString>

#include <functional>

class TDbExplorerForm;
class TExploreObject;

// The questions of Confirm.
enum class TQuestion { Delete, Rename, Apply, Cancel };

class TNodeCommands {
public:
    explicit TNodeCommands(TDbExplorerForm &window) : m_window(window) {}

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

    TDbExplorerForm &m_window;
};
