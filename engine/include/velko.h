/*
 * velko.h: the C interface of the MYR engine library (libvelko32.so).
 *
 * The library keeps the engine's configuration (aliases, drivers, system settings and formats),
 * its sessions, databases, error stacks and callbacks. Programs bind its entry points by ordinal
 * through the library's MyrExportTable; only DbiInitFn, DbiExit and DLLINITFUNCTION are also
 * exported by name. The ordinal table only grows: an ordinal, once published, keeps its entry
 * point and its parameter list.
 *
 * Conventions that hold for every entry point:
 *  - Every entry point returns a DBIResult: 0 on success, otherwise the error category in the
 *    high byte and the code within it in the low byte. No C++ exception crosses this boundary.
 *  - Every call clears the calling thread's error stack on entry (except the error stack calls
 *    themselves); a failing call leaves at least one entry on it (DbiGetErrorCount,
 *    DbiGetErrorEntry), the first entry being the code returned. A successful call leaves it
 *    empty, with one exception: DbiInitFn leaves there why the start-up file was refused.
 *  - Text is UTF-8 (the engine's character set; the program's ANSI/OEM pair is the identity on
 *    it). Every string the engine writes goes into a buffer whose size (in bytes, terminating
 *    NUL included) the caller passes. Text that does not fit is never cut silently: the call
 *    fails with DBIERR_BUFFTOOSMALL, writes an empty string when the size is above 0 and, where
 *    the call has a length out-parameter, reports the length needed (without the NUL). A NULL
 *    buffer with size 0 asks for the length only.
 *  - Multi-line text (settings, alias lists) is a sequence of lines each ended by "\n", the whole
 *    NUL-terminated. Settings travel as lines NAME=VALUE (the name is the text before the first
 *    "="). Input lines may end in "\n" or "\r\n"; the last line needs no line end.
 *  - A handle argument that is NULL where a handle is required, or that does not name a live
 *    object of the right kind, gives DBIERR_INVALIDHNDL. A session handle of NULL means the
 *    thread's current session wherever the comment says so. Handles are opaque numbers that the
 *    engine looks up among its live objects (sessions, databases, cursors, configuration files,
 *    language driver lists and their language drivers); they are never addresses to read, and
 *    no handle value is given out twice in a process, so a closed handle stays invalid.
 *  - Names of aliases and drivers: 1 to 31 bytes (DBIMAXNAMELEN), no ":" and no "\", no
 *    control characters; compared without regard to case (ASCII letters), stored as given.
 *  - Configuration paths are backslash paths such as "\DRIVERS\PARADOX\INIT"; section and
 *    setting names compare without regard to case.
 *
 * Configuration modes. Each session holds a mode SET (bit 1<<mode; DBICFG_SET_ALL is all three):
 *  - Reading with a set gives the union of the modes in the set. When the same name (alias,
 *    driver, section or setting) exists in several modes of the set, the highest mode wins:
 *    session (2) over persistent (1) over virtual (0). A whole section is taken from that one
 *    mode; sections are not mixed setting by setting.
 *  - Lists (aliases, driver names, child names, the driver cursor) and DbiGetDatabaseDesc use
 *    exactly the modes of the set. Reading ONE named alias, driver or section (parameters,
 *    driver of an alias, DbiGetCfgSection, cursors of 1063, descriptions) also looks in the
 *    virtual mode when the set holds persistent: virtual aliases and drivers are read and
 *    edited through the persistent mode.
 *  - Adding goes to ONE target mode: persistent when the set holds it, else session. A set that
 *    holds only virtual cannot be written (DBIERR_READONLY): the virtual mode is derived from
 *    the ODBC driver manager.
 *  - Modifying or deleting acts where the name lives: the highest of session and persistent in
 *    the set that holds it. A name that exists only in the virtual mode is copied into the add
 *    target first and the copy is changed; it cannot be deleted (DBIERR_READONLY).
 *  - Session-mode aliases and drivers belong to their session and vanish when it closes.
 *  - Persistent-mode data is the active configuration file's content (or the built-in defaults
 *    while no file is in use), shared by all sessions of the process.
 *
 * Threads. Every entry point may be called from any thread. One recursive lock per process
 * guards the configuration, the sessions and the handle tables, and is held only while a call
 * reads or changes them: a call waits while another thread's call does. It is never held
 * across a call into a driver (connecting in DbiOpenDatabase, disconnecting in
 * DbiCloseDatabase, DbiCloseSession and DbiExit; the calls that reach a database driver hold it
 * only to look up their handles, see "What a database holds"): a connection that waits on the
 * network holds up no other call, and any other call may run meanwhile, on any session. What
 * the open read of its alias stays as it was read; when its session is closed (or the engine
 * exited) meanwhile, the new connection is closed and the open fails with DBIERR_INVALIDHNDL.
 * One database, cursor or session handle is used by one thread at a time (statements: see
 * "What a database holds"); closing a handle while another thread uses it is the caller's
 * fault. Notifications and
 * callbacks run on the calling thread with that lock held. A notification may call the engine
 * again. An input request callback may not: it waits for the user, and whatever runs on its
 * thread meanwhile would reach into the call that asks; every entry point called on that thread
 * while the callback runs fails with DBIERR_INCALLBACK (the error stack calls still work). The
 * error stack and the current session are per thread; sessions, databases, cursors, opened
 * files and the configuration are shared by all threads of the process. Between processes,
 * saves of one file serialise on an advisory lock beside it (see DbiSaveCfg).
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version of this header, passed to DbiInitFn; the engine accepts it and every
 * later one. */
#define DBI_INTERFACE_VERSION 400

/* The key under HKEY_LOCAL_MACHINE that holds the engine's settings ("CONFIGFILE01",
 * "SaveConfig", "DLLPATH", ...). */
#define DBI_ENGINE_REGKEY "Software\\Tarvex\\Database Engine"

/* ---------------------------------------------------------------------------------------------
 * Results
 * ------------------------------------------------------------------------------------------ */

typedef uint16_t DBIResult;

#define DBIERR_CATEGORY(code) ((uint8_t)(((code) >> 8) & 0xFF))
#define DBIERR_CODE(code) ((uint8_t)((code)&0xFF))

#define DBIERRCAT_SYSTEM 0x21      /* engine state, handles, files of the system */
#define DBIERRCAT_NOTFOUND 0x22    /* cursors at their end, unknown names and paths */
#define DBIERRCAT_DATACORRUPT 0x23 /* a configuration file that does not parse */
#define DBIERRCAT_IO 0x24          /* reading or writing files */
#define DBIERRCAT_LIMIT 0x25       /* sizes, resources, the active configuration lock */
#define DBIERRCAT_INTEGRITY 0x26   /* duplicates */
#define DBIERRCAT_INVALIDREQ 0x29  /* bad arguments */
#define DBIERRCAT_CONFLICT 0x2B    /* concurrent changes by another engine application */
#define DBIERRCAT_DATABASE 0x2C    /* opening databases */

#define DBIERR_NONE 0x0000           /* success */
#define DBIERR_INVALIDHNDL 0x2101    /* NULL, closed or wrong kind of handle */
#define DBIERR_NOTINITIALIZED 0x2102 /* DbiInitFn has not been called (or DbiExit undid it) */
#define DBIERR_NOTSUPPORTED 0x2103   /* the property or operation is not supported here */
#define DBIERR_INTERNAL 0x2104       /* an unexpected internal failure (message says what) */
#define DBIERR_INCALLBACK 0x2105     /* called from inside an input request callback */
#define DBIERR_BOF 0x2201            /* not used by the record calls yet; reserved */
#define DBIERR_EOF 0x2202            /* end of a cursor or list */
#define DBIERR_OBJNOTFOUND 0x2203    /* unknown configuration path, section or setting */
#define DBIERR_UNKNOWNDB 0x2204      /* unknown alias */
#define DBIERR_UNKNOWNDRIVER 0x2205  /* unknown driver */
#define DBIERR_FILENOTFOUND 0x2206   /* a configuration file that does not exist */
#define DBIERR_NODESCRIPTION 0x2207  /* no description for that setting */
#define DBIERR_NOCFGFILE 0x2208      /* no configuration file is in use to save into */
#define DBIERR_CFGINVALID 0x2301     /* malformed configuration file (message: file and line) */
#define DBIERR_READERR 0x2401        /* a file could not be read */
#define DBIERR_WRITEERR 0x2402       /* a file could not be written; the old file is intact */
#define DBIERR_NOMEMORY 0x2501       /* not enough memory */
#define DBIERR_BUFFTOOSMALL 0x2502   /* the caller's buffer cannot hold the text */
#define DBIERR_NAMETOOLONG                                                                         \
    0x2503 /* a name over DBIMAXNAMELEN, a setting name or value over its limit */
