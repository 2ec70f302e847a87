#include "cfgtree.h"

#include "text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace velko {

namespace {

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

template<class T>
CfgArray<T> *NewArray(CfgArena &arena, uint32_t capacity)
{
    static_assert(sizeof(CfgArray<T>) % alignof(T) == 0);
    void *p = arena.Allocate(sizeof(CfgArray<T>) + capacity * sizeof(T),
                             std::max(alignof(CfgArray<T>), alignof(T)));
    auto *array = static_cast<CfgArray<T> *>(p);
    array->count = 0;
    array->capacity = capacity;
    return array;
}

// Room for at least one more item; the old array stays behind in the arena.
template<class T>
CfgArray<T> *WithRoom(CfgArena &arena, CfgArray<T> *array)
{
    if (array && array->count < array->capacity)
        return array;
    const uint32_t count = array ? array->count : 0;
    CfgArray<T> *grown = NewArray<T>(arena, std::max<uint32_t>(2, count * 2));
    if (count)
        std::memcpy(static_cast<void *>(grown->Items()), array->Items(), count * sizeof(T));
    grown->count = count;
    return grown;
}

const char *SettingText(CfgArena &arena, std::string_view name, std::string_view value)
{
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
    return reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(p) + align - 1) &
                                    ~uintptr_t(align - 1));
}

// kBlockSize bytes at a multiple of kBlockSize: a mapping of twice that, trimmed.
void *MapBlock()
{
    constexpr size_t size = CfgArena::kBlockSize;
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
    if (m_next && Aligned(m_next, align) + size <= m_end) {
        char *p = Aligned(m_next, align);
        m_next = p + size;
        return p;
    }
    if (sizeof(Block) + size + align > kBlockSize / 2)
        throw std::bad_alloc();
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
    const size_t need = sizeof(Block) + size + align;
    if (need <= kBlockSize / 2)
        return AllocateShared(size, align);
    auto *block = static_cast<Block *>(std::malloc(need));
    if (!block)
        throw std::bad_alloc();
    block->next = m_own;
    block->arena = this;
    m_own = block;
    return Aligned(reinterpret_cast<char *>(block + 1), align);
}

CfgArena &CfgArena::Of(const void *p)
{
    const auto block = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kBlockSize - 1);
    return *reinterpret_cast<const Block *>(block)->arena;
}

