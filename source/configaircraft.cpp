#include "source/configaircraft.h"

#include <algorithm>

AircraftSettings::AircraftSettings(const DirectoryLister* lister) : SettingsRecord(kImageSize, kTag), lister(lister) {}

int AircraftSettings::writePayload(ByteWriter& out, int32_t& written) {
    const size_t start = out.written();
    writeImageHead(out);
    out.writeI32(trail);
    out.writeI32(length);
    out.writeU32(0);
    int32_t block = 0;
    aircraft.writeBlock(out, block);
    written = static_cast<int32_t>(out.written() - start);
    return 0;
}

int AircraftSettings::restorePayload(ByteReader& in, int32_t& consumed) {
    ByteReader image(in.current(), in.remaining());
    image.skip(12);
    const int32_t storedTrail = image.i32();
    const int32_t storedLength = image.i32();
    image.skip(4);
    if (!image.ok()) return kRecordDamaged;
    int32_t block = 0;
    if (!StringList::blockFits(image, block)) return kRecordDamaged;
    aircraft.readBlock(image, block);
    trail = storedTrail;
    length = storedLength;
    scanPacks();
    consumed = kImageSize + block;
    in.skip(static_cast<size_t>(consumed));
    return 0;
}

void AircraftSettings::scanPacks() { aircraft.scan(lister, "aircraft\\", "*.cu", StringList::kScanUnitPacks); }

namespace aircraftpage {

Values open(const AircraftSettings& record) {
    Values v;
    v.trail = record.trail != 0;
    v.length = std::clamp(record.length, 0, AircraftSettings::kLengthMaximum);
    return v;
}

void store(AircraftSettings& record, const Values& values) {
    record.trail = values.trail ? 1 : 0;
    record.length = values.length;
}

}  // namespace aircraftpage