#define DBIERR_ACTIVECFGLOCKED                                                                     \
    0x2510                          /* cannot switch the active configuration while other
                                           engine applications are running */
#define DBIERR_NAMENOTUNIQUE 0x2601 /* an alias or driver of that name exists already */
#define DBIERR_INVALIDPARAM 0x2901  /* a NULL or out-of-range argument */
#define DBIERR_INVALIDNAME 0x2902   /* empty name, ":" or "\" or control characters in it */
#define DBIERR_INVALIDMODE 0x2903   /* a mode set outside DBICFG_SET_ALL, or empty */
#define DBIERR_READONLY 0x2904      /* a write with only the virtual mode in the set */
#define DBIERR_INVALIDVALUE 0x2905  /* a value the setting does not accept */
#define DBIERR_INVALIDPATH 0x2906   /* a malformed configuration path */
#define DBIERR_CFGCHANGED                                                                          \
    0x2B01                             /* the file was saved by another program since this process
                                           read it, changing the same objects; not overwritten */
#define DBIERR_LEGACYFORM 0x2B02       /* the "WIN31" form cannot hold a name or value */
#define DBIERR_CLIENTLIBMISSING 0x2C01 /* the driver's client library is not installed */
#define DBIERR_DIRNOTFOUND 0x2C02      /* a STANDARD alias whose PATH is no existing directory */
#define DBIERR_ODBCCONNECT 0x2C03      /* the ODBC connection failed (native error: the driver's) */
#define DBIERR_ODBCMISSING 0x2C04      /* the ODBC driver manager could not be loaded */
#define DBIERR_DBALREADYOPEN 0x2C05    /* reserved */
#define DBIERR_SQL                                                                                 \
    0x2C06                             /* the database refused the call (next entries: SQLSTATE,
                                          the driver's native error and message) */
#define DBIERR_CANCELED 0x2C07         /* the statement was cancelled (DbiCancelStmt) */
#define DBIERR_INTRANSACTION 0x2C08    /* a transaction is open on the database already */
#define DBIERR_NOTINTRANSACTION 0x2C09 /* no transaction is open on the database */

/* ---------------------------------------------------------------------------------------------
 * Limits, handles, modes, properties
 * ------------------------------------------------------------------------------------------ */

#define DBIMAXNAMELEN 31         /* alias and driver names, bytes without NUL */
#define DBIMAXSETTINGNAMELEN 127 /* setting and section names */
#define DBIMAXVALUELEN 1023      /* setting values */
#define DBIMAXPATHLEN 260        /* file names */
#define DBIMAXMSGLEN 255         /* error messages (DbiGetErrorEntry cuts longer ones safely) */
#define DBIMAXLDNAMELEN 19       /* language driver names and descriptions: fit 20 bytes */

typedef struct VelkoSession_ *hDBISes;   /* a session */
typedef struct VelkoCursor_ *hDBICur;    /* a read-only record cursor */
typedef struct VelkoDatabase_ *hDBIDb;   /* an open database */
typedef struct VelkoCfgFile_ *hDBICfg;   /* an opened (parsed) configuration file */
typedef struct VelkoLdList_ *hDBILdList; /* a list of language drivers */
typedef struct VelkoLd_ *hDBILd;         /* one language driver (valid while its list is open) */
typedef struct VelkoStmt_ *hDBIStmt;     /* a statement on an open database and its result */
typedef void *hDBIObj; /* any of the above, for the property calls; NULL = engine */

/* Configuration modes and mode sets (see the comment at the top of this file). */
#define DBICFG_VIRTUAL 0
#define DBICFG_PERSISTENT 1
#define DBICFG_SESSION 2
#define DBICFG_SET(mode) ((uint16_t)(1u << (mode)))
#define DBICFG_SET_ALL ((uint16_t)7)

/* Properties (DbiGetProp 1071, DbiSetProp 1072). */
#define sesCFGNAME                                                                                 \
    0x2000B /* session, read: the active configuration file name (text; "" when
                                  the built-in defaults are in use). Write: DBIERR_NOTSUPPORTED. */
#define sesCFGREFRESH                                                                              \
    0x2000F /* session, uint16_t flag. Writing 1 does what DbiReloadCfg with
                                  DBIRELOAD_KEEP does (unsaved persistent changes are never thrown
                                  away). The flag keeps the value written (0 or 1); reading
                                  gives it (uint16_t). */
#define sesCFGTAKEN                                                                                \
    0x20010 /* session, read: a uint32_t count of the times the persistent configuration took in
                                  what another program saved (a reload that read a changed file,
                                  a save that merged another program's save or was refused over
                                  one). A front end compares it before and after a save or reload
                                  to know that what it shows must be read again. Write:
                                  DBIERR_NOTSUPPORTED. */
#define sysCFGACTIVE                                                                               \
    0x10099 /* engine (object NULL), write: an hDBICfg from DbiOpenCfgFile
                                  becomes the active configuration of the process; the handle is
                                  consumed (do not close it). DBIERR_ACTIVECFGLOCKED while another
                                  live process has the engine initialised. Read: the active file
                                  name as text, like sesCFGNAME. */

#define sysCFGLOCKED                                                                               \
    0x1009A /* engine (object NULL), read: why writing sysCFGACTIVE would now be refused with
                                  DBIERR_ACTIVECFGLOCKED, as text ("" when it would be taken), so
                                  that a caller can decide before it writes a file to activate.
                                  Write: DBIERR_NOTSUPPORTED. */

#define dbDBMSNAME                                                                                 \
    0x40001 /* database (an hDBIDb), read: the name of the database system as its driver gives
                                  it (ODBC's SQL_DBMS_NAME: "PostgreSQL", "MariaDB", "SQLite",
                                  ...; "" when the driver does not say), "STANDARD" for a
                                  STANDARD alias; text. Write: DBIERR_NOTSUPPORTED. */

/* Session notifications (DbiRegisterNotify). */
#define DBINOTIFY_ALIASADDED 1   /* pszName: the alias; hDb NULL */
#define DBINOTIFY_ALIASDELETED 2 /* pszName: the alias; hDb NULL */
#define DBINOTIFY_DBOPENED 3     /* pszName: the alias; hDb: the database just opened */
#define DBINOTIFY_DBCLOSED                                                                         \
    4 /* pszName: the alias; hDb: the database being closed (still
                                    valid during the call, invalid after it) */
typedef void (*pfDBINotify)(hDBISes hSes, uint16_t iEvent, const char *pszName, hDBIDb hDb,
                            void *pUserData);

/* Callbacks (DbiRegisterCallBack). */
#define cbINPUTREQ                                                                                 \
    3 /* input request: the buffer is a CBInputReq (778 bytes); a larger buffer gets, after the
         record, the whole question as NUL-terminated text, cut to fit on a character boundary */
#define cbLOCKWAIT                                                                                 \
    4 /* lock wait: a save waits for the lock of a file that another process holds; the buffer
         is a CBLockWait. Called on the saving thread about ten times a second while the wait
         lasts (answer cbrABORT to give up at once; anything else waits on, at most iLimitMs),
         then once more with bEnded 1 when it is over, taken or given up (answer ignored). A
         wait that ends at the first try calls nothing. */
#define cbrUSEDEF 0   /* callback answer: the engine's default */
#define cbrABORT 2    /* callback answer: give up what the engine waits for */
#define cbrCHKINPUT 3 /* callback answer: the record holds the answer */
typedef uint16_t (*pfDBICallBack)(uint16_t iCbType, uintptr_t iClientData, void *pCbInfo);

