// The double-NUL name lists the settings records hand to the landscape and
// the air traffic (GeneralSettings::mapList, AircraftSettings::aircraftList).
#pragma once

#include "coms/stringlist.h"

constexpr int kNameListPlain = 0;      // every entry
constexpr int kNameListUnitPacks = 2;  // each entry + ".cu" once (letter case ignored): the unit packs to load
constexpr int kNameListUnitTypes = 3;  // every entry + ".cu": one unit type per unit to create

// The unit packs' file extension.
constexpr const char* kUnitPackSuffix = ".cu";

// The list's join for the kind; null for any other kind.
const char* joinNameList(StringList& list, int kind);

// A copy of a joined list that outlives the list's next join.
std::string copyNameList(const char* list);
