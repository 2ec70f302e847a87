/*
 * Implements the command table of the command-line program and the commands it runs: read commands
 * list or show nodes of the configuration trees, database commands open an alias's database,
 * change commands edit nodes, and file and option commands drive the program's registered actions.
 * Each Run function takes a TCommandContext, reads its trees, arguments, options and Check flag,
 * fills its Report, and returns an exit status. Under --check a change command stops before
 * changing anything and returns ChangeNeeded. Nodes are found from display paths by ResolvePath.
 * File and option commands prepare answers on the command-line interface before RunPreparedAction
 * runs the action that would otherwise ask. Commands() builds the table once, and FindCommand
 * matches the leading words of the command line against it.
 */
#include "cli/commands.h"

#include "cli/configstate.h"
#include "cli/dsncommands.h"
#include "cli/nodeops.h"

#include "config/cfgfiles.h"
#include "config/drivers.h"
#include "config/enginekey.h"
#include "config/newodbcdriver.h"
#include "config/saveoptions.h"
#include "config/verinfo.h"
#include "databases/admincontext.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "databases/nodehelpers.h"

#include "framework/actions.h"
#include "framework/errors.h"
#include "framework/explorelist.h"
#include "framework/plural.h"
#include "framework/property.h"
#include "framework/texthelpers.h"
#include "framework/zavroot.h"
#include "platform/atomicfile.h"
#include "platform/fileio.h"
#include "platform/registry.h"
#include "shell/connectiontest.h"
#include "shell/database.h"
#include "shell/datacursor.h"
#include "shell/dbengineerror.h"
#include "shell/session.h"
#include "shell/enginetable.h"
#include "shell/enginestrings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pairs each configuration mode with its command-line word. ModeName and ParseModes both read
// kModeNames, so a mode listed here becomes both printable and parseable.
struct TModeName {
    TConfigMode Mode;
    const char *Name;
};
constexpr TModeName kModeNames[] = {{TConfigMode::Virtual, "virtual"},
                                    {TConfigMode::Persistent, "persistent"},
                                    {TConfigMode::Session, "session"}};

// The alias node named by an alias name or by a path.
TDb *ResolveAlias(const TZaVContext &trees, const QString &nameOrPath)
{
    // A slash makes the argument a path such as Databases/X, resolved from the root; a bare name
    // is looked up only among the direct children of the Databases node. A missing path makes
    // ResolvePath throw its own message, while a missing name, or any node that is not a TDb, gets
    // the no-alias message below.
    TExploreObject *node = nameOrPath.contains(u'/')
                               ? ResolvePath(trees, nameOrPath)
                               : DatabasesNode(trees)->Children()->FindByName(nameOrPath);
    auto *alias = dynamic_cast<TDb *>(node);
    if (!alias)
        throw EZaVError(QStringLiteral("There is no database alias %1.").arg(nameOrPath));
    return alias;
}

// The pending edits of node are settled: with --check they are cancelled and the status says
// a change is needed; otherwise they are applied (one apply, one save).
TExitStatus Settle(TCommandContext &context, TExploreObject *node, const QString &what)
{
    // RaiseCheckErrors is called before the --check branch, so whatever it throws fails a checked
    // run just as it fails a real one.
    RaiseCheckErrors(node);
    if (context.Check) {
        // Cancel drops the pending edits and leaves the tree as it was; ChangeNeeded then tells
        // the caller that a real run would change something.
        node->Cancel();
        Say(context, QStringLiteral("would %1").arg(what));
        return TExitStatus::ChangeNeeded;
    }
    node->Apply();
    Say(context, what);
    return TExitStatus::Ok;
}

// Callers return Ok after this, not ChangeNeeded, so --check on a command whose target already
// holds reports no change.
void NothingToChange(TCommandContext &context, const QString &what)
{
    Say(context, QStringLiteral("%1: nothing to change; nothing saved").arg(what));
}

// ---- read commands

QJsonObject AliasJson(TDb *alias)
{
    // The path, driver and mode fields are also what RunList's text form prints for each alias, in
    // that order.
    return {{QStringLiteral("name"), alias->Name()},
            {QStringLiteral("path"), DisplayPath(alias)},
            {QStringLiteral("driver"), alias->DriverName()},
            {QStringLiteral("mode"), ModeName(alias->ConfigMode())}};
}

// Children that are not TDb nodes are skipped, and the aliases keep the order of the Databases
// node's list.
QJsonArray ListAliases(const TZaVContext &trees)
{
    QJsonArray aliases;
    TExploreList *children = DatabasesNode(trees)->Children();
    for (int i = 0; i < children->Count(); ++i) {
        if (auto *alias = dynamic_cast<TDb *>(children->Item(i)))
            aliases.append(AliasJson(alias));
    }
    return aliases;
}

QJsonArray ListDrivers(const TZaVContext &trees)
{
    QJsonArray drivers;
    // The Native group is listed before ODBC. A driver whose class inherits from TVirtualDriver
    // counts as virtual and every other driver as persistent. The group name goes out lowercased,
    // e.g. "odbc".
    for (const QString &group : {QStringLiteral("Native"), QStringLiteral("ODBC")}) {
        TExploreObject *branch =
            ResolvePath(trees, QStringLiteral("Configuration/Drivers/") + group);
        TExploreList *children = branch->Children();
        for (int i = 0; i < children->Count(); ++i) {
            TExploreObject *driver = children->Item(i);
            const TConfigMode mode = driver->InheritsFrom(ClassOf<TVirtualDriver>())
                                         ? TConfigMode::Virtual
                                         : TConfigMode::Persistent;
            drivers.append(QJsonObject{{QStringLiteral("name"), driver->Name()},
                                       {QStringLiteral("path"), DisplayPath(driver)},
                                       {QStringLiteral("group"), group.toLower()},
                                       {QStringLiteral("mode"), ModeName(mode)}});
        }
    }
    return drivers;
}

// Only leaves are recorded, depth first in list order, so a section with children contributes its
// descendants and not itself. A node with two childless children adds two entries; a childless
// node passed in adds one entry, itself.
void CollectSections(TExploreObject *node, QJsonArray &sections)
{
    TExploreList *children = node->Children();
    if (children->Count() == 0) {
        sections.append(QJsonObject{{QStringLiteral("name"), node->Name()},
                                    {QStringLiteral("path"), DisplayPath(node)}});
        return;
    }
    for (int i = 0; i < children->Count(); ++i)
        CollectSections(children->Item(i), sections);
}

QJsonArray ListSystem(const TZaVContext &trees)
{
    QJsonArray sections;
    CollectSections(ResolvePath(trees, QStringLiteral("Configuration/System")), sections);
    return sections;
}

TExitStatus RunList(TCommandContext &context)
{
    // The kind argument is optional and defaults to all. An unknown word is refused before any
    // tree is read, and each kind fills its own key of the result.
    const QString what = context.Args.value(0, QStringLiteral("all"));
    static const QStringList kinds = {QStringLiteral("all"), QStringLiteral("aliases"),
                                      QStringLiteral("drivers"), QStringLiteral("system")};
    if (!kinds.contains(what))
        throw EZaVError(
            QStringLiteral("Unknown list \"%1\"; say aliases, drivers, system or all.").arg(what));
    QJsonObject result;
    if (what == QLatin1String("all") || what == QLatin1String("aliases"))
        result.insert(QStringLiteral("aliases"), ListAliases(*context.Admin));
    if (what == QLatin1String("all") || what == QLatin1String("drivers"))
        result.insert(QStringLiteral("drivers"), ListDrivers(*context.Admin));
    if (what == QLatin1String("all") || what == QLatin1String("system"))
        result.insert(QStringLiteral("system"), ListSystem(*context.Admin));
    // The JSON form also names the configuration file in use; the text form does not print it.
    if (context.Json) {
        result.insert(QStringLiteral("file"), ActiveConfigFile(*context.Admin));
        PrintJson(result);
        return TExitStatus::Ok;
    }
    // One line per node: its path, then its driver or group, then its mode.
    QString text;
    // The keys are walked in a fixed order, so the text form lists aliases, then drivers, then
    // system sections, whatever order the JSON object keeps.
    for (const QString &key :
         {QStringLiteral("aliases"), QStringLiteral("drivers"), QStringLiteral("system")}) {
        for (const QJsonValue &value : result.value(key).toArray()) {
            const QJsonObject item = value.toObject();
            QStringList fields{item.value(QStringLiteral("path")).toString()};
            // A field the kind lacks is skipped. An alias line is therefore path, driver, mode; a
            // driver line is path, group, mode; and a system line is only the path.
            for (const char *field : {"driver", "group", "mode"}) {
                if (item.contains(QLatin1String(field)))
                    fields.append(item.value(QLatin1String(field)).toString());
            }
            text += fields.join(u'\t') + u'\n';
        }
    }
    std::fputs(qUtf8Printable(text), stdout);
    return TExitStatus::Ok;
}

// What a node is: an alias's or a driver's type (its driver), or for the other nodes a word of
// the command line, never the name of a class of the program.
QString NodeType(TExploreObject *node)
{
    // A type name that differs from the class name, with or without its first letter, is a real
    // type such as an alias's driver. For example, a class TFolder whose type name is "Folder" or
    // "TFolder" falls through to the path test below.
    const QString type = node->GetTypeName();
    const QString className = node->ClassName();
    if (type != className && type != className.mid(1))
        return type;
    // A childless node under Configuration/System/ is a group of settings. Every other node
    // reaching here, Configuration/System itself included, is a folder.
    if (DisplayPath(node).startsWith(QLatin1String("Configuration/System/")) &&
        node->Children()->Count() == 0)
        return QStringLiteral("settings");
    return QStringLiteral("folder");
}