#pragma pack(push, 1)
/* The input request record, 778 bytes, little-endian integers. */
typedef struct CBInputOption {
    char szKeyword[32]; /* the option's caption, NUL-terminated */
    char szHelp[128];   /* its help text, NUL-terminated */
} CBInputOption;
typedef struct CBInputReq {
    int32_t iReqId;    /* which request (DBIINPUTREQ_...) */
    int16_t iCount;    /* options used, 0..4 */
    int16_t iSelected; /* 1-based; the engine's proposal on entry, the answer on return */
    int16_t iSave;     /* non-zero: do not ask again in this process */
    char szMsg[128];   /* the question, NUL-terminated */
    CBInputOption options[4];
} CBInputReq;
/* The lock wait record, 8466 bytes, little-endian integers. */
typedef struct CBLockWait {
    uint32_t iWaitedMs;    /* how long the save has waited so far */
    uint32_t iLimitMs;     /* when it gives up on its own (MYR_LOCK_WAIT, default 10 s) */
    uint16_t bEnded;       /* 1: the wait is over (last call); 0: it goes on */
    char szHolder[256];    /* who holds the lock: "process 1234 (myrcfg, user ann)"; "" when
                              the system does not tell */
    char szFile[4100];     /* the file the save writes, NUL-terminated */
    char szLockFile[4100]; /* the lock file beside it, NUL-terminated */
} CBLockWait;

/* Database description (DescribeAlias, 83). */
typedef struct DBDesc {
    char szName[32];     /* the alias name as stored */
    char szText[128];    /* a description ("" when none) */
    char szPhyName[261]; /* PATH of a STANDARD alias, "ODBC DSN" of an ODBC-bridge alias, else "" */
    char szDbType[32];   /* the driver name */
    uint16_t iMode;      /* the configuration mode the alias was found in */
} DBDesc;

/* Cursor properties (CursorProperties, 7). */
typedef struct CURProps {
    char szName[32];       /* the kind of cursor: "DRIVERS" or "CFGINFO" */
    uint16_t iFields;      /* number of fields per record (fields count from 1) */
    uint16_t iRecBufSize;  /* bytes a record buffer for DbiGetNextRecord must hold */
    uint16_t iMaxFieldLen; /* bytes the widest field needs, NUL included (DbiGetField's pDest) */
    uint32_t iRecords;     /* number of records */
} CURProps;

/* A field of a statement's result (DbiGetColumnDesc, 2076). */
typedef struct COLDesc {
    char szName[512];   /* the field's name, UTF-8 */
    char szType[128];   /* the database's name of its type ("integer", "VARCHAR", ...) */
    int16_t iSqlType;   /* its ODBC SQL type code (SQL_INTEGER 4, SQL_VARCHAR 12, ...) */
    uint64_t iSize;     /* column size: characters, digits or bytes as the type counts */
    int16_t iDecimals;  /* digits after the point (0 where it means nothing) */
    uint16_t iNullable; /* 0 no NULLs, 1 NULLs allowed, 2 unknown */
    uint16_t bBinary;   /* values are bytes, not text */
    uint16_t bLong;     /* a long type (LONGVARCHAR, LONGVARBINARY): read it in pieces */
} COLDesc;

/* The state of a statement (DbiGetStmtProps, 2075). */
typedef struct STMTProps {
    uint16_t iFields;      /* fields of the result (0: the statement gave no records) */
    uint16_t bResult;      /* 1 when the statement gave records to fetch */
    uint16_t bEof;         /* 1 once the last record was fetched */
    uint32_t iBlockRows;   /* records of the block the last DbiFetchBlock read */
    int64_t iRowsAffected; /* rows an INSERT, UPDATE or DELETE changed; -1 when not known */
} STMTProps;
#pragma pack(pop)

#define DBIINPUTREQ_CFGCHANGED                                                                     \
    1 /* the configuration file was saved by another program since this
                                    process read it, and both changed the same settings, or one
                                    renamed or deleted an object the other changed (szMsg names
                                    them; the whole question after the record gives each with
                                    both values). Options: 1 "Overwrite mine" (this process's
                                    values of those settings and its version of those objects
                                    are saved), 2 "Keep theirs" (the other program's stay; the
                                    rest is saved), 3 "Cancel" (nothing is saved;
                                    DBIERR_CFGCHANGED). The proposal and the default (no callback
                                    or cbrUSEDEF) is 3. iSave remembers the answer for the
                                    process. */

/* DbiReloadCfg flags. */
#define DBIRELOAD_KEEP 0    /* unsaved persistent changes stay, put onto the file read */
#define DBIRELOAD_DISCARD 1 /* unsaved persistent changes are dropped */
#define DBIRELOAD_CHECK                                                                            \
    2 /* nothing is read into memory: *pbReloaded tells whether the file's
                               content differs from the one last read or written */

/* Engine environment for DbiInitFn (may be NULL). */
typedef struct DBIEnv {
    char szWorkDir[261]; /* unused, kept for callers that fill it */
    char szIniFile[261]; /* configuration file to use; "" = the registered default CONFIGFILE01 */
    uint16_t bForceLocalInit;
    char szLang[32];
    char szClientName[32];
} DBIEnv;

/* Record layouts of the two cursors:
 *  DRIVERS (80): field 1 driver name (32 bytes), field 2 TYPE setting of its INIT ("FILE",
 *                "SERVER", ...; 32 bytes), field 3 a description (128 bytes).
 *  CFGINFO (1063): one record per setting of the section, in stored order, then one per child
 *                section in name order: field 1 name (128 bytes), field 2 value (1024 bytes; "" for
 *                a child section), field 3 "0" for a setting, "1" for a child section (2 bytes).
 * Field texts are NUL-terminated within their width. */

/* What a database holds.
 *  TABLES (2070): one record per table, view (and procedure when asked) in the driver's order:
 *                field 1 name (512 bytes), field 2 schema (512 bytes; "" where the database has
 *                none), field 3 kind (32 bytes: "TABLE", "VIEW", "SYSTEM TABLE", "PROCEDURE", or
 *                what else the driver calls it).
 *  FIELDS (2071): one record per column of a table in its order: field 1 name (512 bytes),
 *                field 2 type name (128), field 3 size (24; decimal), field 4 decimals (8;
 *                decimal), field 5 nullable (2: "0" no, "1" yes, "2" unknown), field 6 the
 *                ODBC SQL type (8; decimal, as COLDesc.iSqlType). */
#define DBITBL_PROCEDURES 1 /* DbiOpenTableList: list procedures too, where the driver does */

/* Value flags (DbiGetValue). */
#define DBIVAL_NULL 1   /* the value is NULL (an empty text is not) */
#define DBIVAL_CUT 2    /* the block kept only the first iMaxValue bytes of the value */
#define DBIVAL_BINARY 4 /* the value is bytes; otherwise it is UTF-8 text */

/* Transaction isolation (DbiBeginTran) and ends (DbiEndTran). */
#define DBIISO_DEFAULT 0 /* the driver's default */
#define DBIISO_READUNCOMMITTED 1
#define DBIISO_READCOMMITTED 2
#define DBIISO_REPEATABLEREAD 3
#define DBIISO_SERIALIZABLE 4
#define DBITRAN_COMMIT 0
#define DBITRAN_ROLLBACK 1

/* Language driver type codes (DbiGetLdType). */
#define DBILDTYPE_PARADOX 1
#define DBILDTYPE_DBASE 2
#define DBILDTYPE_ASCII 3
#define DBILDTYPE_SQL 4
#define DBILDTYPE_FOXPRO 18

/* ---------------------------------------------------------------------------------------------
 * Entry points: X(ordinal, name, (typed parameters), (argument names)), all returning DBIResult.
 * ------------------------------------------------------------------------------------------ */

