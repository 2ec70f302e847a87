/*
 * Answers inheritance by walking the parent chain and constructs instances through the stored
 * factory.
 */
#include "framework/classinfo.h"

#include "framework/errors.h"

bool TClassInfo::InheritsFrom(const TClassInfo *other) const
{
    // Starts at this class, so a class inherits from itself.
    for (const TClassInfo *cls = this; cls; cls = cls->m_parent) {
        if (cls == other)
            return true;
    }
    return false;
}

TExploreObject *TClassInfo::Create(TExploreObject *parent) const
{
    if (!m_factory)
        RaiseInternalError(QStringLiteral("class %1 cannot be created").arg(ClassName()));
    return m_factory(parent);
}
