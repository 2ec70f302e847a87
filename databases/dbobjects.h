#pragma once

// What an open alias holds, as nodes below it: the object sets "Tables", "Views" and
// "Procedures", each holding one node per object of the database's catalog.
//
// The hook for the Data and Enter SQL pages: a TDbTable (a table, or a TDbView) gives
// Alias(), the TDb it belongs to, whose Database() is the open TDatabase (null once closed);
// Database() directly; Schema() (empty where the database has none), TableName() (the name as
// the catalog spells it, unquoted; the node's Name() may be qualified by its schema) and
// TableKind() ("TABLE", "VIEW"). GetKind() is Dataset and EnabledOps hold Data while the
// node is unchanged. Closing the alias removes these nodes (the window is told, kind 7).

#include "eobjects/eobjects.h"
#include "shell/datacursor.h"

#include "framework/actions.h"
#include "framework/property.h"

#include <QList>
#include <QString>

#include <optional>

class TDatabase;
class TDb;

// A read-only row of a catalog object: its value as the catalog gives it.
class TDbCatalogProperty : public TEProperty {
public:
    TDbCatalogProperty(TEPropertyDefs *owner, const QString &name, const QString &displayName,
                       int level, const QString &description);
    QString GetDescription() override { return m_description; }

private:
    QString m_description;
};

// The common part of the objects of an alias's catalog.
class TDbCatalogObject : public TEObject {
    MYR_EXPLORE_CLASS(TDbCatalogObject, TEObject)

public:
    // name: the node's name (the catalog's, qualified by the schema where the set needs it).
    TDbCatalogObject(TExploreObject *parent, const TCatalogEntry &entry, const QString &name);

    // The alias node the object belongs to.
    TDb *Alias() const;
    // The alias's open database; null when the alias is closed.
    TDatabase *Database() const;
    const QString &Schema() const { return m_entry.Schema; }
    const QString &TableName() const { return m_entry.Name; }
    const QString &TableKind() const { return m_entry.Kind; }
    const TCatalogEntry &Entry() const { return m_entry; }
    // Raises the engine's "not open" error when the alias is closed.
    TDatabase &OpenDatabase() const;

    QString GetTypeName() const override { return m_entry.Kind; }
    // "Table orders in Shop.": the object has no children to count.
    QString GetStatusText() override;
    // "Type" and "Schema" (shown by the Summary too).
    void LoadProperties() override;

protected:
    ~TDbCatalogObject() override = default;

private:
    TCatalogEntry m_entry;
};

// A table of an open alias: its columns as rows, its row count on request ("Count Rows"), and
// its definition as text.
class TDbTable : public TDbCatalogObject {
    MYR_EXPLORE_CLASS(TDbTable, TDbCatalogObject)

public:
    TDbTable(TExploreObject *parent, const TCatalogEntry &entry, const QString &name);

    TObjectKind GetKind() const override { return ZaVKind::Dataset; }
    // Type, Schema, Columns (their number), Rows (empty until counted), then one row per
    // column: its type, with NOT NULL where the column takes none.
    void LoadProperties() override;
    // Counts the rows on the server and shows the number in "Rows".
    qint64 CountRows();
    // "Table orders in Shop: 2 columns, 3 rows.", with what is known without asking the
    // server (the columns once the properties are read, the rows once counted).
    QString GetStatusText() override;
    // The definition, read-only: the CREATE statement as the server gives it (SQLite,
    // MariaDB and MySQL; PostgreSQL for a view), else built from the columns. Level 2 (pending
    // changes) is empty. Read once, again after a refresh.
    QString DoGetText(int level) override;
    void DoRefresh() override;

protected:
    ~TDbTable() override = default;

private:
    // The server's own text of the definition, nullopt where it gives none.
    std::optional<QString> ServerDefinition(TDatabase &database);
    QString BuiltDefinition(TDatabase &database);

    std::optional<QString> m_definition;
};

// A view: a table whose definition is a query.
class TDbView : public TDbTable {
    MYR_EXPLORE_CLASS(TDbView, TDbTable)

public:
    TDbView(TExploreObject *parent, const TCatalogEntry &entry, const QString &name)
        : TDbTable(parent, entry, name)
    {
    }

protected:
    ~TDbView() override = default;
};

// A stored procedure or function: listed, no data.
class TDbProcedure : public TDbCatalogObject {
    MYR_EXPLORE_CLASS(TDbProcedure, TDbCatalogObject)

public:
    TDbProcedure(TExploreObject *parent, const TCatalogEntry &entry, const QString &name)
        : TDbCatalogObject(parent, entry, name)
    {
    }
    TObjectKind GetKind() const override { return ZaVKind::Executable; }

protected:
    ~TDbProcedure() override = default;
};

// "Tables", "Views" or "Procedures" of an open alias: the catalog's objects of its kind. A
// refresh reads the catalog again.
class TDbObjectSet : public TEObjectSet {
    MYR_EXPLORE_CLASS(TDbObjectSet, TEObjectSet)

public:
    // kind: the catalog kind the set holds ("TABLE", "VIEW", "PROCEDURE").
    TDbObjectSet(TExploreObject *parent, const QString &kind);

    const QString &CatalogKind() const { return m_kind; }
    TDb *Alias() const;
    QString GetTypeName() const override { return m_kind; }
    void LoadChildren() override;
    void DoRefresh() override;
    QString GetStatusText() override;

    // The set's name for a catalog kind: "Tables", "Views", "Procedures".
    static QString NameOfKind(const QString &kind);
    // The catalog kind a listed object belongs to: VIEW, PROCEDURE, else TABLE.
    static QString SetKindOf(const QString &kind);

protected:
    ~TDbObjectSet() override = default;

private:
    QString m_kind;
    bool m_reread = false;  // the next load reads the catalog again (after a refresh)
};

// "Count &Rows": counts a table's rows on the server (TDbTable::CountRows).
class TRACountRows : public TERegisteredAction {
public:
    TRACountRows();
    void Execute(TExploreObject *object) override;
};
