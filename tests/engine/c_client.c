/* A C program reading a database through the engine: loads the library named by argv[1], binds
 * the entry points by ordinal from its export table, opens alias argv[2] (an SQLite data source)
 * and checks a table, its listing and its values. Exit status 0 when everything held. */
#include "platform/exporttable.h"
#include "velko.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* Each entry point listed by VELKO_ENTRY_POINTS becomes a function-pointer field of api with the
   entry's name and a DBIResult return type. The ordinal and argument list go unused here. */
#define SLOT(ord, name, params, args) DBIResult(*name) params;
static struct {
    VELKO_ENTRY_POINTS(SLOT)
} api;
#undef SLOT

/* Counted by Check; main exits with 1 when any check failed. */
static int failures = 0;

static void Check(int ok, const char *what)
{
    /* The message comes from the engine's first error entry. This needs the entry points bound, so
       Check runs only after Bind succeeded. */
    if (!ok) {
        char msg[256] = "";
        api.DbiGetErrorEntry(0, NULL, NULL, msg, sizeof msg);
        fprintf(stderr, "c_client: %s failed (%s)\n", what, msg);
        ++failures;
    }
}

static void *Find(const MyrExport *table, uint16_t ordinal)
{
    /* The export table ends at an entry whose ordinal is 0. An ordinal that is not found gives
       NULL. */
    for (; table->ordinal != 0; ++table)
        if (table->ordinal == ordinal)
            return table->address;
    return NULL;
}

static int Bind(const char *library)
{
    void *module = dlopen(library, RTLD_NOW);
    if (!module)
        return 0;
    const MyrExport *table = (const MyrExport *)dlsym(module, MYR_EXPORT_TABLE_SYMBOL);
    if (!table)
        return 0;
    int ok = 1;
/* Every entry point is looked up, but ok stays 1 only if each ordinal was found. */
#define BIND(ord, name, params, args)                                                              \
    *(void **)&api.name = Find(table, ord);                                                        \
    ok = ok && api.name != NULL;
    VELKO_ENTRY_POINTS(BIND)
#undef BIND
    return ok;
}

/* Field iField of record iRow as text with its flags. */
static void Value(hDBIStmt st, uint32_t row, uint16_t field, char *buf, uint32_t size,
                  uint16_t *flags)
{
    uint32_t copied = 0;
    uint64_t length = 0;
    /* size - 1 leaves room for the terminator. copied says how many bytes were written, so the
       string ends right after them. */
    Check(api.DbiGetValue(st, row, field, 0, buf, size - 1, &copied, &length, flags) == 0,
          "DbiGetValue");
    buf[copied] = '\0';
}

int main(int argc, char **argv)
{
    /* Status 2 marks a usage or loading error, apart from status 1 for failed checks. */
    if (argc < 3 || !Bind(argv[1])) {
        fprintf(stderr, "c_client: usage: c_client LIBRARY ALIAS (the library must load)\n");
        return 2;
    }
    Check(api.DbiInitFn(DBI_INTERFACE_VERSION, NULL) == 0, "DbiInitFn");
    hDBIDb db = NULL;
    Check(api.DbiOpenDatabase(NULL, argv[2], NULL, &db) == 0, "DbiOpenDatabase");
    hDBIStmt st = NULL;
    Check(api.DbiAllocStmt(db, &st) == 0, "DbiAllocStmt");
    Check(api.DbiExecSQL(st, "CREATE TABLE people (name VARCHAR(40), note VARCHAR(40))", 0, NULL) ==
              0,
          "CREATE TABLE");
    /* The empty string and the NULL parameter are told apart by the reads below. The apostrophe
       checks that a parameter needs no quoting. */
    const char *row1[] = {"O'Brien", ""};
    const char *row2[] = {"Smith", NULL};
    Check(api.DbiExecSQL(st, "INSERT INTO people VALUES (?, ?)", 2, row1) == 0, "INSERT 1");
    Check(api.DbiExecSQL(st, "INSERT INTO people VALUES (?, ?)", 2, row2) == 0, "INSERT 2");
    STMTProps props;
    /* The properties describe the last statement, the second INSERT, so exactly one row was
       affected and there is no result set. */
    Check(api.DbiGetStmtProps(st, &props) == 0 && props.iRowsAffected == 1 && props.bResult == 0,
          "rows affected by INSERT");

    Check(api.DbiExecSQL(st, "SELECT name, note FROM people ORDER BY name", 0, NULL) == 0,
          "SELECT");
    COLDesc col;
    Check(api.DbiGetColumnDesc(st, 2, &col) == 0 && strcmp(col.szName, "note") == 0,
          "DbiGetColumnDesc");
    uint32_t fetched = 0;
    /* ORDER BY name puts O'Brien at row 0 and Smith at row 1, and a block of up to 10 rows fetches
       both. */
    Check(api.DbiFetchBlock(st, 10, 0, &fetched) == 0 && fetched == 2, "DbiFetchBlock");
    char text[64];
    uint16_t flags = 0;
    Value(st, 0, 1, text, sizeof text, &flags);
    Check(strcmp(text, "O'Brien") == 0, "a quote travels in a parameter as it is");
    Value(st, 0, 2, text, sizeof text, &flags);
    Check(text[0] == '\0' && (flags & DBIVAL_NULL) == 0, "an empty text is not NULL");
    Value(st, 1, 2, text, sizeof text, &flags);
    Check((flags & DBIVAL_NULL) != 0, "NULL is told apart");
    /* A second fetch after both rows have been read ends with DBIERR_EOF and no rows. */
    Check(api.DbiFetchBlock(st, 10, 0, &fetched) == DBIERR_EOF && fetched == 0, "end of records");

    hDBICur cur = NULL;
    Check(api.DbiOpenTableList(db, 0, &cur) == 0, "DbiOpenTableList");
    CURProps cp;
    /* The checks expect people to be the data source's only table. */
    Check(api.DbiGetCursorProps(cur, &cp) == 0 && cp.iRecords == 1, "one table listed");
    char rec[2048];
    char name[600];
    Check(api.DbiGetNextRecord(cur, 0, rec, NULL) == 0, "DbiGetNextRecord");
    Check(api.DbiGetField(cur, 1, rec, name, NULL) == 0 && strcmp(name, "people") == 0,
          "the table's name");
    Check(api.DbiCloseCursor(&cur) == 0, "DbiCloseCursor");

    /* DbiCloseStmt also sets the handle it was given to NULL. */
    Check(api.DbiCloseStmt(&st) == 0 && st == NULL, "DbiCloseStmt");
    Check(api.DbiCloseDatabase(&db) == 0, "DbiCloseDatabase");
    Check(api.DbiExit() == 0, "DbiExit");
    return failures == 0 ? 0 : 1;
}