TExitStatus RunShow(TCommandContext &context)
{
    // The JSON object is built first and the text form is printed from the same properties array,
    // so both outputs show the same values and read-only flags.
    TExploreObject *node = ResolvePath(*context.Admin, context.Args.at(0));
    QJsonArray properties;
    for (TEProperty *property : ShownProperties(node)) {
        properties.append(QJsonObject{{QStringLiteral("name"), property->GetDisplayName()},
                                      {QStringLiteral("value"), ShownText(*property)},
                                      {QStringLiteral("readOnly"), IsReadOnly(node, property)},
                                      {QStringLiteral("description"), property->GetDescription()}});
    }
    QJsonObject result{{QStringLiteral("path"), DisplayPath(node)},
                       {QStringLiteral("name"), node->Name()},
                       {QStringLiteral("type"), NodeType(node)},
                       {QStringLiteral("properties"), properties}};
    // Only aliases carry a mode and an open flag; other nodes leave both keys out.
    if (auto *alias = dynamic_cast<TDb *>(node)) {
        result.insert(QStringLiteral("mode"), ModeName(alias->ConfigMode()));
        result.insert(QStringLiteral("open"), alias->IsOpen());
    }
    if (context.Json) {
        PrintJson(result);
        return TExitStatus::Ok;
    }
    Print(DisplayPath(node));
    for (const QJsonValue &value : properties) {
        const QJsonObject row = value.toObject();
        // Each property gives a line such as "  NAME=value  [read-only]". Its description, when it
        // has one, follows on the next line, indented six spaces.
        QString line = QStringLiteral("  %1=%2").arg(row.value(QStringLiteral("name")).toString(),
                                                     row.value(QStringLiteral("value")).toString());
        if (row.value(QStringLiteral("readOnly")).toBool())
            line += QStringLiteral("  [read-only]");
        Print(line);
        const QString description = row.value(QStringLiteral("description")).toString();
        if (!description.isEmpty())
            Print(QStringLiteral("      ") + description);
    }
    return TExitStatus::Ok;
}

TExitStatus RunValues(TCommandContext &context)
{
    TExploreObject *node = ResolvePath(*context.Admin, context.Args.at(0));
    TEProperty *property = node->Properties()->GetPropertyByDisplayName(context.Args.at(1));
    QStringList values;
    // GetValues calls the lambda once per value, and the list keeps that order for both outputs.
    property->GetValues([&values](const QString &text) { values.append(text); });
    if (context.Json) {
        PrintJson({{QStringLiteral("path"), DisplayPath(node)},
                   {QStringLiteral("name"), property->GetDisplayName()},
                   {QStringLiteral("values"), QJsonArray::fromStringList(values)}});
        return TExitStatus::Ok;
    }
    for (const QString &value : values)
        Print(value);
    return TExitStatus::Ok;
}

// The version window's grid: the engine libraries, the registered additional libraries and,
// for a node given by its path, its vendor's client libraries.
TExitStatus RunVersions(TCommandContext &context)
{
    TExploreObject *node =
        context.Args.isEmpty() ? nullptr : ResolvePath(*context.Admin, context.Args.at(0));
    // With no PATH argument, node is null. The Databases lookup is made only for its side effect,
    // and its result is discarded.
    if (!node)
        DatabasesNode(*context.Admin);  // starts the engine, whose directory the list needs
    // Row 0 of the grid is its header: the JSON form skips it, and the text form prints it like
    // any other row.
    const QList<QStringList> rows =
        TVerInfoForm::FillGrid(BuildVersionFileList(node), TVerInfoForm::EngineDirectory());
    if (context.Json) {
        static const char *const fields[] = {"name", "version", "date", "time", "size"};
        QJsonArray files;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            QJsonObject file;
            // Only the first five cells of a row are named. Extra cells are dropped, and a shorter
            // row leaves the missing names out.
            for (qsizetype c = 0; c < rows[i].size() && c < qsizetype(std::size(fields)); ++c)
                file.insert(QLatin1String(fields[c]), rows[i][c]);
            // The size is a number of bytes; the grid writes it with separators.
            if (rows[i].size() > 4) {
                // This replaces the text "size" put in by the loop above. Every non-digit is
                // removed, so "1,234,567" becomes the number 1234567, and a cell with no digits
                // gives null.
                QString digits = rows[i][4];
                digits.removeIf([](QChar c) { return !c.isDigit(); });
                file.insert(QStringLiteral("size"),
                            digits.isEmpty() ? QJsonValue() : QJsonValue(digits.toLongLong()));
            }
            files.append(file);
        }
        PrintJson({{QStringLiteral("files"), files}});
        return TExitStatus::Ok;
    }
    for (const QStringList &row : rows)
        Print(row.join(QStringLiteral("  ")).trimmed());
    return TExitStatus::Ok;
}

TExitStatus RunTest(TCommandContext &context)
{
    // ResolveAlias refuses anything that is not an alias, so a driver or System path fails before
    // any connection is tried.
    TConnectionTest test = ResolveAlias(*context.Admin, context.Args.at(0))->ConnectionTest();
    if (context.IsSet(QStringLiteral("timeout"))) {
        bool ok = false;
        const QString text = context.Values(QStringLiteral("timeout")).value(0);
        const int seconds = text.toInt(&ok);
        // Text that toInt refuses, such as "5s" or "1.5", or a number outside 0 to 86400, is
        // reported and ends the command with Error before any login is tried.
        if (!ok || seconds < 0 || seconds > 86400) {
            ReportMessage(QStringLiteral("--timeout takes whole seconds from 0 (no limit) to "
                                         "86400, not \"%1\".")
                              .arg(text));
            return TExitStatus::Error;
        }
        test.SetLoginTimeout(seconds);
    }
    if (context.IsSet(QStringLiteral("password-stdin"))) {
        // Read as a line from standard input, never from the command line (other users see
        // that); never shown or logged.
        QTextStream in(stdin);
        // readLine drops the line end. At end of input it returns an empty string, which is passed
        // on as it is.
        test.SetPassword(in.readLine());
    }
    // The result is inspected only through Ok(), for the printed form and the exit status alike,
    // so the JSON "ok" field and the status always agree.
    const TConnectionTestResult result = test.Run();
    const QString &name = result.Alias;
    const qint64 ms = result.Milliseconds;
    if (context.Json) {
        QJsonArray errors;
        // Each engine error keeps its code, native code and message as separate fields for
        // scripts; the text form uses DescribeEngineError instead.
        for (const TDBError &entry : result.Errors) {
            errors.append(QJsonObject{{QStringLiteral("code"), int(entry.ErrorCode)},
                                      {QStringLiteral("nativeError"), int(entry.NativeError)},
                                      {QStringLiteral("message"), entry.Message}});
        }
        PrintJson({{QStringLiteral("alias"), name},
                   {QStringLiteral("ok"), result.Ok()},
                   {QStringLiteral("milliseconds"), ms},
                   {QStringLiteral("errors"), errors}});
    } else if (result.Ok()) {
        Print(QStringLiteral("%1: opened and closed in %2 ms").arg(name).arg(ms));
    } else {
        // A failure is a message: standard error, as every other failure.
        ReportMessage(QStringLiteral("%1: failed after %2 ms").arg(name).arg(ms));
        for (const TDBError &entry : result.Errors)
            ReportMessage(QStringLiteral("  ") + DescribeEngineError(entry));
    }
    return result.Ok() ? TExitStatus::Ok : TExitStatus::Error;
}

// ---- database contents

// The alias's database, opened on the program's session with the login the options give
// (--user, --password-file: the first line of the file; a password never goes on the command
// line, where other users see it).
std::unique_ptr<TDatabase> OpenAliasDatabase(TCommandContext &context, const QString &nameOrPath)
{
    TDb *alias = ResolveAlias(*context.Admin, nameOrPath);
    QStringList login;
    // Each login part is a "KEY=value" string for Open. With neither option given, the list is
    // passed to Open empty.
    if (const QString user = context.Values(QStringLiteral("user")).value(0); !user.isEmpty())
        login << QStringLiteral("USER NAME=") + user;
    if (const QString file = context.Values(QStringLiteral("password-file")).value(0);
        !file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw EZaVError(QStringLiteral("The password file %1 cannot be read: %2")
                                .arg(file, f.errorString()));
        // Only the first line is read, and it is trimmed, so a file holding "secret\n" gives
        // "PASSWORD=secret". A file that cannot be opened stops the command before any database is
        // made.
        login << QStringLiteral("PASSWORD=") + QString::fromUtf8(f.readLine()).trimmed();
    }
    // The database is created on the alias's engine session and named after the alias before Open.
    // The caller owns it through the returned pointer for the rest of the command.
    auto database = std::make_unique<TDatabase>(EngineSession(*alias));
    database->SetDatabaseName(alias->Name());
    database->Open(login);
    return database;
}

