// The C entry points: argument checks, the engine lock, and the translation of failures into
// result codes and error stack entries. No exception leaves this file.
#include "builtin.h"
#include "engine.h"
#include "text.h"

#include "platform/codepage.h"
#include "platform/exporttable.h"

#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <shared_mutex>

using namespace velko;

namespace {

// Used by In: a caller's name is read for at most one byte past this limit, so a string with no
// terminating zero is never scanned further than 4097 bytes.
constexpr size_t kNameLimit = 4096;         // longest name read from a caller before refusing it
// Enforced by InText with its own "64 MB" message, and again by In wherever SQL text and
// parameters are copied.
constexpr size_t kTextLimit = 64u << 20;    // longest multi-line text read from a caller
// Compared with each byte parameter's declared size in DbiExecSQLBytes before any bytes are
// copied: 1u << 30 is 1073741824.
constexpr uint32_t kBytesLimit = 1u << 30;  // most bytes of a value handed in as a parameter

// Each entry point's body runs in this order. First, a gone engine is refused without touching the
// error stack. Next, the stack is cleared so a failure reports only its own entries. Then calls
// made while a callback runs are refused. Finally the body runs, optionally under the engine lock,
// and every exception is turned into a result code and matching stack entries.
template<class F>
DBIResult Run(bool lockEngine, F &&body)
{
    // Returns before the error stack is cleared, so entries from the previous call stay readable.
    if (Engine::Gone())
        return DBIERR_NOTINITIALIZED;
    auto &stack = ErrorStack();
    stack.clear();
    // Checked after clearing, so a refused call leaves exactly one entry behind, this
    // DBIERR_INCALLBACK one.
    if (CallbacksRunning() > 0) {
        stack = {{DBIERR_INCALLBACK, 0,
                  "The engine is waiting for the answer to its question; a call made meanwhile "
                  "is refused (try again once the question is answered)"}};
        return DBIERR_INCALLBACK;
    }
    try {
        // Held in an optional so one template serves both locked and unlocked calls. The
        // EngineCall is destroyed during unwinding, so the lock is already released when a catch
        // handler writes the error stack.
        std::optional<EngineCall> call;
        if (lockEngine)
            call.emplace(Engine::Instance().Mutex());
        body();
        ErrorStack().clear();  // callbacks may have left entries of their own calls
        return DBIERR_NONE;
    } catch (const EngineError &e) {
        // The engine error carries its whole list of entries, which replaces the stack; its code
        // becomes the call's result.
        ErrorStack() = e.Entries();
        return e.Code();
    } catch (const std::bad_alloc &) {
        // Checked before std::exception, because bad_alloc derives from it and would otherwise be
        // reported as an internal error.
        ErrorStack() = {{DBIERR_NOMEMORY, 0, "Not enough memory"}};
        return DBIERR_NOMEMORY;
    } catch (const std::exception &e) {
        // The exception's what() text is appended so the stack shows what the library reported.
        ErrorStack() = {{DBIERR_INTERNAL, 0, std::string("Internal engine error: ") + e.what()}};
        return DBIERR_INTERNAL;
    } catch (...) {
        ErrorStack() = {{DBIERR_INTERNAL, 0, "Internal engine error"}};
        return DBIERR_INTERNAL;
    }
}

// For configuration, session and handle calls: the whole body runs under the engine lock.
template<class F>
DBIResult Guard(F &&body)
{
    return Run(true, std::forward<F>(body));
}

// Calls that reach a database driver: the body takes the engine lock only while it looks up
// handles (Locked), never across the driver's call.
template<class F>
DBIResult DataGuard(F &&body)
{
    // The body must take the lock itself through Locked, TargetOf or StatementOf, each of which
    // holds it only for one lookup.
    return Run(false, std::forward<F>(body));
}

// Holds the engine lock only while f runs. The auto return type never deduces a reference, so f's
// result leaves as a value and stays usable after the lock is dropped.
template<class F>
auto Locked(F &&f)
{
    const EngineCall call(Engine::Instance().Mutex());
    return f();
}

// Copies a caller's zero-terminated string after two checks. A NULL pointer gives
// DBIERR_INVALIDPARAM. A string longer than limit gives DBIERR_NAMETOOLONG. An empty string is
// accepted and returns an empty std::string.
std::string In(const char *text, size_t limit, const char *what)
{
    if (!text)
        Fail(DBIERR_INVALIDPARAM, std::string("No ") + what + " was given (NULL)");
    // Scanning at most limit + 1 bytes is enough to tell "too long" apart. With the 4096 limit, a
    // 5000-byte name stops at 4097, which exceeds the limit and is refused.
    const size_t n = strnlen(text, limit + 1);
    if (n > limit)
        Fail(DBIERR_NAMETOOLONG,
             std::string("The ") + what + " is longer than " + std::to_string(limit) + " bytes");
    return std::string(text, n);
}

// Only checks the length and returns the caller's own pointer uncopied. NULL passes through
// untouched, so callees receive NULL for an absent text.
const char *InText(const char *text, const char *what)
{
    if (text && strnlen(text, kTextLimit + 1) > kTextLimit)
        Fail(DBIERR_NAMETOOLONG, std::string("The ") + what + " is longer than 64 MB");
    return text;
}

// Reports DBIERR_INVALIDPARAM naming what was missing; the pointer itself is not read.
template<class T>
void Need(T *p, const char *what)
{
    if (!p)
        Fail(DBIERR_INVALIDPARAM, std::string("No ") + what + " was given (NULL)");
}

Engine &E()
{
    return Engine::Instance();
}

// Builds one "name=value\n" line per entry, including after the last. For example, {TYPE,
// STANDARD} gives "TYPE=STANDARD\n". An empty list gives an empty string.
std::string JoinLines(const std::vector<CfgEntry> &entries)
{
    std::string text;
    for (const CfgEntry &e : entries) {
        text += e.name;
        text += '=';
        text += e.value;
        text += '\n';
    }
    return text;
}

// Builds one name per line, each ending in '\n'. No names give an empty string.
std::string JoinNames(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &n : names) {
        text += n;
        text += '\n';
    }
    return text;
}

// Resolves a language driver handle through the engine's handle check for the Ld kind. A handle of
// another kind fails there.
const LangDriver *LdOf(hDBILd hLd)
{
    return E().Get<const LangDriver>(hLd, HandleKind::Ld, "language driver");
}

