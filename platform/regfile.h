// The .reg text format in memory: a tree of keys with typed values, read from REGEDIT (3),
// REGEDIT4 and Version 5.00 files and written as Version 5.00 in UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace myr {

// Key and value names compare without regard to ASCII case (EqualNoCase, textcodec.h).

// The type of a registry value. A file may hold any other number as hex(n); it is kept as it is.
enum class RegType : uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    DWord = 4,
    MultiString = 7
};

// A value as Windows holds it: its type and its bytes (strings UTF-16LE with terminator,
// DWORD little-endian).
struct RegValue {
    std::string name;  // "" is the default value
    RegType type = RegType::None;
    std::vector<uint8_t> data;
};

class RegNode {
public:
    explicit RegNode(std::string nodeName = {}) : name(std::move(nodeName)) {}
    RegNode(const RegNode &other);
    RegNode &operator=(const RegNode &other);

    RegNode *Child(std::string_view childName) const;
    RegNode &AddChild(std::string_view childName);  // the existing child of that name, or a new one
    bool RemoveChild(std::string_view childName);
    const RegValue *Value(std::string_view valueName) const;
    void SetValue(RegValue value);  // replaces in place a value of the same name
    bool RemoveValue(std::string_view valueName);

    std::string name;
    std::vector<RegValue> values;
    std::vector<std::unique_ptr<RegNode>> children;
};

class RegDocument {
public:
    // The top level holds the hive roots ("HKEY_LOCAL_MACHINE", ...). fileName is used in errors
    // only ("<file>: line <n>: <what>").
    static std::optional<RegDocument> Parse(std::string_view bytes, const std::string &fileName,
                                            std::string *error = nullptr);
    std::string Serialize() const;

    // The node at the given names below the top level (root name first), nullptr when missing.
    RegNode *Find(const std::vector<std::string> &names) const;
    // Creates what is missing; the node's names are those already stored where they exist.
    RegNode &Create(const std::vector<std::string> &names);
    RegNode &Top() { return m_top; }
    const RegNode &Top() const { return m_top; }

private:
    RegNode m_top;
};

// Windows limits: 255 characters for a key name, 16383 for a value name.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

// Helpers for value data.
std::vector<uint8_t> RegStringData(std::string_view utf8);      // UTF-16LE + terminator
std::string RegDataToString(const std::vector<uint8_t> &data);  // up to the first NUL
std::vector<uint8_t> RegMultiStringData(const std::vector<std::string> &strings);
std::vector<std::string> RegDataToMultiString(const std::vector<uint8_t> &data);

}  // namespace myr
