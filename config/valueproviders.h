#pragma once

// Value providers that fill a setting's drop-down list from the machine: the Oracle service
// names of tnsnames.ora, the Sybase servers of sql.ini, the SQL Server and Informix servers of
// the machine hive, and the data sources of the ODBC driver manager and of the DB2 client. An
// alias that is still New offers none of them.

#include "framework/propertyeditor.h"

// SERVER NAME of an Oracle alias: the net service names of the tnsnames.ora the machine hive
// locates; a file that cannot be read is an error naming it.
class TRVORAServerName : public TERegisteredValues {
public:
    using TERegisteredValues::TERegisteredValues;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
};

// SERVER NAME of a Sybase alias: the servers of sql.ini.
class TRVSYBServerName : public TERegisteredValues {
public:
    using TERegisteredValues::TERegisteredValues;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
};

// SERVER NAME of an SQL Server alias: the value names of the client's ConnectTo key.
class TRVMSSServerName : public TERegisteredValues {
public:
    using TERegisteredValues::TERegisteredValues;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
};

// SERVER NAME of an Informix alias: the subkeys of SqlHosts.
class TRVINFServerName : public TERegisteredValues {
public:
    using TERegisteredValues::TERegisteredValues;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
};

// ODBC DSN of an alias: the data sources of the ODBC driver its driver's INIT names under
// "ODBC DRIVER", a name repeated right after itself once.
class TRVODBCDSN : public TERegisteredValues {
public:
    using TERegisteredValues::TERegisteredValues;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
};

// OLE DB PROVIDER of an alias: the same, for the ODBC driver named under "OLEDB DRIVER".
class TRVOLEDBProvider : public TERegisteredValues {
public:
    using TERegisteredValues::TERegisteredValues;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
};

// DB2 DSN of a DB2 alias: every data source of the DB2 client library, unfiltered.
class TRVDb2DSN : public TERegisteredValues {
public:
    using TERegisteredValues::TERegisteredValues;
    void GetValues(TEProperty *property, const TValueCallback &callback) override;
};

// The data sources of the ODBC driver manager whose description equals odbcDriver exactly,
// in its order, a name equal to the one kept just before it skipped.
QStringList DataSourcesOfOdbcDriver(const QString &odbcDriver);
