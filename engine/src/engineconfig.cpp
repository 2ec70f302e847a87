// Engine: properties, configuration files and sections.
#include "builtin.h"
#include "cfgmerge.h"
#include "engine.h"
#include "savedfile.h"
#include "text.h"

#include "platform/atomicfile.h"
#include "platform/codepage.h"

#include <cerrno>
#include <functional>
#include <optional>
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
    case sysCFGLOCKED: {
        if (obj)
            Fail(DBIERR_NOTSUPPORTED,
                 "Property 0x1009A belongs to the engine (object handle NULL)");
        std::string why;
        m_live.OthersAlive(&why);
        CopyOut(why, static_cast<char *>(value), maxLen, len, "reason");
        return;
    }
    case sesCFGREFRESH: {
        const Session &s = SessionOf(static_cast<hDBISes>(const_cast<void *>(obj)));
        if (!value || maxLen < sizeof(uint16_t))
            Fail(DBIERR_BUFFTOOSMALL, "Property 0x2000F needs a buffer of 2 bytes");
        std::memcpy(value, &s.refreshFlag, sizeof(uint16_t));
        if (len)
            *len = sizeof(uint16_t);
        return;
    }
    case sesCFGTAKEN: {
        SessionOf(static_cast<hDBISes>(const_cast<void *>(obj)));
        if (!value || maxLen < sizeof(uint32_t))
            Fail(DBIERR_BUFFTOOSMALL, "Property 0x20010 needs a buffer of 4 bytes");
        std::memcpy(value, &m_takenFromDisk, sizeof(uint32_t));
        if (len)
            *len = sizeof(uint32_t);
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
        if (value == 1)
            Reload(s, ReloadMode::Keep);
        return;
    }
    case sysCFGACTIVE: {
        if (obj)
            Fail(DBIERR_NOTSUPPORTED,
                 "Property 0x10099 belongs to the engine (object handle NULL)");
        ActivateCfgFile(*Get<CfgFile>(reinterpret_cast<const void *>(value), HandleKind::CfgFile,
                                      "configuration file"));
        return;
    }
    case sesCFGNAME:
        Fail(DBIERR_NOTSUPPORTED,
             "Property 0x2000B is read-only; activate a file with property 0x10099");
    case sysCFGLOCKED:
        Fail(DBIERR_NOTSUPPORTED, "Property 0x1009A is read-only");
    case sesCFGTAKEN:
        Fail(DBIERR_NOTSUPPORTED, "Property 0x20010 is read-only");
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

void Engine::ActivateCfgFile(CfgFile &file)
{
    if (std::string why; m_live.OthersAlive(&why))
        Fail(DBIERR_ACTIVECFGLOCKED, why);
    m_persistent = std::move(file.tree);
    m_activeFile = file.path;
    m_base = file.identity;
    PersistentReplaced();
    m_dirty = false;
    m_virtualValid = false;
    CloseCfgFile(file);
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
    m_changes.all = true;
    ++m_version;
    m_dirty = true;
    m_virtualValid = false;
}

void WriteFileAtomic(const std::string &path, std::span<const std::string_view> runs,
                     myr::FileStamp *written, const myr::FileStamp *expected)
{
    std::string error;
    if (!myr::ReplaceFileAtomic(path, runs, &error, written, expected))
        Fail(DBIERR_WRITEERR,
             "Cannot save the configuration: " + error + " (the file on disk is unchanged)");
}

void WriteFileAtomic(const std::string &path, const std::string &bytes,
                     const myr::FileStamp *expected)
{
    const std::string_view whole = bytes;
    WriteFileAtomic(path, std::span<const std::string_view>(&whole, 1), nullptr, expected);
}

std::string ResolveForSave(const std::string &path)
{
    std::string error;
    std::string file = myr::ResolveForWrite(path, &error);
    if (file.empty())
        Fail(DBIERR_WRITEERR, "Cannot save " + path + ": " + error + "; nothing was written");
    return file;
}