#define VELKO_ENTRY_POINTS(X)                                                                      \
    X(7, DbiGetCursorProps, (hDBICur hCur, CURProps * pProps), (hCur, pProps))                     \
    X(12, DbiCloseCursor, (hDBICur * phCur), (phCur))                                              \
    X(16, DbiGetNextRecord, (hDBICur hCur, uint16_t eLock, void *pRecBuf, void *pRecProps),        \
      (hCur, eLock, pRecBuf, pRecProps))                                                           \
    X(71, DbiSetCurrSession, (hDBISes hSes), (hSes))                                               \
    X(72, DbiGetCurrSession, (hDBISes * phSes), (phSes))                                           \
    X(80, DbiOpenDriverList, (hDBICur * phCur), (phCur))                                           \
    X(83, DbiGetDatabaseDesc, (const char *pszName, DBDesc *pDesc), (pszName, pDesc))              \
    X(207, DbiGetField,                                                                            \
      (hDBICur hCur, uint16_t iField, const void *pRecBuf, char *pDest, uint16_t *pbBlank),        \
      (hCur, iField, pRecBuf, pDest, pbBlank))                                                     \
    X(400, DbiSaveCfgAs, (hDBISes hSes, const char *pszFile, uint16_t bOverwrite),                 \
      (hSes, pszFile, bOverwrite))                                                                 \
    X(409, DbiGetParamDesc,                                                                        \
      (hDBISes hSes, const char *pszPath, const char *pszName, char *pszDesc, uint16_t iDescSize), \
      (hSes, pszPath, pszName, pszDesc, iDescSize))                                                \
    X(410, DbiMergeCfgFile, (hDBISes hSes, hDBICfg hCfg, uint16_t iFlags), (hSes, hCfg, iFlags))   \
    X(798, DbiGetLdName, (hDBILd hLd, char *pszName, uint16_t iSize), (hLd, pszName, iSize))       \
    X(813, DbiGetLdDesc, (hDBILd hLd, char *pszDesc, uint16_t iSize), (hLd, pszDesc, iSize))       \
    X(814, DbiOpenLdList, (hDBILdList * phList), (phList))                                         \
    X(815, DbiGetNextLd, (hDBILdList hList, hDBILd * phLd), (hList, phLd))                         \
    X(818, DbiCloseLdList, (hDBILdList hList), (hList))                                            \
    X(819, DbiGetLdType, (hDBILd hLd, uint16_t * piType), (hLd, piType))                           \
    X(1063, DbiOpenCfgInfoList,                                                                    \
      (hDBICfg hCfg, uint16_t eOpenMode, uint16_t iReserved, const char *pszPath, hDBICur *phCur), \
      (hCfg, eOpenMode, iReserved, pszPath, phCur))                                                \
    X(1064, DbiOpenCfgFile, (const char *pszFile, uint16_t iFlags, hDBICfg *phCfg),                \
      (pszFile, iFlags, phCfg))                                                                    \
    X(1071, DbiGetProp,                                                                            \
      (hDBIObj hObj, uint32_t iProp, void *pValue, uint16_t iMaxLen, uint16_t *piLen),             \
      (hObj, iProp, pValue, iMaxLen, piLen))                                                       \
    X(1072, DbiSetProp, (hDBIObj hObj, uint32_t iProp, uintptr_t iValue), (hObj, iProp, iValue))   \
    X(2000, DbiInitFn, (uint16_t iVersion, void *pEnv), (iVersion, pEnv))                          \
    X(2001, DbiExit, (void), ())                                                                   \
    X(2002, DbiStartSession, (hDBISes * phSes), (phSes))                                           \
    X(2003, DbiCloseSession, (hDBISes hSes), (hSes))                                               \
    X(2004, DbiSetCfgModes, (hDBISes hSes, uint16_t iModeSet), (hSes, iModeSet))                   \
    X(2005, DbiGetCfgModes, (hDBISes hSes, uint16_t * piModeSet), (hSes, piModeSet))               \
    X(2010, DbiGetAliasList, (hDBISes hSes, char *pszBuf, uint32_t iBufSize, uint32_t *piLen),     \
      (hSes, pszBuf, iBufSize, piLen))                                                             \
    X(2011, DbiGetAliasParams,                                                                     \
      (hDBISes hSes, const char *pszAlias, char *pszBuf, uint32_t iBufSize, uint32_t *piLen),      \
      (hSes, pszAlias, pszBuf, iBufSize, piLen))                                                   \
    X(2012, DbiGetAliasDriver,                                                                     \
      (hDBISes hSes, const char *pszAlias, char *pszDriver, uint16_t iSize),                       \
      (hSes, pszAlias, pszDriver, iSize))                                                          \
    X(2013, DbiAddAlias,                                                                           \
      (hDBISes hSes, const char *pszAlias, const char *pszDriver, const char *pszParams),          \
      (hSes, pszAlias, pszDriver, pszParams))                                                      \
    X(2014, DbiDeleteAlias, (hDBISes hSes, const char *pszAlias), (hSes, pszAlias))                \
    X(2015, DbiModifyAlias, (hDBISes hSes, const char *pszAlias, const char *pszParams),           \
      (hSes, pszAlias, pszParams))                                                                 \
    X(2020, DbiGetDriverNames, (hDBISes hSes, char *pszBuf, uint32_t iBufSize, uint32_t *piLen),   \
      (hSes, pszBuf, iBufSize, piLen))                                                             \
    X(2021, DbiGetDriverParams,                                                                    \
      (hDBISes hSes, const char *pszDriver, char *pszBuf, uint32_t iBufSize, uint32_t *piLen),     \
      (hSes, pszDriver, pszBuf, iBufSize, piLen))                                                  \
    X(2022, DbiAddDriver, (hDBISes hSes, const char *pszDriver, const char *pszParams),            \
      (hSes, pszDriver, pszParams))                                                                \
    X(2023, DbiDeleteDriver, (hDBISes hSes, const char *pszDriver), (hSes, pszDriver))             \
    X(2024, DbiModifyDriver, (hDBISes hSes, const char *pszDriver, const char *pszParams),         \
      (hSes, pszDriver, pszParams))                                                                \
    X(2030, DbiGetCfgSection,                                                                      \
      (hDBISes hSes, const char *pszPath, char *pszBuf, uint32_t iBufSize, uint32_t *piLen),       \
      (hSes, pszPath, pszBuf, iBufSize, piLen))                                                    \
    X(2031, DbiMergeCfgSection,                                                                    \
      (hDBISes hSes, const char *pszPath, const char *pszLines, uint32_t *piReplaced),             \
      (hSes, pszPath, pszLines, piReplaced))                                                       \
    X(2032, DbiGetCfgChildren,                                                                     \
      (hDBISes hSes, const char *pszPath, char *pszBuf, uint32_t iBufSize, uint32_t *piLen),       \
      (hSes, pszPath, pszBuf, iBufSize, piLen))                                                    \
    X(2033, DbiSaveCfg, (hDBISes hSes), (hSes))                                                    \
    X(2034, DbiCloseCfgFile, (hDBICfg * phCfg), (phCfg))                                           \
    X(2035, DbiReloadCfg, (hDBISes hSes, uint16_t iFlags, uint16_t * pbReloaded),                  \
      (hSes, iFlags, pbReloaded))                                                                  \
    X(2036, DbiGetParamRange, (hDBISes hSes, const char *pszName, int64_t *piMin, int64_t *piMax), \
      (hSes, pszName, piMin, piMax))                                                               \
    X(2037, DbiAddCfgSettings,                                                                     \
      (hDBISes hSes, const char *pszPath, const char *pszLines, uint32_t *piWritten),              \
      (hSes, pszPath, pszLines, piWritten))                                                        \
    X(2040, DbiOpenDatabase,                                                                       \
      (hDBISes hSes, const char *pszAlias, const char *pszParams, hDBIDb *phDb),                   \
      (hSes, pszAlias, pszParams, phDb))                                                           \
    X(2041, DbiCloseDatabase, (hDBIDb * phDb), (phDb))                                             \
    X(2042, DbiGetDatabaseName, (hDBIDb hDb, char *pszName, uint16_t iSize),                       \
      (hDb, pszName, iSize))                                                                       \
    X(2050, DbiRegisterNotify, (hDBISes hSes, pfDBINotify pfNotify, void *pUserData),              \
      (hSes, pfNotify, pUserData))                                                                 \
    X(2051, DbiRegisterCallBack,                                                                   \
      (hDBISes hSes, uint16_t iCbType, uintptr_t iClientData, uint16_t iCbBufLen, void *pCbBuf,    \
       pfDBICallBack pfCb),                                                                        \
      (hSes, iCbType, iClientData, iCbBufLen, pCbBuf, pfCb))                                       \
    X(2060, DbiGetErrorCount, (uint16_t * piCount), (piCount))                                     \
    X(2061, DbiGetErrorEntry,                                                                      \
      (uint16_t iEntry, DBIResult * piCode, int32_t * piNative, char *pszMsg, uint16_t iMsgSize),  \
      (iEntry, piCode, piNative, pszMsg, iMsgSize))                                                \
    X(2062, DbiGetErrorText, (DBIResult iCode, char *pszMsg, uint16_t iMsgSize),                   \
      (iCode, pszMsg, iMsgSize))                                                                   \
    X(2070, DbiOpenTableList, (hDBIDb hDb, uint16_t iFlags, hDBICur * phCur),                      \
      (hDb, iFlags, phCur))                                                                        \
    X(2071, DbiOpenFieldList,                                                                      \
      (hDBIDb hDb, const char *pszSchema, const char *pszTable, hDBICur *phCur),                   \
      (hDb, pszSchema, pszTable, phCur))                                                           \
    X(2072, DbiAllocStmt, (hDBIDb hDb, hDBIStmt * phStmt), (hDb, phStmt))                          \
    X(2073, DbiExecSQL,                                                                            \
      (hDBIStmt hStmt, const char *pszSQL, uint16_t iParams, const char *const *ppszParams),       \
      (hStmt, pszSQL, iParams, ppszParams))                                                        \
    X(2074, DbiExecTable, (hDBIStmt hStmt, const char *pszSchema, const char *pszTable),           \
      (hStmt, pszSchema, pszTable))                                                                \
    X(2075, DbiGetStmtProps, (hDBIStmt hStmt, STMTProps * pProps), (hStmt, pProps))                \
    X(2076, DbiGetColumnDesc, (hDBIStmt hStmt, uint16_t iField, COLDesc * pDesc),                  \
      (hStmt, iField, pDesc))                                                                      \
    X(2077, DbiFetchBlock,                                                                         \
      (hDBIStmt hStmt, uint32_t iRows, uint32_t iMaxValue, uint32_t * piFetched),                  \
      (hStmt, iRows, iMaxValue, piFetched))                                                        \
    X(2078, DbiGetValue,                                                                           \
      (hDBIStmt hStmt, uint32_t iRow, uint16_t iField, uint64_t iOffset, void *pBuf,               \
       uint32_t iSize, uint32_t *piCopied, uint64_t *piLength, uint16_t *piFlags),                 \
      (hStmt, iRow, iField, iOffset, pBuf, iSize, piCopied, piLength, piFlags))                    \
    X(2079, DbiCancelStmt, (hDBIStmt hStmt), (hStmt))                                              \
    X(2080, DbiCloseStmt, (hDBIStmt * phStmt), (phStmt))                                           \
    X(2081, DbiBeginTran, (hDBIDb hDb, uint16_t eIsolation), (hDb, eIsolation))                    \
    X(2082, DbiEndTran, (hDBIDb hDb, uint16_t eEnd), (hDb, eEnd))                                  \
    X(2083, DbiQuoteName,                                                                          \
      (hDBIDb hDb, const char *pszSchema, const char *pszName, char *pszBuf, uint32_t iBufSize,    \
       uint32_t *piLen),                                                                           \
      (hDb, pszSchema, pszName, pszBuf, iBufSize, piLen))                                          \
    X(2084, DbiExecSQLBytes,                                                                       \
      (hDBIStmt hStmt, const char *pszSQL, uint16_t iParams, const char *const *ppParams,          \
       const uint32_t *piSizes),                                                                   \
      (hStmt, pszSQL, iParams, ppParams, piSizes))

