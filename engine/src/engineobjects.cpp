// Engine: aliases, drivers, databases, cursors and language driver lists.
#include "builtin.h"
#include "engine.h"
#include "text.h"

#include "platform/codepage.h"
#include "platform/libload.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace velko {

namespace {

// Used both when LOGIN TIMEOUT is empty (OpenDatabase checks that before parsing) and when
// ParseTimeout rejects the text.
constexpr int kDefaultLoginTimeout = 15;  // seconds, when LOGIN TIMEOUT is not set

// LOGIN TIMEOUT as seconds: a whole number from 0 (no limit); anything else is the default.
int ParseTimeout(const std::string &text)
{
    char *end = nullptr;
    // Cleared first so that an ERANGE seen below comes from this strtol call only.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Rejects overflow, text with no digits, trailing characters, negatives and anything above one
    // day (86400 s). For example, "30" gives 30, " 30" gives 30 because strtol skips leading
    // blanks, but "30 " and "30s" give the default 15.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < 0 || value > 86400)
        return kDefaultLoginTimeout;
    return int(value);
}

bool IsSecret(std::string_view name)
{
    // Matched case-insensitively. AddAlias and ModifyAlias use this to keep password values out of
    // stored alias settings.
    return EqualNoCase(name, "PASSWORD");
}

std::string_view AliasDriverOf(const CfgNode &alias)
{
    // The driver of an alias is the TYPE setting of its DB INFO section. If either is missing the
    // result is an empty view. The view points into the node's storage.
    if (const CfgNode *info = alias.Child("DB INFO"))
        if (const CfgSetting *e = info->Find("TYPE"))
            return e->Value();
    return {};
}

std::optional<std::string_view> Value(const CfgNode *node, std::string_view section,
                                      std::string_view name)
{
    // A null node or a missing section yields nullopt, so callers can pass a driver node or an
    // alias node alike.
    const CfgNode *sec = node ? node->Child(section) : nullptr;
    return sec ? sec->Value(name) : std::nullopt;
}

// The settings of an alias, one per name. Opening reads a setting from DB INFO before DB OPEN,
// so a setting that stands in both sections, or in the one where it does not belong (a
// hand-written file), shows the value opening uses: a STANDARD alias's PATH first, then the
// settings of DB OPEN, then those DB INFO holds beyond its TYPE.
std::vector<CfgEntry> AliasSettings(const CfgNode &alias)
{
    const CfgNode *info = alias.Child("DB INFO");
    const CfgNode *open = alias.Child("DB OPEN");
    const auto value = [&](std::string_view name) {
        std::optional<std::string_view> v;
        // TYPE is never taken from DB INFO here, so a TYPE that stands in DB OPEN reads from DB
        // OPEN.
        if (info && !EqualNoCase(name, "TYPE"))
            v = info->Value(name);
        if (!v && open)
            v = open->Value(name);
        // A name found in neither section reads as an empty string.
        return std::string(v.value_or(""));
    };
    std::vector<CfgEntry> params;
    // Case-insensitive search over what is already collected, so each name is listed once whatever
    // its spelling.
    const auto listed = [&params](std::string_view name) {
        return std::any_of(params.begin(), params.end(),
                           [&](const CfgEntry &e) { return EqualNoCase(e.name, name); });
    };
    // PATH leads the list of a STANDARD alias even when neither section has it, in which case its
    // value is empty.
    if (EqualNoCase(AliasDriverOf(alias), "STANDARD"))
        params.push_back({"PATH", value("PATH")});
    // Order of listing is DB OPEN then DB INFO, while values come from DB INFO first. For example,
    // DB OPEN PATH=a and DB INFO PATH=b on a non-STANDARD alias lists PATH once, at its DB OPEN
    // position, with value b.
    for (const CfgNode *section : {open, info}) {
        // A missing section contributes an empty span rather than being dereferenced.
        for (const CfgSetting &e : section ? section->Settings() : std::span<const CfgSetting>()) {
            if ((section == info && EqualNoCase(e.Name(), "TYPE")) || listed(e.Name()))
                continue;
            params.push_back({std::string(e.Name()), value(e.Name())});
        }
    }
    return params;
}

}  // namespace

