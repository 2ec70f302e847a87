/*
 * Supplies one test case per database backend and the helpers a test calls on each case.
 * PrepareShopSource adds a server's data source to the shared odbc.ini once per backend for the
 * whole process. AddShopAlias registers the driver BRIDGE and the alias Shop in a session, and
 * OpenShop opens that alias with the server password. MakeShopObjects then rebuilds the orders
 * table, the view and any routine, one statement at a time through ShopExec. A test calls them in
 * that order, and the SQLite case needs neither a prepared source nor a password.
 */
#include "tests/databases/shopdb.h"

#include "tests/support/dbservers.h"
#include "tests/support/testenv.h"

#include "databases/db.h"
#include "shell/database.h"
#include "shell/datacursor.h"
#include "shell/session.h"

#include <QFile>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using myr::test::TDbKind;
using myr::test::TDbServer;

// The cases run in the order Sqlite, PostgreSql, MariaDb. The SQLite case has no routine, so its
// three routine fields are null and MakeShopObjects skips them. The two text fragments of the
// server cases stop early because only a prefix of the page's text is compared.
const TShopCase kShopCases[3] = {
    {TShopBackend::Sqlite, "Orders", nullptr, nullptr, nullptr,
     "CREATE TABLE orders (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40));",
     "CREATE VIEW big_orders AS SELECT id, name FROM orders WHERE id > 1;"},
    {TShopBackend::PostgreSql, "ShopPg",
     "CREATE FUNCTION add_one(i integer) RETURNS integer AS 'SELECT i + 1' LANGUAGE SQL",
     "DROP FUNCTION IF EXISTS add_one(integer)", "add_one",
     "CREATE TABLE \"public\".\"orders\" (\n    \"id\" int4 NOT NULL,\n    \"name\" "
     "varchar(40)\n);",
     "CREATE VIEW \"public\".\"big_orders\" AS\nSELECT"},
    {TShopBackend::MariaDb, "ShopMaria", "CREATE PROCEDURE touch_orders() SELECT 1",
     "DROP PROCEDURE IF EXISTS touch_orders", "touch_orders",
     "CREATE TABLE `orders` (\n  `id` int(11) NOT NULL,", "VIEW `big_orders` AS select"},
};

std::string ShopCaseName(const ::testing::TestParamInfo<TShopCase> &info)
{
    // Any backend other than the first two is reported as MariaDb. The names stay letters only, as
    // gtest requires of parameter names.
    return info.param.Backend == TShopBackend::Sqlite       ? "SQLite"
           : info.param.Backend == TShopBackend::PostgreSql ? "PostgreSql"
                                                            : "MariaDb";
}

namespace {

// The driver manager keeps what it read of odbc.ini while the file's time stays the same.
bool GiveANewTime(const QString &file)
{
    // Starts 100 seconds ahead of the clock and rises by one on each call. Each write therefore
    // gets a time that no earlier read could have recorded, even when several writes fall within
    // the same second.
    static time_t next = time(nullptr) + 100;
    const struct timespec times[2] = {{next, 0}, {next, 0}};
    ++next;
    // Sets both the access and the modification time. The result is true only when the call
    // succeeded.
    return ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0;
}

}  // namespace

