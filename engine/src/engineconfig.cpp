// Engine: properties, configuration files and sections.
#include "builtin.h"
#include "engine.h"
#include "text.h"

#include "platform/atomicfile.h"
#include "platform/codepage.h"

#include <cerrno>
#include <functional>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velko {

namespace {

bool SameFile(const std::string &a, const std::string &b)
{
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Properties

void Engine::GetProp(const void *obj, uint32_t prop, void *value, uint16_t maxLen, uint16_t *len)
{
    RequireInit();
    switch (prop) {
    case sesCFGNAME:
    case sysCFGACTIVE:
        if (obj && prop == sesCFGNAME)
            Get<Session>(obj, HandleKind::Session, "session");
        else if (obj)
            Fail(DBIERR_NOTSUPPORTED,
                 "Property 0x10099 belongs to the engine (object handle NULL)");
        CopyOut(m_activeFile, static_cast<char *>(value), maxLen, len, "configuration file name");
        return;
    case sesCFGREFRESH: {
        const Session &s = SessionOf(static_cast<hDBISes>(const_cast<void *>(obj)));
        if (!value || maxLen < sizeof(uint16_t))
            Fail(DBIERR_BUFFTOOSMALL, "Property 0x2000F needs a buffer of 2 bytes");
        std::memcpy(value, &s.refreshFlag, sizeof(uint16_t));
        if (len)
            *len = sizeof(uint16_t);
        return;
    }
    default:
        Fail(
            DBIERR_NOTSUPPORTED, "Property 0x" + [&] {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%X", prop);
                return std::string(hex);
            }() + " is not supported");
    }
}

void Engine::SetProp(const void *obj, uint32_t prop, uintptr_t value)
{
    RequireInit();
    switch (prop) {
    case sesCFGREFRESH: {
        Session &s = SessionOf(static_cast<hDBISes>(const_cast<void *>(obj)));
        if (value > 1)
            Fail(DBIERR_INVALIDPARAM, "Property 0x2000F takes 0 or 1");
        s.refreshFlag = static_cast<uint16_t>(value);
        if (value != 1)
            return;
        m_virtualValid = false;  // data sources may have changed as well
        if (m_activeFile.empty() || m_dirty)
            return;  // unsaved changes are never discarded; the next save settles the conflict
        const FileIdentity now = StatFile(m_activeFile);
        if (now.SameStat(m_base))
            return;
        FileIdentity id;
        auto bytes = ReadWholeFile(m_activeFile, &id);
        if (!bytes)
            return;  // deleted meanwhile: keep what is in memory, the next save recreates it
        if (m_base.exists && id.hash == m_base.hash && id.size == m_base.size) {
            m_base = id;
            return;
        }
        CfgParseError perr;
        auto tree = ParseCfgBytes(std::move(*bytes), &perr);
        if (!tree)
            Fail(DBIERR_CFGINVALID, "Configuration file " + m_activeFile + ", line " +
                                        std::to_string(perr.line) + ": " + perr.message);
        m_persistent = std::move(*tree);
        m_base = id;
        PersistentReplaced();
        return;
    }
    case sysCFGACTIVE: {
        if (obj)
            Fail(DBIERR_NOTSUPPORTED,
                 "Property 0x10099 belongs to the engine (object handle NULL)");
        CfgFile *file = Get<CfgFile>(reinterpret_cast<const void *>(value), HandleKind::CfgFile,
                                     "configuration file");
        if (m_live.OthersAlive())
            Fail(DBIERR_ACTIVECFGLOCKED, "The active configuration cannot change while other MYR "
                                         "engine applications are running");
        m_persistent = std::move(file->tree);
        m_activeFile = file->path;
        m_base = file->identity;
        PersistentReplaced();
        m_dirty = false;
        m_virtualValid = false;
        CloseCfgFile(*file);
        return;
    }
    case sesCFGNAME:
        Fail(DBIERR_NOTSUPPORTED,
             "Property 0x2000B is read-only; activate a file with property 0x10099");
    default:
        Fail(DBIERR_NOTSUPPORTED, "Property " + std::to_string(prop) + " is not supported");
    }
}

// ------------------------------------------------------------------------------------------------
// Configuration files

CfgFile &Engine::OpenCfgFile(const std::string &path)
{
    RequireInit();
    if (path.empty())
        Fail(DBIERR_INVALIDPARAM, "No configuration file name was given");
    FileIdentity id;
    auto bytes = ReadWholeFile(path, &id);
    if (!bytes)
        Fail(DBIERR_FILENOTFOUND, "Configuration file " + path + " does not exist");
    CfgParseError perr;
    auto tree = ParseCfgBytes(std::move(*bytes), &perr);
    if (!tree)
        Fail(DBIERR_CFGINVALID, "Configuration file " + path + ", line " +
                                    std::to_string(perr.line) + ": " + perr.message);
    myr::RemoveStaleTemporaries(path);  // of saves of it that died
    auto file = std::make_unique<CfgFile>();
    file->path = path;
    file->tree = std::move(*tree);
    file->identity = id;
    m_cfgFiles.push_back(std::move(file));
    Register(*m_cfgFiles.back(), HandleKind::CfgFile);
    return *m_cfgFiles.back();
}

void Engine::CloseCfgFile(CfgFile &f)
{
    Unregister(f.handle);
    std::erase_if(m_cfgFiles, [&](auto &p) { return p.get() == &f; });
}

void Engine::MergeCfgFile(Session &, const CfgFile &f)
{
    // Every section of the file replaces the section of the same path; an alias or driver of
    // the file replaces the one of the same name as a whole, so no stale settings stay mixed in.
    std::function<void(const CfgNode &, CfgNode &, int)> merge = [&](const CfgNode &from,
                                                                     CfgNode &to, int depth) {
        for (const auto &[key, child] : from.Children()) {
            const bool object = depth == 1 && (EqualNoCase(from.Name(), "DATABASES") ||
                                               EqualNoCase(from.Name(), "DRIVERS"));
            if (object) {
                to.PutChild(*child);
                continue;
            }
            CfgNode &target = to.EnsureChild(child->Name());
            if (child->HasSection()) {
                target.MarkSection();
                target.SetSettings(child->Entries());
            }
            merge(*child, target, depth + 1);
        }
    };
    merge(f.tree.Root(), m_persistent.Root(), 0);
    ResetChunks();
    m_dirty = true;
    m_virtualValid = false;
}

void WriteFileAtomic(const std::string &path, std::span<const std::string_view> runs,
                     myr::FileStamp *written)
{
    std::string error;
    if (!myr::ReplaceFileAtomic(path, runs, &error, written))
        Fail(DBIERR_WRITEERR,
             "Cannot save the configuration: " + error + " (the file on disk is unchanged)");
}

void WriteFileAtomic(const std::string &path, const std::string &bytes)
{
    const std::string_view whole = bytes;
    WriteFileAtomic(path, std::span<const std::string_view>(&whole, 1), nullptr);
}

bool Engine::AskOverwrite(Session &s, const std::string &path)
{
    (void)path;
    if (s.rememberedAnswer)
        return *s.rememberedAnswer == 1;
    const InputCallback &cb = s.inputRequest;
    if (!cb.fn || !cb.buf || cb.bufLen < sizeof(CBInputReq))
        return false;
    CBInputReq req{};
    req.iReqId = DBIINPUTREQ_CFGCHANGED;
    req.iCount = 2;
    req.iSelected = 2;
    req.iSave = 0;
    std::snprintf(req.szMsg, sizeof req.szMsg, "%s",
                  "Another MYR application saved the configuration file since it was read here. "
                  "Overwrite it?");
    std::snprintf(req.options[0].szKeyword, sizeof req.options[0].szKeyword, "%s", "Overwrite");
    std::snprintf(
        req.options[0].szHelp, sizeof req.options[0].szHelp, "%s",
        "Replace the file with this application's configuration; the other changes are lost.");
    std::snprintf(req.options[1].szKeyword, sizeof req.options[1].szKeyword, "%s", "Cancel");
    std::snprintf(req.options[1].szHelp, sizeof req.options[1].szHelp, "%s",
                  "Keep the file as the other application saved it; this save fails.");
    std::memcpy(cb.buf, &req, sizeof req);
    uint16_t answer = cbrUSEDEF;
    {
        CallbackScope running;
        answer = cb.fn(cbINPUTREQ, cb.clientData, cb.buf);
    }
    if (answer != cbrCHKINPUT)
        return false;
    CBInputReq back;
    std::memcpy(&back, cb.buf, sizeof back);
    const bool overwrite = back.iSelected == 1;
    if (back.iSave != 0)
        s.rememberedAnswer = overwrite ? 1 : 2;
    return overwrite;
}

void Engine::SaveActive(Session &s)
{
    RequireInit();
    if (m_activeFile.empty())
        Fail(DBIERR_NOCFGFILE, "No configuration file is in use (the built-in defaults are); save "
                               "the configuration under a file name");
    // What is written: the bytes unchanged since the base was read or written, taken from it
    // as they are, and the changed objects; or everything, written anew. Its CRC-64 (for the
    // check of the next save) comes from the base's sums and the few bytes written anew.
    const bool legacy = SaveFormIsLegacy();
    const bool spliced = !legacy && m_saveBase != SaveBase::None && !m_changes.all;
    std::string whole;
    CfgSplice splice;
    std::vector<std::string_view> runs;
    uint64_t sum = 0;
    std::shared_ptr<const myr::Crc64Index> wholeSums;
    if (spliced) {
        const std::string_view base =
            m_saveBase == SaveBase::Source ? m_persistent.Source() : std::string_view(m_savedText);
        if (!m_baseSums || m_baseSums->Size() != base.size())
            m_baseSums = std::make_shared<const myr::Crc64Index>(base);
        splice = SpliceCfg(m_persistent, base, m_changes);
        runs = splice.Views(base);
        for (size_t i = 0; i < runs.size(); ++i) {
            const CfgSplice::Run &run = splice.runs[i];
            const uint64_t part =
                run.written ? myr::Crc64(runs[i]) : m_baseSums->Of(base, run.offset, run.size);
            sum = myr::Crc64Combine(sum, part, run.size);
        }
    } else {
        whole = legacy ? SerializeForSave(m_persistent, m_activeFile)
                       : *SerializeCfg(m_persistent, CfgForm::Utf8, nullptr);
        wholeSums = std::make_shared<const myr::Crc64Index>(whole);
        sum = wholeSums->Whole();
        runs.push_back(whole);
    }
    size_t size = 0;
    for (std::string_view run : runs)
        size += run.size();
    // One name for the file, whatever path reached it: the lock, the check and the replacement
    // of every application that saves it meet on the same file.
    const std::string file = myr::ResolveFile(m_activeFile);
    FileLock lock(file);
    // The file as this process last saw it, by its status alone; the bytes are compared only
    // when the status differs (an atomic save by anyone gives a new inode or time).
    FileIdentity onDisk = StatFile(file);
    if (!onDisk.SameStat(m_base)) {
        ReadWholeFile(file, &onDisk);
        const bool changed =
            onDisk.exists != m_base.exists ||
            (onDisk.exists && (onDisk.hash != m_base.hash || onDisk.size != m_base.size));
        if (changed && !AskOverwrite(s, m_activeFile))
            Fail(DBIERR_CFGCHANGED,
                 "Configuration file " + m_activeFile +
                     " was saved by another MYR application since it was read here; it was not "
                     "overwritten. Re-read it and apply the changes again");
    }
    myr::FileStamp written;
    WriteFileAtomic(file, runs, &written);
    m_base = FileIdentity{};
    m_base.exists = true;
    m_base.stamp = written;
    m_base.size = size;
    m_base.hash = sum;
    m_dirty = false;
    if (!legacy && !spliced) {
        // Written whole: these bytes are the base that later saves copy from.
        m_savedText = std::move(whole);
        m_baseSums = std::move(wholeSums);
        m_saveBase = SaveBase::Saved;
        m_changes.Clear();
    }
}

void Engine::SaveCfgAs(Session &s, const std::string &path, bool overwrite)
{
    RequireInit();
    if (path.empty())
        Fail(DBIERR_INVALIDPARAM, "No configuration file name was given");
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !overwrite)
        Fail(DBIERR_NAMENOTUNIQUE, "Configuration file " + path + " exists already");
    // The active file may not exist yet (its first save creates it): then the resolved names decide.
    const bool active =
        !m_activeFile.empty() &&
        (myr::ResolveFile(path) == myr::ResolveFile(m_activeFile) || SameFile(path, m_activeFile));
    if (active) {
        SaveActive(s);  // the same file: the no-lost-update rule applies
        return;
    }
    const std::string bytes = SerializeForSave(m_persistent, path);
    const std::string file = myr::ResolveFile(path);
    FileLock lock(file);
    WriteFileAtomic(file, bytes);
}

// ------------------------------------------------------------------------------------------------
// Sections

std::vector<CfgEntry> Engine::ReadSection(Session &s, const std::string &path)
{
    auto parts = ParsePathOrFail(path);
    auto found = FindNode(s, parts, NameReadSet(s));
    if (!found)
        Fail(DBIERR_OBJNOTFOUND, "Configuration path " + path + " does not exist");
    return found->first->Entries();
}

uint32_t Engine::MergeSection(Session &s, const std::string &path, const char *lines)
{
    auto parts = ParsePathOrFail(path);
    auto found = FindNode(s, parts, NameReadSet(s));
    if (!found)
        Fail(DBIERR_OBJNOTFOUND, "Configuration path " + path + " does not exist");
    const CfgNode &section = *found->first;
    const bool object = parts.size() >= 2 &&
                        (EqualNoCase(parts[0], "DATABASES") || EqualNoCase(parts[0], "DRIVERS"));
    const size_t objectSize = object ? 2 : parts.size();
    const std::vector<std::string> objectPath(
        parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(objectSize));
    const std::vector<std::string> relative(parts.begin() + static_cast<std::ptrdiff_t>(objectSize),
                                            parts.end());
    return MergeInto(s, objectPath, "Configuration path " + path, DBIERR_OBJNOTFOUND, lines,
                     [&](const std::string &name) -> std::optional<std::vector<std::string>> {
                         if (!section.Find(name))
                             return std::nullopt;
                         return relative;
                     });
}

std::vector<std::string> Engine::Children(Session &s, const std::string &path)
{
    auto parts = ParsePathOrFail(path);
    std::map<std::string, std::string> names;  // upper -> as spelled by the highest mode
    bool exists = false;
    for (int mode : {DBICFG_SESSION, DBICFG_PERSISTENT, DBICFG_VIRTUAL}) {
        if (!HasMode(s.modes, mode))
            continue;
        const CfgNode *node = TreeOf(s, mode)->Find(parts);
        if (!node)
            continue;
        exists = true;
        for (const auto &[key, child] : node->Children())
            names.emplace(key, std::string(child->Name()));
    }
    if (!exists && !parts.empty())
        Fail(DBIERR_OBJNOTFOUND, "Configuration path " + path + " does not exist");
    std::vector<std::string> list;
    list.reserve(names.size());
    for (auto &[key, name] : names)
        list.push_back(std::move(name));
    return list;
}

std::string Engine::ParamDescription(Session &s, const std::string &path, const std::string &name)
{
    auto parts = ParsePathOrFail(path);
    const CfgNode *node = nullptr;
    if (auto found = FindNode(s, parts, NameReadSet(s)))
        node = found->first;
    const CfgNode *builtin = BuiltinDefaults().Find(parts);
    if (!node && !builtin)
        Fail(DBIERR_OBJNOTFOUND, "Configuration path " + path + " does not exist");
    auto describe = [&](const CfgNode *at, const std::string &section) -> const std::string * {
        if (!at || !at->Find(name))
            return nullptr;
        return SettingDescription(section, name);
    };
    const std::string section = parts.empty() ? std::string() : parts.back();
    for (const CfgNode *at : {node, builtin})
        if (const std::string *d = describe(at, section))
            return *d;
    // A node such as \DRIVERS\ODBC: search its sections.
    for (const CfgNode *at : {node, builtin}) {
        if (!at)
            continue;
        for (const auto &[key, child] : at->Children())
            if (const std::string *d = describe(child, std::string(child->Name())))
                return *d;
    }
    Fail(DBIERR_NODESCRIPTION, "No description of \"" + name + "\" under " + path);
}

Cursor &Engine::OpenCfgInfo(Session &s, const CfgFile *file, const std::string &path)
{
    auto parts = ParsePathOrFail(path);
    const CfgNode *node = nullptr;
    if (file) {
        node = file->tree.Find(parts);
    } else if (auto found = FindNode(s, parts, NameReadSet(s))) {
        node = found->first;
    }
    if (!node)
        Fail(DBIERR_OBJNOTFOUND, "Configuration path " + path + " does not exist");
    Cursor c;
    c.kind = "CFGINFO";
    c.widths = {128, 1024, 2};
    for (const CfgSetting &e : node->Settings())
        c.rows.push_back({std::string(e.Name().substr(0, myr::Utf8FitLength(e.Name(), 127))),
                          std::string(e.Value()), "0"});
    for (const auto &[key, child] : node->Children())
        c.rows.push_back({std::string(child->Name()), "", "1"});
    return NewCursor(std::move(c));
}

}  // namespace velko