Cursor &Engine::NewCursor(Cursor c)
{
    // Held by unique_ptr so the cursor's address stays fixed as m_cursors grows; Register records
    // that address as the handle.
    m_cursors.push_back(std::make_unique<Cursor>(std::move(c)));
    Register(*m_cursors.back(), HandleKind::Cursor);
    return *m_cursors.back();
}

void Engine::CloseCursor(Cursor &c)
{
    // The handle is dropped before the object is destroyed. After the erase the reference c must
    // not be used.
    Unregister(c.handle);
    std::erase_if(m_cursors, [&](auto &p) { return p.get() == &c; });
}

LdList &Engine::OpenLdList()
{
    // Only creating a list requires an initialised engine; walking and closing one do not check
    // this.
    RequireInit();
    m_ldLists.push_back(std::make_unique<LdList>());
    Register(*m_ldLists.back(), HandleKind::LdList);
    return *m_ldLists.back();
}

void Engine::CloseLdList(LdList &l)
{
    // Every language driver handle this list issued is withdrawn with it. Those handles point at
    // entries of LangDrivers(), not at the list.
    for (uintptr_t ld : l.issued)
        Unregister(ld);
    Unregister(l.handle);
    std::erase_if(m_ldLists, [&](auto &p) { return p.get() == &l; });
}

uintptr_t Engine::NextLd(LdList &l)
{
    const auto &drivers = LangDrivers();
    // Returns 0 once every language driver has been issued; later calls keep returning 0.
    if (l.next >= drivers.size())
        return 0;
    // Each call registers a fresh handle for the next entry, so two lists issue separate handles
    // for the same driver.
    l.issued.push_back(Register(&drivers[l.next++], HandleKind::Ld));
    return l.issued.back();
}

// ------------------------------------------------------------------------------------------------
// Aliases

template<class Take>
void Engine::EachAlias(Session &s, Take &&take)
{
    // The aliases of each mode are in name order: merge them, the highest mode winning a name.
    std::vector<CfgChildRange<const CfgNode>> lists;
    // The lists are collected in the order session, persistent, virtual; that order decides which
    // mode wins a shared name.
    for (int mode : {DBICFG_SESSION, DBICFG_PERSISTENT, DBICFG_VIRTUAL}) {
        if (!HasMode(s.modes, mode))
            continue;
        // TreeOf may bring the virtual aliases up to date before they are read.
        if (const CfgNode *dbs = TreeOf(s, mode)->Root().Child("DATABASES"))
            lists.push_back(dbs->Children());
    }
    std::vector<size_t> next(lists.size(), 0);
    for (;;) {
        const CfgNode *first = nullptr;
        // Picks the smallest current key across the lists. The comparison is strict, so on a tie
        // the earlier list (session before persistent before virtual) supplies the node.
        for (size_t i = 0; i < lists.size(); ++i)
            if (next[i] < lists[i].size() &&
                (!first || CompareKey(lists[i][next[i]]->Key(), first->Key()) < 0))
                first = lists[i][next[i]];
        if (!first)
            return;
        // Every list standing at the chosen key steps past it, so a name present in several modes
        // is given once. For example, session [A, C] and persistent [A, B] give A (session), then
        // B, then C.
        for (size_t i = 0; i < lists.size(); ++i)
            if (next[i] < lists[i].size() && lists[i][next[i]]->Key() == first->Key())
                ++next[i];
        take(first->Name(), AliasDriverOf(*first));
    }
}

