/*
 * Holds configuration trees in an arena: nodes, setting texts and their arrays are carved from the
 * arena's blocks and are released only all together, when the arena goes. Small requests are
 * served from mmap blocks aligned to kBlockSize, whose head records the arena, so Of can find the
 * arena from any address inside one. Large requests get malloc blocks of their own, which Resize
 * can realloc in place. Each CfgNode keeps its settings as "name=value" texts and its children
 * sorted by an uppercase key, with both arrays behind one tagged word; any change that needs room
 * allocates from the node's own arena. CfgTree owns the arena and the root, and copying a tree
 * deep-copies every text into a new arena.
 */
#include "cfgtree.h"

#include "text.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace velko {

namespace {

char Upper(char c)
{
    // Only ASCII letters change; other bytes, UTF-8 ones included, stay as they are.
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

template<class T>
CfgArray<T> *NewArray(CfgArena &arena, uint32_t capacity)
{
    // The items start right after the array's head, so the head's size must keep them aligned.
    static_assert(sizeof(CfgArray<T>) % alignof(T) == 0);
    // One allocation holds the head and the items, with capacity * sizeof(T) computed in size_t.
    void *p = arena.Allocate(sizeof(CfgArray<T>) + capacity * sizeof(T),
                             std::max(alignof(CfgArray<T>), alignof(T)));
    auto *array = static_cast<CfgArray<T> *>(p);
    array->count = 0;
    array->capacity = capacity;
    return array;
}

// The array with room for capacity items (at least its count): an array with a block of its own
// grows or shrinks in that block; any other is copied into new room, the old staying behind in
// the arena.
template<class T>
CfgArray<T> *Resized(CfgArena &arena, CfgArray<T> *array, uint32_t capacity)
{
    // Only count items are carried over, since slots past count hold nothing. The caller must give
    // a capacity of at least count.
    const auto bytes = [](uint32_t n) { return sizeof(CfgArray<T>) + n * sizeof(T); };
    const size_t align = std::max(alignof(CfgArray<T>), alignof(T));
    if (!array)
        return NewArray<T>(arena, capacity);
    auto *resized = static_cast<CfgArray<T> *>(
        arena.Resize(array, bytes(array->count), bytes(capacity), align));
    resized->capacity = capacity;
    return resized;
}

const char *SettingText(CfgArena &arena, std::string_view name, std::string_view value)
{
    // One allocation holds "name=value" and a closing NUL: name "A" with value "12" takes 5 bytes,
    // "A=12" and the NUL.
    char *text = static_cast<char *>(arena.Allocate(name.size() + value.size() + 2, 1));
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '=';
    std::memcpy(text + name.size() + 1, value.data(), value.size());
    text[name.size() + 1 + value.size()] = '\0';
    return text;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Arena

CfgArena::~CfgArena()
{
    // Shared blocks stay mapped at exactly kBlockSize bytes after trimming, so each is unmapped
    // with that size. Own blocks came from malloc or realloc, so they go to free. Nothing stored
    // in the blocks has a destructor run.
    while (m_shared) {
        Block *next = m_shared->next;
        munmap(m_shared, kBlockSize);
        m_shared = next;
    }
    while (m_own) {
        Block *next = m_own->next;
        std::free(m_own);
        m_own = next;
    }
}

namespace {

char *Aligned(char *p, size_t align)
{
    // Rounds p up to a multiple of align, which must be a power of two: with align 8, address 9
    // becomes 16 and 16 stays 16.
    return reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(p) + align - 1) &
                                    ~uintptr_t(align - 1));
}

// kBlockSize bytes at a multiple of kBlockSize: a mapping of twice that, trimmed.
void *MapBlock()
{
    constexpr size_t size = CfgArena::kBlockSize;
    // Mapping twice the size guarantees a kBlockSize-aligned stretch of kBlockSize bytes inside
    // the mapping. The unused head and tail are then unmapped, so only the block stays mapped.
    void *p = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    char *start = static_cast<char *>(p);
    char *block = Aligned(start, size);
    if (block != start)
        munmap(start, size_t(block - start));
    if (block + size != start + 2 * size)
        munmap(block + size, size_t(start + 2 * size - (block + size)));
    return block;
}

}  // namespace

void *CfgArena::AllocateShared(size_t size, size_t align)
{
    // Bump allocation in the current shared block: the aligned start plus size must fit before
    // m_end. m_next is null before the first block is mapped.
    if (m_next && Aligned(m_next, align) + size <= m_end) {
        char *p = Aligned(m_next, align);
        m_next = p + size;
        return p;
    }
    // Allocate never sends requests this large here; a direct caller gets bad_alloc, not a block
    // the request would not fit in.
    if (sizeof(Block) + size + align > kBlockSize / 2)
        throw std::bad_alloc();
    // A new block abandons whatever was left of the previous one. Its head records the arena for
    // Of and links the block for the destructor.
    auto *block = static_cast<Block *>(MapBlock());
    block->next = m_shared;
    block->arena = this;
    m_shared = block;
    char *start = Aligned(reinterpret_cast<char *>(block + 1), align);
    m_next = start + size;
    m_end = reinterpret_cast<char *>(block) + kBlockSize;
    return start;
}

void *CfgArena::Allocate(size_t size, size_t align)
{
    // need counts the head and the worst-case alignment padding. Up to half a block is
    // bump-allocated; anything larger gets a malloc block of its own, off the kBlockSize grid,
    // where Of cannot find the arena.
    const size_t need = sizeof(Block) + size + align;
    if (need <= kBlockSize / 2)
        return AllocateShared(size, align);
    auto *block = static_cast<Block *>(std::malloc(need));
    if (!block)
        throw std::bad_alloc();
    block->next = m_own;
    block->arena = this;
    m_own = block;
    // The item may start after block + 1 when align exceeds malloc's alignment, and need includes
    // align bytes for that.
    return Aligned(reinterpret_cast<char *>(block + 1), align);
}

void *CfgArena::Resize(void *p, size_t used, size_t size, size_t align)
{
    // malloc's alignment puts the item of a block of its own right after the block's head.
    if (align <= alignof(std::max_align_t)) {
        // Looks for an own block whose item begins right at block + 1. Only such an item can be
        // moved by realloc, which keeps the head in front of it; anything else falls through to
        // fresh room.
        for (Block **link = &m_own; *link; link = &(*link)->next) {
            Block *block = *link;
            if (reinterpret_cast<char *>(block + 1) != p)
                continue;
            // realloc keeps the first bytes, so the item's used part moves with it, and the list
            // link is updated to the new address.
            auto *moved = static_cast<Block *>(std::realloc(block, sizeof(Block) + size + align));
            if (!moved)
                throw std::bad_alloc();
            *link = moved;
            return moved + 1;
        }
    }
    // Otherwise new room is taken and min(used, size) bytes are copied; the old bytes stay in the
    // arena until it is destroyed.
    void *room = Allocate(size, align);
    std::memcpy(room, p, std::min(used, size));
    return room;
}

CfgArena &CfgArena::Of(const void *p)
{
    // Masking the low bits reaches the block start, where the head holds the arena. This works
    // only for addresses in a shared block, which MapBlock aligns to kBlockSize.
    const auto block = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kBlockSize - 1);
    return *reinterpret_cast<const Block *>(block)->arena;
}