void Out(const QByteArray &bytes)
{
    // Bytes go to standard output unchanged, with no escaping or text conversion, so every caller
    // escapes or encodes what it writes.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

TExitStatus RunTables(TCommandContext &context)
{
    const std::unique_ptr<TDatabase> database = OpenAliasDatabase(context, context.Args.at(0));
    // Only the text form escapes control characters; the JSON form leaves their quoting to the
    // JSON writer.
    const QList<TCatalogEntry> entries = ListTables(*database, true);
    if (context.Json) {
        QJsonArray list;
        for (const TCatalogEntry &e : entries)
            list.append(QJsonObject{{QStringLiteral("name"), e.Name},
                                    {QStringLiteral("schema"), e.Schema},
                                    {QStringLiteral("kind"), e.Kind}});
        PrintJson({{QStringLiteral("alias"), database->DatabaseName()},
                   {QStringLiteral("tables"), list}});
        return TExitStatus::Ok;
    }
    QByteArray text;
    // A name with a schema is printed as schema.name, one entry per line, with its kind after a
    // tab.
    for (const TCatalogEntry &e : entries)
        text += EscapeControls(e.Schema.isEmpty() ? e.Name : e.Schema + u'.' + e.Name).toUtf8() +
                '\t' + EscapeControls(e.Kind).toUtf8() + '\n';
    Out(text);
    return TExitStatus::Ok;
}

// How `query` writes its records.
enum class TQueryFormat { Text, Csv, Json };

QByteArray HexValue(const QByteArray &bytes)
{
    // The value is uppercase hexadecimal after 0x: the bytes 0x0a 0xff give "0x0AFF", and an empty
    // value gives "0x".
    return "0x" + bytes.toHex().toUpper();
}

// One field in CSV: NULL is nothing, an empty text is "", others quoted when they need it.
QByteArray CsvField(const TFieldValue &v)
{
    if (v.Null)
        return {};
    // NULL and empty text stay apart: NULL writes nothing at all, while empty text writes two
    // quote characters. Binary values are written as unquoted hex, which never holds a comma or a
    // quote.
    if (v.Binary)
        return HexValue(v.Bytes);
    if (v.Bytes.isEmpty())
        return "\"\"";
    // Quoting is needed only for a comma, a double quote, LF or CR. Inner quotes are doubled, so
    // a"b is written as "a""b".
    if (!v.Bytes.contains(',') && !v.Bytes.contains('"') && !v.Bytes.contains('\n') &&
        !v.Bytes.contains('\r'))
        return v.Bytes;
    QByteArray quoted = v.Bytes;
    quoted.replace("\"", "\"\"");
    return '"' + quoted + '"';
}

QByteArray JsonString(const QString &text)
{
    // A one-element array written compactly, without its brackets.
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Compact output has no trailing newline, so dropping the first and last byte leaves just the
    // quoted, escaped string: the text a"b gives "a\"b".
    return array.mid(1, array.size() - 2);
}

QByteArray JsonField(const TFieldValue &v)
{
    if (v.Null)
        return "null";
    // A binary value becomes its hex text in quotes, so a JSON reader sees a string such as
    // "0x0AFF", never a number.
    return JsonString(v.Binary ? QString::fromLatin1(HexValue(v.Bytes)) : v.Text());
}

QByteArray TextField(const TFieldValue &v)
{
    // The word NULL marks a NULL field, so it differs from an empty text, which prints nothing
    // between its tabs.
    if (v.Null)
        return "NULL";
    if (v.Binary)
        return HexValue(v.Bytes);
    return EscapeControls(v.Text()).toUtf8();
}

// Writes the records as they come, a block at a time: a result of any size is never held
// whole.
qint64 WriteRecords(TDataCursor &cursor, TQueryFormat format)
{
    // The header goes out first. In JSON it opens the document and the rows array and leaves both
    // open for RunQuery's tail; in text and CSV it is one line of column names.
    const QList<TFieldDesc> &fields = cursor.Fields();
    QByteArray line;
    for (const TFieldDesc &f : fields) {
        // The first field is recognised by its address, so no separator comes before it.
        if (&f != &fields.front())
            line += format == TQueryFormat::Text ? '\t' : ',';
        // Each JSON column is an object with its name, its type text and a binary flag, each
        // string passed through JsonString.
        if (format == TQueryFormat::Json)
            line += "{\"name\":" + JsonString(f.Name) + ",\"type\":" + JsonString(f.TypeText()) +
                    ",\"binary\":" + (f.Binary ? "true" : "false") + "}";
        else if (format == TQueryFormat::Csv)
            line += CsvField({f.Name.toUtf8()});
        else
            line += EscapeControls(f.Name).toUtf8();
    }
    Out(format == TQueryFormat::Json ? "{\"columns\":[" + line + "],\"rows\":[" : line + '\n');
    qint64 count = 0;
    constexpr quint32 kBlock = 1000;
    // Fetch is repeated until it returns an empty block. Each block's text is written before the
    // next fetch, so at most one block of records and its text are held at a time.
    for (QList<TRecord> block = cursor.Fetch(kBlock); !block.isEmpty();
         block = cursor.Fetch(kBlock)) {
        QByteArray text;
        for (const TRecord &record : block) {
            if (format == TQueryFormat::Json)
                text += count == 0 ? "\n[" : ",\n[";
            for (qsizetype i = 0; i < record.size(); ++i) {
                if (i > 0)
                    text += format == TQueryFormat::Text ? '\t' : ',';
                text += format == TQueryFormat::Json  ? JsonField(record[i])
                        : format == TQueryFormat::Csv ? CsvField(record[i])
                                                      : TextField(record[i]);
            }
            text += format == TQueryFormat::Json ? "]" : "\n";
            ++count;
        }
        Out(text);
    }
    // This is the number of records written; RunQuery puts it in the JSON as "records".
    return count;
}

TExitStatus RunQuery(TCommandContext &context)
{
    const bool csv = context.IsSet(QStringLiteral("csv"));
    // The two formats are refused together before the database is opened, so a bad command line
    // tries no login.
    if (csv && context.Json)
        throw EZaVError(QStringLiteral("--csv and --json cannot be given together."));
    const TQueryFormat format = context.Json ? TQueryFormat::Json
                                : csv        ? TQueryFormat::Csv
                                             : TQueryFormat::Text;
    const bool commit = context.IsSet(QStringLiteral("commit"));
    const std::unique_ptr<TDatabase> database = OpenAliasDatabase(context, context.Args.at(0));
    // Whatever the statement changes is held in a transaction and kept only with --commit.
    database->StartTransaction();
    // The guard rolls the transaction back, if it is still open, when anything below throws,
    // whether from executing the statement or from writing the records.
    auto rollback = qScopeGuard([&] {
        if (database->InTransaction())
            database->Rollback();
    });
    QElapsedTimer timer;
    timer.start();
    TDataCursor cursor(*database);
    cursor.Execute(context.Args.at(1));
    // -1 marks a statement with no result set; the JSON tail clamps it to 0.
    qint64 records = -1;
    if (cursor.HasResult())
        records = WriteRecords(cursor, format);
    // Commit or rollback comes only after every record is written, so with --commit an error while
    // writing ends the command before the commit.
    if (commit)
        database->Commit();
    else
        database->Rollback();
    // RowsAffected is read after the commit or rollback. A negative value is written as null in
    // JSON and not printed at all in text.
    const qint64 changed = cursor.RowsAffected();
    if (format == TQueryFormat::Json) {
        // With a result set, only the rows array is closed here. Without one, WriteRecords never
        // ran, so the empty columns and rows are written here. An UPDATE of three rows without
        // --commit ends as
        // {"columns":[],"rows":[],"records":0,"rowsAffected":3,"committed":false,"milliseconds":N}.
        QByteArray tail =
            cursor.HasResult() ? QByteArray("\n],") : QByteArray("{\"columns\":[],\"rows\":[],");
        tail +=
            "\"records\":" + QByteArray::number(std::max<qint64>(records, 0)) +
            ",\"rowsAffected\":" +
            (cursor.HasResult() || changed < 0 ? QByteArray("null") : QByteArray::number(changed)) +
            ",\"committed\":" + (commit ? "true" : "false") +
            ",\"milliseconds\":" + QByteArray::number(timer.elapsed()) + "}\n";
        Out(tail);
    } else if (!cursor.HasResult()) {
        // A statement with a result set prints no count. One without prints, for instance, "3 rows
        // affected", with CountWord choosing the word for the number.
        if (changed >= 0)
            Print(QStringLiteral("%1 %2 affected")
                      .arg(changed)
                      .arg(CountWord(changed, "row", "rows")));
    }
    // Standard output is flushed before the note goes to standard error, so on a shared terminal
    // the note follows the output it refers to.
    std::fflush(stdout);
    // The note appears only for a statement without a result set that changed rows and was not
    // committed.
    if (!commit && !cursor.HasResult() && changed > 0)
        ReportMessage(QStringLiteral("The changes were rolled back; --commit keeps them."));
    return TExitStatus::Ok;
}

// ---- change commands

// The node at path, or null with --if-exists / --if-missing saying that an absent one is fine.
TExploreObject *FindPath(const TZaVContext &trees, const QString &path)
{
    try {
        // Any EZaVError from ResolvePath counts as absent here. The callers resolve the path again
        // when the option is not given, so the user still sees ResolvePath's message.
        return ResolvePath(trees, path);
    } catch (const EZaVError &) {
        return nullptr;
    }
}

TExitStatus RunSet(TCommandContext &context)
{
    TExploreObject *node = ResolvePath(*context.Admin, context.Args.at(0));
    const QString path = DisplayPath(node);
    // Assignments reads the NAME=VALUE words after PATH. SetProperties edits the node and returns
    // each change with its name and its text before and after.
    const QList<TSettingChange> changes = SetProperties(node, Assignments(context.Args.mid(1)));
    // When the node's edit state is still Unchanged, nothing is reported and the status is Ok,
    // under --check as well.
    if (node->EditState() == ZaVEdit::Unchanged) {
        NothingToChange(context, path);
        return TExitStatus::Ok;
    }
    QStringList lines;
    // Each change becomes a line such as Databases/A: PATH "x" -> "y". The join puts "set" before
    // every line after the first, and under --check Settle puts "would " before the first.
    for (const TSettingChange &change : changes)
        lines.append(QStringLiteral("%1: %2 \"%3\" -> \"%4\"")
                         .arg(path, change.Name, change.Before, change.After));
    // The change is added to the report before Settle, so --check reports it as well.
    context.Report.Updated.append({path, changes});
    return Settle(context, node, QStringLiteral("set ") + lines.join(QStringLiteral("\n    set ")));
}

// --if-missing: the object named is there already, so there is nothing to do.
bool AlreadyThere(TCommandContext &context, TExploreObject *existing, const QString &command)
{
    // Without --if-missing, or with no existing object, this returns false and the caller goes on
    // to create the object.
    if (!existing || !context.IsSet(QStringLiteral("if-missing")))
        return false;
    // The mode suffix tells what is there, an alias's mode or virtual for a virtual driver, e.g.
    // "new alias A (Databases/A exists, persistent): nothing to change; nothing saved".
    QString mode;
    if (auto *alias = dynamic_cast<TDb *>(existing))
        mode = QStringLiteral(", ") + ModeName(alias->ConfigMode());
    else if (existing->InheritsFrom(ClassOf<TVirtualDriver>()))
        mode = QStringLiteral(", virtual");
    NothingToChange(context,
                    QStringLiteral("%1 (%2 exists%3)").arg(command, DisplayPath(existing), mode));
    return true;
}

TExitStatus RunNewAlias(TCommandContext &context)
{
    const QString name = context.Args.at(0);
    // The existing-name test looks only among the direct children of Databases, through
    // FindByName.
    if (AlreadyThere(context, DatabasesNode(*context.Admin)->Children()->FindByName(name),
                     QStringLiteral("new alias ") + name))
        return TExitStatus::Ok;
    // The --driver value, empty when the option is absent, goes through OfferedDriver. Its result
    // is the driver name the alias is created with and the one printed.
    const QString driver = OfferedDriver(context.Admin->EngineSession(),
                                         context.Values(QStringLiteral("driver")).value(0));
    TExploreObject *child =
        CreateAlias(*context.Admin, name, driver, Assignments(context.Args.mid(1)));
    // Created is filled before Settle, so --check lists the alias it would make; under --check,
    // Settle then cancels the new child's pending edits.
    context.Report.Created.append(DisplayPath(child));
    return Settle(context, child,
                  QStringLiteral("new alias %1 (%2)").arg(DisplayPath(child), driver));
}

TExitStatus RunNewOdbcDriver(TCommandContext &context)
{
    // The answer is filled from the command line the way the form would be: NAME, --odbc-driver,
    // and every --dsn in the order given.
    TNewOdbcDriverAnswer answer;
    answer.DriverName = context.Args.at(0);
    answer.OdbcDriver = context.Values(QStringLiteral("odbc-driver")).value(0);
    answer.DataSources = context.Values(QStringLiteral("dsn"));
    const QString what =
        QStringLiteral("new ODBC driver %1 (%2)").arg(answer.DriverName, answer.OdbcDriver);
    if (AlreadyThere(context,
                     ResolvePath(*context.Admin, QStringLiteral("Configuration/Drivers/ODBC"))
                         ->Children()
                         ->FindByName(answer.DriverName),
                     what))
        return TExitStatus::Ok;
    // CheckNewOdbcDriver runs in both modes. Under --check, the name test and AcceptNewOdbcDriver
    // run without creating anything, and a refusal by AcceptNewOdbcDriver ends the command with
    // EAbortOp.
    CheckNewOdbcDriver(answer);
    const QString driverPath = QStringLiteral("Configuration/Drivers/ODBC/") + answer.DriverName;
    if (context.Check) {
        if (!IsValidEngineName(answer.DriverName))
            throw EZaVError::Fmt(QString::fromLatin1(ZaVText::NotAValidName), {answer.DriverName});
        if (!AcceptNewOdbcDriver(*context.Admin, answer))
            throw EAbortOp();
        // A checked run lists only the driver's path; the aliases for its data sources appear only
        // in a real run.
        context.Report.Created.append(driverPath);
        Say(context, QStringLiteral("would ") + what);
        return TExitStatus::ChangeNeeded;
    }
    const QString kOdbcDsn = QStringLiteral("ODBC DSN");
    const QStringList namesBefore = AliasNames(*context.Admin);
    // The alias names from before are kept in a set, so the aliases CreateOdbcDriver adds are
    // found afterwards as the names the set lacks.
    const QSet<QString> before(namesBefore.cbegin(), namesBefore.cend());
    TExploreObject *driver = CreateOdbcDriver(context, answer);
    context.Report.Created.append(DisplayPath(driver));
    Say(context, what);
    // Each data source's alias takes the data source's name, or a unique name made from it
    // when that is taken; the script hears which, in the order the data sources were given.
    struct TMadeAlias {
        QString Name;
        QString Path;
        QString DataSource;
        qsizetype Given;
    };
    QList<TMadeAlias> made;
    for (const QString &name : AliasNames(*context.Admin)) {
        if (before.contains(name))
            continue;
        TExploreObject *alias = DatabasesNode(*context.Admin)->Children()->FindByName(name);
        if (!alias)
            continue;
        // The alias's "ODBC DSN" property tells which data source it was made for; an alias
        // without that property gets an empty data source.
        auto *dsn = dynamic_cast<TEProperty *>(alias->Properties()->GetByDisplayName(kOdbcDsn));
        const QString dataSource = dsn ? dsn->GetText(1) : QString();
        // An alias whose data source was not given sorts after all given ones, because its key is
        // the count of data sources. stable_sort keeps the AliasNames order among equal keys. With
        // --dsn B --dsn A, B's alias is reported first even when AliasNames lists A first.
        const qsizetype given = answer.DataSources.indexOf(dataSource);
        made.append(
            {name, DisplayPath(alias), dataSource, given < 0 ? answer.DataSources.size() : given});
    }
    std::stable_sort(made.begin(), made.end(),
                     [](const TMadeAlias &a, const TMadeAlias &b) { return a.Given < b.Given; });
    for (const TMadeAlias &alias : made) {
        context.Report.Created.append(alias.Path);
        // The plain form is used when the data source is unknown, or when the alias has the data
        // source's name with letter case aside. Otherwise the line adds which data source the
        // differently named alias serves.
        Say(context, alias.DataSource.isEmpty() ||
                             alias.Name.compare(alias.DataSource, Qt::CaseInsensitive) == 0
                         ? QStringLiteral("new alias %1").arg(alias.Path)
                         : QStringLiteral("new alias %1 (for data source \"%2\", whose name is "
                                          "taken)")
                               .arg(alias.Path, alias.DataSource));
    }
    return TExitStatus::Ok;
}

TExitStatus RunRename(TCommandContext &context)
{
    // FindPath is tried first only for --if-exists. The path is then resolved again, so without
    // the option a missing node fails with ResolvePath's message.
    QString name = context.Args.at(1);
    TExploreObject *node = FindPath(*context.Admin, context.Args.at(0));
    if (!node && context.IsSet(QStringLiteral("if-exists"))) {
        NothingToChange(context,
                        QStringLiteral("rename %1 (it does not exist)").arg(context.Args.at(0)));
        return TExitStatus::Ok;
    }
    node = ResolvePath(*context.Admin, context.Args.at(0));
    const QString path = DisplayPath(node);
    // A node whose enabled operations lack Rename is refused before the new name is looked at.
    if (!(node->EnabledOps() & ZaVOp::Rename))
        RaiseNotSupported();
    // The comparison is case-sensitive, so a change of letter case alone counts as a rename.
    if (name == node->Name()) {
        NothingToChange(context, path);
        return TExitStatus::Ok;
    }
    // ValidateName runs before the --check branch, so whatever it throws fails a checked run just
    // as it fails a real one.
    node->ValidateName(name);
    const QString what = QStringLiteral("rename %1 to %2").arg(path, name);
    // The report first holds the expected path, the parent's path plus the new name. After a real
    // rename, that entry is replaced by the node's own path.
    context.Report.Renamed.append({path, DisplayPath(node->Parent()) + u'/' + name});
    if (context.Check) {
        Say(context, QStringLiteral("would ") + what);
        return TExitStatus::ChangeNeeded;
    }
    node->Rename(name);
    // Apply is called only when the rename left pending edits on the node.
    if (node->EditState() != ZaVEdit::Unchanged)
        node->Apply();
    context.Report.Renamed.last().second = DisplayPath(node);
    Say(context, what);
    return TExitStatus::Ok;
}

TExitStatus RunDelete(TCommandContext &context)
{
    TExploreObject *node = FindPath(*context.Admin, context.Args.at(0));
    if (!node && context.IsSet(QStringLiteral("if-exists"))) {
        NothingToChange(context,
                        QStringLiteral("delete %1 (it does not exist)").arg(context.Args.at(0)));
        return TExitStatus::Ok;
    }
    // The path is resolved again, as in RunRename, so without --if-exists a missing path fails
    // with ResolvePath's message.
    node = ResolvePath(*context.Admin, context.Args.at(0));
    const QString path = DisplayPath(node);
    if (!(node->EnabledOps() & ZaVOp::Delete))
        RaiseNotSupported();
    const QString what = QStringLiteral("delete ") + path;
    const bool withAliases = context.IsSet(QStringLiteral("with-aliases"));
    // AliasesOfDriver gives the aliases reported as belonging to the node. If there are any and
    // --with-aliases is not given, RaiseAliasesLeft refuses the delete, in checked runs too.
    const QStringList aliases = AliasesOfDriver(node);
    if (!aliases.isEmpty() && !withAliases)
        RaiseAliasesLeft(node, aliases, QStringLiteral("--with-aliases"));
    // The node's path goes into the report first, then its aliases, and the printed lines follow
    // the same order.
    context.Report.Deleted.append(path);
    context.Report.Deleted.append(aliases);
    if (context.Check) {
        Say(context, QStringLiteral("would ") + what);
        for (const QString &alias : aliases)
            Say(context, QStringLiteral("would delete %1 (an alias of %2)").arg(alias, path));
        return TExitStatus::ChangeNeeded;
    }
    DeleteNode(context, node, withAliases);
    Say(context, what);
    for (const QString &alias : aliases)
        Say(context, QStringLiteral("delete %1 (an alias of %2)").arg(alias, path));
    return TExitStatus::Ok;
}

TExitStatus RunCopy(TCommandContext &context)
{
    TExploreObject *source = ResolvePath(*context.Admin, context.Args.at(0));
    // --if-missing needs NEWNAME because without one the copy gets a unique name made from the
    // source's, and there is no given name to look for.
    if (context.IsSet(QStringLiteral("if-missing"))) {
        if (context.Args.size() < 2)
            throw EZaVError(QStringLiteral("--if-missing needs the copy's NEWNAME."));
        if (AlreadyThere(
                context, DatabasesNode(*context.Admin)->Children()->FindByName(context.Args.at(1)),
                QStringLiteral("copy %1 to %2").arg(DisplayPath(source), context.Args.at(1))))
            return TExitStatus::Ok;
    }
    TDatabases *databases = DatabasesNode(*context.Admin);
    // LinkObject makes the copy as a drop onto Databases would, and a null result ends the command
    // with EAbortOp. The copy exists in the tree from here on, even under --check, where Settle
    // calls Cancel on it.
    TExploreObject *copy = databases->LinkObject(source, TLinkKind::Copy);
    if (!copy)
        throw EAbortOp();
    try {
        // As a drop: a unique name made from the source's name; a name given must be free.
        QString name =
            context.Args.size() > 1 ? context.Args.at(1) : copy->MakeName(source->Name(), true);
        // A name given on the command line and a name made by MakeName go through the same
        // ValidateName check.
        copy->ValidateName(name);
        copy->Rename(name);
        // When the copy is still being edited after the rename, EndEdit ends that before Settle
        // applies or cancels it.
        if (copy->BusyMode() == ZaVBusy::Editing)
            copy->EndEdit();
    } catch (...) {
        // On any failure the edit is ended if it is still open. An EZaVError from that is
        // swallowed, so the exception rethrown is the original one.
        try {
            if (copy->BusyMode() == ZaVBusy::Editing)
                copy->EndEdit();
        } catch (const EZaVError &) {
        }
        throw;
    }
    context.Report.Created.append(DisplayPath(copy));
    return Settle(context, copy,
                  QStringLiteral("copy %1 to %2").arg(DisplayPath(source), DisplayPath(copy)));
}

// ---- configuration files and options

// A change to files or options, in words: the line of text output and the report's entry.
void Report(TCommandContext &context, const QString &what, bool would)
{
    // The entry in Other never carries "would"; only the printed line does, so checked and real
    // runs put the same text in the report.
    context.Report.Other.append(what);
    Say(context, would ? QStringLiteral("would ") + what : what);
}

// The registered action of class T (Open, Merge, Save As Configuration, Options).
template<class T>
TEAction *RegisteredAction()
{
    // The first registered action whose dynamic type is T, or derives from T, is returned; a build
    // without such an action gets an error, not a null.
    for (TEAction *action : TERegisteredActions::Instance().Items()) {
        if (dynamic_cast<T *>(action))
            return action;
    }
    throw EZaVError(QStringLiteral("This command is not available in this build."));
}

// Runs a registered action on the root, as the window's menu does with the file chooser and
// the questions answered beforehand. The messages it shows are the command's output; an error
// among them fails the command.
void RunPreparedAction(TCommandContext &context, TEAction *action)
{
    // The action's error boxes are counted through the UI's Errors(). MessageBox has already
    // printed each one, so EAbortOp just ends the command.
    const qsizetype errorsBefore = context.UI->Errors().size();
    RunAction(action, context.Admin->Root());
    if (context.UI->Errors().size() > errorsBefore)
        throw EAbortOp();
}

bool SameFile(const QString &a, const QString &b)
{
    // An empty name never matches, not even another empty one.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so when either file is missing
    // the absolute paths are compared without resolving links. This is the case for a save-as
    // target not yet written.
    return ca.isEmpty() || cb.isEmpty()
               ? QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath()
               : ca == cb;
}

// A file name that the system can take: no name in it longer than NAME_MAX bytes, the whole
// no longer than PATH_MAX.
void RequireNameLength(const QString &file)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    // Lengths are counted in bytes of the file-system encoding. The whole path must stay below
    // PATH_MAX, which counts the terminating NUL, and each component may be up to NAME_MAX bytes,
    // which does not. With PATH_MAX at 4096, a 4095-byte path passes and a 4096-byte path fails.
    bool tooLong = QFile::encodeName(path).size() >= PATH_MAX;
    for (const QString &name : path.split(u'/'))
        tooLong = tooLong || QFile::encodeName(name).size() > NAME_MAX;
    if (tooLong)
        throw EZaVError(QStringLiteral("The file name %1 is too long.").arg(file));
}