// Fixed text for a result code, independent of the error stack. Codes not listed here all read
// "Engine error".
std::string GeneralText(DBIResult code)
{
    switch (code) {
    case DBIERR_NONE:
        return "Success";
    case DBIERR_INVALIDHNDL:
        return "Invalid handle";
    case DBIERR_NOTINITIALIZED:
        return "Engine not initialised";
    case DBIERR_NOTSUPPORTED:
        return "Not supported";
    case DBIERR_INTERNAL:
        return "Internal engine error";
    case DBIERR_INCALLBACK:
        return "Engine called while its input request waits";
    case DBIERR_EOF:
        return "End of list";
    case DBIERR_OBJNOTFOUND:
        return "Configuration path or setting not found";
    case DBIERR_UNKNOWNDB:
        return "Unknown alias";
    case DBIERR_UNKNOWNDRIVER:
        return "Unknown driver";
    case DBIERR_FILENOTFOUND:
        return "Configuration file not found";
    case DBIERR_NODESCRIPTION:
        return "No description";
    case DBIERR_NOCFGFILE:
        return "No configuration file in use";
    case DBIERR_CFGINVALID:
        return "Invalid configuration file";
    case DBIERR_READERR:
        return "Read error";
    case DBIERR_WRITEERR:
        return "Write error";
    case DBIERR_NOMEMORY:
        return "Not enough memory";
    case DBIERR_BUFFTOOSMALL:
        return "Buffer too small";
    case DBIERR_NAMETOOLONG:
        return "Name or value too long";
    case DBIERR_ACTIVECFGLOCKED:
        return "Other engine applications are running";
    case DBIERR_NAMENOTUNIQUE:
        return "Name not unique";
    case DBIERR_INVALIDPARAM:
        return "Invalid parameter";
    case DBIERR_INVALIDNAME:
        return "Invalid name";
    case DBIERR_INVALIDMODE:
        return "Invalid configuration mode";
    case DBIERR_READONLY:
        return "Virtual configuration is read-only";
    case DBIERR_INVALIDVALUE:
        return "Invalid value";
    case DBIERR_INVALIDPATH:
        return "Invalid configuration path";
    case DBIERR_CFGCHANGED:
        return "Configuration file changed by another application";
    case DBIERR_LEGACYFORM:
        return "Not representable in the WIN31 form";
    case DBIERR_CLIENTLIBMISSING:
        return "Client library not installed";
    case DBIERR_DIRNOTFOUND:
        return "Directory not found";
    case DBIERR_ODBCCONNECT:
        return "ODBC connection failed";
    case DBIERR_ODBCMISSING:
        return "ODBC driver manager not installed";
    case DBIERR_SQL:
        return "The database refused the statement";
    case DBIERR_CANCELED:
        return "Statement cancelled";
    case DBIERR_INTRANSACTION:
        return "A transaction is already open";
    case DBIERR_NOTINTRANSACTION:
        return "No transaction is open";
    default:
        return "Engine error";
    }
}

// The database-system name property of a database (dbDBMSNAME); defined with the data calls.
DBIResult DbmsNameProp(hDBIDb hDb, char *value, uint16_t maxLen, uint16_t *len);

}  // namespace

extern "C" {

// Cursors -----------------------------------------------------------------------------------------

DBIResult DbiGetCursorProps(hDBICur hCur, CURProps *pProps)
{
    // Get checks the handle before Need checks the record, so a bad handle is reported even when
    // pProps is also NULL.
    return Guard([&] {
        E().RequireInit();
        Cursor *c = E().Get<Cursor>(hCur, HandleKind::Cursor, "cursor");
        Need(pProps, "cursor properties record");
        // Zero-initialised, so every property not set below reads 0.
        CURProps p{};
        // snprintf cuts the cursor kind to fit szName and always terminates it.
        std::snprintf(p.szName, sizeof p.szName, "%s", c->kind.c_str());
        p.iFields = static_cast<uint16_t>(c->widths.size());
        p.iRecBufSize = c->RecordSize();
        // The widest field: for widths {512, 512, 32} this gives 512.
        for (uint16_t w : c->widths)
            p.iMaxFieldLen = std::max(p.iMaxFieldLen, w);
        p.iRecords = static_cast<uint32_t>(c->rows.size());
        *pProps = p;
    });
}

// The caller's variable is set to NULL only after CloseCursor succeeds. On failure the caller
// keeps the handle.
DBIResult DbiCloseCursor(hDBICur *phCur)
{
    return Guard([&] {
        E().RequireInit();
        Need(phCur, "cursor variable");
        Cursor *c = E().Get<Cursor>(*phCur, HandleKind::Cursor, "cursor");
        E().CloseCursor(*c);
        *phCur = nullptr;
    });
}

// Copies the next row into pRecBuf as fixed-width, zero-padded text fields, then advances the
// cursor.
DBIResult DbiGetNextRecord(hDBICur hCur, uint16_t eLock, void *pRecBuf, void *pRecProps)
{
    return Guard([&] {
        E().RequireInit();
        Cursor *c = E().Get<Cursor>(hCur, HandleKind::Cursor, "cursor");
        // Only eLock 0 with NULL record properties is accepted.
        if (eLock != 0 || pRecProps)
            Fail(DBIERR_INVALIDPARAM,
                 "Record locks and record properties are not supported (pass 0 and NULL)");
        // The end-of-cursor test comes before the buffer check, so an exhausted cursor gives
        // DBIERR_EOF even with a NULL buffer.
        if (c->next >= c->rows.size())
            Fail(DBIERR_EOF, "End of the " + c->kind + " cursor");
        Need(pRecBuf, "record buffer");
        auto *out = static_cast<char *>(pRecBuf);
        // Zeroing the whole record first supplies every field's terminator and padding.
        std::memset(out, 0, c->RecordSize());
        // The cursor advances here, before copying. The row counts as read from this point.
        const auto &row = c->rows[c->next++];
        size_t offset = 0;
        for (size_t i = 0; i < c->widths.size(); ++i) {
            const std::string &text = row[i];
            // At most width - 1 bytes, as counted by Utf8FitLength, are copied, so the field's
            // last byte stays zero. A 32-byte field holds at most 31 bytes of text.
            const size_t n = myr::Utf8FitLength(text, c->widths[i] - 1u);
            std::memcpy(out + offset, text.data(), n);
            // Fields sit at fixed offsets whatever their text length. For TABLES widths {512, 512,
            // 32}, the offsets are 0, 512 and 1024.
            offset += c->widths[i];
        }
    });
}

// Reads field iField, counted from 1, back out of a record buffer filled by DbiGetNextRecord. The
// record layout is recomputed from the cursor's widths.
DBIResult DbiGetField(hDBICur hCur, uint16_t iField, const void *pRecBuf, char *pDest,
                      uint16_t *pbBlank)
{
    return Guard([&] {
        E().RequireInit();
        Cursor *c = E().Get<Cursor>(hCur, HandleKind::Cursor, "cursor");
        // Counting starts at 1, so 0 is refused, as is any number above the field count.
        if (iField < 1 || iField > c->widths.size())
            Fail(DBIERR_INVALIDPARAM, "Field " + std::to_string(iField) +
                                          " does not exist (the cursor has " +
                                          std::to_string(c->widths.size()) + ")");
        Need(pRecBuf, "record buffer");
        Need(pDest, "field buffer");
        size_t offset = 0;
        // The offset is the sum of the widths before the field. Field 3 of a FIELDS cursor starts
        // at 512 + 128 = 640.
        for (uint16_t i = 1; i < iField; ++i)
            offset += c->widths[i - 1];
        const char *field = static_cast<const char *>(pRecBuf) + offset;
        const size_t width = c->widths[iField - 1];
        // Reading stops at width - 1 bytes, even if the slot has no zero.
        const size_t n = strnlen(field, width - 1);
        std::memcpy(pDest, field, n);
        // pDest receives up to width bytes including the terminator, so it must hold the field's
        // full width.
        pDest[n] = '\0';
        // Optional. A field counts as blank when its text is empty.
        if (pbBlank)
            *pbBlank = n == 0 ? 1 : 0;
    });
}

// Sessions ----------------------------------------------------------------------------------------

DBIResult DbiSetCurrSession(hDBISes hSes)
{
    return Guard([&] {
        E().RequireInit();
        // Get checks the handle's kind before the session becomes current.
        E().SetCurrentSession(*E().Get<Session>(hSes, HandleKind::Session, "session"));
    });
}

DBIResult DbiGetCurrSession(hDBISes *phSes)
{
    return Guard([&] {
        Need(phSes, "session variable");
        *phSes = HandleOf<hDBISes>(E().CurrentSession());
    });
}

DBIResult DbiStartSession(hDBISes *phSes)
{
    return Guard([&] {
        Need(phSes, "session variable");
        *phSes = HandleOf<hDBISes>(E().StartSession());
    });
}

DBIResult DbiCloseSession(hDBISes hSes)
{
    return Guard([&] {
        E().RequireInit();
        E().CloseSession(*E().Get<Session>(hSes, HandleKind::Session, "session"));
    });
}

DBIResult DbiSetCfgModes(hDBISes hSes, uint16_t iModeSet)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        // The set must be nonzero and use only bits inside DBICFG_SET_ALL. Both 0 and 8 are
        // refused.
        if (iModeSet == 0 || (iModeSet & ~DBICFG_SET_ALL) != 0)
            Fail(DBIERR_INVALIDMODE,
                 "Configuration mode set " + std::to_string(iModeSet) + " is not 1 to 7");
        s.modes = iModeSet;
    });
}

