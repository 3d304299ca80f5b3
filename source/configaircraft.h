// The record of the smoke trails and the chosen aircraft, and the model of
// its dialog page "Aircraft".
#pragma once

#include "coms/configbase.h"
#include "coms/stringlist.h"
#include "source/namelists.h"

class AircraftSettings : public SettingsRecord {
public:
    static constexpr char kTag[] = "$saveconfigaircraft$";
    static constexpr int32_t kImageSize = 24;
    static constexpr int kLengthMaximum = 10;
    // The first choice of the packs on offer: no aircraft.
    static constexpr char kNoAircraftChoice[] = "null";

    explicit AircraftSettings(const DirectoryLister* lister = nullptr);

    void writePayload(ByteWriter& out, int32_t& length) override;
    int restorePayload(ByteReader& in, int32_t& consumed) override;

    // kNameListUnitPacks: each chosen pack + ".cu" once; kNameListUnitTypes:
    // one per chosen entry (source/namelists.h).
    const char* aircraftList(int kind) { return joinNameList(aircraft, kind); }
    // Rescans "aircraft\\" for the packs on offer.
    void scanPacks();

    const DirectoryLister* lister;
    int32_t trail = 1;
    int32_t length = 50;
    StringList aircraft;
};

namespace aircraftpage {

struct Values {
    bool trail = false;
    int length = 0;  // trackbar 0 to 10
};

Values open(const AircraftSettings& record);
void store(AircraftSettings& record, const Values& values);

}  // namespace aircraftpage
