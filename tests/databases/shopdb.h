#pragma once

// A small database for the tree and window tests of what an open alias holds: the alias "Shop"
// of an ODBC-bridge driver on an SQLite file or on the real PostgreSQL and MariaDB servers of
// tests/support/dbservers.h, holding a table "orders" of three rows, a view "big_orders" of
// two, and on the servers a routine the catalog lists as a procedure.

#include <QString>

#include <gtest/gtest.h>

#include <string>

class TDb;
class TOdbcIni;
class TSession;

enum class TShopBackend { Sqlite, PostgreSql, MariaDb };

struct TShopCase {
    TShopBackend Backend;
    const char *Dsn;
    // A routine the catalog lists as a procedure; null where the database has none.
    const char *MakeRoutine;
    const char *DropRoutine;
    const char *RoutineName;
    // What the Text page of "orders" and of "big_orders" holds, in part.
    const char *TableText;
    const char *ViewText;
};

extern const TShopCase kShopCases[3];
std::string ShopCaseName(const ::testing::TestParamInfo<TShopCase> &info);

// Why the case cannot run here ("" when it can); a server is started and its data source added
// to odbc (the process's shared odbc.ini) on first use.
std::string PrepareShopSource(const TShopCase &shop, const TOdbcIni &odbc);
// Whether the case needs a server this machine cannot start (a reason to skip, not to fail).
bool ShopServerMissing(const TShopCase &shop);
// Adds the driver "BRIDGE" and the alias "Shop" on the case's data source.
void AddShopAlias(TSession &session, const TShopCase &shop);
// Opens the alias, with the server's password for this open only (an alias never stores one).
void OpenShop(TDb *alias, const TShopCase &shop);
// Runs a statement on the open alias.
void ShopExec(TDb *alias, const char *sql);
// Makes the tables, the view and the routine afresh (the alias is open).
void MakeShopObjects(TDb *alias, const TShopCase &shop);

// Prepares the case's data source (PrepareShopSource); skips the test when its server cannot
// run on this machine, and fails it when the server should run but does not.
#define MYR_SHOP_SOURCE_OR_SKIP(shop, odbc)                                                        \
    if (const std::string problem = PrepareShopSource(shop, odbc); !problem.empty()) {             \
        if (ShopServerMissing(shop))                                                               \
            GTEST_SKIP() << problem;                                                               \
        FAIL() << problem;                                                                         \
    }