Engine::ConflictAnswer Engine::AskMerge(Session &s, const std::vector<std::string> &names,
                                        const std::string &details)
{
    constexpr ConflictAnswer kAnswers[] = {ConflictAnswer::Overwrite, ConflictAnswer::KeepTheirs,
                                           ConflictAnswer::Cancel};
    if (s.rememberedAnswer && *s.rememberedAnswer >= 1 && *s.rememberedAnswer <= 3)
        return kAnswers[*s.rememberedAnswer - 1];
    const InputCallback &cb = s.inputRequest;
    if (!cb.fn || !cb.buf || cb.bufLen < sizeof(CBInputReq))
        return ConflictAnswer::Cancel;
    CBInputReq req{};
    req.iReqId = DBIINPUTREQ_CFGCHANGED;
    req.iCount = 3;
    req.iSelected = 3;
    req.iSave = 0;
    std::string text = "Another program changed the same settings: ";
    const std::string question = ". Which stay?";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string more = " and " + std::to_string(names.size() - i) + " more";
        const std::string name = (i ? ", " : "") + names[i];
        const size_t after = i + 1 < names.size() ? more.size() : 0;
        if (text.size() + name.size() + after + question.size() >= sizeof req.szMsg) {
            text += more;
            break;
        }
        text += name;
    }
    text += question;
    std::snprintf(req.szMsg, sizeof req.szMsg, "%s", text.c_str());
    const char *const options[3][2] = {
        {"Overwrite mine",
         "Save this program's values of those settings and objects; the other program's changes "
         "to them are lost."},
        {"Keep theirs",
         "Keep the other program's values of those settings and objects, and save the rest."},
        {"Cancel", "Save nothing; the file stays as the other program saved it."}};
    for (int i = 0; i < 3; ++i) {
        std::snprintf(req.options[i].szKeyword, sizeof req.options[i].szKeyword, "%s",
                      options[i][0]);
        std::snprintf(req.options[i].szHelp, sizeof req.options[i].szHelp, "%s", options[i][1]);
    }
    if (cb.bufLen > sizeof req) {
        // The whole question, after the record, cut on a character boundary to fit.
        const std::string whole = "Another program saved the configuration file since this "
                                  "program read it, and both changed the same settings:\n" +
                                  details + "Which changes stay?";
        const size_t room = cb.bufLen - sizeof req - 1;
        const size_t fit = whole.size() <= room ? whole.size() : myr::Utf8FitLength(whole, room);
        char *out = static_cast<char *>(cb.buf) + sizeof req;
        std::memcpy(out, whole.data(), fit);
        out[fit] = '\0';
    }
    std::memcpy(cb.buf, &req, sizeof req);
    uint16_t answer = cbrUSEDEF;
    {
        CallbackScope running;
        answer = cb.fn(cbINPUTREQ, cb.clientData, cb.buf);
    }
    if (answer != cbrCHKINPUT)
        return ConflictAnswer::Cancel;
    CBInputReq back;
    std::memcpy(&back, cb.buf, sizeof back);
    if (back.iSelected < 1 || back.iSelected > 3)
        return ConflictAnswer::Cancel;
    if (back.iSave != 0)
        s.rememberedAnswer = back.iSelected;
    return kAnswers[back.iSelected - 1];
}

std::string_view Engine::BaseText() const
{
    switch (m_saveBase) {
    case SaveBase::Source:
        return m_persistent.Source();
    case SaveBase::Saved:
        return m_savedText;
    default:
        return {};
    }
}

std::string_view Engine::DiskText()
{
    if (!m_lastSplice)
        return BaseText();
    if (m_diskText.empty()) {
        for (std::string_view run : m_lastSplice->Views(BaseText()))
            m_diskText.append(run);
    }
    return m_diskText;
}

void Engine::AdoptRead(CfgTree tree, const FileIdentity &id)
{
    m_persistent = std::move(tree);
    m_base = id;
    PersistentReplaced();
    m_dirty = false;
    m_virtualValid = false;
}

void Engine::RollBack() noexcept
{
    try {
        if (m_saveBase == SaveBase::None) {
            m_persistent = BuiltinDefaults();
            ResetChunks();
        } else if (auto tree = ParseCfgText(DiskText(), nullptr)) {
            const FileIdentity base = m_base;
            AdoptRead(std::move(*tree), base);
        }
        m_dirty = false;
        m_virtualValid = false;
        ++m_version;
    } catch (...) {
        // Out of memory: what is in memory stays, still marked unsaved.
    }
}

