#pragma once

// TEPropertyDefs and TEPropertyDef: named, typed definitions of properties (name, caption,
// display level, value type, attributes, attached editor). A definition list owns its
// definitions; TEProperty (property.h) is a definition with a value.

#include "framework/classinfo.h"
#include "framework/errors.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class TEPropertyDef;
class TEPropertyEditor;

// One attribute of a property definition; TEPropertyAttributes is a set of them. The values
// keep the bit positions they have always had (bit n for attribute n).
enum class TEPropertyAttribute : quint16 {
    Editable = 1u << 0,
    EditNew = 1u << 1,
    Required = 1u << 2,
    SubProperties = 1u << 3,
    AutoUpdate = 1u << 4,
    SortList = 1u << 5,
    Editor = 1u << 6,
    Values = 1u << 7,
    Compare = 1u << 8,
    GetEditor = 1u << 9,
    GetValue = 1u << 10,
};
Q_DECLARE_FLAGS(TEPropertyAttributes, TEPropertyAttribute)
Q_DECLARE_OPERATORS_FOR_FLAGS(TEPropertyAttributes)
namespace ZaVAttr {
using enum TEPropertyAttribute;
}  // namespace ZaVAttr

class TEPropertyDefs : public TZaVObject {
public:
    using TCompare = std::function<int(const QString &, const QString &)>;

    TEPropertyDefs();
    ~TEPropertyDefs() override;
    TEPropertyDefs(const TEPropertyDefs &) = delete;
    TEPropertyDefs &operator=(const TEPropertyDefs &) = delete;

    // The definitions in creation order, without loading.
    const QList<TEPropertyDef *> &Items() const { return m_items; }
    const TCompare &Compare() const { return m_compare; }
    void SetCompare(TCompare compare);

    virtual int Count();
    virtual void ResolveEditor(TEPropertyDef *definition);
    // Frees every definition and empties the list.
    virtual void Clear();

    TEPropertyDef *Item(int index) const;
    TEPropertyDef *Find(const QString &name);
    TEPropertyDef *Get(const QString &name);
    // The first definition whose display name equals text ignoring letter case (as
    // QString::compare with Qt::CaseInsensitive), found through a hashed index.
    TEPropertyDef *FindByDisplayName(const QString &text);
    TEPropertyDef *GetByDisplayName(const QString &text);

protected:
    void FreeDefinitions();

private:
    friend class TEPropertyDef;

    // A definition came, went or was renamed: the index is made again when next needed.
    void NamesChanged() { m_displayIndexed = false; }

    QList<TEPropertyDef *> m_items;
    TCompare m_compare;
    // The positions of the definitions by the case-folded key of their display names.
    QMultiHash<size_t, int> m_byDisplayName;
    bool m_displayIndexed = false;
};

class TEPropertyDef : public TZaVObject {
public:
    // Appends the definition to owner (when given); the owner frees it.
    explicit TEPropertyDef(TEPropertyDefs *owner);
    ~TEPropertyDef() override;
    TEPropertyDef(const TEPropertyDef &) = delete;
    TEPropertyDef &operator=(const TEPropertyDef &) = delete;

    TEPropertyDefs *Owner() const { return m_owner; }
    const QString &Name() const { return m_name; }
    void SetName(const QString &name);
    const QString &DisplayName() const { return m_displayName; }
    void SetDisplayName(const QString &name);
    int Level() const { return m_level; }
    void SetLevel(int level) { m_level = quint8(level); }
    int ValueType() const { return m_valueType; }
    void SetValueType(int type) { m_valueType = quint8(type); }
    TEPropertyAttributes Attributes() const { return m_attributes; }
    // The attached editor as it stands, without looking it up.
    TEPropertyEditor *Editor() const { return m_editor; }

    virtual int GetLevel();
    virtual void SetAttributes(TEPropertyAttributes set);
    virtual void Assign(TEPropertyDef *source);
    virtual QString GetDescription();

    // DisplayName, or Name when it is empty.
    QString GetDisplayName() const;
    // The editor, looked up first (once) when the GetEditor attribute is set.
    TEPropertyEditor *GetEditor();
    void SetEditor(TEPropertyEditor *editor);

private:
    friend class TEPropertyDefs;

    TEPropertyDefs *m_owner = nullptr;
    QString m_name;
    QString m_displayName;
    quint8 m_level = 0;
    quint8 m_valueType = 0;
    TEPropertyAttributes m_attributes = ZaVAttr::GetEditor;
    TEPropertyEditor *m_editor = nullptr;
};
