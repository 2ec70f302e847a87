#include "framework/propertydefs.h"

#include "framework/propertyeditor.h"

#include <QLocale>

#include <algorithm>

namespace {

int CompareOrdinal(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

bool IsAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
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
    // Display names are the same when the locale's lower case of both is. Lower case keeps the
    // length of ASCII text in every locale, so ASCII names of another length differ.
    const int count = Count();
    const QLocale locale;
    const QString wanted = locale.toLower(text);
    const bool asciiText = IsAscii(text);
    for (int i = 0; i < count && i < m_items.size(); ++i) {
        const QString name = m_items.at(i)->GetDisplayName();
        if (name.size() != text.size() && asciiText && IsAscii(name))
            continue;
        if (name == text || locale.toLower(name) == wanted)
            return m_items.at(i);
    }
    return nullptr;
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
    if (m_owner)
        m_owner->m_items.append(this);
}

TEPropertyDef::~TEPropertyDef()
{
    if (m_owner)
        m_owner->m_items.removeOne(this);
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
    m_level = quint8(source->GetLevel());
    m_name = source->Name();
    m_valueType = quint8(source->ValueType());
    SetAttributes(source->Attributes());
    if (!HasPA(m_attributes, paGetEditor))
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
    if (HasPA(m_attributes, paGetEditor)) {
        m_attributes &= ~PA(paGetEditor);
        if (m_owner)
            m_owner->ResolveEditor(this);
    }
    return m_editor;
}

void TEPropertyDef::SetEditor(TEPropertyEditor *editor)
{
    TEPropertyAttributes set = m_attributes & ~PA(paGetEditor);
    if (m_editor)
        set &= ~m_editor->Attributes();
    m_editor = editor;
    if (m_editor)
        set |= m_editor->Attributes();
    SetAttributes(set);
}