/* ---------------------------------------------------------------------------------------------
 * Prototypes with their contracts. Errors listed are the typical ones; any call may also fail
 * with DBIERR_NOTINITIALIZED (before DbiInitFn), DBIERR_INVALIDHNDL, DBIERR_INVALIDPARAM (a NULL
 * pointer where one is required) and DBIERR_NOMEMORY.
 * ------------------------------------------------------------------------------------------ */

/* Cursors ------------------------------------------------------------------------------------ */

/* 7: fills *pProps with the cursor's kind, field count, record size and record count. */
DBIResult DbiGetCursorProps(hDBICur hCur, CURProps *pProps);

/* 12: closes *phCur and sets it to NULL. A *phCur of NULL gives DBIERR_INVALIDHNDL. */
DBIResult DbiCloseCursor(hDBICur *phCur);

/* 16: copies the next record into pRecBuf, which must hold CURProps.iRecBufSize bytes. eLock
 * must be 0; pRecProps must be NULL (reserved). DBIERR_EOF after the last record (and again on
 * every later call). */
DBIResult DbiGetNextRecord(hDBICur hCur, uint16_t eLock, void *pRecBuf, void *pRecProps);

/* 207: copies field iField (from 1) of the record in pRecBuf into pDest, which must hold the
 * field's width (CURProps.iMaxFieldLen suffices). *pbBlank (may be NULL) is 1 when the field is
 * empty. DBIERR_INVALIDPARAM for a field number out of range. */
DBIResult DbiGetField(hDBICur hCur, uint16_t iField, const void *pRecBuf, char *pDest,
                      uint16_t *pbBlank);

/* Sessions ----------------------------------------------------------------------------------- */

/* 71: makes hSes the calling thread's current session. */
DBIResult DbiSetCurrSession(hDBISes hSes);

/* 72: the thread's current session (DbiInitFn creates the default session and makes it
 * current for every thread that has none). */
DBIResult DbiGetCurrSession(hDBISes *phSes);

/* 2002: starts a further session (mode set DBICFG_SET_ALL) without making it current. */
DBIResult DbiStartSession(hDBISes *phSes);

/* 2003: closes a session: its session-mode aliases and drivers vanish, its open databases are
 * closed (with their notifications), and threads whose current session it was fall back to the
 * default session. The default session closes only with DbiExit (DBIERR_NOTSUPPORTED). */
DBIResult DbiCloseSession(hDBISes hSes);

/* 2004: sets the mode set of hSes (NULL: current session) used by the following configuration
 * reads and writes of that session. iModeSet is 1..7 (bits DBICFG_SET(mode)); anything else
 * gives DBIERR_INVALIDMODE. */
DBIResult DbiSetCfgModes(hDBISes hSes, uint16_t iModeSet);

/* 2005: the mode set of hSes (NULL: current session). */
DBIResult DbiGetCfgModes(hDBISes hSes, uint16_t *piModeSet);

/* Properties --------------------------------------------------------------------------------- */

/* 1071: reads property iProp of hObj (a session, or NULL for the engine) into pValue of
 * iMaxLen bytes; *piLen (may be NULL) receives the bytes written (for text: without the NUL).
 * Text properties that do not fit: DBIERR_BUFFTOOSMALL, *piLen = length needed.
 * Unknown property: DBIERR_NOTSUPPORTED. */
DBIResult DbiGetProp(hDBIObj hObj, uint32_t iProp, void *pValue, uint16_t iMaxLen, uint16_t *piLen);

/* 1072: writes property iProp of hObj (a session, or NULL for the engine); iValue is the value
 * or a handle (sysCFGACTIVE). sysCFGACTIVE gives DBIERR_ACTIVECFGLOCKED while another live
 * process has the engine initialised (a process that died never blocks: liveness is an
 * advisory lock in the user's runtime directory). */
DBIResult DbiSetProp(hDBIObj hObj, uint32_t iProp, uintptr_t iValue);

/* Configuration files ------------------------------------------------------------------------ */

/* 1064: reads and parses the configuration file pszFile into a new handle (iFlags must be 0).
 * DBIERR_FILENOTFOUND when it does not exist, DBIERR_READERR when it cannot be read,
 * DBIERR_CFGINVALID when it does not parse (the error message names the file and line). Make it
 * active with DbiSetProp(NULL, sysCFGACTIVE, (uintptr_t)hCfg), or merge it with
 * DbiMergeCfgFile; close it with DbiCloseCfgFile otherwise. */
DBIResult DbiOpenCfgFile(const char *pszFile, uint16_t iFlags, hDBICfg *phCfg);

/* 2034: frees a handle from DbiOpenCfgFile that was not made active; sets *phCfg to NULL. */
DBIResult DbiCloseCfgFile(hDBICfg *phCfg);

/* 2035: re-reads the active configuration file when it changed on disk since this process read
 * or wrote it (hSes: NULL = current session), and lists the ODBC data sources and drivers afresh.
 * Persistent changes not saved yet are kept with DBIRELOAD_KEEP (put onto the file read, as a
 * save would merge them, this process's version winning where both changed an object; the next
 * save writes them) or dropped with DBIRELOAD_DISCARD (the configuration is then the file on
 * disk, even when it did not change). *pbReloaded (may be NULL) is 1 when the persistent
 * configuration in memory changed, else 0. DBIRELOAD_CHECK only tells (in *pbReloaded) whether
 * the file's content on disk differs, changing nothing in memory. DBIERR_CFGINVALID when the file no longer parses
 * (nothing changes), DBIERR_READERR when it cannot be read or another program keeps writing it.
 * Without a file in use nothing is read. */
DBIResult DbiReloadCfg(hDBISes hSes, uint16_t iFlags, uint16_t *pbReloaded);

/* 410: merges the configuration of hCfg into the persistent configuration in use (hSes: NULL
 * = current session; iFlags is not used, pass 0): every alias and driver of hCfg replaces the
 * one of the same name as a whole, every other section of hCfg replaces the section of the same
 * path; what hCfg lacks stays. The handle stays open. Nothing is saved. */
