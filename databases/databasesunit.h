#pragma once

// The unit steps of the Databases tree for the start-up unit list: the tree's top-level class,
// and the start-up's alias class registry.

#include <QString>

class TUnitList;

// Registers TDatabases as a top-level class (the root's first tree).
void InitDatabasesUnit();
// Fills the alias class registry: TDb for the drivers with a node class of their own,
// TDbODBC as the default. DoneAliasClassesUnit empties it.
void InitAliasClassesUnit();
void DoneAliasClassesUnit();

// Appends the Databases unit to the list.
void AddDatabasesUnit(TUnitList &units);
// Appends the start-up's alias class unit (after the Configuration units).
void AddAliasClassesUnit(TUnitList &units);
