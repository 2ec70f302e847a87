#pragma once

// TERoot: a metadata-driven node whose definition entries stand in sections named after it. It
// opens itself when its children are loaded, takes its children from object references that
// the definition text would declare (this program's text declares none), and resets those
// lists on refresh.

#include "eobjects/eobjects.h"
#include "framework/mdmanager.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class TERoot;

// An object-kind definition of the definition text.
class TEObjectDef {
public:
    explicit TEObjectDef(QString name) : m_name(std::move(name)) {}
    const QString &Name() const { return m_name; }

private:
    QString m_name;
};

// The object-kind definitions a root knows; owned by the root.
class TEObjectDefs {
public:
    int Count() const { return int(m_items.size()); }
    TEObjectDef *Item(int index) const { return m_items.at(index).get(); }
    TEObjectDef *Add(std::unique_ptr<TEObjectDef> def);
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TEObjectDef>> m_items;
};

// One object reference: the name of a child and the kind it is made from.
struct TEObjectRef {
    QString Name;
    QString Kind;
};

// The object references of a root, filled by the root on first request; owned by the root.
class TEObjectRefs {
public:
    explicit TEObjectRefs(TERoot *root) : m_root(root) {}
    // The entries, filled through the root's FillObjectRefs when not filled yet.
    const QList<TEObjectRef> &Entries();
    bool Filled() const { return m_filled; }
    void Add(const TEObjectRef &ref) { m_entries.append(ref); }
    // Empties the list; the next Entries() fills it again.
    void Clear();

private:
    TERoot *m_root;
    QList<TEObjectRef> m_entries;
    bool m_filled = false;
};

class TERoot : public TEObjects, public TDefinitionSections {
    MYR_EXPLORE_CLASS(TERoot, TEObjects)

public:
    explicit TERoot(TExploreObject *parent);

    // Both lists are made on first use: most roots (one per alias) never need them.
    TEObjectDefs &ObjectDefs();
    TEObjectRefs &ObjectRefs();

    // Opens the node, then adds a child per object reference.
    void LoadChildren() override;
    // The inherited refresh, then both lists emptied.
    void DoRefresh() override;

    // 1. Fills the object references from the definition text. Default: "Operation not supported".
    virtual void FillObjectRefs(TEObjectRefs &refs);
    // 2. The object-kind definition of that name. Default: "Operation not supported".
    virtual TEObjectDef *FindObjectDef(const QString &name);
    // 3. Reserved for object kinds. Default: "Operation not supported".
    virtual void ObjectKindsReserved();
    // 4. A value as it goes into text: its text, quoted for field types 1 and 16.
    virtual QString FormatValue(const QVariant &value, int fieldType);
    // 5. What separates listed items: empty before the first, else two line breaks.
    virtual QString ItemSeparator(bool leading);
    // 6. Reserved. Default: 0.
    virtual int Reserved();
    // 7. Reserved test on object sets. Default: false.
    virtual bool TestObjectSet(const QString &name);
    // 8. The definition section name for pass 0 and 1: the node's type name for both.
    QString DefinitionSectionName(int pass) const override;

protected:
    ~TERoot() override;

private:
    // Both lists, made together on first use of either.
    struct TObjectLists {
        explicit TObjectLists(TERoot *root) : Refs(root) {}
        TEObjectDefs Defs;
        TEObjectRefs Refs;
    };
    TObjectLists &Lists();
    std::unique_ptr<TObjectLists> m_lists;
};
