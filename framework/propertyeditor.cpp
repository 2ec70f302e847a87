/*
 * Default behaviour of property editors, plus a program-wide registry of editors. The base editor
 * converts between text and value with ValueToText and TextToValue, and writes values through the
 * property's SetValueChecked. TEStringValues offers a fixed list of strings, and its Edit moves
 * the property to the next one. Registered editors add themselves to a global list when
 * constructed and leave it when destroyed. FindRegistered searches that list newest first, and an
 * empty criterion matches anything. FreeRegistrations deletes every registration, and it runs at
 * the latest when the program ends.
 */
#include "framework/propertyeditor.h"

#include <memory>

namespace {

// The registrations, oldest first; created on the first registration, freed with every
// registered object by FreeRegistrations (at the latest when the program ends).
std::unique_ptr<QList<TERegisteredPE *>> g_registrations;

struct TRegistrationsCleanup {
    // This static object's destructor runs at program exit and deletes any registrations still
    // left.
    ~TRegistrationsCleanup() { TERegisteredPE::FreeRegistrations(); }
} g_registrationsCleanup;

}  // namespace

// ---------------------------------------------------------------- TEPropertyEditor

QString TEPropertyEditor::GetText(TEProperty *property, int)
{
    return ::ValueToText(property->GetValue());
}

QString TEPropertyEditor::ValueToText(TEProperty *, const QVariant &value)
{
    return ::ValueToText(value);
}

TZaVErrorPtr TEPropertyEditor::Check(TEProperty *)
{
    return nullptr;
}

void TEPropertyEditor::SetText(TEProperty *property, int, const QString &text)
{
    property->SetValueChecked(TextToValue(text));
}

void TEPropertyEditor::GetValues(TEProperty *, const TValueCallback &)
{
}

void TEPropertyEditor::Edit(TEProperty *)
{
}

// ---------------------------------------------------------------- TEStringValues

TEStringValues::TEStringValues()
{
    SetEditorAttributes(ZaVAttr::Values);
}

TEStringValues::TEStringValues(const QStringList &values) : TEStringValues()
{
    m_values = values;
}

QVariant TEStringValues::GetValueAt(int index)
{
    // Entries go through TextToValue, so an empty string in the list stands for Null.
    return TextToValue(m_values.at(index));
}

int TEStringValues::IndexOfValue(const QVariant &value)
{
    for (int i = 0; i < m_values.size(); ++i) {
        if (SameValue(GetValueAt(i), value))
            return i;
    }
    return -1;
}

void TEStringValues::GetValues(TEProperty *, const TValueCallback &callback)
{
    // Iterating a copy keeps the loop unaffected if a callback changes m_values.
    const QStringList values = m_values;
    for (const QString &value : values)
        callback(value);
}

void TEStringValues::Edit(TEProperty *property)
{
    if (m_values.isEmpty())
        return;
    const int index = IndexOfValue(property->GetValue());
    // The value cycles through the list. With values a, b, c, the value c (index 2) gives 2+1 >=
    // 3, so it goes back to 0; a value not in the list (-1) also starts at 0.
    const int next = index < 0 || index + 1 >= m_values.size() ? 0 : index + 1;
    property->SetValueChecked(GetValueAt(next));
}

// ---------------------------------------------------------------- registered editors

TERegisteredPE::TERegisteredPE(TExploreClass ownerClass, const QString &typeName,
                               const QString &propertyName)
    : m_ownerClass(ownerClass), m_typeName(typeName), m_propertyName(propertyName)
{
    if (!g_registrations)
        g_registrations = std::make_unique<QList<TERegisteredPE *>>();
    g_registrations->append(this);
}

TERegisteredPE::~TERegisteredPE()
{
    // The list is null while FreeRegistrations deletes, so destructors then leave alone the list
    // being iterated.
    if (g_registrations)
        g_registrations->removeOne(this);
}

TERegisteredPE *TERegisteredPE::FindRegistered(TExploreClass objectClass, const QString &typeName,
                                               const QString &propertyName)
{
    if (!g_registrations)
        return nullptr;
    // The search runs newest first, so a later registration overrides an earlier one with the same
    // criteria. A null owner class matches any class, and a set one matches it and its
    // descendants.
    for (auto it = g_registrations->crbegin(); it != g_registrations->crend(); ++it) {
        TERegisteredPE *registered = *it;
        if (registered->m_ownerClass && !ClassInheritsFrom(objectClass, registered->m_ownerClass))
            continue;
        if (!registered->m_typeName.isEmpty() && registered->m_typeName != typeName)
            continue;
        if (!registered->m_propertyName.isEmpty() && registered->m_propertyName != propertyName)
            continue;
        return registered;
    }
    return nullptr;
}

const QList<TERegisteredPE *> &TERegisteredPE::Registrations()
{
    static const QList<TERegisteredPE *> none;
    return g_registrations ? *g_registrations : none;
}

void TERegisteredPE::FreeRegistrations()
{
    // Moving the list out first leaves the global null, so each destructor skips removal, and a
    // second call (such as the one at program exit) returns at once.
    const std::unique_ptr<QList<TERegisteredPE *>> doomed = std::move(g_registrations);
    if (!doomed)
        return;
    // Newest first, the reverse of registering.
    for (auto it = doomed->crbegin(); it != doomed->crend(); ++it)
        delete *it;
}

TERegisteredEditor::TERegisteredEditor(TExploreClass ownerClass, const QString &typeName,
                                       const QString &propertyName)
    : TERegisteredPE(ownerClass, typeName, propertyName)
{
    // Registered editors carry the Editor attribute, which SetEditor merges into the definition's
    // attributes.
    SetEditorAttributes(ZaVAttr::Editor);
}

TERegisteredValues::TERegisteredValues(TExploreClass ownerClass, const QString &typeName,
                                       const QString &propertyName)
    : TERegisteredPE(ownerClass, typeName, propertyName)
{
    // Registered value lists carry the Values attribute, as TEStringValues does.
    SetEditorAttributes(ZaVAttr::Values);
}
