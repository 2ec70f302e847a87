#include "cfgtree.h"

#include "text.h"

namespace velko {

const CfgEntry* CfgSection::Find(std::string_view name) const
{
    auto it = m_index.find(UpperKey(name));
    return it == m_index.end() ? nullptr : &m_entries[it->second];
}

CfgEntry* CfgSection::Find(std::string_view name)
{
    auto it = m_index.find(UpperKey(name));
    return it == m_index.end() ? nullptr : &m_entries[it->second];
}

void CfgSection::Set(std::string_view name, std::string_view value)
{
    if (CfgEntry* e = Find(name)) {
        e->value = std::string(value);
        return;
    }
    m_index.emplace(UpperKey(name), m_entries.size());
    m_entries.push_back({std::string(name), std::string(value)});
}

bool CfgSection::Remove(std::string_view name)
{
    auto it = m_index.find(UpperKey(name));
    if (it == m_index.end())
        return false;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(it->second));
    m_index.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_index.emplace(UpperKey(m_entries[i].name), i);
    return true;
}

CfgNode::CfgNode(const CfgNode& other)
    : m_name(other.m_name), m_hasSection(other.m_hasSection), m_section(other.m_section)
{
    for (const auto& [key, child] : other.m_children)
        m_children.emplace(key, std::make_unique<CfgNode>(*child));
}

const CfgNode* CfgNode::Child(std::string_view name) const
{
    auto it = m_children.find(UpperKey(name));
    return it == m_children.end() ? nullptr : it->second.get();
}

CfgNode* CfgNode::Child(std::string_view name)
{
    auto it = m_children.find(UpperKey(name));
    return it == m_children.end() ? nullptr : it->second.get();
}

CfgNode& CfgNode::EnsureChild(std::string_view name)
{
    auto [it, inserted] = m_children.try_emplace(UpperKey(name));
    if (inserted)
        it->second = std::make_unique<CfgNode>(std::string(name));
    return *it->second;
}

bool CfgNode::RemoveChild(std::string_view name) { return m_children.erase(UpperKey(name)) > 0; }

void CfgNode::PutChild(const CfgNode& node)
{
    m_children[UpperKey(node.Name())] = std::make_unique<CfgNode>(node);
}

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

std::string JoinPath(const std::vector<std::string>& parts)
{
    if (parts.empty())
        return "\\";
    std::string path;
    for (const auto& p : parts) {
        path += '\\';
        path += p;
    }
    return path;
}

CfgTree& CfgTree::operator=(const CfgTree& other)
{
    if (this != &other)
        m_root = std::make_unique<CfgNode>(*other.m_root);
    return *this;
}

const CfgNode* CfgTree::Find(const std::vector<std::string>& parts) const
{
    const CfgNode* node = m_root.get();
    for (const auto& p : parts) {
        node = node->Child(p);
        if (!node)
            return nullptr;
    }
    return node;
}

CfgNode* CfgTree::Find(const std::vector<std::string>& parts)
{
    CfgNode* node = m_root.get();
    for (const auto& p : parts) {
        node = node->Child(p);
        if (!node)
            return nullptr;
    }
    return node;
}

CfgNode& CfgTree::Ensure(const std::vector<std::string>& parts)
{
    CfgNode* node = m_root.get();
    for (const auto& p : parts)
        node = &node->EnsureChild(p);
    return *node;
}

bool CfgTree::Remove(const std::vector<std::string>& parts)
{
    if (parts.empty())
        return false;
    std::vector<std::string> parent(parts.begin(), parts.end() - 1);
    CfgNode* node = Find(parent);
    return node && node->RemoveChild(parts.back());
}

}  // namespace velko
