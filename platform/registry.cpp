#include "platform/registry.h"

namespace myr {

struct RegistryKeyState {
    Hive hive;
    std::string path;
};

std::string HiveFilePath(Hive)
{
    return {};
}

RegistryKey::RegistryKey(std::unique_ptr<RegistryKeyState> state) : m_state(std::move(state)) {}
RegistryKey::RegistryKey(const RegistryKey& other) : m_state(std::make_unique<RegistryKeyState>(*other.m_state)) {}
RegistryKey& RegistryKey::operator=(const RegistryKey& other)
{
    if (this != &other)
        m_state = std::make_unique<RegistryKeyState>(*other.m_state);
    return *this;
}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

std::optional<RegistryKey> RegistryKey::Open(Hive, const std::string&, RegAccess, bool, std::string* error)
{
    if (error)
        *error = "not implemented";
    return std::nullopt;
}
std::optional<std::string> RegistryKey::ReadString(const std::string&) const { return std::nullopt; }
std::optional<uint32_t> RegistryKey::ReadDWord(const std::string&) const { return std::nullopt; }
std::optional<RegType> RegistryKey::ValueType(const std::string&) const { return std::nullopt; }
std::optional<std::vector<uint8_t>> RegistryKey::ReadBinary(const std::string&) const { return std::nullopt; }
std::optional<std::vector<std::string>> RegistryKey::ReadMultiString(const std::string&) const { return std::nullopt; }
bool RegistryKey::WriteString(const std::string&, const std::string&, RegType, std::string*) { return false; }
bool RegistryKey::WriteDWord(const std::string&, uint32_t, std::string*) { return false; }
bool RegistryKey::WriteBinary(const std::string&, const std::vector<uint8_t>&, std::string*) { return false; }
bool RegistryKey::WriteMultiString(const std::string&, const std::vector<std::string>&, std::string*) { return false; }
bool RegistryKey::DeleteValue(const std::string&, std::string*) { return false; }
bool RegistryKey::DeleteSubKey(const std::string&, std::string*) { return false; }
std::vector<std::string> RegistryKey::ValueNames() const { return {}; }
std::vector<std::string> RegistryKey::SubKeyNames() const { return {}; }
Hive RegistryKey::GetHive() const { return m_state->hive; }
const std::string& RegistryKey::Path() const { return m_state->path; }

}  // namespace myr