DBIResult DbiMergeCfgFile(hDBISes hSes, hDBICfg hCfg, uint16_t iFlags);

/* DbiSaveCfgAs flags. */
#define DBISAVEAS_REPLACE 1  /* an existing file may be replaced */
#define DBISAVEAS_ACTIVATE 2 /* the file written becomes the active configuration */

/* 400: writes the persistent configuration in use into pszFile (hSes: NULL = current session).
 * An existing file is replaced only with DBISAVEAS_REPLACE in bOverwrite (else
 * DBIERR_NAMENOTUNIQUE). The file is written atomically (temporary file, fsync, rename) in the
 * form that "SaveConfig" asks for. The active file does not change, unless bOverwrite has
 * DBISAVEAS_ACTIVATE: then the file written becomes the active configuration as sysCFGACTIVE
 * makes it. That is decided before anything is written (DBIERR_ACTIVECFGLOCKED, nothing
 * written, while another live process has the engine initialised) and again, under the file's
 * lock, once it is written: when another process started meanwhile, the file is put back as it
 * was (or removed, when this call made it) and the call fails with DBIERR_ACTIVECFGLOCKED
 * saying so. */
DBIResult DbiSaveCfgAs(hDBISes hSes, const char *pszFile, uint16_t bOverwrite);

/* 2033: saves the persistent configuration into the active file (atomic, under an advisory
 * lock that every engine application's save of the file takes; hSes: NULL = current session).
 * When the file on disk is no longer the one this process last read or wrote (its inode, size,
 * modification or change time differ, and then its bytes), the save merges setting by setting
 * (within an alias, a driver, \SYSTEM\INIT, each format under \SYSTEM\FORMATS, the own section
 * of a node above them): this process's changes the other application did not make are put onto
 * the other application's file, and its changes are kept (and come into memory). Only a setting
 * both changed differently, or an object one side renamed or deleted while the other changed
 * it, makes the session's input request callback (DBIINPUTREQ_CFGCHANGED) decide, naming them:
 * "Overwrite mine", "Keep theirs" (for those; the rest is saved) or "Cancel"; Cancel,
 * no callback or no answer fails with DBIERR_CFGCHANGED. A file whose bytes would not change is
 * not written (its comments, inode and times stay).
 *
 * A failed save changes nothing in memory: whatever the cause (the question declined, a write
 * error, the WIN31 form, a full disk), the persistent configuration is afterwards the file as it
 * is on disk (as this process last read or wrote it, or as the failed save found it there), and
 * every persistent change made since the last read or save is dropped. Callers keep the
 * changes the user asked for (the window keeps them pending) to apply them again or cancel them.
 *
 * While another process holds the lock the save waits, at most MYR_LOCK_WAIT seconds (default
 * 10), telling the session's cbLOCKWAIT callback how long it has waited and who holds the lock;
 * when the time is up or the callback answers cbrABORT it fails with DBIERR_WRITEERR naming the
 * lock file and its holder, nothing written.
 *
 * DBIERR_NOCFGFILE while the built-in defaults are in use without a file name;
 * DBIERR_LEGACYFORM when "SaveConfig" is "WIN31" and a name or value has a character the legacy
 * code page lacks. A missing but named active file is created. */
DBIResult DbiSaveCfg(hDBISes hSes);

/* 1063: a cursor over the configuration section at pszPath (CFGINFO records). hCfg NULL =
 * the configuration in use as the current session's mode set reads it, else an opened file;
 * eOpenMode and iReserved are not used (callers pass 1 and 0). 0 means the path exists;
 * DBIERR_OBJNOTFOUND when it does not, DBIERR_INVALIDPATH when it is malformed. */
DBIResult DbiOpenCfgInfoList(hDBICfg hCfg, uint16_t eOpenMode, uint16_t iReserved,
                             const char *pszPath, hDBICur *phCur);

/* 2030: the settings of the section at pszPath as NAME=VALUE lines, in stored order. */
DBIResult DbiGetCfgSection(hDBISes hSes, const char *pszPath, char *pszBuf, uint32_t iBufSize,
                           uint32_t *piLen);

/* 2031: merge-writes NAME=VALUE lines into the section at pszPath (where it lives, see the
 * modes above): every setting the section already has takes the line's value ("NAME=" empties it);
 * names the section lacks are ignored; lines without "=" are ignored. The section is written
 * only when at least one setting was replaced; *piReplaced (may be NULL) gets the count.
 * A value that a setting with a closed value list does not accept: DBIERR_INVALIDVALUE and
 * nothing of the call is written. */
DBIResult DbiMergeCfgSection(hDBISes hSes, const char *pszPath, const char *pszLines,
                             uint32_t *piReplaced);

/* 2037: as DbiMergeCfgSection, and a name the section lacks is added at its end instead of
 * ignored: how a setting beyond the engine's own list (one a file written by hand or by another
 * program holds) is stored again, for instance by an import. *piWritten (may be NULL) gets the
 * count of settings replaced or added. */
DBIResult DbiAddCfgSettings(hDBISes hSes, const char *pszPath, const char *pszLines,
                            uint32_t *piWritten);

/* 2032: the names of the child sections under pszPath ("\" gives DRIVERS, SYSTEM and
 * DATABASES), one per line, in name order (without regard to case). */
DBIResult DbiGetCfgChildren(hDBISes hSes, const char *pszPath, char *pszBuf, uint32_t iBufSize,
                            uint32_t *piLen);

/* 409: the one-line description of setting pszName under pszPath (a section such as
 * "\DRIVERS\ORACLE\INIT" or a node such as "\DRIVERS\ODBC", whose sections are searched in
 * turn) into pszDesc of iDescSize bytes (256 suffice). hSes: NULL = current session.
 * DBIERR_NODESCRIPTION when the engine has none for that name there. */
DBIResult DbiGetParamDesc(hDBISes hSes, const char *pszPath, const char *pszName, char *pszDesc,
                          uint16_t iDescSize);

/* 2036: the whole numbers setting pszName accepts, bounds included, into *piMin and *piMax (a
 * setting name means the same in every section: MAXFILEHANDLES, MAX ROWS, BLOCK SIZE, ...).
 * DBIERR_NODESCRIPTION for a setting that takes no number (text, or a closed value list such as
 * the booleans). The engine stores what it is given; front ends check edits against the range.
 * hSes: NULL = current session. */
DBIResult DbiGetParamRange(hDBISes hSes, const char *pszName, int64_t *piMin, int64_t *piMax);

/* Aliases (hSes NULL = current session; reads and writes follow its mode set) ---------------- */

/* 83: describes the alias pszName as the current session's mode set finds it; 0 = it exists,
 * DBIERR_UNKNOWNDB otherwise. */
DBIResult DbiGetDatabaseDesc(const char *pszName, DBDesc *pDesc);

/* 2010: every alias, one line each: NAME, a TAB, DRIVER, "\n"; sorted by name without regard to
 * case; a name in several modes of the set appears once, with the driver of its highest mode. */
DBIResult DbiGetAliasList(hDBISes hSes, char *pszBuf, uint32_t iBufSize, uint32_t *piLen);

/* 2011: the alias's parameters as NAME=VALUE lines: for a STANDARD alias PATH first, then the
 * settings of its DB OPEN section in stored order. DBIERR_UNKNOWNDB. */
DBIResult DbiGetAliasParams(hDBISes hSes, const char *pszAlias, char *pszBuf, uint32_t iBufSize,
                            uint32_t *piLen);

/* 2012: the alias's driver name (32 bytes suffice). DBIERR_UNKNOWNDB. */
DBIResult DbiGetAliasDriver(hDBISes hSes, const char *pszAlias, char *pszDriver, uint16_t iSize);

/* 2013: adds an alias in the session's target mode. Its parameters are the driver's DB OPEN
 * defaults (DbiGetDriverParams) with the given NAME=VALUE lines (may be NULL) set over them.
 * A PASSWORD line is never stored (passwords travel only with DbiOpenDatabase).
 * Notifies DBINOTIFY_ALIASADDED. DBIERR_INVALIDNAME, DBIERR_NAMETOOLONG, DBIERR_UNKNOWNDRIVER,
 * DBIERR_NAMENOTUNIQUE (exists in the target mode), DBIERR_READONLY. */
DBIResult DbiAddAlias(hDBISes hSes, const char *pszAlias, const char *pszDriver,
                      const char *pszParams);