void Engine::RebaseOnDisk(Session &s, const std::string &file, ConflictRule rule, bool *missing)
{
    *missing = false;
    if (StatFile(file).SameStat(m_base))
        return;
    FileIdentity id;
    auto bytes = ReadWholeFile(file, &id, &m_base);
    if (!bytes) {
        *missing = true;  // deleted meanwhile: this save writes it anew from memory
        return;
    }
    if (id.SameContent(m_base)) {
        m_base.stamp = id.stamp;  // touched, or rewritten with the same bytes
        return;
    }
    MergeForeign(s, std::move(*bytes), id, rule);
}

Engine::BothChanged Engine::SettleBoth(const CfgMergeItem &item,
                                       const std::vector<CfgMergeItem> &taken)
{
    BothChanged b{&item, BothChanged::Kind::Settings, nullptr, {}};
    if (item.ownSection || (item.theirs && item.mine)) {
        MergeSettings(item.base, item.theirs, item.mine, item.ownSection, false, &b.settings);
        return b;
    }
    if (item.theirs) {
        b.kind = BothChanged::Kind::DeletedHere;
        return b;
    }
    // Theirs removed it: renamed when theirs added an object of the same content beside it.
    // (A scan of what theirs changed, for each object both changed: both lists are short.)
    b.kind = BothChanged::Kind::DeletedThere;
    for (const CfgMergeItem &t : taken)
        if (!t.ownSection && !t.base && t.theirs && !t.mine && item.base &&
            t.path.size() == item.path.size() &&
            std::equal(
                t.path.begin(), t.path.end() - 1, item.path.begin(),
                [](const std::string &x, const std::string &y) { return EqualNoCase(x, y); }) &&
            SameContent(*item.base, *t.theirs)) {
            b.kind = BothChanged::Kind::Renamed;
            b.renamed = &t;
            break;
        }
    return b;
}

namespace {

std::string Quoted(const std::optional<std::string> &value)
{
    return value ? "\"" + *value + "\"" : std::string("(removed)");
}

}  // namespace

void Engine::DescribeConflict(const BothChanged &b, std::vector<std::string> *names,
                              std::string *details)
{
    const std::vector<std::string> &path = b.item->path;
    const std::string object = DescribeObject(path);
    const auto line = [&](const std::string &shortName, const std::string &text) {
        names->push_back(shortName);
        *details += text + "\n";
    };
    switch (b.kind) {
    case BothChanged::Kind::Settings: {
        // Alias settings show in one list; a driver's sections are named with them.
        const bool alias = path.size() == 2 && EqualNoCase(path[0], "DATABASES");
        for (const CfgSettingConflict &c : b.settings) {
            const std::string name =
                (alias || c.section.empty() ? std::string()
                                            : JoinPath(c.section).substr(1) + "\\") +
                c.name;
            line(object + " " + name, object + ", " + name + ": theirs " + Quoted(c.theirs) +
                                          ", mine " + Quoted(c.mine));
        }
        break;
    }
    case BothChanged::Kind::Renamed:
        line(object + " (renamed to " + b.renamed->path.back() + ")",
             "the other program renamed " + path.back() + " to " + b.renamed->path.back() +
                 "; this program changed " + path.back());
        break;
    case BothChanged::Kind::DeletedThere:
        line(object + " (deleted)",
             "the other program deleted " + object + "; this program changed it");
        break;
    case BothChanged::Kind::DeletedHere:
        line(object + " (changed there)",
             "the other program changed " + object + "; this program deleted it");
        break;
    }
}

