#pragma once

// The unit step of the Configuration tree for the start-up unit list. The Configuration
// units that register editors, value lists and actions run before it, so that "Configuration"
// is the root's second tree.

class TUnitList;

// Registers TConfig as a top-level class.
void InitConfigUnit();
// Appends the Configuration units to the list: the registrations of the setting editors and
// value lists (alias settings, then driver settings), then the Configuration tree.
void AddConfigUnit(TUnitList &units);
