/*
 * Builds the nodes an open alias shows below it. A TDbObjectSet asks its TDb alias for the
 * catalog, rereading it once after a refresh. It keeps the entries whose kind maps to its own and
 * makes one TDbTable, TDbView or TDbProcedure for each. Every catalog object finds its alias
 * through Root() and reaches the server only through OpenDatabase, which raises EDatabaseError
 * while the alias is closed. Tables read their columns when their properties load, count rows when
 * TRACountRows asks, and build their definition text once: from the server where its DBMS gives
 * one, else from the columns.
 */
#include "databases/dbobjects.h"

#include "databases/db.h"

#include "framework/context.h"
#include "framework/explorelist.h"
#include "framework/userinterface.h"
#include "shell/database.h"
#include "shell/dbengineerror.h"

#include <QSet>

namespace {

constexpr int kIdentityLevel = 1;  // shown by the Summary and the Definition page
constexpr int kDetailLevel = 2;    // shown by the Definition page only

// The catalog's kind strings, compared exactly; through SetKindOf any other kind, such as "SYSTEM
// TABLE", is put with the tables.
const QString kTable = QStringLiteral("TABLE");
const QString kView = QStringLiteral("VIEW");
const QString kProcedure = QStringLiteral("PROCEDURE");

}  // namespace

TDbCatalogProperty::TDbCatalogProperty(TEPropertyDefs *owner, const QString &name,
                                       const QString &displayName, int level,
                                       const QString &description)
    : TEProperty(owner), m_description(description)
{
    SetName(name);
    // A display name is set only when it differs from the name, as for "Column:id" shown as "id".
    if (displayName != name)
        SetDisplayName(displayName);
    SetLevel(level);
    // Every catalog row holds text, the column and row counts included.
    SetValueType(ZaVType::String);
}

// ---- TDbCatalogObject

TDbCatalogObject::TDbCatalogObject(TExploreObject *parent, const TCatalogEntry &entry,
                                   const QString &name)
    : TEObject(parent), m_entry(entry)
{
    SetName(name);
}

TDb *TDbCatalogObject::Alias() const
{
    // Null when the root is no TDb, so Database and GetStatusText both handle a missing alias.
    return dynamic_cast<TDb *>(Root());
}

TDatabase *TDbCatalogObject::Database() const
{
    TDb *alias = Alias();
    return alias ? alias->Database() : nullptr;
}

TDatabase &TDbCatalogObject::OpenDatabase() const
{
    TDatabase *database = Database();
    // A closed alias (no database) and a database that is not connected raise the same error; code
    // that needs the server goes through here, not through Database().
    if (!database || !database->Connected())
        throw EDatabaseError(QStringLiteral("The database of %1 is not open.").arg(Name()));
    return *database;
}

QString TDbCatalogObject::GetStatusText()
{
    // Example: kind "TABLE", name orders, alias Shop gives "Table orders in Shop."; the isEmpty
    // check keeps an empty kind from being indexed.
    QString kind = m_entry.Kind.toLower();
    if (!kind.isEmpty())
        kind[0] = kind[0].toUpper();
    const TDb *alias = Alias();
    return alias ? QStringLiteral("%1 %2 in %3.").arg(kind, Name(), alias->Name())
                 : QStringLiteral("%1 %2.").arg(kind, Name());
}

void TDbCatalogObject::LoadProperties()
{
    // These two rows come from the catalog entry alone and need no open database.
    TEProperties *list = Properties();
    (new TDbCatalogProperty(list, QStringLiteral("Type"), QStringLiteral("Type"), kIdentityLevel,
                            QStringLiteral("The kind of object, as the database's catalog "
                                           "names it")))
        ->StoreText(m_entry.Kind);
    (new TDbCatalogProperty(list, QStringLiteral("Schema"), QStringLiteral("Schema"),
                            kIdentityLevel,
                            QStringLiteral("The schema that holds the object (empty where the "
                                           "database has none)")))
        ->StoreText(m_entry.Schema);
}

// ---- TDbTable

TDbTable::TDbTable(TExploreObject *parent, const TCatalogEntry &entry, const QString &name)
    : TDbCatalogObject(parent, entry, name)
{
    // Tables and views, which share this constructor, get Data and Text; procedures never do.
    ChangeCapabilities(ZaVOp::Data | ZaVOp::Text, {});
}

