/*
 * Compares and merges three versions of a configuration tree, and finds where two texts laid out
 * by the writer differ. The three versions are base (as last read or written), theirs (as another
 * application left the file) and mine (this process's tree), and they are compared object by
 * object. Walk pairs the children of base and theirs in key order, looks mine up by key, and
 * reports each object or own section that either side changed. TakeObject, or MergeSettings
 * followed by PutMerged, then turns such an item into changes of a tree: either theirs' version is
 * taken whole, or the object is merged setting by setting into a CfgMergedNode first.
 * DifferingRegion and RegionInOrder work on the text alone: they trim the common start and end,
 * widen the rest to whole objects' header lines, and check that the changed part still sorts
 * between its neighbours. CopyRange reads bytes from the runs of a spliced base.
 */
#include "cfgmerge.h"

#include "text.h"

#include <algorithm>
#include <array>
#include <map>
#include <cstring>
#include <utility>

namespace velko {

namespace {

bool IsFormats(const std::vector<std::string> &path)
{
    return path.size() >= 2 && EqualNoCase(path[0], "SYSTEM") && EqualNoCase(path[1], "FORMATS");
}

// Whole aliases, drivers and system sections are objects; the formats are one level deeper.
bool IsObject(const std::vector<std::string> &path)
{
    // The root (size 0), the first-level groups and \SYSTEM\FORMATS itself are not objects, so
    // Walk reports only their own sections and goes on into their children. For example
    // \SYSTEM\INIT (size 2) is an object, \SYSTEM\FORMATS (size 2) is not, and a format F at
    // \SYSTEM\FORMATS\F (size 3) is.
    return IsFormats(path) ? path.size() == 3 : path.size() == 2;
}

bool SameSettings(const CfgNode *a, const CfgNode *b)
{
    // A missing node counts as one with no settings and no section, so null against an empty
    // sectionless node compares equal.
    const auto sa = a ? a->Settings() : std::span<const CfgSetting>();
    const auto sb = b ? b->Settings() : std::span<const CfgSetting>();
    // Settings are compared by their whole text, byte for byte and in order, so reordering them or
    // changing the case of a name counts as a change.
    if ((a && a->HasSection()) != (b && b->HasSection()) || sa.size() != sb.size())
        return false;
    for (size_t i = 0; i < sa.size(); ++i)
        if (sa[i].Text() != sb[i].Text())
            return false;
    return true;
}

void Walk(const CfgNode *base, const CfgNode *theirs, const CfgNode *mine,
          std::vector<std::string> &path, const std::function<void(const CfgMergeItem &)> &visit)
{
    const bool object = IsObject(path);
    CfgMergeItem item;
    item.ownSection = !object;
    item.base = base;
    item.theirs = theirs;
    item.mine = mine;
    // mineChanged leaves out the case where mine equals theirs, so a change both sides made alike
    // is reported as theirs' alone and Conflict stays false.
    item.theirsChanged = !SameObject(base, theirs, item.ownSection);
    item.mineChanged =
        !SameObject(base, mine, item.ownSection) && !SameObject(theirs, mine, item.ownSection);
    // Only changed items reach visit. The path is copied only then, because the walk's own path
    // vector keeps changing.
    if (item.theirsChanged || item.mineChanged) {
        item.path = path;
        visit(item);
    }
    // An object is compared whole by SameObject, so its children are not walked separately.
    if (object)
        return;
    // The children of base and theirs side by side, both in key order.
    const auto none = CfgChildRange<const CfgNode>(nullptr, 0);
    const auto bc = base ? base->Children() : none;
    const auto tc = theirs ? theirs->Children() : none;
    size_t i = 0, j = 0;
    // A merge-join of two lists sorted by key: each step takes the child with the smaller key, or
    // both children when the keys match. For example, base {A, C} and theirs {B, C} give A alone
    // (theirs null), then B alone (base null), then C from both.
    while (i < bc.size() || j < tc.size()) {
        const CfgNode *b = i < bc.size() ? bc[i] : nullptr;
        const CfgNode *t = j < tc.size() ? tc[j] : nullptr;
        // A side that has run out sorts last, so the other side's remaining children are taken one
        // at a time.
        const int order = !b ? 1 : !t ? -1 : CompareKey(b->Key(), t->Key());
        if (order < 0)
            t = nullptr;
        else if (order > 0)
            b = nullptr;
        i += b ? 1 : 0;
        j += t ? 1 : 0;
        // The path takes base's spelling of the name when base has the child, else theirs'.
        const CfgNode *named = b ? b : t;
        path.emplace_back(named->Name());
        // Children that only mine holds are never reached, because only base's and theirs' lists
        // drive the loop.
        Walk(b, t, mine ? mine->Child(named->Key()) : nullptr, path, visit);
        path.pop_back();
    }
}

// ---- texts laid out as the writer lays them out

// The header line's path split into its first two components ("" when there is no second).
std::pair<std::string_view, std::string_view> HeaderKey(std::string_view text, size_t header)
{
    // The two bytes "[\" are skipped, a closing "]" is dropped and the line's end stops the path.
    // For example "[\DATABASES\DEMO\DB INFO]" gives ("DATABASES", "DEMO"), and "[\SYSTEM]" gives
    // ("SYSTEM", "").
    size_t end = text.find('\n', header);
    if (end == std::string_view::npos)
        end = text.size();
    std::string_view path = text.substr(header, end - header);
    path.remove_prefix(std::min<size_t>(2, path.size()));  // "[\"
    if (!path.empty() && path.back() == ']')
        path.remove_suffix(1);
    const size_t cut = path.find('\\');
    if (cut == std::string_view::npos)
        return {path, {}};
    std::string_view rest = path.substr(cut + 1);
    return {path.substr(0, cut), rest.substr(0, rest.find('\\'))};
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    // a is upper-cased by UpperKey and compared with b through CompareKey, which upper-cases b
    // byte by byte, so ASCII case plays no part in the order.
    return CompareKey(UpperKey(a), b);
}

int CompareKeys(std::pair<std::string_view, std::string_view> a,
                std::pair<std::string_view, std::string_view> b)
{
    const int group = CompareNoCase(a.first, b.first);
    // Orders by the first component, then by the second; deeper components are not compared.
    return group != 0 ? group : CompareNoCase(a.second, b.second);
}

bool SameKey(std::string_view text, size_t a, size_t b)
{
    // Two header lines share a key when their first two components match, as the sections of one
    // alias or driver do.
    return CompareKeys(HeaderKey(text, a), HeaderKey(text, b)) == 0;
}

// The header ("[" at the start of a line) that begins at or before pos; npos when none.
size_t HeaderAtOrBefore(std::string_view text, size_t pos)
{
    // A header at offset 0 is never found, because the search needs the newline before "[", so the
    // file's first line never counts.
    if (pos == 0)
        return std::string_view::npos;
    // rfind from pos - 1 matches a newline at or before pos - 1, so the "[" after it lies at or
    // before pos; the offset of that "[" is returned.
    const size_t at = text.rfind("\n[", pos - 1);
    return at == std::string_view::npos ? at : at + 1;
}

// The header that begins at or after pos; npos when none.
size_t HeaderAtOrAfter(std::string_view text, size_t pos)
{
    if (pos == 0)
        return std::string_view::npos;
    // Searching from pos - 1 lets a header that starts exactly at pos match through the newline
    // before it.
    const size_t at = text.find("\n[", pos - 1);
    return at == std::string_view::npos ? at : at + 1;
}

}  // namespace

bool SameObject(const CfgNode *a, const CfgNode *b, bool ownSection)
{
    // With ownSection only the node's own settings and section flag matter; its children are
    // objects compared on their own.
    if (ownSection)
        return SameSettings(a, b);
    // Two missing nodes are the same. A missing node and a present one differ, even when the
    // present one is empty.
    if (!a || !b)
        return a == b;
    // Names are compared byte for byte, so a change of case in an object's name counts as a
    // change.
    return a->Name() == b->Name() && SameContent(*a, *b);
}

bool SameConfiguration(const CfgTree &tree, std::string_view text, CfgForm form)
{
    CfgForm found = CfgForm::Utf8;
    // A failed read, a different form or any difference in content, names included, gives false.
    // Comments and layout never take part, since only the parsed tree is compared.
    const auto read = ParseCfgText(text, nullptr, &found);
    return read && found == form && SameObject(&read->Root(), &tree.Root(), false);
}

void WalkChangedObjects(const CfgNode &base, const CfgNode &theirs, const CfgNode &mine,
                        const std::function<void(const CfgMergeItem &)> &visit)
{
    std::vector<std::string> path;
    // The walk starts at the root with an empty path, so the root's own section is the first item
    // checked.
    Walk(&base, &theirs, &mine, path, visit);
}

void TakeObject(CfgTree &tree, const CfgMergeItem &item)
{
    if (item.ownSection) {
        // A missing node is created when theirs has the section, but is not created just to be
        // cleared.
        CfgNode *node = item.theirs ? &tree.Ensure(item.path) : tree.Find(item.path);
        if (!node)
            return;
        if (item.theirs && item.theirs->HasSection())
            node->MarkSection();
        // Theirs' settings replace the node's whole list, or an empty list replaces it when theirs
        // has no node.
        node->SetSettings(item.theirs ? item.theirs->Entries() : std::vector<CfgEntry>());
        return;
    }
    // An object path has two or three components, so dropping the last leaves the node that holds
    // the object.
    const std::vector<std::string> parent(item.path.begin(), item.path.end() - 1);
    // PutChild deep-copies theirs' node into this tree's arena and replaces any child with the
    // same key. When theirs has no node the child is removed; a missing parent leaves nothing to
    // remove.
    if (item.theirs)
        tree.Ensure(parent).PutChild(*item.theirs);
    else if (CfgNode *holder = tree.Find(parent))
        holder->RemoveChild(item.path.back());
}

namespace {

std::optional<std::string_view> ValueIn(const CfgNode *node, std::string_view name)
{
    return node ? node->Value(name) : std::nullopt;
}

std::optional<std::string> Owned(std::optional<std::string_view> value)
{
    // The view is copied into an owned string so that a conflict record outlives the trees it came
    // from.
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// Mine's settings with the changes of theirs put in (a section holds a few dozen settings at
// most, so each is looked up by a scan).
std::vector<CfgEntry> MergeEntries(const CfgNode *base, const CfgNode *theirs, const CfgNode *mine,
                                   bool takeTheirs, const std::vector<std::string> &section,
                                   std::vector<CfgSettingConflict> *conflicts)
{
    // Starts from mine's settings, so anything theirs left alone keeps mine's value and position.
    // Only names that theirs holds or base held are examined.
    std::vector<CfgEntry> out = mine ? mine->Entries() : std::vector<CfgEntry>();
    const auto put = [&](std::string_view name, std::optional<std::string_view> value) {
        // Names match case-insensitively. A nullopt value removes the setting, a known name gets
        // the new value in place, and an unknown name is appended at the end.
        const auto at = std::find_if(out.begin(), out.end(),
                                     [&](const CfgEntry &e) { return EqualNoCase(e.name, name); });
        if (!value) {
            if (at != out.end())
                out.erase(at);
        } else if (at != out.end()) {
            at->value = std::string(*value);
        } else {
            out.push_back({std::string(name), std::string(*value)});
        }
    };
    const auto settle = [&](std::string_view name) {
        // The optionals compare by value, nullopt meaning absent. With base X=1: theirs 2 and mine
        // 1 give 2; theirs 2 and mine 2 leave it alone; theirs 2 and mine 3 are a conflict, and 3
        // is kept unless takeTheirs.
        const auto b = ValueIn(base, name), t = ValueIn(theirs, name), m = ValueIn(mine, name);
        if (t == m || t == b)
            return;  // theirs did not change it, or changed it as mine did
        // Only theirs changed it, so mine takes theirs' value, or loses the setting when theirs
        // dropped it.
        if (m == b) {
            put(name, t);
            return;
        }
        // Both changed it differently. The conflict is recorded, with its section path below the
        // object, only when a list was given.
        if (conflicts)
            conflicts->push_back({section, std::string(name), Owned(t), Owned(m)});
        if (takeTheirs)
            put(name, t);
    };
    // Every setting that theirs holds is settled first, which covers its changes and additions.
    // Then come those base held that theirs lacks, which are its removals. Settings only mine
    // holds are never looked at, so they stay.
    if (theirs)
        for (const CfgSetting &setting : theirs->Settings())
            settle(setting.Name());
    if (base)
        for (const CfgSetting &setting : base->Settings())
            if (!theirs || !theirs->Find(setting.Name()))
                settle(setting.Name());
    return out;
}

CfgMergedNode Merge(const CfgNode *base, const CfgNode *theirs, const CfgNode *mine,
                    bool ownSection, bool takeTheirs, std::vector<std::string> &section,
                    std::vector<CfgSettingConflict> *conflicts)
{
    CfgMergedNode node;
    // The merged node takes mine's spelling of the name, then theirs', then base's, so at least
    // one of the three must be non-null.
    node.name = std::string(mine ? mine->Name() : theirs ? theirs->Name() : base->Name());
    node.entries = MergeEntries(base, theirs, mine, takeTheirs, section, conflicts);
    const bool b = base && base->HasSection(), t = theirs && theirs->HasSection(),
               m = mine && mine->HasSection();
    // The section flag follows the same three-way rule. If theirs left it as base had it, mine's
    // flag holds; if mine did, theirs' flag holds; otherwise both changed it alike and t || m
    // equals either. Example: base true, theirs false, mine true gives false.
    node.hasSection = t == b ? m : m == b ? t : t || m;
    if (ownSection)
        return node;
    // The sections of all three, by key.
    std::map<std::string, std::array<const CfgNode *, 3>, std::less<>> children;
    const CfgNode *const sides[3] = {base, theirs, mine};
    for (size_t i = 0; i < 3; ++i)
        if (sides[i])
            for (const auto &[key, child] : sides[i]->Children())
                children[std::string(key)][i] = child;
    for (const auto &[key, three] : children) {
        const auto [b3, t3, m3] = three;
        // A child is dropped when neither theirs nor mine has it. It is also dropped when one side
        // removed it and the other left it as base had it. When one side removed it while the
        // other changed it, the child is kept and merged.
        if ((!t3 && !m3) || (!t3 && SameObject(b3, m3, false)) ||
            (!m3 && SameObject(b3, t3, false)))
            continue;  // removed by both, or by one side while the other left it as it was
        // At least one of m3 and t3 exists here. The child's name is pushed onto the section path
        // for conflicts below it and popped after the recursion.
        section.emplace_back((m3 ? m3 : t3)->Name());
        // Children always merge with ownSection false, so each whole subtree is merged.
        node.children.push_back(Merge(b3, t3, m3, false, takeTheirs, section, conflicts));
        section.pop_back();
    }
    return node;
}

void PutNode(CfgNode &at, const CfgMergedNode &node)
{
    at.SetSettings(node.entries);
    if (node.hasSection)
        at.MarkSection();
    // Each child is reached through EnsureChild, and its merged settings replace any that child
    // held.
    for (const CfgMergedNode &child : node.children)
        PutNode(at.EnsureChild(child.name), child);
}

}  // namespace

CfgMergedNode MergeSettings(const CfgNode *base, const CfgNode *theirs, const CfgNode *mine,
                            bool ownSection, bool takeTheirs,
                            std::vector<CfgSettingConflict> *conflicts)
{
    std::vector<std::string> section;
    // The section path starts empty, so conflicts in the object's own settings record {}.
    return Merge(base, theirs, mine, ownSection, takeTheirs, section, conflicts);
}

void PutMerged(CfgTree &tree, const std::vector<std::string> &path, const CfgMergedNode &node,
               bool ownSection)
{
    if (ownSection) {
        // An empty path means the root's own section.
        CfgNode &at = path.empty() ? tree.Root() : tree.Ensure(path);
        at.SetSettings(node.entries);
        if (node.hasSection)
            at.MarkSection();
        return;
    }
    // A whole node needs a non-empty path. The node is removed first and rebuilt from the merged
    // node, so any child the merge left out is gone. It is re-created under the last component of
    // path, not under node.name.
    CfgNode &holder = tree.Ensure({path.begin(), path.end() - 1});
    holder.RemoveChild(path.back());
    PutNode(holder.EnsureChild(path.back()), node);
}

bool SameContent(const CfgNode &a, const CfgNode &b)
{
    // SameSettings also compares the section flags.
    if (!SameSettings(&a, &b))
        return false;
    const auto ca = a.Children();
    const auto cb = b.Children();
    // Children are compared by position. Both lists are sorted by key, so this lines them up by
    // key. SameObject then checks each child's name and, through SameContent, its whole subtree.
    if (ca.size() != cb.size())
        return false;
    for (size_t i = 0; i < ca.size(); ++i)
        if (!SameObject(ca[i], cb[i], false))
            return false;
    return true;
}

std::string DescribeObject(const std::vector<std::string> &path)
{
    // Group names match case-insensitively. For example {"DATABASES", "DEMO"} gives "alias DEMO",
    // and {"SYSTEM", "INIT"} falls through to JoinPath and gives "\SYSTEM\INIT".
    if (path.size() == 2 && EqualNoCase(path[0], "DATABASES"))
        return "alias " + path[1];
    if (path.size() == 2 && EqualNoCase(path[0], "DRIVERS"))
        return "driver " + path[1];
    if (path.size() == 3 && IsFormats(path))
        return "format " + path[2];
    return JoinPath(path);
}

namespace {

size_t TotalSize(std::span<const std::string_view> runs)
{
    size_t size = 0;
    for (std::string_view run : runs)
        size += run.size();
    return size;
}

// How many bytes a and b have in common at their start.
size_t CommonStart(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    constexpr size_t kStep = 4096;
    size_t same = 0;
    // Whole 4096-byte blocks are compared with memcmp first. The byte loop then finishes inside
    // the first block that differs, or in the short tail, with the same result as a plain byte
    // loop.
    while (same + kStep <= n && std::memcmp(a.data() + same, b.data() + same, kStep) == 0)
        same += kStep;
    while (same < n && a[same] == b[same])
        ++same;
    return same;
}

// How many bytes a and b have in common at their end.
size_t CommonEnd(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    constexpr size_t kStep = 4096;
    size_t same = 0;
    // The same as CommonStart, with the blocks taken from the end backwards.
    while (same + kStep <= n && std::memcmp(a.data() + a.size() - same - kStep,
                                            b.data() + b.size() - same - kStep, kStep) == 0)
        same += kStep;
    while (same < n && a[a.size() - same - 1] == b[b.size() - same - 1])
        ++same;
    return same;
}

}  // namespace

std::string CopyRange(std::span<const std::string_view> runs, size_t begin, size_t end)
{
    std::string out;
    size_t at = 0;
    for (std::string_view run : runs) {
        // Runs sit end to end, each starting at offset at, and each adds its overlap with [begin,
        // end). Example: runs "abc" and "defg" with begin 2 and end 5 give "c" from the first and
        // "de" from the second, so "cde".
        const size_t from = std::max(begin, at), to = std::min(end, at + run.size());
        if (from < to)
            out.append(run.substr(from - at, to - from));
        at += run.size();
    }
    return out;
}

std::optional<CfgTextRegion> DifferingRegion(std::span<const std::string_view> base,
                                             std::string_view theirs)
{
    const size_t baseSize = TotalSize(base);
    // Capping prefix + suffix at the shorter length keeps the common start and end from
    // overlapping. For example, "ab" against "abab" gives prefix 2 and suffix 0, not a suffix of 2
    // as well.
    const size_t shorter = std::min(baseSize, theirs.size());
    size_t prefix = 0;
    // prefix carries on into the next run only while a whole run matches; the first run that
    // differs ends the scan.
    for (std::string_view run : base) {
        const size_t same = CommonStart(run, theirs.substr(prefix));
        prefix += same;
        if (same < run.size())
            break;
    }
    prefix = std::min(prefix, shorter);
    size_t suffix = 0;
    const size_t most = shorter - prefix;
    for (auto it = base.rbegin(); it != base.rend() && suffix < most; ++it) {
        // Each run, from the last backwards, is compared against theirs with its already matched
        // tail cut off.
        const size_t same = CommonEnd(*it, theirs.substr(0, theirs.size() - suffix));
        suffix += same;
        if (same < it->size())
            break;
    }
    suffix = std::min(suffix, most);
    const size_t body = theirs.find('\n');
    // Either theirs has no newline, or the first difference lies at or before the first line's
    // newline; both mean the texts differ in their first line.
    if (body == std::string_view::npos || prefix <= body)
        return std::nullopt;

    // Both texts are the same before prefix and after their last suffix bytes, so object
    // boundaries there are found in theirs alone.
    CfgTextRegion region;
    // The start of the object whose first header line lies wholly in the common part, together
    // with the header before it: there both texts have the same object boundary.
    size_t header = HeaderAtOrBefore(theirs, prefix);
    // Steps back until a header's whole line, newline included, lies before prefix, so a header
    // whose line changed stays inside the region.
    while (header != std::string_view::npos && theirs.find('\n', header) >= prefix)
        header = HeaderAtOrBefore(theirs, header - 1);
    if (header == std::string_view::npos) {
        // No such header, so the region starts right after the first line.
        region.begin = body + 1;
    } else {
        // Steps back over earlier headers with the same two-component key, so the region starts at
        // the object's first section.
        for (size_t before;
             (before = HeaderAtOrBefore(theirs, header - 1)) != std::string_view::npos &&
             SameKey(theirs, before, header);)
            header = before;
        // begin is the newline before that header, so both texts share the bytes [0, begin).
        region.begin = header - 1;
    }
    // The end of the object of the first header in the common end part.
    header = HeaderAtOrAfter(theirs, theirs.size() - suffix);
    region.theirsEnd = theirs.size();
    if (header != std::string_view::npos) {
        size_t next = header;
        // Skips following headers of the same object, so that a section continuing an object begun
        // in the differing part is inside the region. The next header of another object ends the
        // region at its preceding newline; without one, the region runs to the end.
        while ((next = HeaderAtOrAfter(theirs, next + 1)) != std::string_view::npos &&
               SameKey(theirs, next, header)) {
        }
        if (next != std::string_view::npos)
            region.theirsEnd = next - 1;
    }
    // The bytes after theirsEnd lie in the common tail, so they sit at the same distance from the
    // end in base. Example: base 1000 bytes, theirs 1040, theirsEnd 900 give baseEnd 860.
    region.baseEnd = region.theirsEnd + baseSize - theirs.size();
    return region;
}

bool RegionInOrder(std::string_view theirs, const CfgTextRegion &region)
{
    // Only headers before theirsEnd count as inside the region.
    const std::string_view inside = theirs.substr(0, region.theirsEnd);
    const size_t first = HeaderAtOrAfter(inside, region.begin + 1);
    // With no header inside, nothing in the region can be out of order.
    if (first == std::string_view::npos)
        return true;
    const size_t last = HeaderAtOrBefore(inside, inside.size());
    const size_t before = HeaderAtOrBefore(theirs, region.begin);
    // The header before the region must sort strictly below the first one inside it, and the last
    // one inside must sort strictly below the header after it. Keys compare on their first two
    // components only, without regard to case.
    if (before != std::string_view::npos &&
        CompareKeys(HeaderKey(theirs, before), HeaderKey(theirs, first)) >= 0)
        return false;
    const size_t after = HeaderAtOrAfter(theirs, region.theirsEnd + 1);
    return after == std::string_view::npos ||
           CompareKeys(HeaderKey(theirs, last), HeaderKey(theirs, after)) < 0;
}

}  // namespace velko