DBIResult DbiGetCfgModes(hDBISes hSes, uint16_t *piModeSet)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        Need(piModeSet, "mode set variable");
        *piModeSet = s.modes;
    });
}

// Properties --------------------------------------------------------------------------------------

DBIResult DbiGetProp(hDBIObj hObj, uint32_t iProp, void *pValue, uint16_t iMaxLen, uint16_t *piLen)
{
    // This property is answered without the engine lock, through DataGuard, because it may ask a
    // driver. The object is taken to be a database handle, and TargetOf checks its kind.
    if (iProp == dbDBMSNAME)
        return DbmsNameProp(static_cast<hDBIDb>(hObj), static_cast<char *>(pValue), iMaxLen, piLen);
    // Every other property is read under the engine lock.
    return Guard([&] { E().GetProp(hObj, iProp, pValue, iMaxLen, piLen); });
}

DBIResult DbiSetProp(hDBIObj hObj, uint32_t iProp, uintptr_t iValue)
{
    return Guard([&] { E().SetProp(hObj, iProp, iValue); });
}

// Configuration files -----------------------------------------------------------------------------

DBIResult DbiOpenCfgFile(const char *pszFile, uint16_t iFlags, hDBICfg *phCfg)
{
    // The variable is cleared first, so any failure below leaves the caller with NULL, not a stale
    // handle.
    return Guard([&] {
        E().RequireInit();
        Need(phCfg, "configuration handle variable");
        *phCfg = nullptr;
        // Checked after clearing the variable, so a refused flag also leaves NULL behind.
        if (iFlags != 0)
            Fail(DBIERR_INVALIDPARAM, "DbiOpenCfgFile takes the flags 0");
        *phCfg =
            HandleOf<hDBICfg>(E().OpenCfgFile(In(pszFile, kNameLimit, "configuration file name")));
    });
}

DBIResult DbiCloseCfgFile(hDBICfg *phCfg)
{
    return Guard([&] {
        E().RequireInit();
        Need(phCfg, "configuration handle variable");
        E().CloseCfgFile(*E().Get<CfgFile>(*phCfg, HandleKind::CfgFile, "configuration file"));
        *phCfg = nullptr;
    });
}

// The third parameter is accepted and ignored.
DBIResult DbiMergeCfgFile(hDBISes hSes, hDBICfg hCfg, uint16_t)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        E().MergeCfgFile(s, *E().Get<CfgFile>(hCfg, HandleKind::CfgFile, "configuration file"));
    });
}

DBIResult DbiSaveCfgAs(hDBISes hSes, const char *pszFile, uint16_t bOverwrite)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        // The two flags are read independently from one mask. DBISAVEAS_REPLACE alone overwrites
        // without activating the file.
        E().SaveCfgAs(s, In(pszFile, kNameLimit, "configuration file name"),
                      (bOverwrite & DBISAVEAS_REPLACE) != 0,
                      (bOverwrite & DBISAVEAS_ACTIVATE) != 0);
    });
}

DBIResult DbiSaveCfg(hDBISes hSes)
{
    return Guard([&] { E().SaveActive(E().SessionOf(hSes)); });
}

DBIResult DbiReloadCfg(hDBISes hSes, uint16_t iFlags, uint16_t *pbReloaded)
{
    return Guard([&] {
        // Written as 0 first, so the flag reads 0 after any failure.
        if (pbReloaded)
            *pbReloaded = 0;
        using Mode = velko::Engine::ReloadMode;
        // Values above DBIRELOAD_CHECK are refused. Any other value that is neither KEEP nor
        // DISCARD is handled as Check.
        if (iFlags > DBIRELOAD_CHECK)
            Fail(DBIERR_INVALIDPARAM,
                 "DbiReloadCfg takes DBIRELOAD_KEEP, DBIRELOAD_DISCARD or DBIRELOAD_CHECK");
        const Mode mode = iFlags == DBIRELOAD_KEEP      ? Mode::Keep
                          : iFlags == DBIRELOAD_DISCARD ? Mode::Discard
                                                        : Mode::Check;
        const bool reloaded = E().Reload(E().SessionOf(hSes), mode);
        if (pbReloaded)
            *pbReloaded = reloaded ? 1 : 0;
    });
}

// Both uint16 parameters are ignored. The current session is used, not a session argument. A NULL
// hCfg passes no file to OpenCfgInfo, while a non-NULL one must be a valid configuration file
// handle.
DBIResult DbiOpenCfgInfoList(hDBICfg hCfg, uint16_t, uint16_t, const char *pszPath, hDBICur *phCur)
{
    return Guard([&] {
        E().RequireInit();
        Need(phCur, "cursor variable");
        *phCur = nullptr;
        const CfgFile *file =
            hCfg ? E().Get<CfgFile>(hCfg, HandleKind::CfgFile, "configuration file") : nullptr;
        Session &s = E().CurrentSession();
        *phCur = HandleOf<hDBICur>(
            E().OpenCfgInfo(s, file, In(pszPath, kNameLimit, "configuration path")));
    });
}

