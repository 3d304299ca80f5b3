#include "source/namelists.h"

const char* joinNameList(StringList& list, int kind) {
    switch (kind) {
        case kNameListPlain:
            return list.join("", StringList::kKeepRepeats);
        case kNameListUnitPacks:
            return list.join(kUnitPackSuffix, StringList::kDropRepeats);
        case kNameListUnitTypes:
            return list.join(kUnitPackSuffix, StringList::kKeepRepeats);
        default:
            return nullptr;
    }
}