std::string PrepareShopSource(const TShopCase &shop, const TOdbcIni &odbc)
{
    // The SQLite data source Orders is already in SharedOdbc's odbc.ini, so there is nothing to
    // add.
    if (shop.Backend == TShopBackend::Sqlite)
        return {};
    const TDbKind kind =
        shop.Backend == TShopBackend::PostgreSql ? TDbKind::PostgreSql : TDbKind::MariaDb;
    // One flag per server kind, kept for the process: index 0 is PostgreSQL and index 1 is
    // MariaDB. A flag is set only after the section is written and its time changed, so a failed
    // attempt is tried again on the next case.
    static bool added[2] = {};
    const TDbServer *server = TDbServer::Shared(kind);
    // With no shared server, the returned text is the reason. The caller's macro turns it into a
    // skip or a failure.
    if (!server)
        return TDbServer::Problem(kind);
    bool &done = added[kind == TDbKind::PostgreSql ? 0 : 1];
    if (done)
        return {};
    std::string section = server->DataSourceSection(shop.Dsn);
    // The driver by its library: the shared odbcinst.ini stays as it is.
    const std::string driver = std::string("Driver=") + myr::test::DbDriverName(kind);
    // The section names the driver by its registered name, and this swaps in the library path so
    // the driver manager can load it without an odbcinst.ini entry. The section must contain this
    // exact Driver= text.
    section.replace(section.find(driver), driver.size(),
                    std::string("Driver=") + myr::test::DbDriverLibrary(kind));
    if (kind == TDbKind::MariaDb)
        section.insert(section.size() - 1, "CHARSET=utf8mb4\n");
    QFile ini(odbc.OdbcIni());
    // Appended after a line break so the new section starts on a line of its own. A negative write
    // count means the write failed.
    if (!ini.open(QIODevice::Append) || ini.write(QByteArray::fromStdString("\n" + section)) < 0)
        return "cannot write " + odbc.OdbcIni().toStdString();
    ini.close();
    // Without a new file time, the driver manager keeps its cached copy of odbc.ini and never sees
    // the added data source.
    if (!GiveANewTime(odbc.OdbcIni()))
        return "cannot set the time of " + odbc.OdbcIni().toStdString();
    done = true;
    return {};
}

void AddShopAlias(TSession &session, const TShopCase &shop)
{
    // Every backend goes through the same BRIDGE driver. The alias selects the real data source
    // through ODBC DSN.
    session.AddDriver(QStringLiteral("BRIDGE"), {QStringLiteral("DLL32=VKODBC32.DLL"),
                                                 QStringLiteral("ODBC DRIVER=SQLite3")});
    QStringList params{QStringLiteral("ODBC DSN=") + QString::fromLatin1(shop.Dsn)};
    // Only server cases carry a user name. The password is never put in the alias and is passed
    // only when OpenShop opens it.
    if (shop.Backend != TShopBackend::Sqlite)
        params << QStringLiteral("USER NAME=") + QString::fromLatin1(TDbServer::kUser);
    session.AddAlias(QStringLiteral("Shop"), QStringLiteral("BRIDGE"), params);
}

void OpenShop(TDb *alias, const TShopCase &shop)
{
    if (shop.Backend != TShopBackend::Sqlite)
        alias->SetOpenParams(
            {QStringLiteral("PASSWORD=") + QString::fromLatin1(TDbServer::kPassword)});
    alias->Open();
}

void ShopExec(TDb *alias, const char *sql)
{
    // The cursor lives for this one statement only, and any result it produces is dropped.
    TDataCursor cursor(*alias->Database());
    cursor.Execute(QString::fromLatin1(sql));
}

void MakeShopObjects(TDb *alias, const TShopCase &shop)
{
    // The drops come first, with the view before the table it reads. Running again on a server
    // that kept earlier objects therefore starts from the same state. The table later is cleared
    // as well.
    ShopExec(alias, "DROP VIEW IF EXISTS big_orders");
    ShopExec(alias, "DROP TABLE IF EXISTS orders");
    ShopExec(alias, "DROP TABLE IF EXISTS later");
    if (shop.DropRoutine)
        ShopExec(alias, shop.DropRoutine);
    ShopExec(alias, "CREATE TABLE orders (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40))");
    // Three rows with ids 1 to 3. The view then keeps the two rows whose id is above 1.
    ShopExec(alias, "INSERT INTO orders VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    ShopExec(alias, "CREATE VIEW big_orders AS SELECT id, name FROM orders WHERE id > 1");
    if (shop.MakeRoutine)
        ShopExec(alias, shop.MakeRoutine);
}

bool ShopServerMissing(const TShopCase &shop)
{
    // True only for a server case whose kind DbServerMissing gives a reason for. SQLite never
    // counts as missing.
    return shop.Backend != TShopBackend::Sqlite &&
           !myr::test::DbServerMissing(shop.Backend == TShopBackend::PostgreSql
                                           ? myr::test::TDbKind::PostgreSql
                                           : myr::test::TDbKind::MariaDb)
                .empty();
}