DBIResult DbiGetCfgSection(hDBISes hSes, const char *pszPath, char *pszBuf, uint32_t iBufSize,
                           uint32_t *piLen)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        // The section's settings are flattened to name=value lines before being copied out.
        const std::string text =
            JoinLines(E().ReadSection(s, In(pszPath, kNameLimit, "configuration path")));
        CopyOut(text, pszBuf, iBufSize, piLen, "settings");
    });
}

namespace {

// Shared body of the merge and add calls. The add flag is the only difference passed on to
// MergeSection. The count is written only when the caller asked for it.
DBIResult MergeSectionLines(hDBISes hSes, const char *pszPath, const char *pszLines,
                            uint32_t *piCount, bool add)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        const std::string path = In(pszPath, kNameLimit, "configuration path");
        // The settings text is checked for length but not copied. A NULL text reaches MergeSection
        // as NULL.
        const uint32_t n = E().MergeSection(s, path, InText(pszLines, "settings"), add);
        if (piCount)
            *piCount = n;
    });
}

}  // namespace

// Reports through piReplaced the count MergeSection returns with add false.
DBIResult DbiMergeCfgSection(hDBISes hSes, const char *pszPath, const char *pszLines,
                             uint32_t *piReplaced)
{
    return MergeSectionLines(hSes, pszPath, pszLines, piReplaced, false);
}

// Reports through piWritten the count MergeSection returns with add true.
DBIResult DbiAddCfgSettings(hDBISes hSes, const char *pszPath, const char *pszLines,
                            uint32_t *piWritten)
{
    return MergeSectionLines(hSes, pszPath, pszLines, piWritten, true);
}

DBIResult DbiGetCfgChildren(hDBISes hSes, const char *pszPath, char *pszBuf, uint32_t iBufSize,
                            uint32_t *piLen)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        // The child names come out one per line.
        CopyOut(JoinNames(E().Children(s, In(pszPath, kNameLimit, "configuration path"))), pszBuf,
                iBufSize, piLen, "list of names");
    });
}

DBIResult DbiGetParamDesc(hDBISes hSes, const char *pszPath, const char *pszName, char *pszDesc,
                          uint16_t iDescSize)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        const std::string desc =
            E().ParamDescription(s, In(pszPath, kNameLimit, "configuration path"),
                                 In(pszName, kNameLimit, "setting name"));
        // The typed null pointer says no length is wanted, while still giving the argument a type
        // for CopyOut.
        CopyOut(desc, pszDesc, iDescSize, static_cast<uint16_t *>(nullptr), "description");
    });
}

DBIResult DbiGetParamRange(hDBISes hSes, const char *pszName, int64_t *piMin, int64_t *piMax)
{
    return Guard([&] {
        // The result is unused: the call only validates the session.
        E().SessionOf(hSes);
        const std::string name = In(pszName, kNameLimit, "setting name");
        Need(piMin, "lower bound");
        Need(piMax, "upper bound");
        // The range comes from SettingRange by name alone. A setting it has no range for is
        // reported as DBIERR_NODESCRIPTION.
        const NumberRange *range = SettingRange(name);
        if (!range)
            Fail(DBIERR_NODESCRIPTION, "Setting " + name + " takes no number");
        *piMin = range->min;
        *piMax = range->max;
    });
}

// Aliases -----------------------------------------------------------------------------------------

DBIResult DbiGetDatabaseDesc(const char *pszName, DBDesc *pDesc)
{
    // Looks the alias up in the current session, so any session set by DbiSetCurrSession applies.
    return Guard([&] {
        Session &s = E().CurrentSession();
        const std::string name = In(pszName, kNameLimit, "alias name");
        Need(pDesc, "description record");
        auto found = E().FindAliasStrict(s, name);
        if (!found)
            Fail(DBIERR_UNKNOWNDB, "Alias \"" + name + "\" does not exist");
        DBDesc d{};
        const CfgNode &alias = *found->first;
        // "%.*s" with an explicit length prints the name from its size without relying on a
        // terminator. snprintf cuts it to szName.
        std::snprintf(d.szName, sizeof d.szName, "%.*s", static_cast<int>(alias.Name().size()),
                      alias.Name().data());
        std::string driver;
        std::string phys;
        // Driver type and path come from the alias's DB INFO section. A missing section or setting
        // leaves them empty.
        if (const CfgNode *info = alias.Child("DB INFO")) {
            driver = info->Value("TYPE").value_or("");
            phys = info->Value("PATH").value_or("");
        }
        // A PATH that a hand-written file put under DB OPEN is the one opening uses.
        if (const CfgNode *open = alias.Child("DB OPEN"); open && phys.empty())
            phys = open->Value("PATH").value_or(open->Value("ODBC DSN").value_or(""));
        // CopyCut fits the driver type into szDbType, and the next line does the same for the
        // physical name.
        CopyCut(driver, d.szDbType, sizeof d.szDbType);
        CopyCut(phys, d.szPhyName, sizeof d.szPhyName);
        // The mode is the second value FindAliasStrict returned with the alias node.
        d.iMode = static_cast<uint16_t>(found->second);
        *pDesc = d;
    });
}

DBIResult DbiGetAliasList(hDBISes hSes, char *pszBuf, uint32_t iBufSize, uint32_t *piLen)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        // The length is measured first so CopyOutWith can check the buffer. The writer is given
        // that same length. Both steps run under one hold of the engine lock taken by Guard.
        const size_t length = E().AliasListLength(s);
        CopyOutWith(length, pszBuf, iBufSize, piLen, "alias list",
                    [&s, length](char *buf) { E().WriteAliasList(s, buf, length); });
    });
}

DBIResult DbiGetAliasParams(hDBISes hSes, const char *pszAlias, char *pszBuf, uint32_t iBufSize,
                            uint32_t *piLen)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        CopyOut(JoinLines(E().AliasParams(s, In(pszAlias, kNameLimit, "alias name"))), pszBuf,
                iBufSize, piLen, "alias parameters");
    });
}

DBIResult DbiGetAliasDriver(hDBISes hSes, const char *pszAlias, char *pszDriver, uint16_t iSize)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        CopyOut(E().AliasDriver(s, In(pszAlias, kNameLimit, "alias name")), pszDriver, iSize,
                static_cast<uint16_t *>(nullptr), "driver name");
    });
}

DBIResult DbiAddAlias(hDBISes hSes, const char *pszAlias, const char *pszDriver,
                      const char *pszParams)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        // Name and driver are required, but the parameters text may be NULL.
        E().AddAlias(s, In(pszAlias, kNameLimit, "alias name"),
                     In(pszDriver, kNameLimit, "driver name"), InText(pszParams, "parameters"));
    });
}