size_t Engine::AliasListLength(Session &s)
{
    // The cached length is reused only for the same session object, the same modes and the same
    // configuration version.
    AliasListCache &cache = m_aliasList;
    // TreeOf brings the virtual aliases up to date first when they are stale.
    const bool virtualStale = HasMode(s.modes, DBICFG_VIRTUAL) && !m_virtualValid;
    if (cache.valid && !virtualStale && cache.session == &s && cache.modes == s.modes &&
        cache.version == m_version)
        return cache.length;
    size_t length = 0;
    EachAlias(s, [&length](std::string_view name, std::string_view driver) {
        // Each entry is the name, a tab, the driver and a newline. For example, alias SALES of
        // driver STANDARD counts 5 + 8 + 2 = 15 bytes.
        length += name.size() + driver.size() + 2;
    });
    cache.session = &s;
    cache.modes = s.modes;
    cache.version = m_version;
    cache.valid = true;
    cache.length = length;
    return length;
}

void Engine::WriteAliasList(Session &s, char *buf, size_t length)
{
    // AliasListLength measured the same lists; the writes stay within length all the same.
    char *const end = buf + length;
    const auto put = [&buf, end](std::string_view text) {
        // Each piece is cut to the space left, so the writes cannot pass end even if the aliases
        // changed since they were measured.
        const size_t n = std::min(text.size(), size_t(end - buf));
        std::memcpy(buf, text.data(), n);
        buf += n;
    };
    EachAlias(s, [&put](std::string_view name, std::string_view driver) {
        put(name);
        put("\t");
        put(driver);
        put("\n");
    });
    // Any bytes left over are filled with newlines, so exactly length bytes are written. No
    // terminating zero is added.
    std::memset(buf, '\n', size_t(end - buf));
}

std::optional<std::pair<const CfgNode *, int>> Engine::FindAliasStrict(Session &s,
                                                                       const std::string &name)
{
    // An invalid name gives nullopt instead of the error CheckName raises elsewhere. The lookup
    // uses the session's modes, not NameReadSet.
    if (!CheckObjectName(name).empty())
        return std::nullopt;
    return FindNode(s, {"DATABASES", name}, s.modes);
}

std::vector<CfgEntry> Engine::AliasParams(Session &s, const std::string &name)
{
    CheckName(name, "Alias");
    auto found = FindNode(s, {"DATABASES", name}, NameReadSet(s));
    if (!found)
        Fail(DBIERR_UNKNOWNDB, "Alias " + Quoted(name) + " does not exist");
    // Gives one entry per setting name, with the value opening would use (see AliasSettings).
    return AliasSettings(*found->first);
}

std::string Engine::AliasDriver(Session &s, const std::string &name)
{
    CheckName(name, "Alias");
    auto found = FindNode(s, {"DATABASES", name}, NameReadSet(s));
    if (!found)
        Fail(DBIERR_UNKNOWNDB, "Alias " + Quoted(name) + " does not exist");
    return std::string(AliasDriverOf(*found->first));
}

