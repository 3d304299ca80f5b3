/*
 * Stores the trail settings and the chosen aircraft, and converts the trail settings to and from
 * the values of a dialog page. Reading a record also rescans the packs on offer, so the choices
 * follow the folder and not the file.
 */
#include "source/configaircraft.h"

#include <algorithm>

AircraftSettings::AircraftSettings(const DirectoryLister* lister) : SettingsRecord(kImageSize, kTag), lister(lister) {}

void AircraftSettings::writePayload(ByteWriter& out, int32_t& written) {
    PayloadWriter payload(out, kImageSize);
    payload.fields().writeI32(trail);
    payload.fields().writeI32(length);
    // Holds a place in the image; restorePayload does not read it as a field.
    payload.fields().writeU32(0);
    written = payload.finish({&aircraft});
}

int AircraftSettings::restorePayload(ByteReader& in, int32_t& consumed) {
    PayloadReader payload(in, kImageSize, 1);
    if (!payload.fits()) return kRecordDamaged;
    trail = payload.fields().i32();
    length = payload.fields().i32();
    consumed = payload.finish({&aircraft});
    scanPacks();
    return 0;
}

void AircraftSettings::scanPacks() {
    aircraft.scan(lister, "aircraft\\", std::string("*") + kUnitPackSuffix, {kNoAircraftChoice},
                  StringList::kNamesUpToFirstDot);
}

namespace aircraftpage {

Values open(const AircraftSettings& record) {
    Values v;
    v.trail = record.trail != 0;
    // The default length of 50 lies beyond the trackbar and is shown as 10.
    v.length = std::clamp(record.length, 0, AircraftSettings::kLengthMaximum);
    return v;
}

void store(AircraftSettings& record, const Values& values) {
    record.trail = values.trail ? 1 : 0;
    record.length = values.length;
}

}  // namespace aircraftpage