/* 2014: deletes the alias from the highest of session and persistent in the set that holds it.
 * Notifies DBINOTIFY_ALIASDELETED. DBIERR_UNKNOWNDB when neither holds it, DBIERR_READONLY for
 * a virtual alias. Open databases of the alias stay open. */
DBIResult DbiDeleteAlias(hDBISes hSes, const char *pszAlias);

/* 2015: merge-writes NAME=VALUE lines into the alias's parameters (PATH, DB OPEN settings)
 * where the alias lives, with the rules of DbiMergeCfgSection; PASSWORD lines are ignored.
 * DBIERR_UNKNOWNDB. */
DBIResult DbiModifyAlias(hDBISes hSes, const char *pszAlias, const char *pszParams);

/* Drivers ------------------------------------------------------------------------------------ */

/* 80: a cursor of driver types (DRIVERS records) as the current session's mode set reads them:
 * the native drivers PARADOX, DBASE, FOXPRO, ASCIIDRV, then every other driver in name order.
 * The templates ODBC and OLE under \DRIVERS are not drivers and are not listed. */
DBIResult DbiOpenDriverList(hDBICur *phCur);

/* 2020: driver names for aliases, one per line: "STANDARD" first (the PARADOX, DBASE, FOXPRO and
 * ASCIIDRV family), then every other driver in name order. */
DBIResult DbiGetDriverNames(hDBISes hSes, char *pszBuf, uint32_t iBufSize, uint32_t *piLen);

/* 2021: the default parameters of a new alias of that driver as NAME=VALUE lines (the DB OPEN
 * section; for "STANDARD" PATH, DEFAULT DRIVER and ENABLE BCD). Drivers are found in every mode,
 * whatever the session's set: aliases of any mode use them (so do DbiAddAlias and
 * DbiOpenDatabase). DBIERR_UNKNOWNDRIVER. */
DBIResult DbiGetDriverParams(hDBISes hSes, const char *pszDriver, char *pszBuf, uint32_t iBufSize,
                             uint32_t *piLen);

/* 2022: adds a driver in the session's target mode: its INIT section holds the given lines (a
 * line without "=" is a name with an empty value); its
 * DB OPEN section is a copy of the template's (\DRIVERS\ODBC when DLL32 is VKODBC32.DLL,
 * \DRIVERS\OLE when it is VKOLE32.DLL, else empty). DBIERR_NAMENOTUNIQUE, DBIERR_INVALIDNAME. */
DBIResult DbiAddDriver(hDBISes hSes, const char *pszDriver, const char *pszParams);

/* 2023: deletes a driver from the session's target mode. Aliases of it stay (the caller deletes
 * them first when it wants). DBIERR_UNKNOWNDRIVER. */
DBIResult DbiDeleteDriver(hDBISes hSes, const char *pszDriver);

/* 2024: merge-writes NAME=VALUE lines into the driver's INIT section and then into its DB OPEN
 * section (TABLE CREATE for PARADOX, DBASE and FOXPRO), with the rules of DbiMergeCfgSection
 * (each line changes the first of those sections that has its name). DBIERR_UNKNOWNDRIVER. */
DBIResult DbiModifyDriver(hDBISes hSes, const char *pszDriver, const char *pszParams);

/* Databases ---------------------------------------------------------------------------------- */

/* 2040: opens the alias as a database of the session (hSes NULL = current); pszParams (may be
 * NULL) are NAME=VALUE lines over the alias's parameters for this open only (USER NAME,
 * PASSWORD). STANDARD: PATH must be an existing directory (DBIERR_DIRNOTFOUND). ODBC-bridge
 * driver: a real ODBC connection to its "ODBC DSN" (DBIERR_ODBCMISSING, DBIERR_ODBCCONNECT with
 * the driver's native error and message), in an ODBC environment of its own. Its LOGIN TIMEOUT
 * (seconds, 0 = no limit; 15 when the alias and its driver have none) is set on the connection
 * (SQL_ATTR_LOGIN_TIMEOUT); a driver that does not return within it and a moment more (one
 * whose library blocks while it loads) is given up: DBIERR_ODBCCONNECT naming the timeout, and
 * the abandoned attempt closes what it made once the driver returns. Other drivers: DBIERR_CLIENTLIBMISSING naming the
 * client library. Notifies DBINOTIFY_DBOPENED. */
DBIResult DbiOpenDatabase(hDBISes hSes, const char *pszAlias, const char *pszParams, hDBIDb *phDb);

/* 2041: closes the database (notifying DBINOTIFY_DBCLOSED first) and sets *phDb to NULL. */
DBIResult DbiCloseDatabase(hDBIDb *phDb);

/* 2042: the alias name the database was opened with. */
DBIResult DbiGetDatabaseName(hDBIDb hDb, char *pszName, uint16_t iSize);

/* What a database holds --------------------------------------------------------------------------
 * These calls reach the database's driver. The engine lock is held only while handles are looked
 * up: a slow statement holds up no other call. A statement serialises the calls made on it; a
 * database's catalog and transaction calls may run beside its statements. DbiCancelStmt is the
 * call made from another thread while one runs. A STANDARD alias lists its table files and runs
 * no statements (DBIERR_NOTSUPPORTED). */

/* 2070: a TABLES cursor (record layout above) over the tables and views of the open database;
 * with DBITBL_PROCEDURES also its procedures (none where the driver does not list them;
 * built-in routines of the system schemas are left out). A STANDARD alias lists the table files
 * of its PATH (.DB, .DBF, .TXT) that the engine can read, kind "TABLE"; DBIERR_READERR when the
 * directory cannot be read. DBIERR_SQL with the driver's diagnostics. */
DBIResult DbiOpenTableList(hDBIDb hDb, uint16_t iFlags, hDBICur *phCur);

/* 2071: a FIELDS cursor (record layout above) over the columns of table pszTable in schema
 * pszSchema (NULL or "" = the database's default). DBIERR_OBJNOTFOUND when it has none (no
 * such table); DBIERR_NOTSUPPORTED for a STANDARD alias. */
DBIResult DbiOpenFieldList(hDBIDb hDb, const char *pszSchema, const char *pszTable, hDBICur *phCur);

/* 2072: a statement on the open database, with no result yet. Close it with DbiCloseStmt;
 * closing the database closes its statements. DBIERR_NOTSUPPORTED for a STANDARD alias. */
DBIResult DbiAllocStmt(hDBIDb hDb, hDBIStmt *phStmt);

/* 2073: runs pszSQL (UTF-8) as given; the previous result of hStmt is dropped first. The text
 * is never changed: values go in as parameters, iParams of them, each "?" in pszSQL in turn
 * taking ppszParams[i] (UTF-8 text, or NULL for SQL NULL) as a character value. A statement
 * that gives records has fields (DbiGetStmtProps, DbiGetColumnDesc) and is read with
 * DbiFetchBlock; one that changes rows tells how many (iRowsAffected). Changes are kept at once
 * unless a transaction is open (DbiBeginTran). DBIERR_SQL with the driver's diagnostics,
 * DBIERR_CANCELED when DbiCancelStmt stopped it. */
DBIResult DbiExecSQL(hDBIStmt hStmt, const char *pszSQL, uint16_t iParams,
                     const char *const *ppszParams);

/* 2084: DbiExecSQL with parameters that may be bytes: piSizes[i] is the number of bytes at
 * ppParams[i], bound as a binary value (at most 1 GiB), or DBIPARAM_TEXT for UTF-8 text ending
 * in NUL as DbiExecSQL takes it; piSizes NULL: every parameter is text. ppParams[i] NULL is
 * SQL NULL either way. */
#define DBIPARAM_TEXT 0xFFFFFFFFu
DBIResult DbiExecSQLBytes(hDBIStmt hStmt, const char *pszSQL, uint16_t iParams,
                          const char *const *ppParams, const uint32_t *piSizes);

/* 2074: opens every record of table pszTable (schema pszSchema, NULL or "" = default) on hStmt,
 * as DbiExecSQL of a SELECT of all its fields with the names quoted (DbiQuoteName). */
DBIResult DbiExecTable(hDBIStmt hStmt, const char *pszSchema, const char *pszTable);

/* 2075: the statement's state (STMTProps above). */
DBIResult DbiGetStmtProps(hDBIStmt hStmt, STMTProps *pProps);

