/*
 * A root's object-kind definitions and object references are made together on first use. The
 * references are filled once through the root's FillObjectRefs and emptied again on refresh. Most
 * definition-text hooks raise "not supported" unless a subclass overrides them.
 */
#include "eobjects/eroot.h"

#include "framework/errors.h"
#include "framework/property.h"
#include "framework/texthelpers.h"

TEObjectDef *TEObjectDefs::Add(std::unique_ptr<TEObjectDef> def)
{
    m_items.push_back(std::move(def));
    return m_items.back().get();
}

const QList<TEObjectRef> &TEObjectRefs::Entries()
{
    // m_filled is set only after FillObjectRefs returns, so a fill that throws leaves the list
    // unfilled, and the next call tries again.
    if (!m_filled) {
        m_entries.clear();
        m_root->FillObjectRefs(*this);
        m_filled = true;
    }
    return m_entries;
}

void TEObjectRefs::Clear()
{
    m_entries.clear();
    m_filled = false;
}

TERoot::TERoot(TExploreObject *parent) : TEObjects(parent)
{
    SetRoot(this);
}

TERoot::~TERoot() = default;

TERoot::TObjectLists &TERoot::Lists()
{
    if (!m_lists)
        m_lists = std::make_unique<TObjectLists>(this);
    return *m_lists;
}

TEObjectDefs &TERoot::ObjectDefs()
{
    return Lists().Defs;
}

TEObjectRefs &TERoot::ObjectRefs()
{
    return Lists().Refs;
}

void TERoot::LoadChildren()
{
    Open();
    // Asking for the references makes the root fill them. Children would be made from object
    // kinds, which this program's definition text does not declare, so none is made.
    ObjectRefs().Entries();
}

void TERoot::DoRefresh()
{
    TEObjects::DoRefresh();
    // Without m_lists nothing was made yet, and refresh does not create the lists just to empty
    // them.
    if (m_lists) {
        m_lists->Defs.Clear();
        m_lists->Refs.Clear();
    }
}

void TERoot::FillObjectRefs(TEObjectRefs &)
{
    RaiseNotSupported();
}

TEObjectDef *TERoot::FindObjectDef(const QString &)
{
    RaiseNotSupported();
}

void TERoot::ObjectKindsReserved()
{
    RaiseNotSupported();
}

QString TERoot::FormatValue(const QVariant &value, int fieldType)
{
    const QString text = ValueToText(value);
    return fieldType == 1 || fieldType == 16 ? Quote(text) : text;
}

QString TERoot::ItemSeparator(bool leading)
{
    return leading ? QString() : QStringLiteral("\n\n");
}

int TERoot::Reserved()
{
    return 0;
}

bool TERoot::TestObjectSet(const QString &)
{
    return false;
}

QString TERoot::DefinitionSectionName(int) const
{
    return GetTypeName();
}
