// The driver manager's entry points the engine calls, bound by name once it is loaded.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

namespace velko {

// Each member stays null until Bind fills it, so no pointer may be called unless Bind returned
// true; the order of members does not matter to the calls.
struct OdbcFns {
    SQLRETURN (*AllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *) = nullptr;
    SQLRETURN (*FreeHandle)(SQLSMALLINT, SQLHANDLE) = nullptr;
    SQLRETURN (*SetEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN(*Connect)
    (SQLHDBC, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT) = nullptr;
    // The W variants take UTF-16 text such as ToSqlWide produces, beside the narrow ones that take
    // bytes; the engine can call whichever pair suits its text.
    SQLRETURN(*ConnectW)
    (SQLHDBC, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT) = nullptr;
    SQLRETURN (*Disconnect)(SQLHDBC) = nullptr;
    // Under ODBC the record number counts from 1, and the state buffer needs six bytes: five
    // characters and a NUL.
    SQLRETURN(*GetDiagRec)
    (SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR *, SQLINTEGER *, SQLCHAR *, SQLSMALLINT,
     SQLSMALLINT *) = nullptr;
    SQLRETURN (*GetInfo)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT *) = nullptr;
    SQLRETURN (*SetConnectAttr)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN (*EndTran)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) = nullptr;
    SQLRETURN (*ExecDirect)(SQLHSTMT, SQLCHAR *, SQLINTEGER) = nullptr;
    SQLRETURN (*ExecDirectW)(SQLHSTMT, SQLWCHAR *, SQLINTEGER) = nullptr;
    SQLRETURN(*Tables)
    (SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
     SQLSMALLINT) = nullptr;
    SQLRETURN(*Columns)
    (SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
     SQLSMALLINT) = nullptr;
    SQLRETURN(*ColumnsW)
    (SQLHSTMT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT,
     SQLWCHAR *, SQLSMALLINT) = nullptr;
    SQLRETURN(*Procedures)
    (SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT) = nullptr;
    SQLRETURN(*BindParameter)
    (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT,
     SQLPOINTER, SQLLEN, SQLLEN *) = nullptr;
    SQLRETURN (*FreeStmt)(SQLHSTMT, SQLUSMALLINT) = nullptr;
    SQLRETURN (*NumResultCols)(SQLHSTMT, SQLSMALLINT *) = nullptr;
    SQLRETURN(*DescribeCol)
    (SQLHSTMT, SQLUSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLSMALLINT *, SQLULEN *,
     SQLSMALLINT *, SQLSMALLINT *) = nullptr;
    SQLRETURN(*DescribeColW)
    (SQLHSTMT, SQLUSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLSMALLINT *, SQLULEN *,
     SQLSMALLINT *, SQLSMALLINT *) = nullptr;
    SQLRETURN(*ColAttribute)
    (SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT *,
     SQLLEN *) = nullptr;
    // With SQL_FETCH_NEXT the offset argument is ignored; when no row is left the call returns
    // SQL_NO_DATA.
    SQLRETURN (*FetchScroll)(SQLHSTMT, SQLSMALLINT, SQLLEN) = nullptr;
    // The last argument gets the length of the value, or SQL_NULL_DATA for a NULL column, so a
    // caller must check it before reading the buffer.
    SQLRETURN(*GetData)
    (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN *) = nullptr;
    SQLRETURN (*RowCount)(SQLHSTMT, SQLLEN *) = nullptr;
    SQLRETURN (*MoreResults)(SQLHSTMT) = nullptr;
    SQLRETURN (*Cancel)(SQLHSTMT) = nullptr;

    // Binds every entry point from the loaded driver manager; false when one is missing.
    bool Bind(void *module);
};

// UTF-8 as NUL-terminated UTF-16 for the Unicode calls.
std::vector<SQLWCHAR> ToSqlWide(const std::string &utf8);

// SQL_SUCCESS_WITH_INFO counts as success even though diagnostics wait. Every other code is false,
// SQL_NO_DATA included, so a fetch past the last row looks like a failure here and the caller must
// compare rc itself to tell the two apart.
inline bool SqlOk(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

}  // namespace velko