// The file argument of open and merge: it must exist, as the file chooser demands, and the
// engine must be able to read it (its refusal names the file and the line).
QString ReadableConfigFile(const QString &argument)
{
    RequireNameLength(argument);
    const QFileInfo info(argument);
    if (!info.isFile()) {
        // Something there that is no file (a folder, a FIFO, a link loop) is named as such.
        struct stat st {};
        const QByteArray name = QFile::encodeName(argument);
        // stat follows links. Success means something that is not a regular file is there, and
        // NotRegularReason describes it; ELOOP means a link loop; every other failure gives the
        // does-not-exist message.
        const int err = stat(name.constData(), &st) == 0 ? 0 : errno;
        if (err == 0 || err == ELOOP)
            throw EZaVError(
                QStringLiteral("The configuration file %1 cannot be used: %2.")
                    .arg(argument, QString::fromStdString(
                                       err ? "it is a link loop (too many levels of symbolic links)"
                                           : myr::NotRegularReason(st.st_mode))));
        throw EZaVError(QStringLiteral("The configuration file %1 does not exist.").arg(argument));
    }
    // The absolute path is returned, so later comparisons, the prepared file name and the messages
    // all use one spelling.
    const QString file = info.absoluteFilePath();
    // TSession::CheckConfigFile is given the absolute path; if it throws, the command ends before
    // anything changes.
    TSession::CheckConfigFile(file);
    return file;
}