void TDbTable::LoadProperties()
{
    TDbCatalogObject::LoadProperties();
    const QList<TFieldDesc> fields = ListFields(OpenDatabase(), Schema(), TableName());
    TEProperties *list = Properties();
    (new TDbCatalogProperty(list, QStringLiteral("Columns"), QStringLiteral("Columns"),
                            kIdentityLevel, QStringLiteral("The number of columns")))
        ->StoreText(QString::number(fields.size()));
    (new TDbCatalogProperty(list, QStringLiteral("Rows"), QStringLiteral("Rows"), kDetailLevel,
                            QStringLiteral("The number of rows, counted on the server by the "
                                           "action \"Count Rows\"")))
        ->StoreText(QString());
    // Column rows are named apart from the rows above, so that a column called "Type" is a
    // row of its own.
    for (const TFieldDesc &field : fields) {
        QString type = field.TypeText();
        // Only a Nullable of exactly 0 adds NOT NULL; any other value adds nothing.
        if (field.Nullable == 0)
            type += QStringLiteral(" NOT NULL");
        (new TDbCatalogProperty(list, QStringLiteral("Column:") + field.Name, field.Name,
                                kDetailLevel, QStringLiteral("A column and its type")))
            ->StoreText(type);
    }
}

qint64 TDbTable::CountRows()
{
    TDatabase &database = OpenDatabase();
    TDataCursor cursor(database);
    cursor.Execute(QStringLiteral("SELECT COUNT(*) FROM ") +
                   QuoteName(database, Schema(), TableName()));
    const QList<TRecord> records = cursor.Fetch(1);
    // No record, or an empty one, gives -1 with ok still false; text that is not a number fails
    // too, so both throw, while " 42 " is trimmed and gives 42.
    bool ok = false;
    const qint64 count = records.isEmpty() || records[0].isEmpty()
                             ? -1
                             : records[0][0].Text().trimmed().toLongLong(&ok);
    if (!ok)
        throw EDatabaseError(QStringLiteral("The rows of %1 could not be counted.").arg(Name()));
    // The stored number is what GetStatusText later shows as "42 rows".
    GetProperty(QStringLiteral("Rows"))->StoreText(QString::number(count));
    return count;
}

QString TDbTable::GetStatusText()
{
    QString text = TDbCatalogObject::GetStatusText();
    TEProperties *properties = MadeProperties();
    // The counts come only from properties that are already made and loaded; otherwise the status
    // is the base text and nothing is read from the server.
    if (!properties || !properties->Loaded())
        return text;
    QStringList known;
    const auto number = [&](const QString &name, const char *one, const char *many) {
        const auto *property = dynamic_cast<TEProperty *>(properties->Get(name));
        const QString value = property ? ValueToText(property->Value()) : QString();
        // Example: Columns "2" and Rows empty give "2 columns"; a value of "1" gives "1 column";
        // an empty value is left out.
        if (!value.isEmpty())
            known << (value == QLatin1String("1") ? QString::fromLatin1(one)
                                                  : QString::fromLatin1(many).arg(value));
    };
    number(QStringLiteral("Columns"), "1 column", "%1 columns");
    number(QStringLiteral("Rows"), "1 row", "%1 rows");
    if (!known.isEmpty())
        text = text.chopped(1) + QStringLiteral(": ") + known.join(QStringLiteral(", ")) + u'.';
    return text;
}

QString TDbTable::DoGetText(int level)
{
    if (level >= 2)
        return {};
    // Read once and kept until DoRefresh resets it; OpenDatabase stays outside the try, so a
    // closed alias still raises its error.
    if (!m_definition) {
        TDatabase &database = OpenDatabase();
        std::optional<QString> text;
        // Only engine errors fall back to the built text, as does a server that gives no text
        // (nullopt).
        try {
            text = ServerDefinition(database);
        } catch (const EDBEngineError &) {
            // Not readable here (rights, an older server): the columns tell what they can.
        }
        m_definition = text ? *text : BuiltDefinition(database);
    }
    return *m_definition;
}

void TDbTable::DoRefresh()
{
    m_definition.reset();
    TDbCatalogObject::DoRefresh();
}

std::optional<QString> TDbTable::ServerDefinition(TDatabase &database)
{
    // Names are compared without case; any other DBMS gives nullopt, and the text is built from
    // the columns.
    const QString dbms = DbmsName(database);
    const bool view = TableKind() == kView;
    // The first value of the statement's first record; values go in as parameters, the
    // table's name only quoted by the database's own rule.
    const auto first = [&](const QString &sql, const QList<std::optional<QString>> &params,
                           int field) -> std::optional<QString> {
        TDataCursor cursor(database);
        cursor.Execute(sql, params);
        const QList<TRecord> records = cursor.Fetch(1);
        // A missing record, a record too short for field, or a NULL value all give nullopt.
        if (records.isEmpty() || records[0].size() <= field || records[0][field].Null)
            return std::nullopt;
        return records[0][field].Text().trimmed();
    };
    std::optional<QString> text;
    if (dbms.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) {
        // SQLite is searched by the bare name, bound as a parameter; the schema is not used.
        text = first(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ? AND type IN "
                                    "('table', 'view')"),
                     {TableName()}, 0);
    } else if (dbms.compare(QLatin1String("MariaDB"), Qt::CaseInsensitive) == 0 ||
               dbms.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) == 0) {
        // Field 1, because the statement's text is in the second column of the result.
        text =
            first(QStringLiteral("SHOW CREATE TABLE ") + QuoteName(database, Schema(), TableName()),
                  {}, 1);
    } else if (dbms.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0 && view) {
        const QString name = QuoteName(database, Schema(), TableName());
        // pg_get_viewdef gives only the query, so the CREATE VIEW head is added around it.
        if (const auto query = first(
                QStringLiteral("SELECT pg_get_viewdef(CAST(? AS regclass), true)"), {name}, 0))
            text = QStringLiteral("CREATE VIEW %1 AS\n%2").arg(name, *query);
    }
    // Each server text ends in ';', as the built one does.
    if (text && !text->endsWith(u';'))
        *text += u';';
    return text;
}

