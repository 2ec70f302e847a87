/*
 * Maps registry keys onto .reg hive files: each hive is one file whose path comes from the
 * environment or a default, and each key handle holds its hive, access mode and stored names.
 * Reads go through a per-process cache keyed by file path and checked against a file stamp, so a
 * file changed on disk is parsed again. Every write goes through ModifyHive. It takes the
 * in-process mutex and then the file lock, re-reads the file, applies one change to that fresh
 * document, saves it whole and caches the saved document. The machine hive is read only when
 * TrustProblem reports nothing against it.
 */
#include "platform/registry.h"

#include "platform/atomicfile.h"
#include "platform/fileio.h"

#include "platform/regfile.h"
#include "platform/textcodec.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>

namespace myr {

// Everything a RegistryKey holds; copying a key copies this whole. Open fills names and path,
// replacing each given name by the file's spelling where that key exists.
struct RegistryKeyState {
    Hive hive;
    RegAccess access;
    std::string file;
    std::vector<std::string> names;  // hive root first, each as stored in the file
    std::string path;                // names below the root joined with '\'
};

namespace {

// One parsed hive. signature is the stamp taken when the file was read, and error keeps the read
// or parse message, so a cache hit on a broken file reports the same error again without parsing
// it.
struct CacheEntry {
    FileStamp signature;
    std::shared_ptr<const RegDocument> doc;  // null when the file did not parse
    std::string error;
};

// Hives read by this process, re-read whenever the file changed on disk.
std::mutex g_cacheMutex;
// Keyed by the path as callers pass it. ModifyHive stores under the unresolved hive path, which is
// the key CurrentDocument looks up.
std::map<std::string, CacheEntry> g_cache;
// Serialises this process's own writers; flock serialises them with other processes.
std::mutex g_writeMutex;

std::string ErrnoText(int err)
{
    return std::generic_category().message(err);
}

std::string EnvValue(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// HOME wins, and the password database is asked only when HOME is unset or empty. When both fail
// the result is empty, so the default hive paths then start at the file system root.
std::string HomeDirectory()
{
    std::string home = EnvValue("HOME");
    if (home.empty()) {
        if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    }
    return home;
}

std::string RootName(Hive hive)
{
    // Any hive other than LocalMachine maps to the current user's root.
    return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Empty pieces are dropped, so leading, trailing and doubled backslashes vanish: "\A\\B\" gives A
// and B, and "" gives no names. The loop runs while start <= size, so a last piece with no
// trailing backslash is still taken.
std::vector<std::string> SplitKeyPath(const std::string &path)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Length is counted in UTF-8 characters against the Windows limits, not in bytes.
bool CheckName(const std::string &name, size_t maxLength, const char *what, std::string *error)
{
    if (Utf8CharCount(name) > maxLength) {
        if (error)
            *error = std::string(what) + " \"" + name.substr(0, 40) + "...\" is longer than " +
                     std::to_string(maxLength) + " characters";
        return false;
    }
    // The set is built with an explicit length of 3 because a plain literal would end at its NUL,
    // and the NUL would never be searched for.
    if (name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        if (error)
            *error = std::string(what) + " \"" + name + "\" contains a line break or NUL character";
        return false;
    }
    return true;
}

// Absent file: an empty hive. Parse errors name the file and line.
std::shared_ptr<RegDocument> LoadFile(const std::string &file, FileStamp &signature,
                                      std::string *error)
{
    // A missing file is not an error: it yields an empty document, so a first write creates the
    // hive. Parse writes its own file-and-line message into error.
    bool missing = false;
    std::string why;
    auto bytes = ReadWholeFile(file, &signature, &missing, &why);
    if (!bytes) {
        if (missing)
            return std::make_shared<RegDocument>();
        if (error)
            *error = "cannot read " + file + ": " + why;
        return nullptr;
    }
    auto doc = RegDocument::Parse(*bytes, file, error);
    if (!doc)
        return nullptr;
    return std::make_shared<RegDocument>(std::move(*doc));
}

// The whole lookup runs under the cache mutex, so concurrent readers of a changed file wait for
// one parse. Failures are cached too, which means a broken file is parsed again only after its
// stamp changes. The returned pointer keeps its document alive even if a later reload replaces the
// entry.
std::shared_ptr<const RegDocument> CurrentDocument(const std::string &file, std::string *error)
{
    std::lock_guard lock(g_cacheMutex);
    const FileStamp now = StampFile(file);
    auto it = g_cache.find(file);
    if (it != g_cache.end() && it->second.signature == now) {
        if (!it->second.doc && error)
            *error = it->second.error;
        return it->second.doc;
    }
    CacheEntry entry;
    entry.doc = LoadFile(file, entry.signature, &entry.error);
    if (!entry.doc && error)
        *error = entry.error;
    auto doc = entry.doc;
    g_cache[file] = std::move(entry);
    return doc;
}

// The stamp is taken after the save, so the next CurrentDocument call finds a matching stamp and
// reuses this document instead of reading the file back.
void RememberDocument(const std::string &file, std::shared_ptr<const RegDocument> doc)
{
    std::lock_guard lock(g_cacheMutex);
    CacheEntry entry;
    entry.signature = StampFile(file);
    entry.doc = std::move(doc);
    g_cache[file] = std::move(entry);
}

// Writing needs the file (when it exists) and the directory that will hold it: saves replace the
// file by a new one beside it, and the lock file lives there too.
bool CheckWritable(const std::string &hiveFile, std::string *error)
{
    const std::string file = ResolveFile(hiveFile);
    struct stat st {};
    // A non-empty text from WriteProtection is the reason writing is refused.
    if (std::string why = WriteProtection(file); !why.empty()) {
        if (error)
            *error = why;
        return false;
    }
    std::string dir = ParentDirectory(file);
    // While the directory does not exist yet, this climbs to the nearest existing ancestor, where
    // MakeDirectories will later create the rest. It stops at "/" or ".".
    while (stat(dir.c_str(), &st) != 0 && dir != "/" && dir != ".")
        dir = ParentDirectory(dir);
    // Creating entries in a directory needs both write and search permission on it.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        if (error)
            *error = "cannot write the registry file " + file + ": directory " + dir +
                     " is not writable";
        return false;
    }
    return true;
}

// Ancestors are created first by recursion, which ends when ParentDirectory returns its own
// argument. EEXIST is accepted because another process may create the directory between the stat
// and the mkdir. The mode 0777 is reduced by the umask.
bool MakeDirectories(const std::string &dir, std::string *error)
{
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0)
        return true;
    const std::string parent = ParentDirectory(dir);
    if (parent != dir && !MakeDirectories(parent, error))
        return false;
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        if (error)
            *error = "cannot create directory " + dir + ": " + ErrnoText(errno);
        return false;
    }
    return true;
}

// Failed aborts with error set. None succeeds without saving. Made serialises the document and
// saves it.
enum class Change { Failed, None, Made };

// Re-reads the hive under its lock, applies one change and saves; other processes' changes made
// since this process read the file are kept.
bool ModifyHive(const std::string &hiveFile,
                const std::function<Change(RegDocument &, std::string *)> &change,
                std::string *error)
{
    // The order matters: the process mutex, writability, the resolved path and its directories,
    // then the file lock, and only then the read. That way the change applies to the latest
    // contents on disk, not to the cached copy.
    std::lock_guard writeLock(g_writeMutex);
    if (!CheckWritable(hiveFile, error))
        return false;
    const std::string file = ResolveForWrite(hiveFile, error);
    if (file.empty() || !MakeDirectories(ParentDirectory(file), error))
        return false;
    FileLock lock;
    if (!lock.Acquire(file, error))
        return false;
    bool ok = false;
    FileStamp signature;
    std::shared_ptr<RegDocument> doc = LoadFile(file, signature, error);
    if (doc) {
        switch (change(*doc, error)) {
        case Change::Failed:
            break;
        case Change::None:
            ok = true;
            break;
        case Change::Made:
            // The whole document is serialised and replaces the file. Change::None returns true
            // without writing and without touching the cache.
            ok = ReplaceFileAtomic(file, doc->Serialize(), error, &signature);
            if (ok)
                RememberDocument(hiveFile, doc);
            break;
        }
    }
    return ok;
}

std::string KeyDisplayName(const RegistryKeyState &s)
{
    // For example, "HKEY_CURRENT_USER\Software\X", or the root name alone for the hive's root key.
    return s.path.empty() ? s.names.front() : s.names.front() + "\\" + s.path;
}

// The hive's document; the machine hive only when it may be trusted (TrustProblem): its
// DLLPATH chooses the code the tools run.
std::shared_ptr<const RegDocument> OpenDocument(Hive hive, const std::string &file,
                                                std::string *error)
{
    // Only the machine hive is checked; the user hive goes straight to the cache.
    if (hive == Hive::LocalMachine) {
        if (std::string why = TrustProblem(file); !why.empty()) {
            if (error)
                *error = "the machine hive " + file + " is not used: " + why;
            return nullptr;
        }
    }
    return CurrentDocument(file, error);
}

}  // namespace

