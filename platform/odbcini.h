#pragma once

// The data sources and drivers that the ODBC driver manager knows, read from its own files in
// one pass each: odbc.ini of the user and of the system, odbcinst.ini of the system and of the
// user. The files are found and read as the driver manager and its tools find and read them,
// so that a listing is complete and takes time linear in its length (asking the driver manager
// entry by entry reads the files again for every entry and cuts long lists short).

#include <string>
#include <vector>

namespace myr {

// One section of an ini file: its name and its entries in file order.
struct OdbcIniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;

    // The value of the first entry named key (ASCII case ignored); empty when there is none.
    std::string Value(const std::string &key) const;
};

// The sections of one ini file as the driver manager reads it: "#" and ";" start comments,
// "[name]" starts a section (the name trimmed, up to the first "]"), "key = value" lines belong
// to the section above them. A file whose first line that is neither blank nor a comment is not
// a section header holds nothing. Empty when the file is missing or unreadable.
std::vector<OdbcIniSection> ReadOdbcIniFile(const std::string &path);

// The user's odbc.ini: $ODBCINI, else .odbc.ini in the user's home folder.
std::string OdbcUserIniPath();
// The folder of the system files: $ODBCSYSINI, else /etc.
std::string OdbcSystemIniFolder();
// The system odbc.ini: odbc.ini in that folder.
std::string OdbcSystemIniPath();
// The system odbcinst.ini: $ODBCINSTINI (default odbcinst.ini) in that folder.
std::string OdbcSystemInstIniPath();
// The user's odbcinst.ini: .odbcinst.ini in $HOME.
std::string OdbcUserInstIniPath();

struct OdbcDataSourceInfo {
    std::string name;
    // The ODBC driver the data source uses (its Driver entry, else its Description), as the
    // driver manager describes a data source.
    std::string driver;
};

// Every user and system data source, each once: the user's first, in file order, then the
// system's; a name (ASCII case ignored) met again is passed over, as the driver manager passes
// over it when it looks a data source up.
std::vector<OdbcDataSourceInfo> ListOdbcDataSources();

// Every installed ODBC driver, each once: those of the system odbcinst.ini, then the user's.
std::vector<std::string> ListOdbcDrivers();

}  // namespace myr