void Engine::MergeForeign(Session &s, std::string theirs, const FileIdentity &theirsId,
                          ConflictRule rule)
{
    const bool hadBase = m_base.exists && m_saveBase != SaveBase::None;
    // Where the base is laid out as the writer lays it out and this process knows which objects
    // it changed, only the part of the file that the other application changed is read into
    // trees; otherwise both files are.
    std::optional<CfgTree> baseTree, theirsTree;
    bool theirsWritten = false;
    if (hadBase && m_baseWritten && !m_changes.all && m_changes.groups.empty()) {
        // What is on disk as this process wrote it, in runs, not put together.
        const std::string_view base = BaseText();
        const std::vector<std::string_view> disk =
            m_lastSplice ? m_lastSplice->Views(base) : std::vector<std::string_view>{base};
        const auto region = DifferingRegion(disk, theirs);
        if (region && RegionInOrder(theirs, *region)) {
            const std::string head = std::string(CfgHeader(CfgForm::Utf8)) + "\n";
            baseTree =
                ParseCfgBytes(head + CopyRange(disk, region->begin, region->baseEnd), nullptr);
            theirsTree =
                ParseCfgBytes(head + std::string(std::string_view(theirs).substr(
                                         region->begin, region->theirsEnd - region->begin)),
                              nullptr);
            theirsWritten = baseTree && theirsTree && theirsTree->SourceIsWritten();
        }
    }
    const bool partial = theirsWritten;
    CfgParseError perr;
    if (!partial) {
        baseTree = hadBase ? ParseCfgText(DiskText(), nullptr) : std::optional<CfgTree>();
        if (!baseTree)
            baseTree = BuiltinDefaults();
        theirsTree = ParseCfgText(theirs, &perr);
        theirsWritten = theirsTree && theirsTree->SourceIsWritten();
    }
    if (!theirsTree) {
        // Nothing of it can be kept: the whole file is the conflict.
        const std::string why = "line " + std::to_string(perr.line) + ": " + perr.message;
        const std::string whole = "the whole file (it no longer reads, " + why + ")";
        if (rule == ConflictRule::Mine ||
            AskMerge(s, {whole}, whole + "\n") == ConflictAnswer::Overwrite) {
            m_base = theirsId;
            m_changes.all = true;
            return;
        }
        Fail(DBIERR_CFGCHANGED, "Configuration file " + m_activeFile +
                                    " was changed by another program and no longer reads (" + why +
                                    "); it was not overwritten");
    }

    std::vector<CfgMergeItem> take, conflicts;
    std::vector<std::vector<std::string>> mine;
    WalkChangedObjects(
        baseTree->Root(), theirsTree->Root(), m_persistent.Root(), [&](const CfgMergeItem &item) {
            if (item.Conflict())
                conflicts.push_back(item);
            else if (item.theirsChanged && !SameObject(item.theirs, item.mine, item.ownSection))
                take.push_back(item);
            else if (item.mineChanged)
                mine.push_back(item.path);
        });
    // Objects both changed are merged setting by setting where both still hold them; only a
    // setting both changed is asked about. A rename or deletion by one side of an object the
    // other changed is a conflict of its own.
    std::vector<BothChanged> both;
    both.reserve(conflicts.size());
    for (const CfgMergeItem &item : conflicts)
        both.push_back(SettleBoth(item, take));
    std::vector<std::string> names;
    std::string details;
    for (const BothChanged &b : both)
        DescribeConflict(b, &names, &details);
    ConflictAnswer answer = ConflictAnswer::Overwrite;
    if (!names.empty() && rule == ConflictRule::Ask) {
        answer = AskMerge(s, names, details);
        if (answer == ConflictAnswer::Cancel) {
            std::string list;
            for (const std::string &name : names)
                list += (list.empty() ? "" : ", ") + name;
            // The file on disk becomes the base, which the failed save leaves in memory.
            m_savedText = std::move(theirs);
            m_saveBase = SaveBase::Saved;
            m_lastSplice.reset();
            m_diskText = std::string();
            m_base = theirsId;
            ++m_takenFromDisk;  // the failed save leaves it in memory
            Fail(DBIERR_CFGCHANGED,
                 "Configuration file " + m_activeFile +
                     " was saved by another program that changed the same settings (" + list +
                     "); nothing was saved, and its content is now in use. Apply the changes "
                     "again to keep them");
        }
    }
    for (const CfgMergeItem &item : take)
        TakeObject(m_persistent, item);
    const bool theirsWin = answer == ConflictAnswer::KeepTheirs;
    for (const BothChanged &b : both) {
        const CfgMergeItem &item = *b.item;
        switch (b.kind) {
        case BothChanged::Kind::Settings:
            PutMerged(m_persistent, item.path,
                      MergeSettings(item.base, item.theirs, item.mine, item.ownSection, theirsWin,
                                    nullptr),
                      item.ownSection);
            mine.push_back(item.path);
            break;
        case BothChanged::Kind::Renamed:
            // Never both names: the object is theirs' under its new name, with this process's
            // changed settings on it unless theirs win.
            TakeObject(m_persistent, item);
            if (!theirsWin) {
                PutMerged(
                    m_persistent, b.renamed->path,
                    MergeSettings(item.base, b.renamed->theirs, item.mine, false, false, nullptr),
                    false);
                mine.push_back(b.renamed->path);
            }
            break;
        case BothChanged::Kind::DeletedThere:
        case BothChanged::Kind::DeletedHere:
            if (theirsWin)
                TakeObject(m_persistent, item);
            else
                mine.push_back(item.path);
            break;
        }
    }

    // The other application's file is the base from now on; this process's changes are what
    // differs from it.
    const bool changesKnown = hadBase && m_baseWritten && !m_changes.all;
    m_savedText = std::move(theirs);
    m_saveBase = SaveBase::Saved;
    m_lastSplice.reset();
    m_diskText = std::string();
    m_base = theirsId;
    m_baseSums = theirsId.sums;
    m_baseWritten = theirsWritten;
    if (!m_baseWritten)
        m_changes.Clear();
    else if (!changesKnown)
        m_changes.all = true;
    for (const auto &path : mine)
        MarkChanged(path);
    ++m_version;
    ++m_takenFromDisk;
    m_virtualValid = false;
}

