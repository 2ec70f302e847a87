/*
 * Holds the string table as a fixed array of id and text pairs and finds texts by id. LoadStr and
 * HasStr share one search, so an unknown id gives an empty string or false rather than an error.
 */
#include "framework/stringtable.h"

#include <array>
#include <utility>

namespace {

struct TStrEntry {
    int Id;
    const char *Text;
};

// Kept sorted by id.
constexpr std::array<TStrEntry, 21> KStrings{{
    {StrId::VerColTime, "Time"},
    {StrId::VerColSize, "Size (bytes)"},
    {StrId::FilterFwServer, "Fenwick Database (*.fwb)|fwb"},
    {StrId::FilterAccessDb, "Access Database (*.mdb)|mdb"},
    {StrId::FilterAccessSystemDb, "Access System Database (*.mdw)|mdw"},
    {StrId::FilterAllFiles, "All Files (*.*)|"},
    {StrId::EngineResourceLib, "VKR20009.DLL"},
    {StrId::DriversAndSystem, "Drivers and System"},
    {StrId::VersionInfoCaption, "&Version Information..."},
    {StrId::VerColDllName, "DLL Name"},
    {StrId::VerColVersion, "Version Number"},
    {StrId::VerColDate, "Date"},
    {StrId::Init, "INIT"},
    {StrId::Formats, "Formats"},
    {StrId::Date, "Date"},
    {StrId::Time, "Time"},
    {StrId::Number, "Number"},
    {StrId::ProgramTitle, "MYR Administrator"},
    {StrId::Configuration, "Configuration"},
    {StrId::Drivers, "Drivers"},
    {StrId::System, "System"},
}};

const TStrEntry *FindStr(int id)
{
    // A linear scan of every entry, so the sort by id is not relied on. With a duplicate id, the
    // first entry wins.
    for (const TStrEntry &e : KStrings)
        if (e.Id == id)
            return &e;
    return nullptr;
}

}  // namespace

QString LoadStr(int id)
{
    const TStrEntry *e = FindStr(id);
    // Each text is stored as a UTF-8 C string and converted anew on every call.
    return e ? QString::fromUtf8(e->Text) : QString();
}

bool HasStr(int id)
{
    return FindStr(id) != nullptr;
}