QString TDbTable::BuiltDefinition(TDatabase &database)
{
    QStringList columns;
    for (const TFieldDesc &field : ListFields(database, Schema(), TableName())) {
        // Column names are quoted on their own, without a schema, and indented four spaces.
        QString column = QStringLiteral("    ") + QuoteName(database, QString(), field.Name) +
                         u' ' + field.TypeText();
        if (field.Nullable == 0)
            column += QStringLiteral(" NOT NULL");
        columns << column;
    }
    QString text;
    // For a view a comment line comes first, since the CREATE TABLE only lists its columns.
    if (TableKind() == kView)
        text = QStringLiteral("-- The columns of the view; the database gives no text of its "
                              "query.\n");
    return text + QStringLiteral("CREATE TABLE %1 (\n%2\n);")
                      .arg(QuoteName(database, Schema(), TableName()),
                           columns.join(QStringLiteral(",\n")));
}

// ---- TDbObjectSet

TDbObjectSet::TDbObjectSet(TExploreObject *parent, const QString &kind)
    : TEObjectSet(parent), m_kind(kind)
{
    // An unknown kind is named "Tables", which matches SetKindOf.
    SetName(NameOfKind(kind));
}

QString TDbObjectSet::GetStatusText()
{
    // "3 Tables in Shop.", "1 Table in Shop."
    if (NeedsOpen() || !Parent())
        return QString();
    const int count = Children()->Count();
    return QStringLiteral("%1 %2 in %3.")
        .arg(count)
        .arg(count == 1 ? NameOfKind(m_kind).chopped(1) : Name(), Parent()->Name());
}

TDb *TDbObjectSet::Alias() const
{
    return dynamic_cast<TDb *>(Root());
}

QString TDbObjectSet::NameOfKind(const QString &kind)
{
    if (kind == kView)
        return QStringLiteral("Views");
    if (kind == kProcedure)
        return QStringLiteral("Procedures");
    return QStringLiteral("Tables");
}

QString TDbObjectSet::SetKindOf(const QString &kind)
{
    if (kind == kView || kind == kProcedure)
        return kind;
    return kTable;
}

void TDbObjectSet::LoadChildren()
{
    TDb *alias = Alias();
    if (!alias)
        return;
    // The flag is cleared before the read, so only the first load after a refresh passes reread to
    // Catalog.
    const bool reread = m_reread;
    m_reread = false;
    QList<TCatalogEntry> entries;
    QSet<QString> schemas;
    for (const TCatalogEntry &entry : alias->Catalog(reread)) {
        if (SetKindOf(entry.Kind) == m_kind) {
            entries.append(entry);
            schemas.insert(entry.Schema);
        }
    }
    // Names alone while one schema holds them all; else each qualified by its schema, so that
    // namesakes in two schemas stay apart.
    const bool qualify = schemas.size() > 1;
    for (const TCatalogEntry &entry : entries) {
        const QString name =
            qualify && !entry.Schema.isEmpty() ? entry.Schema + u'.' + entry.Name : entry.Name;
        if (m_kind == kView)
            TExploreObject::New<TDbView>(this, entry, name);
        else if (m_kind == kProcedure)
            TExploreObject::New<TDbProcedure>(this, entry, name);
        else
            TExploreObject::New<TDbTable>(this, entry, name);
    }
}

void TDbObjectSet::DoRefresh()
{
    // Set before the base refresh, so the next LoadChildren reads the catalog again.
    m_reread = true;
    TEObjectSet::DoRefresh();
}

TRACountRows::TRACountRows()
    : TERegisteredAction(ClassOf<TDbTable>(), QStringLiteral("Count &Rows"), QString())
{
}

void TRACountRows::Execute(TExploreObject *object)
{
    // Other objects are ignored; errors from CountRows pass to the caller once the wait cursor is
    // gone.
    if (auto *table = dynamic_cast<TDbTable *>(object)) {
        TWaitCursor wait(object->Context().UI());
        table->CountRows();
    }
}