// The registry key that the registered default and the options live in; writes to a missing
// key would do nothing, so a command that must write refuses at once.
void RequireEngineKey(const QString &what)
{
    // The key is opened for writing just to test it. The text passed in completes the message,
    // e.g. "...cannot be written; the options cannot be stored."
    if (!OpenEngineKey(myr::RegAccess::Write))
        throw EZaVError(
            QStringLiteral("The engine's registry key is missing or cannot be written; %1.")
                .arg(what));
}

// Whether the file made active becomes the registered default (as when the window's question
// at exit is answered Yes). --config promises to leave the default alone.
bool RegistersDefault(TCommandContext &context)
{
    // Only whether --config was given matters here, not its value.
    return !context.IsSet(QStringLiteral("config"));
}

TExitStatus RunOpen(TCommandContext &context)
{
    const QString file = ReadableConfigFile(context.Args.at(0));
    const bool registers = RegistersDefault(context);
    const QString what = QStringLiteral("open %1").arg(file);
    const bool active = SameFile(ActiveConfigFile(*context.Admin), file);
    // Nothing is done when the file is already in use and either the default is not to be
    // registered or the file is the registered default already.
    if (active && (!registers || SameFile(ReadDefaultConfigFile(), file))) {
        NothingToChange(context, what);
        return TExitStatus::Ok;
    }
    // The key is tested before the --check branch, so a checked run also fails when the default
    // could not be registered.
    if (registers)
        RequireEngineKey(QStringLiteral("%1 cannot be registered as the default").arg(file));
    if (context.Check) {
        Report(context, what, true);
        return TExitStatus::ChangeNeeded;
    }
    // The open action runs only for a file not yet in use, with its chooser answered by the
    // prepared name. A file already in use only gets registered.
    if (!active) {
        context.UI->PrepareFileName(file);
        RunPreparedAction(context, RegisteredAction<TRAOpenConfigFile>());
        // The active file is read back to confirm the switch, and a mismatch fails the command.
        if (!SameFile(ActiveConfigFile(*context.Admin), file))
            throw EZaVError(QStringLiteral("The engine did not take %1.").arg(file));
    }
    if (registers) {
        // The default written is the name the engine reports as active, not the argument as typed.
        WriteDefaultConfigFile(ActiveConfigFile(*context.Admin));
        Report(context, what + QStringLiteral(" (now the registered default)"), false);
    } else {
        Report(context, what, false);
    }
    return TExitStatus::Ok;
}

TExitStatus RunMerge(TCommandContext &context)
{
    const QString file = ReadableConfigFile(context.Args.at(0));
    const QString inUse = ActiveConfigFile(*context.Admin);
    // Merging needs a file in use to merge into; when the built-in settings are in use there is
    // none.
    if (inUse.isEmpty())
        throw EZaVError(QStringLiteral(
            "No configuration file is in use (the built-in settings are); there is no file to "
            "merge into."));
    // The message names the backup file, whose name BackupFileName derives from the file in use.
    const QString what =
        QStringLiteral("merge %1 into %2 (backup %3)").arg(file, inUse, BackupFileName(inUse));
    if (SameFile(inUse, file)) {
        NothingToChange(context, QStringLiteral("merge %1 into itself").arg(file));
        return TExitStatus::Ok;
    }
    // Everything the file holds is in use already, as it is: no backup, no save.
    if (!MergeChangesAnything(*context.Admin, file)) {
        NothingToChange(context,
                        QStringLiteral("merge %1 (the file in use has all of it)").arg(file));
        return TExitStatus::Ok;
    }
    // Both no-change cases come before --check, so a checked merge that would change nothing
    // returns Ok.
    if (context.Check) {
        Report(context, what, true);
        return TExitStatus::ChangeNeeded;
    }
    // The command line is the confirmation the window asks for.
    context.UI->PrepareFileName(file);
    // The confirmation text must equal the box's text exactly, because MessageBox matches prepared
    // answers by their whole text. With any other text, the box gets the button SafeAnswer picks.
    context.UI->PrepareAnswer(QStringLiteral("Merge cannot be undone.  Continue?"), TMsgButton::Ok);
    RunPreparedAction(context, RegisteredAction<TRAMergeConfigFile>());
    // The file in use, read back from disk, holds the aliases and bridge drivers of the file
    // merged as that file has them (its System and native driver sections may be left out, and
    // then the ones in use stay).
    TConfigState merged = ExportFile(file);
    // Only the aliases and ODBC-bridge drivers of the merged file are compared. Objects of any
    // other kind, and paths for which StateKindOf gives no kind, are removed first.
    merged.Objects.removeIf([](const TObjectState &object) {
        const std::optional<TStateKind> kind = StateKindOf(object.Path);
        return kind != TStateKind::Alias && kind != TStateKind::OdbcDriver;
    });
    // FirstNotHeld checks against the file in use exported again from disk, so the check covers
    // what was saved. A non-empty result names what the file in use lacks and fails the command.
    if (const QString lacking = FirstNotHeld(merged, ExportFile(inUse)); !lacking.isEmpty())
        throw EZaVError(QStringLiteral("merge %1: %2 does not hold %3 as %1 has it after the save.")
                            .arg(file, inUse, lacking));
    Report(context, what, false);
    return TExitStatus::Ok;
}

TExitStatus RunSaveAs(TCommandContext &context)
{
    const QFileInfo chosen(context.Args.at(0));
    // Two names are kept: typed, the absolute form of the argument, and file, the same with the
    // extension WithCfgExtension gives. Both must pass the folder test and the exists test.
    const QString typed = chosen.absoluteFilePath();
    const QString file = WithCfgExtension(typed);
    RequireNameLength(file);
    // The folder must exist already; save-as does not create it.
    if (!chosen.absoluteDir().exists())
        throw EZaVError(QStringLiteral("The folder %1 does not exist.").arg(chosen.absolutePath()));
    for (const QString &name : {typed, file}) {
        if (QFileInfo(name).isDir())
            throw EZaVError(QStringLiteral("%1 is a folder.").arg(name));
    }
    const bool registers = RegistersDefault(context);
    const QString what = QStringLiteral("save-as %1").arg(file);
    // Nothing is done when the target is already the file in use and the default is either not to
    // be registered or already this file.
    if (SameFile(file, ActiveConfigFile(*context.Admin)) &&
        (!registers || SameFile(ReadDefaultConfigFile(), file))) {
        NothingToChange(context, QStringLiteral("%1 (it is the file in use)").arg(what));
        return TExitStatus::Ok;
    }
    const bool replace = context.IsSet(QStringLiteral("replace"));
    for (const QString &name : {typed, file}) {
        // An existing name needs --replace unless it is the file in use; for example, "conf" with
        // conf.CFG already present fails without the option.
        if (QFileInfo::exists(name) && !replace &&
            !SameFile(name, ActiveConfigFile(*context.Admin)))
            throw EZaVError(QStringLiteral("%1 already exists; --replace replaces it.").arg(name));
    }
    if (registers)
        RequireEngineKey(QStringLiteral("%1 cannot be registered as the default").arg(file));
    if (context.Check) {
        Report(context, what, true);
        return TExitStatus::ChangeNeeded;
    }
    // The chooser gets the typed name, as a person would type it. The replace question is answered
    // for the name with the extension, and that text must match the box exactly.
    context.UI->PrepareFileName(typed);
    context.UI->PrepareAnswer(QStringLiteral("%1 already exists.  Replace it?").arg(file),
                              TMsgButton::Ok);
    RunPreparedAction(context, RegisteredAction<TRASaveAsConfigFile>());
    // The active file is read back to confirm that the engine switched to the saved file.
    if (!SameFile(ActiveConfigFile(*context.Admin), file))
        throw EZaVError(QStringLiteral("The engine did not take %1.").arg(file));
    if (registers) {
        WriteDefaultConfigFile(ActiveConfigFile(*context.Admin));
        Report(context, what + QStringLiteral(" (now the file in use and the registered default)"),
               false);
    } else {
        // With --config only the file in use changes, and the message says that the registered
        // default stays.
        Report(context, what + QStringLiteral(" (the registered default is unchanged)"), false);
    }
    return TExitStatus::Ok;
}