bool Engine::Reload(Session &s, ReloadMode mode)
{
    RequireInit();
    const bool discard = mode == ReloadMode::Discard;
    if (mode != ReloadMode::Check) {
        // The data sources may have changed as well: the virtual tree is made again unless what
        // it is made from is as it was.
        if (m_virtualValid && !(CurrentVirtualInputs(s) == m_virtualInputs))
            m_virtualValid = false;
        ++m_version;
    }
    if (m_activeFile.empty())
        return false;
    const bool dropChanges = discard && m_dirty;
    const std::string file = myr::ResolveFile(m_activeFile);
    FileIdentity id;
    std::optional<std::string> bytes;
    // The file is read, and parsed when it will be taken whole, without the engine lock: other
    // calls go on meanwhile with the configuration as it was. When what the reading started
    // from changed meanwhile (another call saved or read the file), it is read again.
    const FileIdentity base = m_base;
    const std::string active = m_activeFile;
    const bool merge = m_dirty && !discard;
    std::optional<CfgTree> parsed;
    bool triedParse = false;
    CfgParseError perr;
    RunUnlocked([&] {
        if (StatFile(file).SameStat(base))
            return;
        bytes = ReadWholeFile(file, &id, &base);
        if (bytes && !id.SameContent(base) && mode != ReloadMode::Check && !merge) {
            triedParse = true;
            parsed = ParseCfgBytes(std::move(*bytes), &perr);
        }
    });
    if (m_activeFile != active || !(m_base.stamp == base.stamp) || !m_base.SameContent(base) ||
        m_dirty != (dropChanges || merge)) {
        parsed.reset();
        triedParse = false;
        bytes.reset();
        if (!StatFile(file).SameStat(m_base))
            bytes = ReadWholeFile(file, &id, &m_base);
    }
    const auto failParse = [&] {
        Fail(DBIERR_CFGINVALID, "Configuration file " + m_activeFile + ", line " +
                                    std::to_string(perr.line) + ": " + perr.message);
    };
    if (triedParse && !parsed)
        failParse();
    if (parsed) {
        AdoptRead(std::move(*parsed), id);
        ++m_takenFromDisk;
        return true;
    }
    if (!bytes || id.SameContent(m_base)) {
        // Deleted meanwhile (the next save writes it anew) or the same content.
        if (bytes)
            m_base.stamp = id.stamp;
        if (dropChanges)
            RollBack();
        return dropChanges;
    }
    if (mode == ReloadMode::Check)
        return true;
    if (m_dirty && !discard) {
        MergeForeign(s, std::move(*bytes), id, ConflictRule::Mine);
        return true;
    }
    auto tree = ParseCfgBytes(std::move(*bytes), &perr);
    if (!tree)
        failParse();
    AdoptRead(std::move(*tree), id);
    ++m_takenFromDisk;
    return true;
}