DBIResult DbiDeleteAlias(hDBISes hSes, const char *pszAlias)
{
    return Guard(
        [&] { E().DeleteAlias(E().SessionOf(hSes), In(pszAlias, kNameLimit, "alias name")); });
}

DBIResult DbiModifyAlias(hDBISes hSes, const char *pszAlias, const char *pszParams)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        E().ModifyAlias(s, In(pszAlias, kNameLimit, "alias name"), InText(pszParams, "parameters"));
    });
}

// Drivers -----------------------------------------------------------------------------------------

DBIResult DbiOpenDriverList(hDBICur *phCur)
{
    return Guard([&] {
        // Clearing before the call leaves NULL in the variable if OpenDriverList fails.
        Need(phCur, "cursor variable");
        *phCur = nullptr;
        *phCur = HandleOf<hDBICur>(E().OpenDriverList(E().CurrentSession()));
    });
}

DBIResult DbiGetDriverNames(hDBISes hSes, char *pszBuf, uint32_t iBufSize, uint32_t *piLen)
{
    return Guard([&] {
        // Driver names come out one per line.
        Session &s = E().SessionOf(hSes);
        CopyOut(JoinNames(E().DriverNames(s)), pszBuf, iBufSize, piLen, "driver names");
    });
}

DBIResult DbiGetDriverParams(hDBISes hSes, const char *pszDriver, char *pszBuf, uint32_t iBufSize,
                             uint32_t *piLen)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        // The driver's settings come out as name=value lines.
        CopyOut(JoinLines(E().DriverParams(s, In(pszDriver, kNameLimit, "driver name"))), pszBuf,
                iBufSize, piLen, "driver parameters");
    });
}

DBIResult DbiAddDriver(hDBISes hSes, const char *pszDriver, const char *pszParams)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        E().AddDriver(s, In(pszDriver, kNameLimit, "driver name"), InText(pszParams, "parameters"));
    });
}

DBIResult DbiDeleteDriver(hDBISes hSes, const char *pszDriver)
{
    return Guard(
        [&] { E().DeleteDriver(E().SessionOf(hSes), In(pszDriver, kNameLimit, "driver name")); });
}

DBIResult DbiModifyDriver(hDBISes hSes, const char *pszDriver, const char *pszParams)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        E().ModifyDriver(s, In(pszDriver, kNameLimit, "driver name"),
                         InText(pszParams, "parameters"));
    });
}

// Databases ---------------------------------------------------------------------------------------

DBIResult DbiOpenDatabase(hDBISes hSes, const char *pszAlias, const char *pszParams, hDBIDb *phDb)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        // The variable is cleared before opening, so a failed open leaves NULL.
        Need(phDb, "database variable");
        *phDb = nullptr;
        Database &db = E().OpenDatabase(s, In(pszAlias, kNameLimit, "alias name"),
                                        InText(pszParams, "parameters"));
        *phDb = HandleOf<hDBIDb>(db);
    });
}

DBIResult DbiCloseDatabase(hDBIDb *phDb)
{
    return Guard([&] {
        E().RequireInit();
        Need(phDb, "database variable");
        // The variable is cleared only after CloseDatabase succeeds.
        E().CloseDatabase(*E().Get<Database>(*phDb, HandleKind::Database, "database"));
        *phDb = nullptr;
    });
}

DBIResult DbiGetDatabaseName(hDBIDb hDb, char *pszName, uint16_t iSize)
{
    return Guard([&] {
        E().RequireInit();
        const Database *db = E().Get<Database>(hDb, HandleKind::Database, "database");
        // Returns the alias the database was opened with.
        CopyOut(db->alias, pszName, iSize, static_cast<uint16_t *>(nullptr), "alias name");
    });
}

// Notifications, callbacks, errors ----------------------------------------------------------------

DBIResult DbiRegisterNotify(hDBISes hSes, pfDBINotify pfNotify, void *pUserData)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        s.notify = pfNotify;
        // The user data is kept only together with a function. Passing NULL clears both.
        s.notifyData = pfNotify ? pUserData : nullptr;
    });
}

// Registers, or with a NULL function clears, one of the two callback slots of a session. Each slot
// stores the client data, buffer and function together.
DBIResult DbiRegisterCallBack(hDBISes hSes, uint16_t iCbType, uintptr_t iClientData,
                              uint16_t iCbBufLen, void *pCbBuf, pfDBICallBack pfCb)
{
    return Guard([&] {
        Session &s = E().SessionOf(hSes);
        // Only the input request and lock wait types are accepted. Other types give
        // DBIERR_NOTSUPPORTED.
        if (iCbType != cbINPUTREQ && iCbType != cbLOCKWAIT)
            Fail(DBIERR_NOTSUPPORTED,
                 "Callback type " + std::to_string(iCbType) + " is not supported (only 3 and 4)");
        const bool input = iCbType == cbINPUTREQ;
        InputCallback &callback = input ? s.inputRequest : s.lockWait;
        // Clearing needs no buffer, so the buffer checks below apply only when registering.
        if (!pfCb) {
            callback = {};
            return;
        }
        // The buffer must hold at least the record its callback type fills: CBInputReq for input
        // requests, CBLockWait for lock waits.
        const size_t need = input ? sizeof(CBInputReq) : sizeof(CBLockWait);
        if (!pCbBuf || iCbBufLen < need)
            Fail(DBIERR_INVALIDPARAM, std::string(input ? "The input request" : "The lock wait") +
                                          " callback needs a buffer of " + std::to_string(need) +
                                          " bytes");
        callback = {iClientData, iCbBufLen, pCbBuf, pfCb};
        // A new input callback forgets the session's remembered answer.
        if (input)
            s.rememberedAnswer.reset();
    });
}

// Runs outside Run. It takes no lock, does not clear the error stack and works without an
// initialised engine, so it reads the previous call's entries.
DBIResult DbiGetErrorCount(uint16_t *piCount)
{
    if (!piCount)
        return DBIERR_INVALIDPARAM;
    *piCount = static_cast<uint16_t>(ErrorStack().size());
    return DBIERR_NONE;
}

// Reads one entry of the previous call's error stack, numbered from 0, again without going through
// Run. The code and native number are optional outputs.
DBIResult DbiGetErrorEntry(uint16_t iEntry, DBIResult *piCode, int32_t *piNative, char *pszMsg,
                           uint16_t iMsgSize)
{
    const auto &stack = ErrorStack();
    // An index equal to the count is already past the end: with 2 entries, 0 and 1 are valid.
    if (iEntry >= stack.size())
        return DBIERR_INVALIDPARAM;
    const ErrorEntry &e = stack[iEntry];
    if (piCode)
        *piCode = e.code;
    if (piNative)
        *piNative = e.native;
    // The message is cut to iMsgSize by CopyCut.
    CopyCut(e.message, pszMsg, iMsgSize);
    return DBIERR_NONE;
}