// The machine hive that init registers into: the one in use when this user may write it (or
// MYR_SYSTEM_REGISTRY names it); otherwise the user's own, which then takes precedence.
std::string HiveToRegisterIn()
{
    const std::string inUse = myr::HiveFilePath(myr::Hive::LocalMachine);
    // A non-empty MYR_SYSTEM_REGISTRY always selects the machine hive in use, with no write test.
    if (!qEnvironmentVariableIsEmpty("MYR_SYSTEM_REGISTRY"))
        return inUse;
    const std::string folder =
        QFileInfo(QString::fromStdString(inUse)).absolutePath().toStdString();
    // The hive counts as writable when its folder can be written and the hive either can be
    // written or does not exist yet. When the folder test fails, errno is not consulted.
    const bool writable =
        access(folder.c_str(), W_OK) == 0 && (access(inUse.c_str(), W_OK) == 0 || errno == ENOENT);
    return writable ? inUse : myr::UserMachineHivePath();
}

// Makes the user's own machine hive as a copy of the machine-wide one (its library folders and
// options stay as the machine has them), or an empty one. False when it existed already.
bool MakeHive(const std::string &hive, const std::string &copyOf)
{
    const QString folder = QFileInfo(QString::fromStdString(hive)).absolutePath();
    // mkpath also succeeds when the folder exists already, so only a failure to create it throws.
    if (!QDir().mkpath(folder))
        throw EZaVError(QStringLiteral("The folder %1 cannot be made.").arg(folder));
    // The content starts as a header-only hive. It stays that way when hive and copyOf are the
    // same file, or when the machine hive is missing; any other read failure throws.
    std::string bytes = "Windows Registry Editor Version 5.00\r\n\r\n";
    if (copyOf != hive) {
        std::string reason;
        bool missing = false;
        if (auto machine = myr::ReadWholeFile(copyOf, nullptr, &missing, &reason))
            bytes = *machine;
        else if (!missing)
            throw EZaVError(
                QStringLiteral("The machine hive %1 cannot be read: %2")
                    .arg(QString::fromStdString(copyOf), QString::fromStdString(reason)));
    }
    bool taken = false;
    std::string error;
    // CreateNewFile makes the file with mode 0644 only when it is new. A file already there sets
    // taken and is left as it is, which returns false; any other failure throws with its reason.
    if (myr::CreateNewFile(hive, bytes, 0644, &taken, &error))
        return true;
    if (taken)
        return false;
    throw EZaVError(QString::fromStdString(error));
}

// Writes the configuration in use (the machine's default, or the engine's built-in settings
// when there is none) into FILE and registers it, so that a user without a configuration file
// of their own gets one that changes can be saved into.
TExitStatus RunInit(TCommandContext &context)
{
    const std::string inUse = myr::HiveFilePath(myr::Hive::LocalMachine);
    const std::string hive = HiveToRegisterIn();
    const QString hiveName = QString::fromStdString(hive);
    // Without FILE, the file is MYR.CFG in the chosen hive's folder, the same name
    // UnwritableConfigFileAdvice suggests. A FILE given is made absolute and given the
    // configuration extension.
    const QString file = context.Args.isEmpty()
                             ? QFileInfo(hiveName).absolutePath() + QStringLiteral("/MYR.CFG")
                             : WithCfgExtension(QFileInfo(context.Args.at(0)).absoluteFilePath());
    RequireNameLength(file);
    // isSymLink is checked too because exists follows links and reports false for a link that
    // points to nothing; such a link still blocks the name.
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
        throw EZaVError(
            QStringLiteral("%1 already exists; \"myrcfg open %1\" registers it.").arg(file));
    const QString what = QStringLiteral("init %1 (registered in %2)").arg(file, hiveName);
    // A checked run stops before any folder, hive or file is made.
    if (context.Check) {
        Report(context, what, true);
        return TExitStatus::ChangeNeeded;
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        throw EZaVError(QStringLiteral("The folder %1 cannot be made.").arg(folder));
    const bool made = MakeHive(hive, inUse);
    // The guard removes the hive only when this run made it, on any exit before dismiss; a hive
    // that existed before is never removed.
    auto undo = qScopeGuard([&] {
        if (made)
            unlink(hive.c_str());
    });
    // The configuration in use is written into the new file; the file in use is not saved
    // first (a user may read the machine's default but not write beside it).
    {
        TSession &session = context.Admin->EngineSession();
        TConfigModeScope persistent(session, TConfigMode::Persistent);
        const std::string name = myr::ToEngine(file);
        // The braces limit the TConfigModeScope to the save call, so nothing after it runs under
        // that scope.
        DbiCheck(myr::dbi::DbiSaveCfgAs(session.Handle(), name.c_str(), 1));
    }
    // The file is checked on disk after the save; if it is missing, the command fails before
    // registering anything.
    if (!QFileInfo(file).isFile())
        throw EZaVError(QStringLiteral("The engine did not write %1.").arg(file));
    std::string error;
    auto key = OpenEngineKey(myr::RegAccess::Write, {}, true);
    // A key that cannot be opened and a failed write both throw. The guard then removes a hive
    // this run made, while the written configuration file stays.
    if (!key || !key->WriteString("CONFIGFILE01", file.toStdString(), myr::RegType::String, &error))
        throw EZaVError(QStringLiteral("%1 was written but cannot be registered in %2: %3")
                            .arg(file, hiveName, QString::fromStdString(error)));
    // Dismissing the guard keeps the new hive once the file is registered in it.
    undo.dismiss();
    Report(context, what, false);
    return TExitStatus::Ok;
}

struct TOptions {
    bool Win31 = false;
    TConfigModes View;
    // The defaulted comparison covers both fields. RunOptions uses it to see that nothing changes
    // and to confirm what was stored.
    bool operator==(const TOptions &) const = default;
};

QString SaveForName(bool win31)
{
    return win31 ? QStringLiteral("win31") : QStringLiteral("win32");
}

void PrintOptions(const TCommandContext &context, const TOptions &options)
{
    if (context.Json) {
        QJsonArray modes;
        // In the order of the letters.
        for (const TConfigMode mode :
             {TConfigMode::Session, TConfigMode::Persistent, TConfigMode::Virtual}) {
            if (options.View.testFlag(mode))
                modes.append(ModeName(mode));
        }
        PrintJson({{QStringLiteral("saveFor"), SaveForName(options.Win31)},
                   {QStringLiteral("view"), ViewModeText(options.View)},
                   {QStringLiteral("modes"), modes}});
        return;
    }
    Print(QStringLiteral("save-for: ") + SaveForName(options.Win31));
    Print(QStringLiteral("view: ") + ViewModeText(options.View));
}

// The options the command line asks for, starting from the current ones.
TOptions WantedOptions(TCommandContext &context, TOptions options)
{
    if (context.IsSet(QStringLiteral("save-for"))) {
        // The last --save-for wins when the option is repeated, and letter case is ignored, so
        // WIN31 is accepted; the error message quotes the value as typed.
        const QString form = context.Values(QStringLiteral("save-for")).constLast().toLower();
        if (form != QLatin1String("win31") && form != QLatin1String("win32"))
            throw EZaVError(QStringLiteral("--save-for takes win31 or win32, not \"%1\".")
                                .arg(context.Values(QStringLiteral("save-for")).constLast()));
        options.Win31 = form == QLatin1String("win31");
    }
    if (context.IsSet(QStringLiteral("view"))) {
        const QString letters = context.Values(QStringLiteral("view")).constLast().toUpper();
        // Letters are uppercased before the test, so "sv" is accepted. An empty value is allowed
        // and selects no modes, and a letter given twice does no harm: "--view sv" gives
        // MaskOf(true, false, true).
        for (const QChar letter : letters) {
            if (!QStringLiteral("SPV").contains(letter))
                throw EZaVError(QStringLiteral("--view takes the letters S, P and V (or nothing), "
                                               "not \"%1\".")
                                    .arg(context.Values(QStringLiteral("view")).constLast()));
        }
        options.View = TSaveOptionForm::MaskOf(letters.contains(u'S'), letters.contains(u'P'),
                                               letters.contains(u'V'));
    }
    return options;
}

TExitStatus RunOptions(TCommandContext &context)
{
    const TOptions current{ReadSaveConfig(), ReadViewMode()};
    // Without --save-for or --view the command only shows the options, so --check has nothing to
    // check then.
    const bool changing =
        context.IsSet(QStringLiteral("save-for")) || context.IsSet(QStringLiteral("view"));
    if (!changing) {
        if (context.Check)
            throw EZaVError(QStringLiteral("--check needs --save-for or --view."));
        PrintOptions(context, current);
        return TExitStatus::Ok;
    }
    // --json only shapes the options shown, so it is refused when setting them.
    if (context.Json)
        throw EZaVError(QStringLiteral("--json is for showing the options, not for setting them."));
    const TOptions wanted = WantedOptions(context, current);
    const QString what = QStringLiteral("options: save-for %1, view \"%2\"")
                             .arg(SaveForName(wanted.Win31), ViewModeText(wanted.View));
    // The wanted options are compared with the current ones before the key test, so an unchanged
    // request succeeds even when the key cannot be written.
    if (wanted == current) {
        NothingToChange(context, what);
        return TExitStatus::Ok;
    }
    RequireEngineKey(QStringLiteral("the options cannot be stored"));
    if (context.Check) {
        Report(context, QStringLiteral("set ") + what, true);
        return TExitStatus::ChangeNeeded;
    }
    // The save-option form is answered beforehand, with the mask turned into modes by ViewModesOf.
    // After the action, both options are read back and compared to confirm they were stored.
    context.UI->PrepareSaveOptions({wanted.Win31, ViewModesOf(wanted.View)});
    RunPreparedAction(context, RegisteredAction<TRASaveOption>());
    if (!(TOptions{ReadSaveConfig(), ReadViewMode()} == wanted))
        throw EZaVError(QStringLiteral("The options were not stored."));
    Report(context, QStringLiteral("set ") + what, false);
    return TExitStatus::Ok;
}

QCommandLineOption ValueOption(const QString &name, const QString &description,
                               const QString &valueName)
{
    // Builds a single-name option that takes a value; valueName is the placeholder the help shows,
    // e.g. FILE.
    return QCommandLineOption(QStringList{name}, description, valueName);
}

QCommandLineOption IfMissing()
{
    // Shared by the commands that create objects: new alias, new odbc-driver and copy.
    return QCommandLineOption(
        QStringList{QStringLiteral("if-missing")},
        QStringLiteral("When an object of that name exists already: nothing is done (exit 0)."));
}

QCommandLineOption IfExists()
{
    // Shared by rename and delete.
    return QCommandLineOption(
        QStringList{QStringLiteral("if-exists")},
        QStringLiteral("When PATH does not exist: nothing is done (exit 0)."));
}

QList<QCommandLineOption> LoginOptions()
{
    // Used by tables and query. The test command reads its password from standard input instead
    // and has no --user.
    return {ValueOption(QStringLiteral("user"),
                        QStringLiteral("The user name to log in with (else the alias's)."),
                        QStringLiteral("NAME")),
            ValueOption(QStringLiteral("password-file"),
                        QStringLiteral("A file whose first line is the password."),
                        QStringLiteral("FILE"))};
}

}  // namespace

