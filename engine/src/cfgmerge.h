// Three-way comparison of configurations, object by object: what this process changed since it
// read a file, what another application changed in it meanwhile, and where both changed the same
// object. Objects are aliases and drivers (a child of \DATABASES or \DRIVERS with all its
// sections), the system sections (\SYSTEM\INIT, each format under \SYSTEM\FORMATS) and the own
// section of any node above them.
#pragma once

#include "cfgfile.h"
#include "cfgtree.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velko {

// One object as the three configurations hold it (NULL where one has none).
struct CfgMergeItem {
    std::vector<std::string> path;
    bool ownSection = false;  // only the node's own section: its children are objects of their own
    const CfgNode *base = nullptr;
    const CfgNode *theirs = nullptr;
    const CfgNode *mine = nullptr;
    bool mineChanged = false;
    bool theirsChanged = false;
    // Both changed it, and not in the same way.
    bool Conflict() const { return mineChanged && theirsChanged; }
};

// Calls visit for every object of base or theirs that theirs changed or that mine changed,
// mine looked up at the same path (objects only mine holds are left out: only this process
// added them). Both changed in the same way counts as changed by theirs alone.
void WalkChangedObjects(const CfgNode &base, const CfgNode &theirs, const CfgNode &mine,
                        const std::function<void(const CfgMergeItem &)> &visit);

// Whether two nodes hold the same object (with ownSection, only their own sections).
bool SameObject(const CfgNode *a, const CfgNode *b, bool ownSection);

// Whether text is a configuration file in that form that holds exactly tree's configuration
// (whatever its comments and layout).
bool SameConfiguration(const CfgTree &tree, std::string_view text, CfgForm form);

// Puts theirs' version of an object into tree (removing it when theirs has none).
void TakeObject(CfgTree &tree, const CfgMergeItem &item);

// One node as a merge setting by setting leaves it: its section and its children.
struct CfgMergedNode {
    std::string name;
    bool hasSection = false;
    std::vector<CfgEntry> entries;
    std::vector<CfgMergedNode> children;
};

// A setting that both changed, each in its own way (nullopt: removed).
struct CfgSettingConflict {
    std::vector<std::string> section;  // below the object ({} for its own settings)
    std::string name;
    std::optional<std::string> theirs;
    std::optional<std::string> mine;
};

// Merges three versions of one object (base or mine may be NULL; with ownSection only the
// node's own settings) setting by setting: a setting that only one side changed has that
// side's value, one that both changed differently is a conflict (added to *conflicts) and has
// theirs' value with takeTheirs, else mine's. Sections likewise.
CfgMergedNode MergeSettings(const CfgNode *base, const CfgNode *theirs, const CfgNode *mine,
                            bool ownSection, bool takeTheirs,
                            std::vector<CfgSettingConflict> *conflicts);

// Puts a merged node into tree at path (replacing the node there whole, or with ownSection only
// its settings).
void PutMerged(CfgTree &tree, const std::vector<std::string> &path, const CfgMergedNode &node,
               bool ownSection);

// Whether two objects hold the same sections and settings, whatever their names.
bool SameContent(const CfgNode &a, const CfgNode &b);

// How an object is named to the user: alias DEMO, driver PARADOX, or its path.
std::string DescribeObject(const std::vector<std::string> &path);

// Where two texts laid out as the writer lays them out differ, widened to object boundaries
// that both share: base[begin, baseEnd) against theirs[begin, theirsEnd); the bytes before and
// after are the same in both. nullopt when they differ in their first line.
struct CfgTextRegion {
    size_t begin = 0;
    size_t baseEnd = 0;
    size_t theirsEnd = 0;
};
// base is given as runs of bytes that follow each other (a spliced save as written).
std::optional<CfgTextRegion> DifferingRegion(std::span<const std::string_view> base,
                                             std::string_view theirs);
// The bytes [begin, end) of runs that follow each other.
std::string CopyRange(std::span<const std::string_view> runs, size_t begin, size_t end);

// Whether the objects of theirs[region] sort after the object before the region and before
// the one after it, so that theirs is laid out in path order as a whole.
bool RegionInOrder(std::string_view theirs, const CfgTextRegion &region);

}  // namespace velko