const char *CfgArena::Copy(std::string_view text)
{
    char *p = static_cast<char *>(Allocate(text.size() + 1, 1));
    // The copy is skipped for empty text, whose data pointer may be null.
    if (!text.empty())
        std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

// ------------------------------------------------------------------------------------------------
// Settings

std::string_view CfgSetting::Text() const
{
    // A setting's text ends at the first CR, LF or NUL, so it may end at a line break as well as
    // at a NUL.
    return {m_text, std::strcspn(m_text, "\r\n")};
}

std::string_view CfgSetting::Name() const
{
    const std::string_view text = Text();
    // Text with no '=' is all name.
    return text.substr(0, text.find('='));
}

std::string_view CfgSetting::Value() const
{
    const std::string_view text = Text();
    const size_t eq = text.find('=');
    // Text with no '=' has an empty value.
    return eq == std::string_view::npos ? std::string_view() : text.substr(eq + 1);
}

const CfgEntry *CfgSection::Find(std::string_view name) const
{
    // Returns the first entry whose name matches, case ignored.
    for (const CfgEntry &e : m_entries)
        if (EqualNoCase(e.name, name))
            return &e;
    return nullptr;
}

void CfgSection::Set(std::string_view name, std::string_view value)
{
    // Replaces the value of the first case-insensitive match, keeping the stored spelling of the
    // name, or appends a new entry.
    for (CfgEntry &e : m_entries)
        if (EqualNoCase(e.name, name)) {
            e.value = std::string(value);
            return;
        }
    m_entries.push_back({std::string(name), std::string(value)});
}

// ------------------------------------------------------------------------------------------------
// Nodes

CfgNode *CfgNode::Create(CfgArena &arena, const char *name, size_t nameLen)
{
    const std::string_view text(name, nameLen);
    // A name with no a–z byte is its own uppercase key and needs no copy. Otherwise an uppercase
    // copy is stored right after the node in the same allocation: "Demo" takes 4 more bytes for
    // "DEMO", and "PARADOX" takes none.
    const bool ownKey =
        std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    // Nodes always come from AllocateShared, never from a block of their own, so Of can map a
    // node's address back to its arena. The name pointer is passed on, not copied here.
    void *p = arena.AllocateShared(sizeof(CfgNode) + (ownKey ? nameLen : 0), alignof(CfgNode));
    auto *node = new (p) CfgNode(name, static_cast<uint32_t>(nameLen), ownKey);
    if (ownKey)
        std::transform(text.begin(), text.end(), reinterpret_cast<char *>(node + 1), Upper);
    return node;
}

CfgArray<CfgSetting> *CfgNode::SettingsArray() const
{
    // The low bits of m_arrays, masked with kBoth, say what the rest points to: the settings
    // array, the children array, or a Both pair holding both. Any other tag means neither.
    switch (m_arrays & kBoth) {
    case kSettingsOnly:
        return reinterpret_cast<CfgArray<CfgSetting> *>(m_arrays & ~kBoth);
    case kBoth:
        return reinterpret_cast<const Both *>(m_arrays & ~kBoth)->settings;
    default:
        return nullptr;
    }
}

CfgArray<CfgNode *> *CfgNode::ChildrenArray() const
{
    switch (m_arrays & kBoth) {
    case kChildrenOnly:
        return reinterpret_cast<CfgArray<CfgNode *> *>(m_arrays & ~kBoth);
    case kBoth:
        return reinterpret_cast<const Both *>(m_arrays & ~kBoth)->children;
    default:
        return nullptr;
    }
}

void CfgNode::SetArrays(CfgArray<CfgSetting> *settings, CfgArray<CfgNode *> *children)
{
    // The pair's alignment leaves the tag bits of its address zero, and the assert checks that the
    // arrays' addresses leave them zero too.
    static_assert(alignof(Both) > kBoth);
    const auto tagged = [](const void *p, uintptr_t tag) {
        const auto bits = reinterpret_cast<uintptr_t>(p);
        assert((bits & kBoth) == 0);
        return bits | tag;
    };
    // With at most one array, the pointer itself is stored tagged; a pair made earlier stays
    // behind in the arena.
    if (!settings || !children) {
        m_arrays = settings   ? tagged(settings, kSettingsOnly)
                   : children ? tagged(children, kChildrenOnly)
                              : 0;
        return;
    }
    // A node with both keeps them in a pair of its own, made once.
    auto *both = (m_arrays & kBoth) == kBoth
                     ? reinterpret_cast<Both *>(m_arrays & ~kBoth)
                     : static_cast<Both *>(Arena().AllocateShared(sizeof(Both), alignof(Both)));
    both->settings = settings;
    both->children = children;
    m_arrays = tagged(both, kBoth);
}

std::span<const CfgSetting> CfgNode::Settings() const
{
    const CfgArray<CfgSetting> *array = SettingsArray();
    if (!array)
        return {};
    return {array->Items(), array->count};
}

const CfgSetting *CfgNode::Find(std::string_view name) const
{
    for (const CfgSetting &s : Settings())
        if (EqualNoCase(s.Name(), name))
            return &s;
    return nullptr;
}

std::optional<std::string_view> CfgNode::Value(std::string_view name) const
{
    const CfgSetting *s = Find(name);
    return s ? std::optional<std::string_view>(s->Value()) : std::nullopt;
}

std::vector<CfgEntry> CfgNode::Entries() const
{
    std::vector<CfgEntry> entries;
    entries.reserve(Settings().size());
    for (const CfgSetting &s : Settings())
        entries.push_back({std::string(s.Name()), std::string(s.Value())});
    return entries;
}

void CfgNode::Set(std::string_view name, std::string_view value)
{
    CfgArray<CfgSetting> *array = SettingsArray();
    for (uint32_t i = 0; array && i < array->count; ++i) {
        CfgSetting &s = array->Items()[i];
        if (EqualNoCase(s.Name(), name)) {
            // The new text replaces the old one in place, keeping the stored spelling of the name;
            // the old text stays in the arena.
            s = CfgSetting(SettingText(Arena(), s.Name(), value));
            return;
        }
    }
    const CfgSetting added(SettingText(Arena(), name, value));
    AppendSettings({&added, 1});
}

void CfgNode::SetSettings(const std::vector<CfgEntry> &entries)
{
    // The old array is dropped first, so empty entries leave the node with no settings. The new
    // array has room for exactly entries.size() settings, so the next append grows it.
    SetSettingsArray(nullptr);
    if (entries.empty())
        return;
    CfgArray<CfgSetting> *settings =
        NewArray<CfgSetting>(Arena(), static_cast<uint32_t>(entries.size()));
    for (const CfgEntry &e : entries)
        new (&settings->Items()[settings->count++])
            CfgSetting(SettingText(Arena(), e.name, e.value));
    SetSettingsArray(settings);
}

bool CfgNode::Remove(std::string_view name)
{
    CfgArray<CfgSetting> *array = SettingsArray();
    for (uint32_t i = 0; array && i < array->count; ++i) {
        if (EqualNoCase(array->Items()[i].Name(), name)) {
            CfgSetting *items = array->Items();
            // Shifts the later settings down one place. The capacity and the removed text stay,
            // and only the first match is removed.
            std::memmove(static_cast<void *>(items + i), items + i + 1,
                         (array->count - i - 1) * sizeof(CfgSetting));
            --array->count;
            return true;
        }
    }
    return false;
}

void CfgNode::AppendSettings(std::span<const CfgSetting> settings)
{
    if (settings.empty())
        return;
    CfgArray<CfgSetting> *array = SettingsArray();
    const uint32_t count = array ? array->count : 0;
    // Grows to max(2 × count, count + n): count 4 at capacity 4 plus one setting gives 8, and
    // count 0 plus five gives 5.
    if (!array || count + settings.size() > array->capacity) {
        array = Resized(Arena(), array,
                        std::max<uint32_t>(count * 2, count + uint32_t(settings.size())));
        SetSettingsArray(array);
    }
    // Settings are copied bytewise into the raw slots after count.
    std::memcpy(static_cast<void *>(array->Items() + count), settings.data(),
                settings.size() * sizeof(CfgSetting));
    array->count = count + uint32_t(settings.size());
}

void CfgNode::TrimChildren()
{
    CfgArray<CfgNode *> *children = ChildrenArray();
    // Shrinks the capacity to count. An array in a block of its own shrinks in place through
    // realloc; one in a shared block is copied into room of exactly that size.
    if (children && children->count < children->capacity)
        SetChildrenArray(Resized(Arena(), children, children->count));
}

CfgChildRange<const CfgNode> CfgNode::Children() const
{
    const CfgArray<CfgNode *> *array = ChildrenArray();
    return array ? CfgChildRange<const CfgNode>(array->Items(), array->count)
                 : CfgChildRange<const CfgNode>(nullptr, 0);
}

CfgChildRange<CfgNode> CfgNode::Children()
{
    CfgArray<CfgNode *> *array = ChildrenArray();
    return array ? CfgChildRange<CfgNode>(array->Items(), array->count)
                 : CfgChildRange<CfgNode>(nullptr, 0);
}

// Returns the index where name's key is, or where it would be inserted to keep the children sorted
// by CompareKey.
size_t CfgNode::ChildPosition(std::string_view name, bool *found) const
{
    *found = false;
    const CfgArray<CfgNode *> *array = ChildrenArray();
    const uint32_t n = array ? array->count : 0;
    if (n == 0)
        return 0;
    CfgNode *const *items = array->Items();
    // Files list their sections in order, so the last child is the one most often asked for.
    const int last = CompareKey(items[n - 1]->Key(), name);
    // The last key is not above name, so name is found at n - 1 or belongs at n.
    if (last <= 0) {
        *found = last == 0;
        return last == 0 ? n - 1 : n;
    }
    // The last key is above name, so the answer lies in [0, n - 1]; a binary search finds the
    // first key not below name. Example: keys A, C, E and name "b": mid 1 (C) is not below, so hi
    // becomes 1; mid 0 (A) is below, so lo becomes 1. Not found, position 1, before C.
    size_t lo = 0, hi = n - 1;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (CompareKey(items[mid]->Key(), name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = CompareKey(items[lo]->Key(), name) == 0;
    return lo;
}

CfgNode &CfgNode::InsertChild(size_t pos, const char *name, size_t nameLen)
{
    CfgNode *node = Create(Arena(), name, nameLen);
    CfgArray<CfgNode *> *children = ChildrenArray();
    if (!children || children->count == children->capacity) {
        // Grows to twice the count, and to at least 2.
        children =
            Resized(Arena(), children, std::max<uint32_t>(2, children ? children->count * 2 : 0));
        SetChildrenArray(children);
    }
    CfgNode **items = children->Items();
    // pos must be at most count and keep the order, as ChildPosition gives it; the later pointers
    // shift up one place.
    std::memmove(items + pos + 1, items + pos, (children->count - pos) * sizeof(CfgNode *));
    items[pos] = node;
    ++children->count;
    return *node;
}

const CfgNode *CfgNode::Child(std::string_view name) const
{
    bool found = false;
    const size_t pos = ChildPosition(name, &found);
    return found ? ChildrenArray()->Items()[pos] : nullptr;
}

CfgNode *CfgNode::Child(std::string_view name)
{
    bool found = false;
    const size_t pos = ChildPosition(name, &found);
    return found ? ChildrenArray()->Items()[pos] : nullptr;
}

CfgNode &CfgNode::EnsureChild(std::string_view name)
{
    bool found = false;
    const size_t pos = ChildPosition(name, &found);
    if (found)
        return *ChildrenArray()->Items()[pos];
    // The new node gets an arena copy of name, since Create does not copy the name it is given.
    return InsertChild(pos, Arena().Copy(name), name.size());
}

bool CfgNode::RemoveChild(std::string_view name)
{
    bool found = false;
    const size_t pos = ChildPosition(name, &found);
    if (!found)
        return false;
    CfgArray<CfgNode *> *array = ChildrenArray();
    CfgNode **items = array->Items();
    // Only the pointer leaves the array; the node and its subtree stay in the arena.
    std::memmove(items + pos, items + pos + 1, (array->count - pos - 1) * sizeof(CfgNode *));
    --array->count;
    return true;
}

CfgNode &CfgNode::PutChild(const CfgNode &node)
{
    bool found = false;
    // pos is found before the removal, so removing the match and inserting at the same pos keeps
    // the order.
    const size_t pos = ChildPosition(node.Name(), &found);
    if (found)
        RemoveChild(node.Name());
    // The copy takes node's spelling of the name and a deep copy of its content, so node may
    // belong to another tree's arena.
    CfgNode &copy = InsertChild(pos, Arena().Copy(node.Name()), node.Name().size());
    copy.CopyFrom(node);
    return copy;
}

void CfgNode::CopyFrom(const CfgNode &other)
{
    m_hasSection = other.m_hasSection;
    // This node's existing arrays are dropped, not merged with other's.
    m_arrays = 0;
    const auto settings = other.Settings();
    if (!settings.empty()) {
        CfgArray<CfgSetting> *array =
            NewArray<CfgSetting>(Arena(), static_cast<uint32_t>(settings.size()));
        for (const CfgSetting &s : settings)
            new (&array->Items()[array->count++]) CfgSetting(Arena().Copy(s.Text()));
        SetSettingsArray(array);
    }
    for (const auto &[key, child] : other.Children()) {
        CfgNode &copy =
            InsertChild(Children().size(), Arena().Copy(child->Name()), child->Name().size());
        copy.CopyFrom(*child);
    }
}

int CompareKey(std::string_view key, std::string_view name)
{
    // key is taken as already uppercase, while name is upper-cased byte by byte. Bytes compare
    // unsigned, and a prefix sorts first: CompareKey("AB", "abc") is negative.
    const size_t n = std::min(key.size(), name.size());
    for (size_t i = 0; i < n; ++i) {
        const auto a = static_cast<unsigned char>(key[i]);
        const auto b = static_cast<unsigned char>(Upper(name[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    return key.size() < name.size() ? -1 : key.size() > name.size() ? 1 : 0;
}

// ------------------------------------------------------------------------------------------------
// Paths

std::optional<std::vector<std::string>> SplitPath(std::string_view path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    // The leading backslash is optional, and both "" and "\" give the root's empty path.
    if (!path.empty() && path[0] == '\\')
        i = 1;
    while (i < path.size()) {
        size_t end = path.find('\\', i);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(i, end - i);
        // Each component must have 1 to 127 bytes, no control characters and valid UTF-8. "\A\\B"
        // fails on its empty component.
        if (part.empty() || part.size() > 127 || HasControlChar(part) || !IsValidUtf8(part))
            return std::nullopt;
        parts.emplace_back(part);
        i = end + 1;
        if (end + 1 == path.size())  // a trailing backslash is a malformed path
            return std::nullopt;
    }
    return parts;
}

std::string JoinPath(const std::vector<std::string> &parts)
{
    // The root is spelled "\".
    if (parts.empty())
        return "\\";
    std::string path;
    for (const auto &p : parts) {
        path += '\\';
        path += p;
    }
    return path;
}

// ------------------------------------------------------------------------------------------------
// Trees

CfgTree::CfgTree() : m_arena(std::make_unique<CfgArena>())
{
    // The root has an empty name; the literal lives as long as the program.
    m_root = CfgNode::Create(*m_arena, "", 0);
}

CfgTree::CfgTree(const CfgTree &other) : CfgTree()
{
    // Every text is copied into this tree's own new arena.
    m_root->CopyFrom(*other.m_root);
}

CfgTree::CfgTree(CfgTree &&other) noexcept
    : m_arena(std::move(other.m_arena)), m_root(other.m_root),
      m_sourceIsWritten(other.m_sourceIsWritten)
{
    // The moved-from tree is left with neither arena nor root.
    other.m_root = nullptr;
}

CfgTree &CfgTree::operator=(const CfgTree &other)
{
    if (this != &other) {
        // The copy is built before this tree is touched, so a bad_alloc while copying leaves this
        // tree as it was.
        CfgTree copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CfgTree &CfgTree::operator=(CfgTree &&other) noexcept
{
    // Swapping hands this tree's old arena to other, which frees it when it is destroyed.
    std::swap(m_arena, other.m_arena);
    std::swap(m_root, other.m_root);
    std::swap(m_sourceIsWritten, other.m_sourceIsWritten);
    return *this;
}

CfgTree::~CfgTree() = default;

const CfgNode *CfgTree::Find(const std::vector<std::string> &parts) const
{
    // Components match case-insensitively through Child, and an empty path gives the root.
    const CfgNode *node = m_root;
    for (const auto &p : parts) {
        node = node->Child(p);
        if (!node)
            return nullptr;
    }
    return node;
}

CfgNode *CfgTree::Find(const std::vector<std::string> &parts)
{
    CfgNode *node = m_root;
    for (const auto &p : parts) {
        node = node->Child(p);
        if (!node)
            return nullptr;
    }
    return node;
}

CfgNode &CfgTree::Ensure(const std::vector<std::string> &parts)
{
    CfgNode *node = m_root;
    // Missing nodes along the way are created, each under the spelling given in parts.
    for (const auto &p : parts)
        node = &node->EnsureChild(p);
    return *node;
}

bool CfgTree::Remove(const std::vector<std::string> &parts)
{
    // The root cannot be removed.
    if (parts.empty())
        return false;
    std::vector<std::string> parent(parts.begin(), parts.end() - 1);
    CfgNode *node = Find(parent);
    return node && node->RemoveChild(parts.back());
}

}  // namespace velko
