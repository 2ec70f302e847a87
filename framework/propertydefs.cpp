/*
 * Implements the definition list and its definitions. A definition appends itself to its owner's
 * list when constructed and removes itself when destroyed, so the list always follows the
 * definitions' lifetimes. Lookups by name use the list's compare function, which is case-sensitive
 * ordinal by default. Lookups by display name use a hashed index of case-folded keys; any add,
 * removal or rename marks the index stale, and the next lookup rebuilds it. Get and
 * GetByDisplayName raise an error where Find and FindByDisplayName return null.
 */
#include "framework/propertydefs.h"

#include "framework/explorelist.h"
#include "framework/propertyeditor.h"

#include <algorithm>

namespace {

// The default order compares code points case-sensitively, so "Name" and "name" count as different
// properties.
int CompareOrdinal(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

[[noreturn]] void RaiseNoProperty(const QString &name)
{
    throw EZaVError::Fmt(QString::fromLatin1(ZaVText::PropertyDoesNotExist), {name});
}

}  // namespace

// ---------------------------------------------------------------- TEPropertyDefs

TEPropertyDefs::TEPropertyDefs() : m_compare(&CompareOrdinal)
{
}

TEPropertyDefs::~TEPropertyDefs()
{
    FreeDefinitions();
}

void TEPropertyDefs::SetCompare(TCompare compare)
{
    // An empty function falls back to the ordinal comparison, so Find never calls an empty
    // std::function.
    m_compare = compare ? std::move(compare) : TCompare(&CompareOrdinal);
}

int TEPropertyDefs::Count()
{
    return int(m_items.size());
}

void TEPropertyDefs::ResolveEditor(TEPropertyDef *)
{
}

void TEPropertyDefs::Clear()
{
    FreeDefinitions();
}

void TEPropertyDefs::FreeDefinitions()
{
    // Each definition leaves the list in its destructor.
    while (!m_items.isEmpty()) {
        // The destructor of the last definition takes it off the list. The check after the delete
        // removes the entry only if it is still there, so each pass shrinks the list and the loop
        // ends.
        TEPropertyDef *definition = m_items.last();
        delete definition;
        if (!m_items.isEmpty() && m_items.last() == definition)
            m_items.removeLast();
    }
}

TEPropertyDef *TEPropertyDefs::Item(int index) const
{
    if (index < 0 || index >= m_items.size())
        RaiseListIndexError(index);
    return m_items.at(index);
}

TEPropertyDef *TEPropertyDefs::Find(const QString &name)
{
    const int count = Count();
    // Count is virtual and may report fewer items than the list holds, so the loop is bounded by
    // both.
    for (int i = 0; i < count && i < m_items.size(); ++i) {
        if (m_compare(m_items.at(i)->Name(), name) == 0)
            return m_items.at(i);
    }
    return nullptr;
}

TEPropertyDef *TEPropertyDefs::Get(const QString &name)
{
    if (TEPropertyDef *definition = Find(name))
        return definition;
    RaiseNoProperty(name);
}

TEPropertyDef *TEPropertyDefs::FindByDisplayName(const QString &text)
{
    const int count = Count();
    // The index covers every item, even past Count; entries at or beyond Count are filtered out
    // below.
    if (!m_displayIndexed) {
        m_byDisplayName.clear();
        m_byDisplayName.reserve(m_items.size());
        for (int i = 0; i < m_items.size(); ++i)
            m_byDisplayName.insert(TExploreList::FoldedKey(m_items.at(i)->GetDisplayName()), i);
        m_displayIndexed = true;
    }
    // Names of the same key in any order: the first in the list wins.
    const size_t key = TExploreList::FoldedKey(text);
    // Several display names can share a key, through duplicates or hash collisions, so every entry
    // under the key is scanned. The smallest position that matches ignoring case wins. For
    // example, "size" at position 1 and "Size" at position 4 both match "SIZE", and position 1 is
    // returned.
    int first = -1;
    for (auto it = m_byDisplayName.constFind(key); it != m_byDisplayName.cend() && it.key() == key;
         ++it) {
        const int i = it.value();
        if (i < count && i < m_items.size() && (first < 0 || i < first) &&
            QString::compare(m_items.at(i)->GetDisplayName(), text, Qt::CaseInsensitive) == 0)
            first = i;
    }
    return first < 0 ? nullptr : m_items.at(first);
}

TEPropertyDef *TEPropertyDefs::GetByDisplayName(const QString &text)
{
    if (TEPropertyDef *definition = FindByDisplayName(text))
        return definition;
    RaiseNoProperty(text);
}

// ---------------------------------------------------------------- TEPropertyDef

TEPropertyDef::TEPropertyDef(TEPropertyDefs *owner) : m_owner(owner)
{
    if (m_owner) {
        // Marking the names changed makes FindByDisplayName rebuild its index, so it can find the
        // new definition.
        m_owner->m_items.append(this);
        m_owner->NamesChanged();
    }
}

TEPropertyDef::~TEPropertyDef()
{
    if (m_owner) {
        // A list is freed from its end: the last one leaves without a search.
        QList<TEPropertyDef *> &items = m_owner->m_items;
        if (!items.isEmpty() && items.last() == this)
            items.removeLast();
        else
            items.removeOne(this);
        m_owner->NamesChanged();
    }
}

void TEPropertyDef::SetName(const QString &name)
{
    m_name = name;
    if (m_owner)
        m_owner->NamesChanged();
}

void TEPropertyDef::SetDisplayName(const QString &name)
{
    m_displayName = name;
    if (m_owner)
        m_owner->NamesChanged();
}

int TEPropertyDef::GetLevel()
{
    return m_level;
}

void TEPropertyDef::SetAttributes(TEPropertyAttributes set)
{
    m_attributes = set;
}

void TEPropertyDef::Assign(TEPropertyDef *source)
{
    m_displayName = source->DisplayName();
    // The level is read through the virtual GetLevel, so a level computed by the source's class is
    // copied as a plain value.
    m_level = quint8(source->GetLevel());
    m_name = source->Name();
    if (m_owner)
        m_owner->NamesChanged();
    m_valueType = quint8(source->ValueType());
    SetAttributes(source->Attributes());
    // The editor is copied only when the new attributes no longer ask for a lookup; otherwise
    // GetEditor resolves it later through this definition's own owner.
    if (!m_attributes.testFlag(ZaVAttr::GetEditor))
        SetEditor(source->GetEditor());
}

QString TEPropertyDef::GetDescription()
{
    return {};
}

QString TEPropertyDef::GetDisplayName() const
{
    return m_displayName.isEmpty() ? m_name : m_displayName;
}

TEPropertyEditor *TEPropertyDef::GetEditor()
{
    if (m_attributes.testFlag(ZaVAttr::GetEditor)) {
        // The flag is cleared before ResolveEditor runs, so the lookup happens at most once, and a
        // call back into GetEditor from ResolveEditor does not recurse.
        m_attributes &= ~TEPropertyAttributes(ZaVAttr::GetEditor);
        if (m_owner)
            m_owner->ResolveEditor(this);
    }
    return m_editor;
}

void TEPropertyDef::SetEditor(TEPropertyEditor *editor)
{
    // The old editor's attributes are taken away and the new editor's are added. With attributes
    // Editable, an old editor giving Values and a new one giving Editor, Editable|Values becomes
    // Editable|Editor.
    TEPropertyAttributes set = m_attributes & ~TEPropertyAttributes(ZaVAttr::GetEditor);
    if (m_editor)
        set &= ~m_editor->Attributes();
    m_editor = editor;
    if (m_editor)
        set |= m_editor->Attributes();
    SetAttributes(set);
}
