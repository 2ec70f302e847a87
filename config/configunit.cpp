#include "config/configunit.h"

#include "config/langdrivers.h"
#include "config/settingeditors.h"
#include "config/system.h"

#include "framework/startup.h"
#include "framework/zavroot.h"

void InitConfigUnit()
{
    RegisterTopLevelClass(ClassOf<TConfig>());
}

void AddConfigUnit(TUnitList &units)
{
    units.Add(QStringLiteral("alias editors"), RegisterAliasEditors);
    units.Add(QStringLiteral("driver editors"), RegisterDriverEditors, FreeLanguageDrivers);
    units.Add(QStringLiteral("configuration tree"), InitConfigUnit);
}
