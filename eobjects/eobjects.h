#pragma once

// TEObjects: the explore objects of the metadata-driven layer. Each belongs to a TERoot (a root
// belongs to itself), can always refresh (dropping its loaded children and properties), and can
// take over the editable property values of another object (used when an alias is copied).

#include "framework/exploreobject.h"

class TERoot;

class TEObjects : public TExploreObject {
    MYR_EXPLORE_CLASS(TEObjects, TExploreObject)

public:
    explicit TEObjects(TExploreObject *parent);

    // The root the object belongs to (itself for a root).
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
