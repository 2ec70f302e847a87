#include "config/configunit.h"

#include "config/system.h"

#include "framework/startup.h"
#include "framework/zavroot.h"

void InitConfigUnit()
{
    RegisterTopLevelClass(ClassOf<TConfig>());
}

void AddConfigUnit(TUnitList &units)
{
    units.Add(QStringLiteral("configuration tree"), InitConfigUnit);
}
