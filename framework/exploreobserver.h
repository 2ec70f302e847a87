#pragma once

// TExploreObserver: what an explore object tells the one observer watching it (the item model
// of the tree that shows it; for a root, the window bound to it), one function per kind of
// change with what that change carries.
// Every function does nothing unless overridden, so an observer names only what it follows.
// The observer is told as the change happens: what the change carries is passed, since the
// object may not hold it yet (an edit state or check level is told before it is stored, the
// opening before it happens). The observer may release objects meanwhile; the framework holds
// them whole until the telling ends.

#include "framework/objectstates.h"

class QString;
class TExploreObject;

// What happened to an object's property list (PropertiesChanged).
enum class TPropertiesChange : quint8 {
    Unloaded = 0,    // the list, or one property, went away
    Loaded = 1,      // the list was loaded, or a property made
    Stored = 2,      // a pending value was stored
    Attributes = 3,  // a property's attributes (read-only, hidden) changed
};

class TExploreObserver {
public:
    TExploreObserver() = default;
    virtual ~TExploreObserver() = default;
    TExploreObserver(const TExploreObserver &) = delete;
    TExploreObserver &operator=(const TExploreObserver &) = delete;

    // The enabled operations changed; previous is the set they replaced.
    virtual void OperationsChanged(TExploreObject * /*sender*/, TOperationSet /*previous*/) {}
    virtual void PropertiesChanged(TExploreObject * /*sender*/, TPropertiesChange /*change*/) {}
    // Asked to open (or close), before it happens.
    virtual void OpeningOrClosing(TExploreObject * /*sender*/, bool /*open*/) {}
    virtual void OpenStateChanged(TExploreObject * /*sender*/, bool /*open*/) {}
    virtual void EditStateChanged(TExploreObject * /*sender*/, TEditState /*state*/) {}
    virtual void CheckStateChanged(TExploreObject * /*sender*/, TCheckLevel /*level*/) {}
    // One child joined the children list, or the whole list was loaded.
    virtual void ChildAdded(TExploreObject * /*sender*/, TExploreObject * /*child*/) {}
    virtual void ChildrenLoaded(TExploreObject * /*sender*/) {}
    // One child left the children list, or the whole list is about to be emptied (told before
    // its members go).
    virtual void ChildRemoved(TExploreObject * /*sender*/, TExploreObject * /*child*/) {}
    virtual void ChildrenCleared(TExploreObject * /*sender*/) {}
    virtual void NameChanged(TExploreObject * /*sender*/, const QString & /*name*/) {}
    // child's sorted place in sender's children list changed.
    virtual void ChildMoved(TExploreObject * /*sender*/, TExploreObject * /*child*/) {}
    // The object asks to be shown and selected.
    virtual void ShowMe(TExploreObject * /*sender*/) {}
    // The object is being torn down (it is still whole while this runs).
    virtual void Destroyed(TExploreObject * /*sender*/) {}
    // What a root tells the window bound to it. The configuration file in use is now file.
    virtual void ConfigFileShown(TExploreObject * /*sender*/, const QString & /*file*/) {}
    // The configuration under the trees is read again: told with starting before, and without
    // after, also when the reading failed.
    virtual void DisplayRebuild(TExploreObject * /*sender*/, bool /*starting*/) {}
};