void Engine::AddAlias(Session &s, const std::string &name, const std::string &driver,
                      const char *params)
{
    CheckName(name, "Alias");
    // AddTarget chooses the tree (session or persistent) that the new alias goes into.
    const int target = AddTarget(s);
    std::string driverName = "STANDARD";
    std::vector<CfgEntry> defaults;
    if (EqualNoCase(driver, "STANDARD")) {
        // A STANDARD alias starts from the STANDARD driver's DB OPEN, either stored or built in.
        defaults = DriverParams(s, "STANDARD");
    } else {
        if (driver.empty() || IsTemplateName(driver) || !CheckObjectName(driver).empty())
            Fail(DBIERR_UNKNOWNDRIVER, "Driver " + Quoted(driver) + " does not exist");
        // Aliases of any mode use the drivers of every mode (a session alias of a stored driver).
        auto found = FindNode(s, {"DRIVERS", driver}, DBICFG_SET_ALL);
        if (!found)
            Fail(DBIERR_UNKNOWNDRIVER, "Driver " + Quoted(driver) + " does not exist");
        driverName = std::string(found->first->Name());
        if (const CfgNode *open = found->first->Child("DB OPEN"))
            defaults = open->Entries();
    }
    CfgTree *tree = WritableTree(s, target);
    // Only the target tree is checked, so an alias of the same name may still exist in another
    // mode.
    if (tree->Find({"DATABASES", name}))
        Fail(DBIERR_NAMENOTUNIQUE, "Alias " + Quoted(name) + " exists already in the " +
                                       (target == DBICFG_SESSION ? "session" : "persistent") +
                                       " configuration");
    CfgSection info;
    info.Set("TYPE", driverName);
    CfgSection open;
    const bool standard = driverName == "STANDARD";
    // Defaults first, then the caller's settings. A STANDARD alias keeps PATH in DB INFO and
    // everything else in DB OPEN. Passwords are dropped from both sources.
    for (const CfgEntry &e : defaults) {
        if (standard && EqualNoCase(e.name, "PATH"))
            info.Set("PATH", e.value);
        else if (!IsSecret(e.name))
            open.Set(e.name, e.value);
    }
    for (const NameValue &nv : ParseSettingLines(params)) {
        // Password lines are skipped before CheckSetting, so their values are never validated or
        // stored.
        if (IsSecret(nv.name))
            continue;
        CheckSetting(nv.name, nv.value);
        if (standard && EqualNoCase(nv.name, "PATH"))
            info.Set("PATH", nv.value);
        else
            open.Set(nv.name, nv.value);
    }
    // The tree is changed only after every check has passed, so a failed call leaves no partial
    // alias behind.
    CfgNode &alias = tree->Ensure({"DATABASES", name});
    CfgNode &infoNode = alias.EnsureChild("DB INFO");
    infoNode.MarkSection();
    infoNode.SetSettings(info.Entries());
    CfgNode &openNode = alias.EnsureChild("DB OPEN");
    openNode.MarkSection();
    openNode.SetSettings(open.Entries());
    Touched(target, {"DATABASES", name});
    NotifyAlias(s, DBINOTIFY_ALIASADDED, name);
}

bool Engine::RemoveStored(Session &s, const std::vector<std::string> &parts)
{
    // The session tree is searched before the persistent one, and only the first copy found is
    // removed; a name in both trees needs two calls to be gone.
    for (int mode : {DBICFG_SESSION, DBICFG_PERSISTENT}) {
        if (!HasMode(s.modes, mode))
            continue;
        CfgTree *tree = WritableTree(s, mode);
        if (tree->Find(parts)) {
            tree->Remove(parts);
            Touched(mode, parts);
            return true;
        }
    }
    return false;
}

void Engine::DeleteAlias(Session &s, const std::string &name)
{
    CheckName(name, "Alias");
    if (RemoveStored(s, {"DATABASES", name})) {
        NotifyAlias(s, DBINOTIFY_ALIASDELETED, name);
        return;
    }
    // Readable but not stored means the alias exists only in the virtual set.
    if (FindNode(s, {"DATABASES", name}, NameReadSet(s)))
        Fail(DBIERR_READONLY,
             "Alias " + Quoted(name) +
                 " is a virtual alias (an ODBC data source) and cannot be deleted");
    Fail(DBIERR_UNKNOWNDB, "Alias " + Quoted(name) + " does not exist");
}

