#include "databases/databasesunit.h"

#include "databases/aliasclasses.h"
#include "databases/databases.h"
#include "databases/dbobjects.h"

#include "framework/startup.h"
#include "framework/zavroot.h"

void InitDatabasesUnit()
{
    RegisterTopLevelClass(ClassOf<TDatabases>());
    new TRACountRows;  // owned by the registry of actions
}

void InitAliasClassesUnit()
{
    RegisterStandardAliasClasses();
}

void DoneAliasClassesUnit()
{
    ClearAliasClasses();
}

void AddDatabasesUnit(TUnitList &units)
{
    // The top-level class list itself is freed by the framework's registries unit.
    units.Add(QStringLiteral("databases"), InitDatabasesUnit);
}

void AddAliasClassesUnit(TUnitList &units)
{
    units.Add(QStringLiteral("alias classes"), InitAliasClassesUnit, DoneAliasClassesUnit);
}
