// Registry hives stored as .reg text files: the machine and user settings store of the tools.
#pragma once

#include "platform/regfile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace myr {

enum class Hive { LocalMachine, CurrentUser };
enum class RegAccess { Read, Write };

// The machine hive: $MYR_SYSTEM_REGISTRY; else the user's own one (UserMachineHivePath) when
// it exists; else /etc/myr/system.reg when that exists; else the user's own place. The user
// hive: $MYR_USER_REGISTRY else $XDG_CONFIG_HOME/myr/user.reg ($HOME/.config when unset).
std::string HiveFilePath(Hive hive);
// $XDG_DATA_HOME/myr/system.reg ($HOME/.local/share when unset): the machine hive of a user
// without one machine-wide, or who keeps a configuration of their own.
std::string UserMachineHivePath();
constexpr const char *kMachineHive = "/etc/myr/system.reg";

// Empty when the hive can be read (or does not exist); otherwise why not, naming the file and,
// for a file that does not parse, the line. The machine hive is also refused when it may not
// be trusted (TrustProblem in fileio.h).
std::string HiveReadError(Hive hive);

struct RegistryKeyState;

// An open key of a hive. Reads see the hive as it was when the key was opened (or last written
// through this key); every write re-reads the file under its lock and applies only its own change.
class RegistryKey {
public:
    // Opens HIVE\path ("Software\\Tarvex\\Database Engine"), names without regard to case.
    // create: make the missing keys (needs Write). Write fails where the hive file (or, when it
    // does not exist yet, its directory) is not writable. nullopt + *error on failure.
    static std::optional<RegistryKey> Open(Hive hive, const std::string &path, RegAccess access,
                                           bool create = false, std::string *error = nullptr);

    RegistryKey(const RegistryKey &other);
    RegistryKey &operator=(const RegistryKey &other);
    RegistryKey(RegistryKey &&) noexcept;
    RegistryKey &operator=(RegistryKey &&) noexcept;
    ~RegistryKey();

    // REG_SZ / REG_EXPAND_SZ as stored; "" name = default value.
    std::optional<std::string> ReadString(const std::string &name) const;
    std::optional<uint32_t> ReadDWord(const std::string &name) const;
    std::optional<RegType> ValueType(const std::string &name) const;
    // The bytes of any value as Windows holds them (strings UTF-16LE with terminator).
    std::optional<std::vector<uint8_t>> ReadBinary(const std::string &name) const;
    // REG_MULTI_SZ as its list of strings.
    std::optional<std::vector<std::string>> ReadMultiString(const std::string &name) const;

    bool WriteString(const std::string &name, const std::string &value,
                     RegType type = RegType::String, std::string *error = nullptr);
    bool WriteDWord(const std::string &name, uint32_t value, std::string *error = nullptr);
    bool WriteBinary(const std::string &name, const std::vector<uint8_t> &value,
                     std::string *error = nullptr);
    bool WriteMultiString(const std::string &name, const std::vector<std::string> &value,
                          std::string *error = nullptr);
    bool DeleteValue(const std::string &name, std::string *error = nullptr);
    bool DeleteSubKey(const std::string &name, std::string *error = nullptr);  // with its subtree

    std::vector<std::string> ValueNames() const;   // stable order (order of the file / of creation)
    std::vector<std::string> SubKeyNames() const;  // stable order

    Hive GetHive() const;
    const std::string &Path() const;  // as stored in the file (its spelling of each name)

private:
    explicit RegistryKey(std::unique_ptr<RegistryKeyState> state);
    std::unique_ptr<RegistryKeyState> m_state;
};

}  // namespace myr