void Engine::ModifyAlias(Session &s, const std::string &name, const char *params)
{
    CheckName(name, "Alias");
    auto found = FindNode(s, {"DATABASES", name}, NameReadSet(s));
    if (!found)
        Fail(DBIERR_UNKNOWNDB, "Alias " + Quoted(name) + " does not exist");
    // The settings the alias has (one per name, wherever it stands); others are ignored, and a
    // password is never stored.
    std::vector<NameValue> changes;
    // Only names the alias already has can change, and unknown names are dropped silently. As a
    // result a modification cannot add a setting.
    const std::vector<CfgEntry> current = AliasSettings(*found->first);
    for (NameValue &nv : ParseSettingLines(params)) {
        const bool known = std::any_of(current.begin(), current.end(), [&](const CfgEntry &e) {
            return EqualNoCase(e.name, nv.name);
        });
        if (!known || IsSecret(nv.name))
            continue;
        CheckSetting(nv.name, nv.value);
        changes.push_back(std::move(nv));
    }
    // When nothing applies, nothing is written, Touched is not called and the configuration
    // version is left alone.
    if (changes.empty())
        return;
    int mode = 0;
    // ModifyTarget gives the writable alias node and reports in mode which tree it lies in, for
    // Touched below.
    CfgNode &alias =
        ModifyTarget(s, {"DATABASES", name}, "Alias " + Quoted(name), DBIERR_UNKNOWNDB, &mode);
    // Recomputed from the writable node, whose TYPE decides where PATH belongs.
    const bool standard = EqualNoCase(AliasDriverOf(alias), "STANDARD");
    for (const NameValue &nv : changes) {
        // The value goes to the setting's own section; a copy of it in the other section (a
        // hand-written file may have put it there) goes, so that what is read back is the value
        // written.
        const bool info = standard && EqualNoCase(nv.name, "PATH");
        CfgNode &own = alias.EnsureChild(info ? "DB INFO" : "DB OPEN");
        own.MarkSection();
        own.Set(nv.name, nv.value);
        // TYPE is never removed from DB INFO, so setting a TYPE in DB OPEN cannot strip the alias
        // of its driver. For a STANDARD alias, PATH=x is set in DB INFO and any PATH in DB OPEN is
        // removed.
        if (CfgNode *other = alias.Child(info ? "DB OPEN" : "DB INFO");
            other && !EqualNoCase(nv.name, "TYPE"))
            other->Remove(nv.name);
    }
    Touched(mode, {"DATABASES", name});
}

// ------------------------------------------------------------------------------------------------
// Drivers

std::vector<std::string> Engine::DriverNames(Session &s)
{
    // Keyed by configuration key; emplace keeps the first entry, so the session spelling of a name
    // wins over the persistent and virtual ones.
    std::map<std::string, std::string> names;
    for (int mode : {DBICFG_SESSION, DBICFG_PERSISTENT, DBICFG_VIRTUAL}) {
        if (!HasMode(s.modes, mode))
            continue;
        if (const CfgNode *drivers = TreeOf(s, mode)->Find({"DRIVERS"}))
            for (const auto &[key, d] : drivers->Children())
                if (!IsTemplateName(key) && !IsStandardFamily(key))
                    names.emplace(key, d->Name());
    }
    // STANDARD always comes first. The standard family and template drivers are left out, and the
    // rest follow in key order.
    std::vector<std::string> list{"STANDARD"};
    for (auto &[key, name] : names)
        list.push_back(std::move(name));
    return list;
}

Cursor &Engine::OpenDriverList(Session &s)
{
    // Unlike DriverNames, this keeps standard-family drivers; only templates are left out.
    std::map<std::string, const CfgNode *> drivers;
    for (int mode : {DBICFG_SESSION, DBICFG_PERSISTENT, DBICFG_VIRTUAL}) {
        if (!HasMode(s.modes, mode))
            continue;
        if (const CfgNode *node = TreeOf(s, mode)->Find({"DRIVERS"}))
            for (const auto &[key, d] : node->Children())
                if (!IsTemplateName(key))
                    drivers.emplace(key, d);
    }
    Cursor c;
    c.kind = "DRIVERS";
    c.widths = {32, 32, 128};
    auto add = [&](const CfgNode &d) {
        std::string t(Value(&d, "INIT", "TYPE").value_or(""));
        // The TYPE column text is trimmed by Utf8FitLength to a limit of 31, below the column
        // width of 32.
        t.resize(myr::Utf8FitLength(t, 31));
        std::string desc =
            IsStandardFamily(d.Name()) ? "Native " + std::string(d.Name()) + " tables" : [&] {
                const auto dll = Value(&d, "INIT", "DLL32");
                return dll && EqualNoCase(*dll, "VKODBC32.DLL") ? std::string("ODBC-bridge driver")
                                                                : std::string("SQL server driver");
            }();
        c.rows.push_back({std::string(d.Name()), t, desc});
    };
    // The four native drivers lead in this fixed order, found only under these exact keys. The
    // remaining drivers follow in key order.
    for (const char *native : {"PARADOX", "DBASE", "FOXPRO", "ASCIIDRV"})
        if (auto it = drivers.find(native); it != drivers.end()) {
            add(*it->second);
            drivers.erase(it);
        }
    for (const auto &[key, d] : drivers)
        add(*d);
    return NewCursor(std::move(c));
}