// Empty when the hive can be read. Otherwise it is the read, parse or trust message; the check
// goes through the cache.
std::string HiveReadError(Hive hive)
{
    std::string error;
    return OpenDocument(hive, HiveFilePath(hive), &error) ? std::string() : error;
}

// With XDG_DATA_HOME unset and HOME=/home/u this gives /home/u/.local/share/myr/system.reg.
std::string UserMachineHivePath()
{
    std::string data = EnvValue("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/')  // a relative value is invalid and ignored
        data = HomeDirectory() + "/.local/share";
    return data + "/myr/system.reg";
}

// Environment overrides are returned as given, without the absolute-path check used for the XDG
// variables. lstat lets a symbolic link at the user path count even when its target is missing.
std::string HiveFilePath(Hive hive)
{
    if (hive == Hive::LocalMachine) {
        const std::string env = EnvValue("MYR_SYSTEM_REGISTRY");
        if (!env.empty())
            return env;
        // The user's own hive (made by myrcfg init) when there is one; otherwise the
        // machine-wide one; without either, the user's place, where a first save makes it.
        const std::string user = UserMachineHivePath();
        struct stat st {};
        if (lstat(user.c_str(), &st) == 0)
            return user;
        return lstat(kMachineHive, &st) == 0 ? kMachineHive : user;
    }
    const std::string env = EnvValue("MYR_USER_REGISTRY");
    if (!env.empty())
        return env;
    std::string config = EnvValue("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/')  // a relative value is invalid and ignored
        config = HomeDirectory() + "/.config";
    return config + "/myr/user.reg";
}

RegistryKey::RegistryKey(std::unique_ptr<RegistryKeyState> state) : m_state(std::move(state))
{
}
// Copies are deep, so two keys never share state. A moved-from key holds a null state, and its
// accessors would then dereference null.
RegistryKey::RegistryKey(const RegistryKey &other)
    : m_state(std::make_unique<RegistryKeyState>(*other.m_state))
{
}
RegistryKey &RegistryKey::operator=(const RegistryKey &other)
{
    if (this != &other)
        m_state = std::make_unique<RegistryKeyState>(*other.m_state);
    return *this;
}
RegistryKey::RegistryKey(RegistryKey &&) noexcept = default;
RegistryKey &RegistryKey::operator=(RegistryKey &&) noexcept = default;
RegistryKey::~RegistryKey() = default;

std::optional<RegistryKey> RegistryKey::Open(Hive hive, const std::string &path, RegAccess access,
                                             bool create, std::string *error)
{
    auto state = std::make_unique<RegistryKeyState>();
    state->hive = hive;
    state->access = access;
    state->file = HiveFilePath(hive);
    // The root name is put first so that names matches the layout RegDocument::Find expects; each
    // name, the root included, is then length- and character-checked.
    state->names = SplitKeyPath(path);
    state->names.insert(state->names.begin(), RootName(hive));
    for (const std::string &name : state->names) {
        if (!CheckName(name, kMaxKeyNameLength, "key name", error))
            return std::nullopt;
    }
    const std::string display = RootName(hive) + (path.empty() ? "" : "\\" + path);
    // Creating a key is a write, so it requires Write access.
    if (create && access != RegAccess::Write) {
        if (error)
            *error = "cannot create " + display + ": the key must be opened for writing";
        return std::nullopt;
    }
    // Writability is checked here so that a read-only hive fails at Open, not at the first write.
    if (access == RegAccess::Write && !CheckWritable(state->file, error))
        return std::nullopt;

    std::string loadError;
    auto doc = OpenDocument(hive, state->file, &loadError);
    if (!doc) {
        if (error)
            *error = loadError;
        return std::nullopt;
    }
    // When the key is missing and create is set, the lambda checks again under the file lock: if
    // another process made the key meanwhile, it returns None and nothing is saved.
    if (!doc->Find(state->names)) {
        if (!create) {
            if (error)
                *error = "registry key " + display + " not found in " + state->file;
            return std::nullopt;
        }
        const auto &names = state->names;
        const bool made = ModifyHive(
            state->file,
            [&](RegDocument &d, std::string *) {
                if (d.Find(names))
                    return Change::None;
                d.Create(names);
                return Change::Made;
            },
            error);
        if (!made)
            return std::nullopt;
        // After a Made change the cache already holds the saved document. After None, this reloads
        // it because the stamp changed.
        doc = CurrentDocument(state->file, error);
    }
    // Keep the file's own spelling of every name.
    const RegNode *node = &doc->Top();
    // The walk replaces each name by its stored spelling until a node is missing. For example,
    // opening "software\foo" in a file holding "Software\Foo" gives the path "Software\Foo".
    for (std::string &name : state->names) {
        node = node ? node->Child(name) : nullptr;
        if (node)
            name = node->name;
    }
    // path joins the names after the root, so it is empty for the root key itself.
    for (size_t i = 1; i < state->names.size(); ++i)
        state->path += (i > 1 ? "\\" : "") + state->names[i];
    return RegistryKey(std::move(state));
}

namespace {

// Each read fetches the document again through the cache, so it sees changes made on disk since
// Open. A missing document, key or value gives nullopt, and load errors are dropped. fn must
// return an optional, because nullopt is returned in its type.
template<typename Fn>
auto WithValue(const RegistryKeyState &s, const std::string &name, Fn fn)
    -> decltype(fn(std::declval<const RegValue &>()))
{
    const auto doc = OpenDocument(s.hive, s.file, nullptr);
    const RegNode *node = doc ? doc->Find(s.names) : nullptr;
    const RegValue *value = node ? node->Value(name) : nullptr;
    if (!value)
        return std::nullopt;
    return fn(*value);
}

bool IsStringType(RegType type)
{
    return type == RegType::String || type == RegType::ExpandString;
}

}  // namespace

// String and ExpandString are both accepted, and the text comes back as stored, with no variable
// expansion.
std::optional<std::string> RegistryKey::ReadString(const std::string &name) const
{
    return WithValue(*m_state, name, [](const RegValue &v) -> std::optional<std::string> {
        if (!IsStringType(v.type))
            return std::nullopt;
        return RegDataToString(v.data);
    });
}

// Only exactly four bytes count. The cast on the top byte is needed because uint8_t promotes to
// int, and shifting a byte of 0x80 or more by 24 would overflow. For example, bytes 78 56 34 12
// give 0x12345678.
std::optional<uint32_t> RegistryKey::ReadDWord(const std::string &name) const
{
    return WithValue(*m_state, name, [](const RegValue &v) -> std::optional<uint32_t> {
        if (v.type != RegType::DWord || v.data.size() != 4)
            return std::nullopt;
        return v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
               (static_cast<uint32_t>(v.data[3]) << 24);
    });
}

std::optional<RegType> RegistryKey::ValueType(const std::string &name) const
{
    return WithValue(*m_state, name,
                     [](const RegValue &v) -> std::optional<RegType> { return v.type; });
}

// Returns the raw bytes whatever the value's type.
std::optional<std::vector<uint8_t>> RegistryKey::ReadBinary(const std::string &name) const
{
    return WithValue(*m_state, name, [](const RegValue &v) -> std::optional<std::vector<uint8_t>> {
        return v.data;
    });
}

std::optional<std::vector<std::string>> RegistryKey::ReadMultiString(const std::string &name) const
{
    return WithValue(*m_state, name,
                     [](const RegValue &v) -> std::optional<std::vector<std::string>> {
                         if (v.type != RegType::MultiString)
                             return std::nullopt;
                         return RegDataToMultiString(v.data);
                     });
}

namespace {

// Access is checked before any lock is taken. The node is looked up in the freshly read document,
// so a key deleted by another process since Open fails here.
bool ModifyKey(const RegistryKeyState &s,
               const std::function<Change(RegNode &, std::string *)> &change, std::string *error)
{
    if (s.access != RegAccess::Write) {
        if (error)
            *error = "registry key " + KeyDisplayName(s) + " was opened for reading only";
        return false;
    }
    return ModifyHive(
        s.file,
        [&](RegDocument &doc, std::string *err) {
            RegNode *node = doc.Find(s.names);
            if (!node) {
                if (err)
                    *err = "registry key " + KeyDisplayName(s) + " no longer exists in " + s.file;
                return Change::Failed;
            }
            return change(*node, err);
        },
        error);
}

bool SetValue(const RegistryKeyState &s, RegValue value, std::string *error)
{
    // The name is checked before any lock is taken.
    if (!CheckName(value.name, kMaxValueNameLength, "value name", error))
        return false;
    // The change is always reported as Made, so the file is rewritten even when the value is
    // unchanged.
    return ModifyKey(
        s,
        [&](RegNode &node, std::string *) {
            node.SetValue(value);
            return Change::Made;
        },
        error);
}

}  // namespace

bool RegistryKey::WriteString(const std::string &name, const std::string &value, RegType type,
                              std::string *error)
{
    // Only String and ExpandString are accepted; other types have their own writers.
    if (!IsStringType(type)) {
        if (error)
            *error = "WriteString takes a string type";
        return false;
    }
    return SetValue(*m_state, RegValue{name, type, RegStringData(value)}, error);
}

bool RegistryKey::WriteDWord(const std::string &name, uint32_t value, std::string *error)
{
    // Little-endian, matching ReadDWord: 0x12345678 is stored as 78 56 34 12.
    return SetValue(
        *m_state,
        RegValue{name,
                 RegType::DWord,
                 {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)}},
        error);
}

bool RegistryKey::WriteBinary(const std::string &name, const std::vector<uint8_t> &value,
                              std::string *error)
{
    return SetValue(*m_state, RegValue{name, RegType::Binary, value}, error);
}

bool RegistryKey::WriteMultiString(const std::string &name, const std::vector<std::string> &value,
                                   std::string *error)
{
    // An empty entry would look like the empty string that ends a multi-string list. An empty
    // vector is allowed.
    for (const std::string &s : value) {
        if (s.empty() || s.find('\0') != std::string::npos) {
            if (error)
                *error = "a multi-string value cannot hold an empty string or a NUL character";
            return false;
        }
    }
    return SetValue(*m_state, RegValue{name, RegType::MultiString, RegMultiStringData(value)},
                    error);
}

// A missing value is a failure, not a no-op, and the file is then left unwritten.
bool RegistryKey::DeleteValue(const std::string &name, std::string *error)
{
    return ModifyKey(
        *m_state,
        [&](RegNode &node, std::string *err) {
            if (node.RemoveValue(name))
                return Change::Made;
            if (err)
                *err =
                    "value \"" + name + "\" not found in registry key " + KeyDisplayName(*m_state);
            return Change::Failed;
        },
        error);
}

// name may be a path below this key: "A\B" walks to A and removes B together with its whole
// subtree. A name of only backslashes splits to nothing and is refused.
bool RegistryKey::DeleteSubKey(const std::string &name, std::string *error)
{
    std::vector<std::string> sub = SplitKeyPath(name);
    if (sub.empty()) {
        if (error)
            *error = "no subkey name given";
        return false;
    }
    return ModifyKey(
        *m_state,
        [&](RegNode &node, std::string *err) {
            RegNode *parent = &node;
            // An intermediate key that is missing leaves parent null, which ends up in the
            // not-found error.
            for (size_t i = 0; parent && i + 1 < sub.size(); ++i)
                parent = parent->Child(sub[i]);
            if (parent && parent->RemoveChild(sub.back()))
                return Change::Made;
            if (err)
                *err =
                    "subkey \"" + name + "\" not found in registry key " + KeyDisplayName(*m_state);
            return Change::Failed;
        },
        error);
}

// Names come in the order the file holds them. Any load failure gives an empty list, the same as a
// key with no values.
std::vector<std::string> RegistryKey::ValueNames() const
{
    std::vector<std::string> out;
    const auto doc = OpenDocument(m_state->hive, m_state->file, nullptr);
    if (const RegNode *node = doc ? doc->Find(m_state->names) : nullptr) {
        for (const RegValue &v : node->values)
            out.push_back(v.name);
    }
    return out;
}

// Only direct children are listed, in stored order, with the file's spelling of each name.
std::vector<std::string> RegistryKey::SubKeyNames() const
{
    std::vector<std::string> out;
    const auto doc = OpenDocument(m_state->hive, m_state->file, nullptr);
    if (const RegNode *node = doc ? doc->Find(m_state->names) : nullptr) {
        for (const auto &c : node->children)
            out.push_back(c->name);
    }
    return out;
}

Hive RegistryKey::GetHive() const
{
    return m_state->hive;
}

// The path excludes the root name and is empty for the hive's root key.
const std::string &RegistryKey::Path() const
{
    return m_state->path;
}

}  // namespace myr
