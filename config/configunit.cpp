/*
 * Hooks the Configuration tree into start-up. Each Add pairs a unit name with its registration
 * step, and the driver-editors unit also gets FreeLanguageDrivers. The tree's own step is appended
 * last.
 */
#include "config/configunit.h"

#include "config/cfgfiles.h"
#include "config/datasourceactions.h"
#include "config/langdrivers.h"
#include "config/settingeditors.h"
#include "config/system.h"
#include "config/vendortools.h"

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
    // The registry of actions frees the actions with the framework's registries.
    units.Add(QStringLiteral("vendor tools"), RegisterVendorActions);
    units.Add(QStringLiteral("data sources"), RegisterDataSourceActions);
    units.Add(QStringLiteral("configuration files"), RegisterConfigFileActions);
    // Comes after every registering unit, so that editors, value lists and actions exist before
    // TConfig is registered.
    units.Add(QStringLiteral("configuration tree"), InitConfigUnit);
}