/* 2076: field iField (from 1) of the statement's result. DBIERR_INVALIDPARAM out of range. */
DBIResult DbiGetColumnDesc(hDBIStmt hStmt, uint16_t iField, COLDesc *pDesc);

/* 2077: reads the next records, up to iRows (at least 1), into the statement's block, replacing
 * the previous block; *piFetched (may be NULL) gets how many. Only one block is held at a time,
 * so a table of any size is read with the memory of one block. Each value is kept whole when
 * iMaxValue is 0, else its first iMaxValue bytes (text cut on a character boundary, flagged
 * DBIVAL_CUT); the driver hands long values over in pieces either way. DBIERR_EOF (with
 * *piFetched 0) when no record was left; DBIERR_NOTSUPPORTED when the statement gave none. */
DBIResult DbiFetchBlock(hDBIStmt hStmt, uint32_t iRows, uint32_t iMaxValue, uint32_t *piFetched);

/* 2078: the value of field iField (from 1) of record iRow (from 0) of the current block: copies
 * its bytes from iOffset on, at most iSize of them, into pBuf (no NUL is added; pBuf may be
 * NULL with iSize 0 to ask for the length). *piCopied: bytes copied; *piLength: the value's
 * length as kept; *piFlags: DBIVAL_NULL, DBIVAL_CUT, DBIVAL_BINARY (all three may be NULL).
 * Text is UTF-8 whatever the database's own character set; numbers, dates and times come as
 * the driver writes them as text. A NULL value has length 0 and DBIVAL_NULL; an empty text has
 * length 0 without it. Reading a long value in pieces: call again with iOffset advanced by
 * *piCopied until it reaches *piLength. DBIERR_INVALIDPARAM for a record or field out of
 * range. */
DBIResult DbiGetValue(hDBIStmt hStmt, uint32_t iRow, uint16_t iField, uint64_t iOffset, void *pBuf,
                      uint32_t iSize, uint32_t *piCopied, uint64_t *piLength, uint16_t *piFlags);

/* 2079: asks the driver to stop the call that runs on hStmt in another thread (DbiExecSQL,
 * DbiExecTable or DbiFetchBlock), which then fails with DBIERR_CANCELED. Returns at once; 0
 * also when nothing runs. */
DBIResult DbiCancelStmt(hDBIStmt hStmt);

/* 2080: closes *phStmt (a call running on it is cancelled and waited for) and sets it NULL. */
DBIResult DbiCloseStmt(hDBIStmt *phStmt);

/* 2081: opens a transaction on the database: from now on changes are held until DbiEndTran.
 * eIsolation: DBIISO_... (DBIISO_DEFAULT leaves the driver's). DBIERR_INTRANSACTION when one is
 * open; DBIERR_SQL when the driver refuses. Closing the database rolls an open transaction
 * back. */
DBIResult DbiBeginTran(hDBIDb hDb, uint16_t eIsolation);

/* 2082: ends the open transaction: DBITRAN_COMMIT keeps its changes, DBITRAN_ROLLBACK drops
 * them; changes are kept at once again afterwards. DBIERR_NOTINTRANSACTION when none is open. */
DBIResult DbiEndTran(hDBIDb hDb, uint16_t eEnd);

/* 2083: the name of pszName in schema pszSchema (NULL or "" = none) as an SQL identifier of
 * the database: each part in the driver's identifier quotes, a quote inside doubled. For
 * statements built around names the user picked (a table, a field to sort on), never values. */
DBIResult DbiQuoteName(hDBIDb hDb, const char *pszSchema, const char *pszName, char *pszBuf,
                       uint32_t iBufSize, uint32_t *piLen);

/* Notifications, callbacks, errors ----------------------------------------------------------- */

/* 2050: installs the session's notification function (NULL removes it). It is called on the
 * thread that made the change, after the change, for changes made through that session. */
DBIResult DbiRegisterNotify(hDBISes hSes, pfDBINotify pfNotify, void *pUserData);

/* 2051: registers (pfCb non-NULL) or removes (pfCb NULL) the session's callback of type
 * iCbType: cbINPUTREQ (the buffer must hold sizeof(CBInputReq) = 778 bytes) or cbLOCKWAIT (it
 * must hold sizeof(CBLockWait) = 8466 bytes); the buffer stays the caller's. The engine fills
 * the buffer, calls pfCb(iCbType, iClientData, pCbBuf) and reads the answer (cbrCHKINPUT: the
 * record holds it; cbrABORT: give up the wait). The callback runs like an input request: on the
 * calling thread, and entry points it calls on that thread fail with DBIERR_INCALLBACK.
 * hSes NULL = current session. Other types: DBIERR_NOTSUPPORTED. */
DBIResult DbiRegisterCallBack(hDBISes hSes, uint16_t iCbType, uintptr_t iClientData,
                              uint16_t iCbBufLen, void *pCbBuf, pfDBICallBack pfCb);

/* 2060: number of entries on the calling thread's error stack (0 after a successful call). */
DBIResult DbiGetErrorCount(uint16_t *piCount);

/* 2061: entry iEntry (from 0) of the thread's error stack: code, native error (0 when none;
 * both may be NULL) and message (cut on a character boundary to iMsgSize - 1 bytes, the only
 * text this interface cuts). DBIERR_INVALIDPARAM past the last entry. */
DBIResult DbiGetErrorEntry(uint16_t iEntry, DBIResult *piCode, int32_t *piNative, char *pszMsg,
                           uint16_t iMsgSize);

/* 2062: the engine's general text for a result code (cut like DbiGetErrorEntry). */
DBIResult DbiGetErrorText(DBIResult iCode, char *pszMsg, uint16_t iMsgSize);

/* Language drivers --------------------------------------------------------------------------- */

/* 814: opens the list of the engine's language drivers. */
DBIResult DbiOpenLdList(hDBILdList *phList);

/* 815: the next language driver of the list; DBIERR_EOF after the last. */
DBIResult DbiGetNextLd(hDBILdList hList, hDBILd *phLd);

/* 798: the symbolic name (at most 19 bytes; 20 bytes suffice). */
DBIResult DbiGetLdName(hDBILd hLd, char *pszName, uint16_t iSize);

/* 813: the description (at most 19 bytes; 20 bytes suffice). */
DBIResult DbiGetLdDesc(hDBILd hLd, char *pszDesc, uint16_t iSize);

/* 819: the type code: DBILDTYPE_DBASE (2) and DBILDTYPE_FOXPRO (18) for the dBASE- and
 * FoxPro-compatible ones, others as listed above. */
DBIResult DbiGetLdType(hDBILd hLd, uint16_t *piType);

/* 818: closes the list; its hDBILd handles become invalid. */
DBIResult DbiCloseLdList(hDBILdList hList);

/* Engine ------------------------------------------------------------------------------------- */

/* 2000, also exported by name: initialises the engine for this process (counted: each
 * successful call needs one DbiExit). iVersion: the caller's interface version
 * (DBI_INTERFACE_VERSION or later accepted; others DBIERR_NOTSUPPORTED). pEnv: NULL or a
 * DBIEnv. The configuration file is DBIEnv.szIniFile, else "CONFIGFILE01" under
 * HKEY_LOCAL_MACHINE DBI_ENGINE_REGKEY. A file that does not exist leaves the built-in defaults
 * in use and the active file name as named (empty when none is registered; the first save
 * creates it). A file that cannot be read or parsed also leaves the defaults in use, with NO
 * active file name, so that no save can overwrite it; the call still returns 0, and leaves on
 * the error stack why the file was refused (DBIERR_READERR or DBIERR_CFGINVALID, the message
 * naming the file and, for a file that does not parse, the line), so that the program can show
 * it. Marks this process as a live engine application. */
DBIResult DbiInitFn(uint16_t iVersion, void *pEnv);

/* 2001, also exported by name: undoes one DbiInitFn; the last one closes every session,
 * database, cursor and handle and ends the process's live mark. DBIERR_NOTINITIALIZED when
 * not initialised. */
DBIResult DbiExit(void);

/* Exported by name only, called by loaders once after loading with their init record (any
 * layout; not read). Returns 0. */
DBIResult DLLINITFUNCTION(const void *pInitInfo);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(CBInputReq) == 778, "input request record is 778 bytes");
static_assert(sizeof(CBLockWait) == 8466, "lock wait record is 8466 bytes");
#else
_Static_assert(sizeof(CBInputReq) == 778, "input request record is 778 bytes");
_Static_assert(sizeof(CBLockWait) == 8466, "lock wait record is 8466 bytes");
#endif