void Engine::SaveActive(Session &s)
{
    RequireInit();
    if (m_activeFile.empty())
        Fail(DBIERR_NOCFGFILE, "No configuration file is in use (the built-in defaults are); save "
                               "the configuration under a file name");
    try {
        // Every step can fail, the lock's too: each leaves memory as the file on disk is.
        // One name for the file, whatever path reached it: the lock, the check and the
        // replacement of every application that saves it meet on the same file.
        const std::string file = ResolveForSave(m_activeFile);
        FileLock lock(file, &s);
        bool missing = false;
        RebaseOnDisk(s, file, ConflictRule::Ask, &missing);
        WriteActive(file, missing);
    } catch (...) {
        // A failed save changes nothing in memory: it holds the file as it is on disk.
        RollBack();
        throw;
    }
}

namespace {

bool SameBytes(std::span<const std::string_view> runs, std::string_view text)
{
    size_t at = 0;
    for (std::string_view run : runs) {
        if (text.substr(at, run.size()) != run)
            return false;
        at += run.size();
    }
    return at == text.size();
}

}  // namespace

void Engine::WriteActive(const std::string &file, bool missing)
{
    const bool onDisk = !missing && m_base.exists && m_saveBase != SaveBase::None;
    if (onDisk && !m_dirty)
        return;  // nothing changed since the file was read or written
    // What is written: the bytes unchanged since the base was read or written, taken from it
    // as they are, and the changed objects; or everything, written anew. Its CRC-64 (for the
    // check of the next save) comes from the base's sums and the few bytes written anew.
    const bool legacy = SaveFormIsLegacy();
    const bool spliced = !legacy && m_baseWritten && m_saveBase != SaveBase::None && !m_changes.all;
    const std::string_view base = BaseText();
    std::string whole;
    CfgSplice splice;
    std::vector<std::string_view> runs;
    uint64_t sum = 0;
    std::shared_ptr<const myr::Crc64Index> wholeSums;
    if (spliced) {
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
    // A file whose content would not change is left as it is (its inode, times and comments).
    if (onDisk &&
        ((size == m_base.size && sum == m_base.hash && SameBytes(runs, DiskText())) ||
         (!m_baseWritten &&
          SameConfiguration(m_persistent, DiskText(), legacy ? CfgForm::Win31 : CfgForm::Utf8)))) {
        m_dirty = false;
        return;
    }
    // The file as this save read it (or its absence): anything else found under its name when
    // it is replaced, a link above all, stops the save.
    const myr::FileStamp expected = missing ? myr::FileStamp{} : m_base.stamp;
    myr::FileStamp written;
    WriteFileAtomic(file, runs, &written, &expected);
    RecordSavedFile(file, written, size, sum);
    m_diskText = std::string();
    if (spliced) {
        // The base stays; what is on disk is the base with the changed objects as written.
        m_lastSplice = std::move(splice);
    } else {
        // Written whole: these bytes are the base that later saves copy from.
        m_savedText = std::move(whole);
        m_saveBase = SaveBase::Saved;
        m_baseWritten = !legacy;
        m_baseSums = std::move(wholeSums);
        m_lastSplice.reset();
        m_changes.Clear();
    }
    m_base = FileIdentity{};
    m_base.exists = true;
    m_base.stamp = written;
    m_base.size = size;
    m_base.hash = sum;
    m_dirty = false;
}

namespace {

// Undoes a save-as whose file could not become the active one: the old content is put back
// (old), or the file this save made is removed, while the name still holds what it wrote.
// Says what became of the file.
std::string UndoSaveAs(const std::string &file, const std::optional<std::string> &old,
                       const myr::FileStamp &written)
{
    if (old) {
        try {
            WriteFileAtomic(file, *old, &written);
            return file + " was put back as it was";
        } catch (const EngineError &e) {
            return file + " could not be put back: " + e.what();
        }
    }
    if (myr::StampFile(file) != written)
        return file + " was left as another program changed it";
    if (unlink(file.c_str()) != 0)
        return file + " could not be removed: " + std::strerror(errno);
    return file + " was removed again";
}

}  // namespace

void Engine::SaveCfgAs(Session &s, const std::string &path, bool overwrite, bool activate)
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
    // Decided before writing: a file that cannot become the active one is not written.
    if (std::string why; activate && m_live.OthersAlive(&why))
        Fail(DBIERR_ACTIVECFGLOCKED, why + "; " + path + " was not written");
    const std::string bytes = SerializeForSave(m_persistent, path);
    const std::string file = ResolveForSave(path);
    FileLock lock(file, &s);
    FileIdentity id;
    const auto old = ReadWholeFile(file, &id);
    if (old && !exists && !overwrite)
        Fail(DBIERR_NAMENOTUNIQUE, "Configuration file " + path + " exists already");
    // The same configuration: the file keeps its comments, inode and times.
    const bool same =
        old &&
        (*old == bytes || SameConfiguration(m_persistent, *old,
                                            SaveFormIsLegacy() ? CfgForm::Win31 : CfgForm::Utf8));
    myr::FileStamp written;
    if (!same) {
        const std::string_view whole = bytes;
        WriteFileAtomic(file, std::span<const std::string_view>(&whole, 1), &written, &id.stamp);
        RecordSavedFile(file, written, bytes.size(), myr::Crc64(bytes));
    }
    if (!activate)
        return;
    // Decided again under the file's lock: another process may have started since the check
    // above, and then what was written is undone.
    myr::TestPause("save-as-activate");
    CfgFile *opened = nullptr;
    try {
        opened = &OpenCfgFile(path);
        ActivateCfgFile(*opened);
    } catch (const EngineError &e) {
        if (opened)
            CloseCfgFile(*opened);
        Fail(e.Code(), std::string(e.what()) + "; " +
                           (same ? path + " was left as it was" : UndoSaveAs(file, old, written)));
    }
}

