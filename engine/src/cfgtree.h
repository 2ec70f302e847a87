// The engine's configuration tree: nodes named without regard to case, each with an optional
// section of NAME=VALUE settings kept in their stored order.
//
// A tree keeps all its nodes, settings and texts in one arena (a few large blocks released
// together), and the bytes of the file it was read from: names and settings read from a file
// point into those bytes, so that a large file costs a few allocations to load and one sweep to
// free. Edits allocate from the arena; what they replace stays there until the tree goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velko {

// A setting handed out of the engine, with its own copy of name and value.
struct CfgEntry {
    std::string name;
    std::string value;
};

// The blocks of one tree, and the file bytes it was read from. Small items share blocks of
// kBlockSize bytes, each mapped at an address that is a multiple of that size and starting
// with the arena's address, so that a node finds its arena from its own address instead of
// carrying it; an item of more than half a block gets a block of its own from the heap.
class CfgArena {
public:
    static constexpr size_t kBlockSize = size_t(256) << 10;

    CfgArena() = default;
    ~CfgArena();
    CfgArena(const CfgArena &) = delete;
    CfgArena &operator=(const CfgArena &) = delete;

    void *Allocate(size_t size, size_t align);
    // The item at p (of which the first used bytes matter) with room for size bytes: an item
    // with a block of its own is resized in it, without a copy left behind; any other is
    // copied into new room, the old staying until the arena goes.
    void *Resize(void *p, size_t used, size_t size, size_t align);
    // Room in a shared block (at most half a block), for what Of must find the arena of.
    void *AllocateShared(size_t size, size_t align);
    // The arena whose AllocateShared gave the memory at p.
    static CfgArena &Of(const void *p);
    // A copy of text followed by a NUL byte.
    const char *Copy(std::string_view text);
    std::string &Source() { return m_source; }

private:
    // The head of a shared block (mapped) or of a block of one item (from the heap). The two
    // kinds are chained apart, so that heap blocks are only ever reachable from the heap.
    struct Block {
        Block *next;
        CfgArena *arena;
    };
    Block *m_shared = nullptr;
    Block *m_own = nullptr;
    char *m_next = nullptr;
    char *m_end = nullptr;
    std::string m_source;
};

// One stored NAME=VALUE setting: its text, the name up to the first "=", the value up to the end
// of the line. Values never hold line breaks or NUL (the checks of every writer refuse them).
class CfgSetting {
public:
    explicit CfgSetting(const char *text) : m_text(text) {}
    std::string_view Text() const;
    std::string_view Name() const;
    std::string_view Value() const;

private:
    const char *m_text;
};

// Settings being put together before they go into a tree: stored order, one per name.
class CfgSection {
public:
    const std::vector<CfgEntry> &Entries() const { return m_entries; }
    const CfgEntry *Find(std::string_view name) const;
    // Replaces the value of an existing name or appends the entry.
    void Set(std::string_view name, std::string_view value);

private:
    std::vector<CfgEntry> m_entries;
};

// An array carved from the arena: count and capacity, then the items.
template<class T>
struct CfgArray {
    uint32_t count;
    uint32_t capacity;
    T *Items() { return reinterpret_cast<T *>(this + 1); }
    const T *Items() const { return reinterpret_cast<const T *>(this + 1); }
};

class CfgNode;

// The children of a node in name order (without regard to case), as (upper-case key, node).
template<class Node>
class CfgChildRange {
public:
    class iterator {
    public:
        explicit iterator(CfgNode *const *p) : m_p(p) {}
        std::pair<std::string_view, Node *> operator*() const;
        iterator &operator++()
        {
            ++m_p;
            return *this;
        }
        bool operator!=(const iterator &o) const { return m_p != o.m_p; }
        bool operator==(const iterator &o) const { return m_p == o.m_p; }

    private:
        CfgNode *const *m_p;
    };
    CfgChildRange(CfgNode *const *begin, size_t size) : m_begin(begin), m_size(size) {}
    iterator begin() const { return iterator(m_begin); }
    iterator end() const { return iterator(m_begin + m_size); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Node *operator[](size_t i) const { return m_begin[i]; }

private:
    CfgNode *const *m_begin;
    size_t m_size;
};

class CfgNode {
public:
    CfgNode(const CfgNode &) = delete;
    CfgNode &operator=(const CfgNode &) = delete;

    std::string_view Name() const { return {m_name, m_nameLen}; }
    // The name in upper case: the key nodes are ordered and found by.
    std::string_view Key() const
    {
        return {m_ownKey ? reinterpret_cast<const char *>(this + 1) : m_name, m_nameLen};
    }
    // A node that came with a section of its own (possibly empty) rather than only as a parent.
    bool HasSection() const { return m_hasSection; }
    void MarkSection() { m_hasSection = true; }