QString UnwritableConfigFileAdvice()
{
    // An empty result means there is no advice to give: nothing is registered, the registered path
    // is not a file, or both the file and its folder can be written.
    const QString file = ReadDefaultConfigFile();
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return {};  // nothing registered or nothing there: MissingConfigFileAdvice says so
    // A save writes a lock file beside the configuration file and renames its new copy in.
    const QByteArray path = QFile::encodeName(file);
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    if (access(path.constData(), W_OK) == 0 && access(folder.constData(), W_OK) == 0)
        return {};
    // From here on, the file or its folder cannot be written, and the advice depends on the hive
    // that init would register in.
    const QString cannot =
        QStringLiteral("You may not write the configuration file %1 or its folder.").arg(file);
    const std::string hive = HiveToRegisterIn();
    const QString hiveName = QString::fromStdString(hive);
    const QByteArray hivePath = QFile::encodeName(hiveName);
    const QByteArray hiveFolder = QFile::encodeName(QFileInfo(hiveName).absolutePath());
    // The hive counts as writable when it can be written, when it is missing and its folder can be
    // written, or when it is the user's own hive, which MakeHive can create together with its
    // folder.
    const bool hiveWritable = access(hivePath.constData(), W_OK) == 0 ||
                              (errno == ENOENT && access(hiveFolder.constData(), W_OK) == 0) ||
                              hive == myr::UserMachineHivePath();
    if (!hiveWritable)
        return cannot + QStringLiteral(" Changes to it are made by a user who may write it; "
                                       "--config FILE acts on a configuration file of your own.");
    // This is the same default file RunInit writes: when it exists the user is told to open it,
    // otherwise to run init.
    const QString own = QFileInfo(hiveName).absolutePath() + QStringLiteral("/MYR.CFG");
    if (QFileInfo::exists(own))
        return cannot + QStringLiteral(" \"myrcfg open %1\" makes your own configuration file "
                                       "the one in use; changes are then saved there.")
                            .arg(own);
    return cannot + QStringLiteral(" \"myrcfg init\" writes a configuration file of your own, "
                                   "%1, and registers it in %2; changes are then saved there.")
                        .arg(own, hiveName);
}

QString DisplayPath(TExploreObject *node)
{
    // Every leading slash is removed, so "/Databases/A" and "//Databases/A" both become
    // "Databases/A".
    QString path = node->GetPath();
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return path;
}

TExploreObject *ResolvePath(const TZaVContext &trees, const QString &path)
{
    TZaVRoot *root = trees.Root();
    TExploreObject *node = nullptr;
    try {
        // A null root or an empty path names nothing, and so does a path that finds the root
        // itself.
        node = root && !path.isEmpty() ? root->FindByPath(path) : nullptr;
    } catch (const EZaVError &) {
        // A step the path reader cannot read (an unquoted "[" or blank) names nothing.
        node = nullptr;
    }
    if (!node || node == root) {
        QString hint;
        // The quoting hint is added only when the path holds one of the listed characters. The
        // path in the message is escaped, so control characters in it cannot move the cursor or
        // split the line.
        if (ContainsAny(path, 1, TCharSet::Of(QStringLiteral("!\"#%&'()*+,-:;<=>?@[] "))))
            hint = QStringLiteral(
                " (a name with a character such as - : or # is written in double quotes: "
                "Databases/\"MY-DB\")");
        throw EZaVError(
            QStringLiteral("There is no object at %1%2.").arg(EscapeControls(path), hint));
    }
    return node;
}

bool TChangeReport::Changed() const
{
    // True when any of the five lists holds an entry; an empty report means the command changed
    // nothing.
    return !Created.isEmpty() || !Updated.isEmpty() || !Renamed.isEmpty() || !Deleted.isEmpty() ||
           !Other.isEmpty();
}

QJsonObject TChangeReport::Json(bool check) const
{
    QJsonArray updated;
    // Each updated node becomes an object with its path and its settings, each setting with its
    // name and its text before and after; renames become from/to pairs.
    for (const auto &[path, changes] : Updated) {
        QJsonArray settings;
        for (const TSettingChange &change : changes)
            settings.append(QJsonObject{{QStringLiteral("name"), change.Name},
                                        {QStringLiteral("before"), change.Before},
                                        {QStringLiteral("after"), change.After}});
        updated.append(
            QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("settings"), settings}});
    }
    QJsonArray renamed;
    for (const auto &[from, to] : Renamed)
        renamed.append(QJsonObject{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}});
    return {{QStringLiteral("changed"), Changed()},
            {QStringLiteral("check"), check},
            {QStringLiteral("created"), QJsonArray::fromStringList(Created)},
            {QStringLiteral("updated"), updated},
            {QStringLiteral("renamed"), renamed},
            {QStringLiteral("deleted"), QJsonArray::fromStringList(Deleted)},
            {QStringLiteral("other"), QJsonArray::fromStringList(Other)}};
}

QString ModeName(TConfigMode mode)
{
    // A mode missing from kModeNames prints as "unknown" rather than failing.
    for (const TModeName &entry : kModeNames) {
        if (entry.Mode == mode)
            return QString::fromLatin1(entry.Name);
    }
    return QStringLiteral("unknown");
}

std::optional<TConfigModes> ParseModes(const QStringList &names)
{
    TConfigModes mask;
    for (const QString &list : names) {
        // Each argument may hold several comma-separated words; empty parts are skipped, and
        // spaces and letter case are ignored. One unknown word makes the whole result nullopt,
        // while no words at all give an empty mask. For example, ["session, Virtual",
        // "persistent"] gives all three modes, and "all" adds kAllConfigModes.
        for (const QString &name : list.split(u',', Qt::SkipEmptyParts)) {
            const QString word = name.trimmed().toLower();
            if (word == QLatin1String("all")) {
                mask |= kAllConfigModes;
                continue;
            }
            const auto found = std::find_if(
                std::begin(kModeNames), std::end(kModeNames),
                [&word](const TModeName &entry) { return word == QLatin1String(entry.Name); });
            if (found == std::end(kModeNames))
                return std::nullopt;
            mask |= found->Mode;
        }
    }
    return mask;
}

