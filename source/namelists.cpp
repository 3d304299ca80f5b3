/*
 * Builds the double-NUL name lists, with suffix and repeats chosen by kind, and copies them.
 */
#include "source/namelists.h"

#include <cstring>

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

// "a" and "b" give the 5 characters a, NUL, b, NUL, NUL. A null or empty list gives a single NUL.
std::string copyNameList(const char* list) {
    std::string out;
    for (const char* name = list; name && *name; name += std::strlen(name) + 1) out.append(name).push_back('\0');
    out.push_back('\0');
    return out;
}