std::vector<CfgEntry> Engine::DriverParams(Session &s, const std::string &driver)
{
    if (EqualNoCase(driver, "STANDARD")) {
        // A stored STANDARD DB OPEN in any mode wins; otherwise the built-in defaults are used.
        if (auto found = FindNode(s, {"DRIVERS", "STANDARD", "DB OPEN"}, DBICFG_SET_ALL))
            return found->first->Entries();
        return BuiltinDefaults().Find({"DRIVERS", "STANDARD", "DB OPEN"})->Entries();
    }
    if (driver.empty() || IsTemplateName(driver) || !CheckObjectName(driver).empty())
        Fail(DBIERR_UNKNOWNDRIVER, "Driver " + Quoted(driver) + " does not exist");
    auto found = FindNode(s, {"DRIVERS", driver}, DBICFG_SET_ALL);
    if (!found)
        Fail(DBIERR_UNKNOWNDRIVER, "Driver " + Quoted(driver) + " does not exist");
    const CfgNode *open = found->first->Child("DB OPEN");
    // A driver without a DB OPEN section has no default parameters, so the result is an empty
    // list.
    return open ? open->Entries() : std::vector<CfgEntry>{};
}

void Engine::AddDriver(Session &s, const std::string &name, const char *params)
{
    CheckName(name, "Driver");
    const int target = AddTarget(s);
    // Template names count as taken. Otherwise only the target tree is checked for an existing
    // driver.
    if (IsTemplateName(name) || WritableTree(s, target)->Find({"DRIVERS", name}))
        Fail(DBIERR_NAMENOTUNIQUE, "Driver " + Quoted(name) + " exists already");
    CfgSection init;
    for (const std::string &line : SplitLines(params)) {
        // Blank lines are skipped. Unlike alias settings, passwords are not filtered out here.
        if (line.empty())
            continue;
        NameValue nv = SplitNameValue(line);
        CheckSetting(nv.name, nv.value);
        init.Set(nv.name, nv.value);
    }
    const CfgEntry *dll32 = init.Find("DLL32");
    // The DB OPEN defaults come from TemplateDbOpen, keyed by the DLL32 given; an empty string is
    // passed when none is given.
    const std::vector<CfgEntry> open = TemplateDbOpen(s, dll32 ? dll32->value : std::string());
    CfgNode &node = WritableTree(s, target)->Ensure({"DRIVERS", name});
    CfgNode &initNode = node.EnsureChild("INIT");
    initNode.MarkSection();
    initNode.SetSettings(init.Entries());
    CfgNode &openNode = node.EnsureChild("DB OPEN");
    openNode.MarkSection();
    for (const CfgEntry &e : open)
        openNode.Set(e.name, e.value);
    Touched(target, {"DRIVERS", name});
}

void Engine::DeleteDriver(Session &s, const std::string &name)
{
    CheckName(name, "Driver");
    // Template names are always reported unknown and are never removed.
    if (!IsTemplateName(name)) {
        if (RemoveStored(s, {"DRIVERS", name}))
            return;
        if (FindNode(s, {"DRIVERS", name}, NameReadSet(s)))
            Fail(DBIERR_READONLY,
                 "Driver " + Quoted(name) +
                     " is a virtual driver (an ODBC driver) and cannot be deleted");
    }
    Fail(DBIERR_UNKNOWNDRIVER, "Driver " + Quoted(name) + " does not exist");
}