    std::span<const CfgSetting> Settings() const;
    const CfgSetting *Find(std::string_view name) const;
    std::optional<std::string_view> Value(std::string_view name) const;
    // Copies of the settings, for handing out.
    std::vector<CfgEntry> Entries() const;
    // Replaces the value of an existing name (keeping its spelling) or appends the setting.
    void Set(std::string_view name, std::string_view value);
    // Replaces all settings.
    void SetSettings(const std::vector<CfgEntry> &entries);
    // Removes the setting of that name (any letter case); false when there is none.
    bool Remove(std::string_view name);

    CfgChildRange<const CfgNode> Children() const;
    CfgChildRange<CfgNode> Children();
    const CfgNode *Child(std::string_view name) const;
    CfgNode *Child(std::string_view name);
    CfgNode &EnsureChild(std::string_view name);
    bool RemoveChild(std::string_view name);
    // Replaces (or adds) the child of that name by a copy of node.
    CfgNode &PutChild(const CfgNode &node);

private:
    friend class CfgTree;
    friend class CfgReader;
    CfgNode(const char *name, uint32_t nameLen, bool ownKey)
        : m_name(name), m_nameLen(nameLen), m_ownKey(ownKey)
    {
    }
    // A new node in arena named by the text at name, which must live as long as the tree.
    static CfgNode *Create(CfgArena &arena, const char *name, size_t nameLen);
    // Where a child of that name is or would go; *found tells which.
    size_t ChildPosition(std::string_view name, bool *found) const;
    // A new child at position pos whose name is stored at name already (the arena or the source).
    CfgNode &InsertChild(size_t pos, const char *name, size_t nameLen);
    void AppendSettings(std::span<const CfgSetting> settings);
    // Gives back the room for children the node has beyond its count.
    void TrimChildren();
    void CopyFrom(const CfgNode &other);

    CfgArena &Arena() const { return CfgArena::Of(this); }

    // The arrays of settings and of children, either of them absent. One word holds them: the
    // address of the one array a node has, tagged with which it is, or that of a pair of both.
    struct Both {
        CfgArray<CfgSetting> *settings;
        CfgArray<CfgNode *> *children;
    };
    static constexpr uintptr_t kSettingsOnly = 1, kChildrenOnly = 2, kBoth = 3;
    CfgArray<CfgSetting> *SettingsArray() const;
    CfgArray<CfgNode *> *ChildrenArray() const;
    void SetArrays(CfgArray<CfgSetting> *settings, CfgArray<CfgNode *> *children);
    void SetSettingsArray(CfgArray<CfgSetting> *settings) { SetArrays(settings, ChildrenArray()); }
    void SetChildrenArray(CfgArray<CfgNode *> *children) { SetArrays(SettingsArray(), children); }

    const char *m_name;
    uintptr_t m_arrays = 0;
    uint32_t m_nameLen;
    bool m_ownKey;  // the key follows the node; else the name is its own key (no lower case)
    bool m_hasSection = false;
};

template<class Node>
std::pair<std::string_view, Node *> CfgChildRange<Node>::iterator::operator*() const
{
    return {(*m_p)->Key(), *m_p};
}

// Splits "\A\B\C" into its components; nullopt for a malformed path (an empty component, a
// control character, a component over 127 bytes). "\" and "" give no components.
std::optional<std::vector<std::string>> SplitPath(std::string_view path);
std::string JoinPath(const std::vector<std::string> &parts);

// Orders an upper-case key against a name in any case (negative, zero, positive).
int CompareKey(std::string_view key, std::string_view name);

class CfgTree {
public:
    CfgTree();
    CfgTree(const CfgTree &other);
    CfgTree(CfgTree &&other) noexcept;
    CfgTree &operator=(const CfgTree &other);
    CfgTree &operator=(CfgTree &&other) noexcept;
    ~CfgTree();

    CfgNode &Root() { return *m_root; }
    const CfgNode &Root() const { return *m_root; }
    const CfgNode *Find(const std::vector<std::string> &parts) const;
    CfgNode *Find(const std::vector<std::string> &parts);
    CfgNode &Ensure(const std::vector<std::string> &parts);
    bool Remove(const std::vector<std::string> &parts);
    bool Empty() const { return m_root->Children().empty(); }

    // The bytes the tree was read from (empty for a tree built in memory), and whether writing
    // the tree as read gives exactly those bytes again (the UTF-8 form as the writer lays it out).
    std::string_view Source() const { return m_arena->Source(); }
    bool SourceIsWritten() const { return m_sourceIsWritten; }

private:
    friend class CfgReader;
    std::unique_ptr<CfgArena> m_arena;
    CfgNode *m_root;
    bool m_sourceIsWritten = false;
};

}  // namespace velko
