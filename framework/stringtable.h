#pragma once

// The program's string table: the texts that are addressed by a numeric id. Texts without an id
// are written where they are used.

#include <QString>

namespace StrId {
constexpr int VerColTime = 65104;            // "Time" (version grid column)
constexpr int VerColSize = 65105;            // "Size (bytes)"
constexpr int FilterFwServer = 65106;        // "Fenwick Database (*.fwb)|fwb"
constexpr int FilterAccessDb = 65107;        // "Access Database (*.mdb)|mdb"
constexpr int FilterAccessSystemDb = 65108;  // "Access System Database (*.mdw)|mdw"
constexpr int FilterAllFiles = 65109;        // "All Files (*.*)|"
constexpr int EngineResourceLib = 65112;     // "VKR20009.DLL"
constexpr int DriversAndSystem = 65125;      // "Drivers and System"
constexpr int VersionInfoCaption = 65132;    // "&Version Information..."
constexpr int VerColDllName = 65133;         // "DLL Name"
constexpr int VerColVersion = 65134;         // "Version Number"
constexpr int VerColDate = 65135;            // "Date"
constexpr int Init = 65141;                  // "INIT"
constexpr int Formats = 65142;               // "Formats"
constexpr int Date = 65143;                  // "Date"
constexpr int Time = 65144;                  // "Time"
constexpr int Number = 65145;                // "Number"
constexpr int ProgramTitle = 65146;          // "MYR Administrator"
constexpr int Configuration = 65164;         // "Configuration"
constexpr int Drivers = 65165;               // "Drivers"
constexpr int System = 65166;                // "System"
}  // namespace StrId

// The text of a string-table id; an unknown id gives an empty string, as the platform's
// LoadString does.
QString LoadStr(int id);

// True when the table holds a text for this id.
bool HasStr(int id);