void Engine::ModifyDriver(Session &s, const std::string &name, const char *params)
{
    CheckName(name, "Driver");
    if (IsTemplateName(name))
        Fail(DBIERR_UNKNOWNDRIVER, "Driver " + Quoted(name) + " does not exist");
    auto found = FindNode(s, {"DRIVERS", name}, NameReadSet(s));
    if (!found)
        Fail(DBIERR_UNKNOWNDRIVER, "Driver " + Quoted(name) + " does not exist");
    // Drivers for which UsesTableCreate holds keep their second section under TABLE CREATE instead
    // of DB OPEN.
    const char *second = UsesTableCreate(name) ? "TABLE CREATE" : "DB OPEN";
    MergeInto(s, {"DRIVERS", name}, "Driver " + Quoted(name), DBIERR_UNKNOWNDRIVER, params,
              [&](const std::string &setting) -> std::optional<std::vector<std::string>> {
                  for (const char *section : {"INIT", second})
                      if (Value(found->first, section, setting))
                          return std::vector<std::string>{section};
                  return std::nullopt;
              });
}

// ------------------------------------------------------------------------------------------------
// Databases

Database &Engine::OpenDatabase(Session &s, const std::string &aliasName, const char *params)
{
    CheckName(aliasName, "Alias");
    auto found = FindNode(s, {"DATABASES", aliasName}, NameReadSet(s));
    if (!found)
        Fail(DBIERR_UNKNOWNDB, "Alias " + Quoted(aliasName) + " does not exist");
    const CfgNode &alias = *found->first;
    const std::string driver(AliasDriverOf(alias));
    // Settings given for this open override the alias; they are looked up by the uppercase names
    // passed to param.
    std::map<std::string, std::string> over;  // upper name -> value given for this open
    for (const NameValue &nv : ParseSettingLines(params))
        over[UpperKey(nv.name)] = nv.value;
    auto param = [&](const char *name) -> std::string {
        if (auto it = over.find(name); it != over.end())
            return it->second;
        // Without an override, DB INFO is read before DB OPEN, and an empty string is returned
        // when neither has the name.
        for (const char *section : {"DB INFO", "DB OPEN"})
            if (const auto v = Value(&alias, section, name))
                return std::string(*v);
        return {};
    };

    Session *owner = &s;
    auto db = std::make_unique<Database>();
    db->alias = std::string(alias.Name());
    db->driver = driver;
    if (EqualNoCase(driver, "STANDARD")) {
        const std::string path = param("PATH");
        struct stat st {};
        // PATH must name an existing directory; an empty PATH fails the same way.
        if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            Fail(DBIERR_DIRNOTFOUND,
                 "Alias " + Quoted(aliasName) + ": directory " + Quoted(path) + " does not exist");
        db->path = path;
    } else {
        auto drv = FindNode(s, {"DRIVERS", driver}, DBICFG_SET_ALL);
        if (!drv)
            Fail(DBIERR_UNKNOWNDRIVER, "Alias " + Quoted(aliasName) + " names driver " +
                                           Quoted(driver) + ", which does not exist");
        const auto dll32 = Value(drv->first, "INIT", "DLL32");
        const auto dll = Value(drv->first, "INIT", "DLL");
        // The ODBC bridge is recognised by either its DLL32 or its DLL library name.
        if ((dll32 && EqualNoCase(*dll32, "VKODBC32.DLL")) ||
            (dll && EqualNoCase(*dll, "VKODBC01.DLL"))) {
            const std::string dsn = param("ODBC DSN");
            if (dsn.empty())
                Fail(DBIERR_ODBCCONNECT, "Alias " + Quoted(aliasName) +
                                             " names no ODBC data source (ODBC DSN is empty)");
            // An empty timeout takes the default; other text goes through ParseTimeout, so bad
            // values also become 15 seconds.
            const std::string timeout = param("LOGIN TIMEOUT");
            const OdbcBridge::ConnectRequest request =
                m_odbc.Request(dsn, param("USER NAME"), param("PASSWORD"),
                               timeout.empty() ? kDefaultLoginTimeout : ParseTimeout(timeout));
            // The driver is called without the engine lock: other calls go on meanwhile, and the
            // session may be closed (or the engine reset) before the connection is made.
            const uintptr_t session = s.handle;
            // The session's handle and the engine generation are captured so the session can be
            // found again after the unlocked call.
            const uint64_t generation = m_generation;
            // The connect call captures locals by reference while the engine lock is released; db
            // is still owned only by this function.
            RunUnlocked([&] { db->conn = OdbcBridge::Connect(request); });
            // From here on s may be gone, so the rest of the function uses owner.
            owner = LiveSession(session, generation);
            if (!owner) {
                // The new connection is handed off for closing before the error, so it is not left
                // open.
                CloseAfterUnlock(std::move(db->conn));
                Fail(DBIERR_INVALIDHNDL, "The session was closed while alias " + Quoted(aliasName) +
                                             " was being opened");
            }
        } else {
            const auto vendor = Value(drv->first, "INIT", "VENDOR INIT");
            // The client library named in the error is VENDOR INIT when it is non-empty, else
            // DLL32, else the driver's own name. This branch always fails.
            const std::string lib(vendor && !vendor->empty() ? *vendor
                                  : dll32                    ? *dll32
                                                             : std::string_view(driver));
            const std::string mapped = myr::MapLibraryName(lib);
            Fail(DBIERR_CLIENTLIBMISSING, "Driver " + Quoted(driver) +
                                              " needs the client library " + lib + " (" + mapped +
                                              " here), which is not available; alias " +
                                              Quoted(aliasName) + " cannot be opened");
        }
    }
    // The database is registered and tied to its session only after opening succeeded, so a
    // failure leaves no handle behind.
    db->session = owner;
    m_databases.push_back(std::move(db));
    Database &result = *m_databases.back();
    Register(result, HandleKind::Database);
    owner->databases.insert(&result);
    if (owner->notify)
        owner->notify(HandleOf<hDBISes>(*owner), DBINOTIFY_DBOPENED, result.alias.c_str(),
                      HandleOf<hDBIDb>(result), owner->notifyData);
    return result;
}