// Gives the fixed text for any code, whether or not it is on the error stack.
DBIResult DbiGetErrorText(DBIResult iCode, char *pszMsg, uint16_t iMsgSize)
{
    if (!pszMsg || iMsgSize == 0)
        return DBIERR_INVALIDPARAM;
    CopyCut(GeneralText(iCode), pszMsg, iMsgSize);
    return DBIERR_NONE;
}

// Language drivers --------------------------------------------------------------------------------

DBIResult DbiOpenLdList(hDBILdList *phList)
{
    return Guard([&] {
        Need(phList, "list variable");
        *phList = HandleOf<hDBILdList>(E().OpenLdList());
    });
}

DBIResult DbiGetNextLd(hDBILdList hList, hDBILd *phLd)
{
    return Guard([&] {
        E().RequireInit();
        LdList *l = E().Get<LdList>(hList, HandleKind::LdList, "language driver list");
        Need(phLd, "language driver variable");
        const uintptr_t ld = E().NextLd(*l);
        if (!ld)
            Fail(DBIERR_EOF, "End of the language driver list");
        *phLd = reinterpret_cast<hDBILd>(ld);
    });
}

DBIResult DbiGetLdName(hDBILd hLd, char *pszName, uint16_t iSize)
{
    return Guard([&] {
        CopyOut(LdOf(hLd)->name, pszName, iSize, static_cast<uint16_t *>(nullptr),
                "language driver name");
    });
}

DBIResult DbiGetLdDesc(hDBILd hLd, char *pszDesc, uint16_t iSize)
{
    return Guard([&] {
        CopyOut(LdOf(hLd)->description, pszDesc, iSize, static_cast<uint16_t *>(nullptr),
                "language driver description");
    });
}

DBIResult DbiGetLdType(hDBILd hLd, uint16_t *piType)
{
    return Guard([&] {
        const LangDriver *ld = LdOf(hLd);
        Need(piType, "type variable");
        *piType = ld->type;
    });
}

DBIResult DbiCloseLdList(hDBILdList hList)
{
    return Guard([&] {
        E().RequireInit();
        E().CloseLdList(*E().Get<LdList>(hList, HandleKind::LdList, "language driver list"));
    });
}

// Engine ------------------------------------------------------------------------------------------

__attribute__((visibility("default"))) DBIResult DbiInitFn(uint16_t iVersion, void *pEnv)
{
    // The error stack has to be set after Guard returns, because Run clears it on success.
    const DBIResult result = Guard([&] { E().Init(iVersion, static_cast<const DBIEnv *>(pEnv)); });
    if (result == DBIERR_NONE) {
        // E().Mutex() is a recursive mutex, so this lock_guard takes the same lock the entry
        // points use.
        std::lock_guard<std::recursive_mutex> lock(E().Mutex());
        // The result stays DBIERR_NONE even when start-up errors are listed.
        ErrorStack() = E().StartupErrors();  // why the start-up file was refused, if it was
    }
    return result;
}

__attribute__((visibility("default"))) DBIResult DbiExit(void)
{
    return Guard([&] { E().Exit(); });
}

// Does nothing and always succeeds.
__attribute__((visibility("default"))) DBIResult DLLINITFUNCTION(const void *)
{
    return DBIERR_NONE;
}

}  // extern "C"

// What a database holds ---------------------------------------------------------------------------

namespace {

// Each catalog name column gets 512 bytes, holding at most 511 bytes of text plus the terminator.
constexpr uint16_t kCatalogNameWidth = 512;

// The connection (or STANDARD directory) of an open database, taken under the engine lock.
struct DbTarget {
    // The shared_ptr keeps the connection alive after the engine lock taken by TargetOf is
    // released.
    std::shared_ptr<DbConn> conn;
    std::string path;
    std::string alias;
};

// Copies what a driver call needs out of the database record under the lock, then drops the lock
// before any driver call.
DbTarget TargetOf(hDBIDb hDb)
{
    return Locked([&] {
        E().RequireInit();
        const Database *db = E().Get<Database>(hDb, HandleKind::Database, "database");
        return DbTarget{db->conn, db->path, db->alias};
    });
}

// Shared ownership lets the statement outlive the engine lock while a driver call runs on it.
std::shared_ptr<Statement> StatementOf(hDBIStmt hStmt)
{
    return Locked([&] {
        E().RequireInit();
        return E().StatementOf(hStmt);
    });
}

// Only registering the finished cursor needs the lock. Building its rows does not.
hDBICur AddCursor(Cursor c)
{
    return Locked([&] { return HandleOf<hDBICur>(E().AddCursor(std::move(c))); });
}

// NULL means no name and gives an empty string, unlike In, which refuses NULL.
std::string OptionalName(const char *text, const char *what)
{
    return text ? In(text, kNameLimit, what) : std::string();
}

// Runs body on the statement with its calls serialised and its connection kept open.
template<class F>
void OnStatement(hDBIStmt hStmt, F &&body)
{
    // Locking order: the statement's Op lock, then a shared lock on its connection's Use, then the
    // open check. The check runs while the shared lock is held, so it and the body share that
    // hold.
    std::shared_ptr<Statement> st = StatementOf(hStmt);
    std::lock_guard op(st->Op());
    // The lock is shared, so other shared holders of the same connection are not blocked.
    std::shared_lock use(st->Conn().Use());
    st->Conn().RequireOpen();
    body(*st);
}

template<class F>
void OnConnection(const DbTarget &target, F &&body)
{
    // Same as OnStatement but without a statement lock. target.conn must not be empty, which
    // callers check first.
    std::shared_lock use(target.conn->Use());
    target.conn->RequireOpen();
    body(*target.conn);
}

DBIResult DbmsNameProp(hDBIDb hDb, char *value, uint16_t maxLen, uint16_t *len)
{
    return DataGuard([&] {
        const DbTarget target = TargetOf(hDb);
        // A database with no connection reports STANDARD as its system name.
        std::string name = "STANDARD";
        if (target.conn)
            OnConnection(target, [&](DbConn &conn) { name = conn.DbmsName(); });
        CopyOut(name, value, maxLen, len, "database system name");
    });
}

// Refuses operations that need a driver connection. The message names the alias and completes
// "which ..." with what.
void RequireConn(const DbTarget &target, const char *what)
{
    if (!target.conn)
        Fail(DBIERR_NOTSUPPORTED, "Alias " + Quoted(target.alias) +
                                      " uses the STANDARD driver, which " + what + " here");
}

}  // namespace

