// The engine's configuration tree: nodes named without regard to case, each with an optional
// section of NAME=VALUE settings kept in their stored order.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velko {

struct CfgEntry {
    std::string name;
    std::string value;
};

// Settings of one section: stored order plus a case-insensitive index.
class CfgSection {
public:
    const std::vector<CfgEntry>& Entries() const { return m_entries; }
    const CfgEntry* Find(std::string_view name) const;
    CfgEntry* Find(std::string_view name);
    // Replaces the value of an existing name or appends the entry.
    void Set(std::string_view name, std::string_view value);
    bool Remove(std::string_view name);
    bool Empty() const { return m_entries.empty(); }

private:
    std::vector<CfgEntry> m_entries;
    std::unordered_map<std::string, size_t> m_index;  // upper-case name -> position
};

class CfgNode {
public:
    explicit CfgNode(std::string name = {}) : m_name(std::move(name)) {}
    CfgNode(const CfgNode& other);
    CfgNode& operator=(const CfgNode&) = delete;

    const std::string& Name() const { return m_name; }
    CfgSection& Section() { return m_section; }
    const CfgSection& Section() const { return m_section; }
    // A node that came with a section of its own (possibly empty) rather than only as a parent.
    bool HasSection() const { return m_hasSection; }
    void MarkSection() { m_hasSection = true; }

    const CfgNode* Child(std::string_view name) const;
    CfgNode* Child(std::string_view name);
    CfgNode& EnsureChild(std::string_view name);
    bool RemoveChild(std::string_view name);
    // Replaces (or adds) the child of that name by a copy of node.
    void PutChild(const CfgNode& node);
    // Children in name order without regard to case.
    const std::map<std::string, std::unique_ptr<CfgNode>>& Children() const { return m_children; }

private:
    std::string m_name;
    bool m_hasSection = false;
    CfgSection m_section;
    std::map<std::string, std::unique_ptr<CfgNode>> m_children;  // upper-case name -> node
};

// Splits "\A\B\C" into its components; nullopt for a malformed path (an empty component, a
// control character, a component over 127 bytes). "\" and "" give no components.
std::optional<std::vector<std::string>> SplitPath(std::string_view path);
std::string JoinPath(const std::vector<std::string>& parts);

class CfgTree {
public:
    CfgTree() : m_root(std::make_unique<CfgNode>()) {}
    CfgTree(const CfgTree& other) : m_root(std::make_unique<CfgNode>(*other.m_root)) {}
    CfgTree(CfgTree&&) noexcept = default;
    CfgTree& operator=(const CfgTree& other);
    CfgTree& operator=(CfgTree&&) noexcept = default;

    CfgNode& Root() { return *m_root; }
    const CfgNode& Root() const { return *m_root; }
    const CfgNode* Find(const std::vector<std::string>& parts) const;
    CfgNode* Find(const std::vector<std::string>& parts);
    CfgNode& Ensure(const std::vector<std::string>& parts);
    bool Remove(const std::vector<std::string>& parts);
    bool Empty() const { return m_root->Children().empty(); }

private:
    std::unique_ptr<CfgNode> m_root;
};

}  // namespace velko