const QList<TCommandEntry> &Commands()
{
    // The table is built once, in a function-local static, with the DSN commands appended after
    // the ones listed here. FindCommand returns the first entry whose name matches, so the order
    // decides between names where one is a prefix of another.
    static const QList<TCommandEntry> commands =
        QList<TCommandEntry>{
            {.Name = QStringLiteral("list"),
             .Arguments = QStringLiteral("[aliases|drivers|system|all]"),
             .Description =
                 QStringLiteral("Lists the aliases, drivers and system sections with their paths."),
             .MinArgs = 0,
             .MaxArgs = 1,
             .Reads = true,
             .Options = {ValueOption(
                 QStringLiteral("mode"),
                 QStringLiteral("Configuration modes to list: session, persistent, virtual or all "
                                "(comma-separated or repeated; default all)."),
                 QStringLiteral("MODES"))},
             .Run = RunList},
            {.Name = QStringLiteral("show"),
             .Arguments = QStringLiteral("PATH"),
             .Description = QStringLiteral(
                 "Shows every property of a node with its value, read-only state and description."),
             .MinArgs = 1,
             .MaxArgs = 1,
             .Reads = true,
             .Run = RunShow},
            {.Name = QStringLiteral("values"),
             .Arguments = QStringLiteral("PATH NAME"),
             .Description = QStringLiteral(
                 "Lists the values the property NAME offers (its value list or provider)."),
             .MinArgs = 2,
             .MaxArgs = 2,
             .Reads = true,
             .Run = RunValues},
            {.Name = QStringLiteral("versions"),
             .Arguments = QStringLiteral("[PATH]"),
             .Description = QStringLiteral(
                 "Lists the version information of the engine libraries (and of PATH's "
                 "vendor libraries)."),
             .MinArgs = 0,
             .MaxArgs = 1,
             .Reads = true,
             .Run = RunVersions},
            {.Name = QStringLiteral("test"),
             .Arguments = QStringLiteral("ALIAS"),
             .Description = QStringLiteral(
                 "Opens the alias's database and closes it again; reports the time or the "
                 "engine's errors."),
             .MinArgs = 1,
             .MaxArgs = 1,
             .Reads = true,
             .Options = {ValueOption(
                             QStringLiteral("timeout"),
                             QStringLiteral("Seconds to wait for the server to answer the "
                                            "login (0: no limit); the alias's LOGIN TIMEOUT "
                                            "otherwise."),
                             QStringLiteral("S")),
                         QCommandLineOption(
                             QStringList{QStringLiteral("password-stdin")},
                             QStringLiteral("Reads the password to log in with from the first line "
                                            "of standard input."))},
             .Run = RunTest},
            {.Name = QStringLiteral("tables"),
             .Arguments = QStringLiteral("ALIAS"),
             .Description = QStringLiteral(
                 "Opens the alias's database and lists its tables, views and procedures."),
             .MinArgs = 1,
             .MaxArgs = 1,
             .Reads = true,
             .Options = LoginOptions(),
             .Run = RunTables},
            {.Name = QStringLiteral("query"),
             .Arguments = QStringLiteral("ALIAS SQL"),
             .Description = QStringLiteral(
                 "Runs one SQL statement on the alias's database and writes its records (tab-"
                 "separated, --csv or --json). What it changes is rolled back unless --commit is "
                 "given."),
             .MinArgs = 2,
             .MaxArgs = 2,
             .Reads = true,
             .Options =
                 LoginOptions() +
                 QList<QCommandLineOption>{
                     QCommandLineOption(QStringList{QStringLiteral("csv")},
                                        QStringLiteral("Write the records as CSV (RFC 4180): "
                                                       "NULL as an empty field, an empty text "
                                                       "as \"\".")),
                     QCommandLineOption(QStringList{QStringLiteral("commit")},
                                        QStringLiteral("Keep what the statement changes."))},
             .Run = RunQuery},
            {.Name = QStringLiteral("set"),
             .Arguments = QStringLiteral("PATH NAME=VALUE..."),
             .Description =
                 QStringLiteral("Sets properties of a node: checked, applied and saved together."),
             .MinArgs = 2,
             .MaxArgs = -1,
             .Changes = true,
             .Run = RunSet},
            {.Name = QStringLiteral("new alias"),
             .Arguments = QStringLiteral("NAME [NAME=VALUE...]"),
             .Description =
                 QStringLiteral("Creates a database alias of a driver, with parameters."),
             .MinArgs = 1,
             .MaxArgs = -1,
             .Changes = true,
             .Options = {ValueOption(QStringLiteral("driver"),
                                     QStringLiteral("The alias's driver."),
                                     QStringLiteral("DRIVER")),
                         IfMissing()},
             .Run = RunNewAlias},
            {.Name = QStringLiteral("new odbc-driver"),
             .Arguments = QStringLiteral("NAME"),
             .Description = QStringLiteral("Creates an ODBC-bridge driver for an installed ODBC "
                                           "driver, with an alias for each "
                                           "data source named."),
             .MinArgs = 1,
             .MaxArgs = 1,
             .Changes = true,
             .Options = {ValueOption(QStringLiteral("odbc-driver"),
                                     QStringLiteral("The installed ODBC driver."),
                                     QStringLiteral("ODBCDRIVER")),
                         ValueOption(
                             QStringLiteral("dsn"),
                             QStringLiteral("A data source to make an alias for (repeatable)."),
                             QStringLiteral("DSN")),
                         IfMissing()},
             .Run = RunNewOdbcDriver},
            {.Name = QStringLiteral("rename"),
             .Arguments = QStringLiteral("PATH NEWNAME"),
             .Description = QStringLiteral("Renames an alias."),
             .MinArgs = 2,
             .MaxArgs = 2,
             .Changes = true,
             .Options = {IfExists()},
             .Run = RunRename},
            {.Name = QStringLiteral("delete"),
             .Arguments = QStringLiteral("PATH"),
             .Description = QStringLiteral("Deletes an alias or an ODBC-bridge driver."),
             .MinArgs = 1,
             .MaxArgs = 1,
             .Changes = true,
             .Options = {QCommandLineOption(
                             QStringList{QStringLiteral("with-aliases")},
                             QStringLiteral("Deleting an ODBC-bridge driver also deletes its "
                                            "aliases; without it such a driver is refused.")),
                         IfExists()},
             .Run = RunDelete},
            {.Name = QStringLiteral("copy"),
             .Arguments = QStringLiteral("PATH [NEWNAME]"),
             .Description = QStringLiteral("Copies an alias, as dragging it onto Databases does; "
                                           "without NEWNAME the copy gets a "
                                           "unique name made from the alias's name."),
             .MinArgs = 1,
             .MaxArgs = 2,
             .Changes = true,
             .Options = {IfMissing()},
             .Run = RunCopy},
            {.Name = QStringLiteral("open"),
             .Arguments = QStringLiteral("FILE"),
             .Description = QStringLiteral(
                 "Makes FILE the configuration file in use and the registered default (after "
                 "saving the file in use); with --config the default stays."),
             .MinArgs = 1,
             .MaxArgs = 1,
             .Changes = true,
             .Run = RunOpen},
            {.Name = QStringLiteral("merge"),
             .Arguments = QStringLiteral("FILE"),
             .Description = QStringLiteral(
                 "Merges FILE into the configuration file in use, after copying that file "
                 "to the same name with the extension .bak."),
             .MinArgs = 1,
             .MaxArgs = 1,
             .Changes = true,
             .Run = RunMerge},
            {.Name = QStringLiteral("save-as"),
             .Arguments = QStringLiteral("FILE"),
             .Description = QStringLiteral(
                 "Saves the configuration into FILE (.CFG is appended unless FILE ends in "
                 ".cfg), which becomes the file in use and the registered default; with "
                 "--config the default stays."),
             .MinArgs = 1,
             .MaxArgs = 1,
             .Changes = true,
             .Options = {QCommandLineOption(
                 QStringList{QStringLiteral("replace")},
                 QStringLiteral("An existing FILE is replaced (otherwise refused)."))},
             .Run = RunSaveAs},
            {.Name = QStringLiteral("init"),
             .Arguments = QStringLiteral("[FILE]"),
             .Description = QStringLiteral(
                 "Writes a default configuration file (the machine's default, or the engine's "
                 "built-in settings) into FILE (MYR.CFG beside the machine hive when left out) and "
                 "registers it; a user who may not write the machine hive gets one of their own "
                 "($XDG_DATA_HOME/myr/system.reg)."),
             .MaxArgs = 1,
             .Changes = true,
             .Run = RunInit},
            {.Name = QStringLiteral("options"),
             .Arguments = QString(),
             .Description = QStringLiteral(
                 "Shows the save form and the configuration modes shown, or sets them."),
             .MinArgs = 0,
             .MaxArgs = 0,
             .Reads = true,
             .Changes = true,
             .Options = {ValueOption(
                             QStringLiteral("save-for"),
                             QStringLiteral(
                                 "win31: configuration files are saved for use with Windows "
                                 "3.1 and Windows 95/NT; win32: for Windows 95/NT only."),
                             QStringLiteral("win31|win32")),
                         ValueOption(
                             QStringLiteral("view"),
                             QStringLiteral("The configuration modes the trees show, as letters: S "
                                            "session, P persistent, V virtual (\"\" for none)."),
                             QStringLiteral("SPV"))},
             .Run = RunOptions},
            {.Name = QStringLiteral("get"),
             .Arguments = QStringLiteral("PATH NAME"),
             .Description = QStringLiteral("Writes the value of one property, as it is."),
             .MinArgs = 2,
             .MaxArgs = 2,
             .Reads = true,
             .Options = {},
             .Run = RunGet},
            {.Name = QStringLiteral("export"),
             .Arguments = QStringLiteral("[PATH]"),
             .Description = QStringLiteral(
                 "Writes the configuration (or the objects under PATH) as a document that import "
                 "reads: aliases, ODBC-bridge drivers, the drivers' and System settings."),
             .MaxArgs = 1,
             .Reads = true,
             .Options = {},
             .Run = RunExport},
            {.Name = QStringLiteral("import"),
             .Arguments = QStringLiteral("FILE|-"),
             .Description = QStringLiteral(
                 "Makes the configuration what the document (from export) says: creates and "
                 "changes "
                 "what differs, applied and saved once; with --check writes the plan."),
             .MinArgs = 1,
             .MaxArgs = 1,
             .Changes = true,
             .Options =
                 {QCommandLineOption(
                      QStringList{QStringLiteral("prune")},
                      QStringLiteral("Also deletes the aliases and ODBC-bridge drivers (under "
                                     "the document's root) that the document does not name.")),
                  QCommandLineOption(
                      QStringList{QStringLiteral("with-aliases")},
                      QStringLiteral("With --prune, an ODBC-bridge driver deleted takes the "
                                     "aliases that still name it along (otherwise refused).")),
                  QCommandLineOption(
                      QStringList{QStringLiteral("max-size")},
                      QStringLiteral("A larger document is refused before it is read whole "
                                     "(bytes, or a number with K, M or G; default 4M)."),
                      QStringLiteral("BYTES"))},
             .Run = RunImport},
            {.Name = QStringLiteral("diff"),
             .Arguments = QStringLiteral("FILE1 FILE2"),
             .Description =
                 QStringLiteral("Lists the objects and settings in which two configuration "
                                "files differ (exit 0 equal, 1 different)."),
             .MinArgs = 2,
             .MaxArgs = 2,
             .Reads = true,
             .Options = {},
             .Run = RunDiff,
             .NeedsEngine = false},
        } +
        DsnCommands();
    return commands;
}

const TCommandEntry *FindCommand(const QStringList &words, int *wordCount)
{
    for (const TCommandEntry &entry : Commands()) {
        // A name of several words is split on single spaces, and its words must equal the leading
        // words of the command line exactly, letter case included. With words ["new", "alias",
        // "X"], the entry "new alias" matches, wordCount becomes 2 and X is left as the argument.
        // When nothing matches, wordCount is left untouched.
        const QStringList name = entry.Name.split(u' ');
        if (words.size() >= name.size() && words.mid(0, name.size()) == name) {
            *wordCount = int(name.size());
            return &entry;
        }
    }
    return nullptr;
}