// ------------------------------------------------------------------------------------------------
// Sections

std::vector<CfgEntry> Engine::ReadSection(Session &s, const std::string &path)
{
    auto parts = ParsePathOrFail(path);
    auto found = FindNode(s, parts, NameReadSet(s));
    // The templates of new bridge drivers (\DRIVERS\ODBC, \DRIVERS\OLE) a file leaves out are
    // the built-in ones, as AddDriver takes them.
    const CfgNode *node =
        found ? found->first
        : parts.size() == 3 && EqualNoCase(parts[0], "DRIVERS") && IsTemplateName(parts[1])
            ? BuiltinDefaults().Find(parts)
            : nullptr;
    if (!node)
        Fail(DBIERR_OBJNOTFOUND, "Configuration path " + path + " does not exist");
    std::vector<CfgEntry> entries = node->Entries();
    // A setting a System section leaves out holds its built-in default, as a section left out does.
    if (const CfgNode *builtin = BuiltinSystemSection(parts))
        for (const CfgEntry &e : builtin->Entries())
            if (!node->Find(e.name))
                entries.push_back(e);
    return entries;
}

uint32_t Engine::MergeSection(Session &s, const std::string &path, const char *lines, bool add)
{
    auto parts = ParsePathOrFail(path);
    auto found = FindNode(s, parts, NameReadSet(s));
    if (!found)
        Fail(DBIERR_OBJNOTFOUND, "Configuration path " + path + " does not exist");
    const CfgNode &section = *found->first;
    // A setting the System section leaves out holds its built-in default: it is written in.
    const CfgNode *builtin = BuiltinSystemSection(parts);
    const bool object = parts.size() >= 2 &&
                        (EqualNoCase(parts[0], "DATABASES") || EqualNoCase(parts[0], "DRIVERS"));
    const size_t objectSize = object ? 2 : parts.size();
    const std::vector<std::string> objectPath(
        parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(objectSize));
    const std::vector<std::string> relative(parts.begin() + static_cast<std::ptrdiff_t>(objectSize),
                                            parts.end());
    return MergeInto(
        s, objectPath, "Configuration path " + path, DBIERR_OBJNOTFOUND, lines,
        [&](const std::string &name) -> std::optional<std::vector<std::string>> {
            if (!add && !section.Find(name) && !(builtin && builtin->Find(name)))
                return std::nullopt;
            return relative;
        },
        add || builtin != nullptr);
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
    // The System sections a file leaves out are there with their built-in defaults.
    if (HasMode(s.modes, DBICFG_PERSISTENT))
        if (const CfgNode *node = BuiltinSystemSection(parts)) {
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
