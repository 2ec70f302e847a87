/*
 * Explore objects of the metadata-driven layer take their parent's root when the parent is one of
 * them. Refresh unloads children and properties before the base refresh. Property values are
 * copied by name, only into targets that are editable now.
 */
#include "eobjects/eobjects.h"

#include "framework/explorelist.h"
#include "framework/property.h"

TEObjects::TEObjects(TExploreObject *parent) : TExploreObject(parent)
{
    ChangeCapabilities(ZaVOp::Refresh, {});
    if (auto *owner = dynamic_cast<TEObjects *>(parent))
        m_root = owner->Root();
}

void TEObjects::DoRefresh()
{
    Children()->Unload();
    Properties()->Unload();
    TExploreObject::DoRefresh();
}

void TEObjects::CopyPropertyValues(TExploreObject *source)
{
    if (!source || source == this)
        return;
    TEProperties *from = source->Properties();
    TEProperties *to = Properties();
    for (int i = 0; i < from->Count(); ++i) {
        TEProperty *property = from->Property(i);
        auto *target = static_cast<TEProperty *>(to->Find(property->Name()));
        if (target && target->GetEffectiveAttributes().testFlag(ZaVAttr::Editable))
            target->SetText(0, property->GetText(0));
    }
}