const char *CfgArena::Copy(std::string_view text)
{
    char *p = static_cast<char *>(Allocate(text.size() + 1, 1));
    if (!text.empty())
        std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

// ------------------------------------------------------------------------------------------------
// Settings

std::string_view CfgSetting::Text() const
{
    return {m_text, std::strcspn(m_text, "\r\n")};
}

std::string_view CfgSetting::Name() const
{
    const std::string_view text = Text();
    return text.substr(0, text.find('='));
}

std::string_view CfgSetting::Value() const
{
    const std::string_view text = Text();
    const size_t eq = text.find('=');
    return eq == std::string_view::npos ? std::string_view() : text.substr(eq + 1);
}

const CfgEntry *CfgSection::Find(std::string_view name) const
{
    for (const CfgEntry &e : m_entries)
        if (EqualNoCase(e.name, name))
            return &e;
    return nullptr;
}

void CfgSection::Set(std::string_view name, std::string_view value)
{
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
    const bool ownKey =
        std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    void *p = arena.AllocateShared(sizeof(CfgNode) + (ownKey ? nameLen : 0), alignof(CfgNode));
    auto *node = new (p) CfgNode(name, static_cast<uint32_t>(nameLen), ownKey);
    if (ownKey)
        std::transform(text.begin(), text.end(), reinterpret_cast<char *>(node + 1), Upper);
    return node;
}

std::span<const CfgSetting> CfgNode::Settings() const
{
    if (!m_settings)
        return {};
    return {m_settings->Items(), m_settings->count};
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
    for (uint32_t i = 0; m_settings && i < m_settings->count; ++i) {
        CfgSetting &s = m_settings->Items()[i];
        if (EqualNoCase(s.Name(), name)) {
            s = CfgSetting(SettingText(Arena(), s.Name(), value));
            return;
        }
    }
    const CfgSetting added(SettingText(Arena(), name, value));
    AppendSettings({&added, 1});
}

void CfgNode::SetSettings(const std::vector<CfgEntry> &entries)
{
    m_settings = nullptr;
    if (entries.empty())
        return;
    m_settings = NewArray<CfgSetting>(Arena(), static_cast<uint32_t>(entries.size()));
    for (const CfgEntry &e : entries)
        new (&m_settings->Items()[m_settings->count++])
            CfgSetting(SettingText(Arena(), e.name, e.value));
}

bool CfgNode::Remove(std::string_view name)
{
    for (uint32_t i = 0; m_settings && i < m_settings->count; ++i) {
        if (EqualNoCase(m_settings->Items()[i].Name(), name)) {
            CfgSetting *items = m_settings->Items();
            std::memmove(static_cast<void *>(items + i), items + i + 1,
                         (m_settings->count - i - 1) * sizeof(CfgSetting));
            --m_settings->count;
            return true;
        }
    }
    return false;
}

void CfgNode::AppendSettings(std::span<const CfgSetting> settings)
{
    if (settings.empty())
        return;
    const uint32_t count = m_settings ? m_settings->count : 0;
    if (!m_settings || count + settings.size() > m_settings->capacity) {
        auto *grown = NewArray<CfgSetting>(
            Arena(), std::max<uint32_t>(count * 2, count + uint32_t(settings.size())));
        if (count)
            std::memcpy(static_cast<void *>(grown->Items()), m_settings->Items(),
                        count * sizeof(CfgSetting));
        grown->count = count;
        m_settings = grown;
    }
    std::memcpy(static_cast<void *>(m_settings->Items() + count), settings.data(),
                settings.size() * sizeof(CfgSetting));
    m_settings->count = count + uint32_t(settings.size());
}

CfgChildRange<const CfgNode> CfgNode::Children() const
{
    return m_children ? CfgChildRange<const CfgNode>(m_children->Items(), m_children->count)
                      : CfgChildRange<const CfgNode>(nullptr, 0);
}

CfgChildRange<CfgNode> CfgNode::Children()
{
    return m_children ? CfgChildRange<CfgNode>(m_children->Items(), m_children->count)
                      : CfgChildRange<CfgNode>(nullptr, 0);
}

size_t CfgNode::ChildPosition(std::string_view name, bool *found) const
{
    *found = false;
    const uint32_t n = m_children ? m_children->count : 0;
    if (n == 0)
        return 0;
    CfgNode *const *items = m_children->Items();
    // Files list their sections in order, so the last child is the one most often asked for.
    const int last = CompareKey(items[n - 1]->Key(), name);
    if (last <= 0) {
        *found = last == 0;
        return last == 0 ? n - 1 : n;
    }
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
    m_children = WithRoom(Arena(), m_children);
    CfgNode **items = m_children->Items();
    std::memmove(items + pos + 1, items + pos, (m_children->count - pos) * sizeof(CfgNode *));
    items[pos] = node;
    ++m_children->count;
    return *node;
}

const CfgNode *CfgNode::Child(std::string_view name) const
{
    bool found = false;
    const size_t pos = ChildPosition(name, &found);
    return found ? m_children->Items()[pos] : nullptr;
}

CfgNode *CfgNode::Child(std::string_view name)
{
    bool found = false;
    const size_t pos = ChildPosition(name, &found);
    return found ? m_children->Items()[pos] : nullptr;
}

CfgNode &CfgNode::EnsureChild(std::string_view name)
{
    bool found = false;
    const size_t pos = ChildPosition(name, &found);
    if (found)
        return *m_children->Items()[pos];
    return InsertChild(pos, Arena().Copy(name), name.size());
}

bool CfgNode::RemoveChild(std::string_view name)
{
    bool found = false;
    const size_t pos = ChildPosition(name, &found);
    if (!found)
        return false;
    CfgNode **items = m_children->Items();
    std::memmove(items + pos, items + pos + 1, (m_children->count - pos - 1) * sizeof(CfgNode *));
    --m_children->count;
    return true;
}

CfgNode &CfgNode::PutChild(const CfgNode &node)
{
    bool found = false;
    const size_t pos = ChildPosition(node.Name(), &found);
    if (found)
        RemoveChild(node.Name());
    CfgNode &copy = InsertChild(pos, Arena().Copy(node.Name()), node.Name().size());
    copy.CopyFrom(node);
    return copy;
}

void CfgNode::CopyFrom(const CfgNode &other)
{
    m_hasSection = other.m_hasSection;
    m_settings = nullptr;
    m_children = nullptr;
    const auto settings = other.Settings();
    if (!settings.empty()) {
        m_settings = NewArray<CfgSetting>(Arena(), static_cast<uint32_t>(settings.size()));
        for (const CfgSetting &s : settings)
            new (&m_settings->Items()[m_settings->count++]) CfgSetting(Arena().Copy(s.Text()));
    }
    for (const auto &[key, child] : other.Children()) {
        CfgNode &copy = InsertChild(m_children ? m_children->count : 0, Arena().Copy(child->Name()),
                                    child->Name().size());
        copy.CopyFrom(*child);
    }
}

int CompareKey(std::string_view key, std::string_view name)
{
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
    if (!path.empty() && path[0] == '\\')
        i = 1;
    while (i < path.size()) {
        size_t end = path.find('\\', i);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(i, end - i);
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
    m_root = CfgNode::Create(*m_arena, "", 0);
}

CfgTree::CfgTree(const CfgTree &other) : CfgTree()
{
    m_root->CopyFrom(*other.m_root);
}

CfgTree::CfgTree(CfgTree &&other) noexcept
    : m_arena(std::move(other.m_arena)), m_root(other.m_root),
      m_sourceIsWritten(other.m_sourceIsWritten)
{
    other.m_root = nullptr;
}

CfgTree &CfgTree::operator=(const CfgTree &other)
{
    if (this != &other) {
        CfgTree copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CfgTree &CfgTree::operator=(CfgTree &&other) noexcept
{
    std::swap(m_arena, other.m_arena);
    std::swap(m_root, other.m_root);
    std::swap(m_sourceIsWritten, other.m_sourceIsWritten);
    return *this;
}

CfgTree::~CfgTree() = default;

const CfgNode *CfgTree::Find(const std::vector<std::string> &parts) const
{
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
    for (const auto &p : parts)
        node = &node->EnsureChild(p);
    return *node;
}

bool CfgTree::Remove(const std::vector<std::string> &parts)
{
    if (parts.empty())
        return false;
    std::vector<std::string> parent(parts.begin(), parts.end() - 1);
    CfgNode *node = Find(parent);
    return node && node->RemoveChild(parts.back());
}

}  // namespace velko
