#pragma once

// TEObjects: the explore objects of the metadata-driven layer. Each belongs to a TERoot (a root
// belongs to itself), can always refresh (dropping its loaded children and properties), and can
// take over the editable property values of another object (used when an alias is copied).
// TEObject and TEObjectSet are the objects a root holds: an object of some kind (a table of an
// open database) and a set of objects of one kind ("Tables").

#include "framework/exploreobject.h"

class TERoot;

class TEObjects : public TExploreObject {
    MYR_EXPLORE_CLASS(TEObjects, TExploreObject)

public:
    explicit TEObjects(TExploreObject *parent);

    // The root the object belongs to (itself for a root); made under another TEObjects, an
    // object belongs to that one's root.
    TERoot *Root() const { return m_root; }
    void SetRoot(TERoot *root) { m_root = root; }

    // Drops the children and the loaded properties (both reloaded on the next access), then
    // the inherited refresh.
    void DoRefresh() override;
    // For every property of source whose namesake here is editable now, takes the source's
    // display text.
    virtual void CopyPropertyValues(TExploreObject *source);

protected:
    ~TEObjects() override = default;

private:
    TERoot *m_root = nullptr;
};

// An object of a root, of a kind the root knows (a table, a view, a procedure).
class TEObject : public TEObjects {
    MYR_EXPLORE_CLASS(TEObject, TEObjects)

public:
    explicit TEObject(TExploreObject *parent) : TEObjects(parent) {}

protected:
    ~TEObject() override = default;
};

// A set of objects of one kind under a root ("Tables", "Views"); the Summary page lists it.
class TEObjectSet : public TEObjects {
    MYR_EXPLORE_CLASS(TEObjectSet, TEObjects)

public:
    explicit TEObjectSet(TExploreObject *parent) : TEObjects(parent) {}

protected:
    ~TEObjectSet() override = default;
};