extern "C" {

DBIResult DbiOpenTableList(hDBIDb hDb, uint16_t iFlags, hDBICur *phCur)
{
    return DataGuard([&] {
        Need(phCur, "cursor variable");
        *phCur = nullptr;
        // Any bit other than DBITBL_PROCEDURES is refused.
        if (iFlags & ~DBITBL_PROCEDURES)
            Fail(DBIERR_INVALIDPARAM, "DbiOpenTableList takes the flags 0 or DBITBL_PROCEDURES");
        const DbTarget target = TargetOf(hDb);
        std::vector<CatalogEntry> list;
        if (target.conn)
            OnConnection(target, [&](DbConn &conn) {
                list = ListOdbcTables(conn, (iFlags & DBITBL_PROCEDURES) != 0);
            });
        else
            list = ListStandardTables(target.path);
        Cursor c;
        c.kind = "TABLES";
        // The columns are name, schema and kind. The kind column holds at most 31 bytes.
        c.widths = {kCatalogNameWidth, kCatalogNameWidth, 32};
        for (CatalogEntry &e : list)
            c.rows.push_back({std::move(e.name), std::move(e.schema), std::move(e.kind)});
        *phCur = AddCursor(std::move(c));
    });
}

// Lists the columns of one table as a FIELDS cursor. Names are checked before the handle, so a
// NULL table name is reported even for a bad database.
DBIResult DbiOpenFieldList(hDBIDb hDb, const char *pszSchema, const char *pszTable, hDBICur *phCur)
{
    return DataGuard([&] {
        Need(phCur, "cursor variable");
        *phCur = nullptr;
        const std::string schema = OptionalName(pszSchema, "schema name");
        const std::string table = In(pszTable, kNameLimit, "table name");
        const DbTarget target = TargetOf(hDb);
        RequireConn(target, "reads no fields of its tables");
        std::vector<ColumnInfo> columns;
        OnConnection(target, [&](DbConn &conn) { columns = ListOdbcColumns(conn, schema, table); });
        Cursor c;
        c.kind = "FIELDS";
        // Numbers are stored as decimal text: a size of 255 becomes "255". The nullable column's 2
        // bytes leave room for one digit.
        c.widths = {kCatalogNameWidth, 128, 24, 8, 2, 8};
        for (ColumnInfo &col : columns)
            c.rows.push_back({std::move(col.name), std::move(col.typeName),
                              std::to_string(col.size), std::to_string(col.decimals),
                              std::to_string(col.nullable), std::to_string(col.sqlType)});
        *phCur = AddCursor(std::move(c));
    });
}

DBIResult DbiAllocStmt(hDBIDb hDb, hDBIStmt *phStmt)
{
    // Statement allocation runs entirely under the engine lock and makes no driver call here.
    return Guard([&] {
        E().RequireInit();
        Need(phStmt, "statement variable");
        *phStmt = nullptr;
        Database *db = E().Get<Database>(hDb, HandleKind::Database, "database");
        *phStmt = reinterpret_cast<hDBIStmt>(E().NewStatement(*db)->handle);
    });
}

DBIResult DbiExecSQL(hDBIStmt hStmt, const char *pszSQL, uint16_t iParams,
                     const char *const *ppszParams)
{
    return DataGuard([&] {
        // InText gives the 64 MB message. In then refuses NULL and copies the text.
        const std::string sql = In(InText(pszSQL, "statement"), kTextLimit, "statement");
        // The array is required only when parameters are counted. iParams 0 accepts NULL.
        if (iParams > 0)
            Need(ppszParams, "parameter array");
        std::vector<std::optional<std::string>> params;
        for (uint16_t i = 0; i < iParams; ++i)
            params.push_back(ppszParams[i]
                                 ? std::optional<std::string>(In(InText(ppszParams[i], "parameter"),
                                                                 kTextLimit, "parameter"))
                                 : std::nullopt);
        OnStatement(hStmt, [&](Statement &st) { st.Execute(sql, params); });
    });
}

// Like DbiExecSQL, but each parameter can be raw bytes. A NULL piSizes, or a size equal to
// DBIPARAM_TEXT, means zero-terminated text. For sizes {DBIPARAM_TEXT, 4}, the first is read as
// text and the second as 4 raw bytes that may contain zeros.
DBIResult DbiExecSQLBytes(hDBIStmt hStmt, const char *pszSQL, uint16_t iParams,
                          const char *const *ppParams, const uint32_t *piSizes)
{
    return DataGuard([&] {
        const std::string sql = In(InText(pszSQL, "statement"), kTextLimit, "statement");
        if (iParams > 0)
            Need(ppParams, "parameter array");
        std::vector<std::optional<std::string>> params;
        std::vector<bool> binary;
        for (uint16_t i = 0; i < iParams; ++i) {
            const bool bytes = piSizes && piSizes[i] != DBIPARAM_TEXT;
            if (!ppParams[i])
                params.push_back(std::nullopt);
            else if (!bytes)
                params.push_back(In(InText(ppParams[i], "parameter"), kTextLimit, "parameter"));
            else if (piSizes[i] > kBytesLimit)
                Fail(DBIERR_INVALIDPARAM, "Parameter " + std::to_string(i + 1) + " holds " +
                                              std::to_string(piSizes[i]) +
                                              " bytes, more than the " +
                                              std::to_string(kBytesLimit) + " a value may have");
            else
                params.push_back(std::string(ppParams[i], piSizes[i]));
            // binary gets one flag per parameter, NULL ones included, so it stays parallel to
            // params.
            binary.push_back(bytes);
        }
        OnStatement(hStmt, [&](Statement &st) { st.Execute(sql, params, binary); });
    });
}

DBIResult DbiExecTable(hDBIStmt hStmt, const char *pszSchema, const char *pszTable)
{
    return DataGuard([&] {
        const std::string schema = OptionalName(pszSchema, "schema name");
        const std::string table = In(pszTable, kNameLimit, "table name");
        OnStatement(hStmt, [&](Statement &st) {
            // A NULL schema reaches QuoteName as an empty string.
            st.Execute("SELECT * FROM " + st.Conn().QuoteName(schema, table), {});
        });
    });
}

DBIResult DbiGetStmtProps(hDBIStmt hStmt, STMTProps *pProps)
{
    return DataGuard([&] {
        Need(pProps, "statement properties record");
        OnStatement(hStmt, [&](Statement &st) {
            STMTProps p{};
            p.iFields = static_cast<uint16_t>(st.Columns().size());
            p.bResult = st.HasResult() ? 1 : 0;
            // End of data is reported only when a result exists. A statement with no result reads
            // bEof 0.
            p.bEof = st.HasResult() && st.AtEnd() ? 1 : 0;
            p.iBlockRows = static_cast<uint32_t>(st.Block().size());
            p.iRowsAffected = st.RowsAffected();
            *pProps = p;
        });
    });
}

DBIResult DbiGetColumnDesc(hDBIStmt hStmt, uint16_t iField, COLDesc *pDesc)
{
    return DataGuard([&] {
        Need(pDesc, "field description record");
        OnStatement(hStmt, [&](Statement &st) {
            // Field numbers count from 1.
            if (iField < 1 || iField > st.Columns().size())
                Fail(DBIERR_INVALIDPARAM, "Field " + std::to_string(iField) +
                                              " does not exist (the result has " +
                                              std::to_string(st.Columns().size()) + ")");
            const ColumnInfo &c = st.Columns()[iField - 1];
            COLDesc d{};
            CopyCut(c.name, d.szName, sizeof d.szName);
            CopyCut(c.typeName, d.szType, sizeof d.szType);
            d.iSqlType = c.sqlType;
            d.iSize = c.size;
            d.iDecimals = c.decimals;
            d.iNullable = c.nullable;
            d.bBinary = c.binary ? 1 : 0;
            d.bLong = c.isLong ? 1 : 0;
            *pDesc = d;
        });
    });
}

// Reads up to iRows records into the statement's block. iMaxValue is passed on to FetchBlock
// unchanged.
DBIResult DbiFetchBlock(hDBIStmt hStmt, uint32_t iRows, uint32_t iMaxValue, uint32_t *piFetched)
{
    return DataGuard([&] {
        // Zeroed first, so any failure reports 0 records.
        if (piFetched)
            *piFetched = 0;
        if (iRows == 0)
            Fail(DBIERR_INVALIDPARAM, "DbiFetchBlock reads at least one record");
        OnStatement(hStmt, [&](Statement &st) {
            const uint32_t n = st.FetchBlock(iRows, iMaxValue);
            if (piFetched)
                *piFetched = n;
            // The count 0 is written out before DBIERR_EOF is reported.
            if (n == 0)
                Fail(DBIERR_EOF, "No record is left to fetch");
        });
    });
}

// Copies part of one value from the fetched block: iRow counts from 0 in the block, and iField
// counts from 1. Repeated calls with growing iOffset read a long value in pieces.
DBIResult DbiGetValue(hDBIStmt hStmt, uint32_t iRow, uint16_t iField, uint64_t iOffset, void *pBuf,
                      uint32_t iSize, uint32_t *piCopied, uint64_t *piLength, uint16_t *piFlags)
{
    return DataGuard([&] {
        // A NULL buffer is allowed only with iSize 0, which asks just for the length and flags.
        if (iSize > 0)
            Need(pBuf, "value buffer");
        OnStatement(hStmt, [&](Statement &st) {
            if (iRow >= st.Block().size())
                Fail(DBIERR_INVALIDPARAM, "Record " + std::to_string(iRow) +
                                              " is not in the block (it holds " +
                                              std::to_string(st.Block().size()) + ")");
            if (iField < 1 || iField > st.Columns().size())
                Fail(DBIERR_INVALIDPARAM, "Field " + std::to_string(iField) +
                                              " does not exist (the result has " +
                                              std::to_string(st.Columns().size()) + ")");
            const CellValue &v = st.Block()[iRow][iField - 1];
            // The offset is clamped to the value's end. For a 10-byte value, offset 15 gives from
            // 10 and copies nothing, while offset 4 with iSize 100 copies 6 bytes.
            const uint64_t from = std::min<uint64_t>(iOffset, v.bytes.size());
            const uint64_t n = std::min<uint64_t>(iSize, v.bytes.size() - from);
            if (n > 0)
                std::memcpy(pBuf, v.bytes.data() + from, n);
            if (piCopied)
                *piCopied = static_cast<uint32_t>(n);
            // The full length is reported whatever was copied.
            if (piLength)
                *piLength = v.bytes.size();
            if (piFlags)
                *piFlags = uint16_t((v.null ? DBIVAL_NULL : 0) | (v.cut ? DBIVAL_CUT : 0) |
                                    (st.Columns()[iField - 1].binary ? DBIVAL_BINARY : 0));
        });
    });
}

DBIResult DbiCancelStmt(hDBIStmt hStmt)
{
    // Does not go through OnStatement and takes no Op lock, so it can run while another call holds
    // the statement.
    return DataGuard([&] { StatementOf(hStmt)->Cancel(); });
}

DBIResult DbiCloseStmt(hDBIStmt *phStmt)
{
    return DataGuard([&] {
        Need(phStmt, "statement variable");
        std::shared_ptr<Statement> st = Locked([&] {
            E().RequireInit();
            // The statement is taken out of the engine's table under the lock. The release happens
            // afterwards, without the lock.
            return E().TakeStatement(*phStmt);
        });
        *phStmt = nullptr;
        st->Release();
    });
}

DBIResult DbiBeginTran(hDBIDb hDb, uint16_t eIsolation)
{
    return DataGuard([&] {
        const DbTarget target = TargetOf(hDb);
        // The isolation level is passed to the connection unchecked here.
        RequireConn(target, "keeps no transactions");
        OnConnection(target, [&](DbConn &conn) { conn.BeginTransaction(eIsolation); });
    });
}

DBIResult DbiEndTran(hDBIDb hDb, uint16_t eEnd)
{
    return DataGuard([&] {
        // Only DBITRAN_COMMIT and DBITRAN_ROLLBACK are accepted. Anything other than commit is
        // then passed on as a rollback.
        if (eEnd != DBITRAN_COMMIT && eEnd != DBITRAN_ROLLBACK)
            Fail(DBIERR_INVALIDPARAM, "DbiEndTran takes DBITRAN_COMMIT or DBITRAN_ROLLBACK");
        const DbTarget target = TargetOf(hDb);
        RequireConn(target, "keeps no transactions");
        OnConnection(target, [&](DbConn &conn) { conn.EndTransaction(eEnd == DBITRAN_COMMIT); });
    });
}

DBIResult DbiQuoteName(hDBIDb hDb, const char *pszSchema, const char *pszName, char *pszBuf,
                       uint32_t iBufSize, uint32_t *piLen)
{
    return DataGuard([&] {
        const std::string schema = OptionalName(pszSchema, "schema name");
        const std::string name = In(pszName, kNameLimit, "name");
        const DbTarget target = TargetOf(hDb);
        std::string quoted;
        // A connection quotes the name in its own way. A STANDARD database uses Quoted on the name
        // alone, ignoring the schema.
        if (target.conn)
            OnConnection(target, [&](DbConn &conn) { quoted = conn.QuoteName(schema, name); });
        else
            quoted = Quoted(name);
        CopyOut(quoted, pszBuf, iBufSize, piLen, "quoted name");
    });
}

}  // extern "C"

// Each entry that VELKO_ENTRY_POINTS lists expands to an {ordinal, address} pair. The params and
// args arguments are unused in this expansion.
#define VELKO_EXPORT_ENTRY(ord, name, params, args) {ord, reinterpret_cast<void *>(&name)},
// The table ends with a {0, nullptr} entry that marks its end.
MYR_EXPORT_TABLE const MyrExport MyrExportTable[] = {
    VELKO_ENTRY_POINTS(VELKO_EXPORT_ENTRY){0, nullptr}};