void Engine::CloseDatabase(Database &db)
{
    Session &s = *db.session;
    // The notification goes out first, while the session and database handles still resolve.
    if (s.notify)
        s.notify(HandleOf<hDBISes>(s), DBINOTIFY_DBCLOSED, db.alias.c_str(), HandleOf<hDBIDb>(db),
                 s.notifyData);
    // Its statements go first: each waits for a call running on it (cancelled), and callers
    // still holding one find it closed.
    std::erase_if(m_statements, [&](const std::shared_ptr<Statement> &st) {
        if (st->database != &db)
            return false;
        Unregister(st->handle);
        st->Release();
        return true;
    });
    if (db.conn)
        CloseAfterUnlock(std::move(db.conn));
    s.databases.erase(&db);
    Unregister(db.handle);
    // Unregistered before it is destroyed; db must not be used after the erase.
    std::erase_if(m_databases, [&](auto &p) { return p.get() == &db; });
}

std::shared_ptr<Statement> Engine::NewStatement(Database &db)
{
    // Only databases with a connection (the ODBC bridge) run statements; STANDARD databases always
    // fail here.
    if (!db.conn)
        Fail(DBIERR_NOTSUPPORTED,
             "Alias " + Quoted(db.alias) + " uses the " + db.driver +
                 " driver, which runs no statements and reads no records here");
    // The statement shares the database's connection.
    auto st = std::make_shared<Statement>(db.conn);
    st->database = &db;
    st->handle = Register(st.get(), HandleKind::Statement);
    m_statements.push_back(st);
    return st;
}

std::shared_ptr<Statement> Engine::StatementOf(const void *handle) const
{
    // Get checks the handle's kind, and the list then supplies the shared owner. A pointer no
    // longer in m_statements fails.
    const Statement *raw = Get<Statement>(handle, HandleKind::Statement, "statement");
    for (const auto &st : m_statements)
        if (st.get() == raw)
            return st;
    Fail(DBIERR_INVALIDHNDL, "The statement handle is not valid (closed)");
}

std::shared_ptr<Statement> Engine::TakeStatement(const void *handle)
{
    // The statement leaves the registry and the list, and the returned pointer may be the last
    // owner.
    std::shared_ptr<Statement> st = StatementOf(handle);
    Unregister(st->handle);
    std::erase(m_statements, st);
    return st;
}

}  // namespace velko
