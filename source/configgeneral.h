// The record of the landscape, camera and sound settings, and the model of
// its dialog page "General".
#pragma once

#include "coms/configbase.h"
#include "coms/stringlist.h"
#include "source/namelists.h"

#include <array>
#include <cstdint>
#include <string>

class GeneralSettings : public SettingsRecord {
public:
    static constexpr char kTag[] = "$saveconfiggeneral$";
    static constexpr int32_t kImageSize = 292;
    static constexpr int kReservedBytes = 64;
    static constexpr int kMapNameSize = 128;
    // The first choices of the map list: any scanned map, and the map image
    // of the pack.
    static constexpr char kMapChoiceRandom[] = "random";
    static constexpr char kMapChoiceBmp[] = "bmp";

    explicit GeneralSettings(const DirectoryLister* lister = nullptr, RandomSource* random = nullptr);

    void writePayload(ByteWriter& out, int32_t& length) override;
    int restorePayload(ByteReader& in, int32_t& consumed) override;

    // The map list's join (the list holds no entries; kept for the format).
    const char* mapList(int kind) { return joinNameList(maps, kind); }
    // The terrain map to load: the stored name, or, when it is exactly
    // "random", any scanned choice but "random". Only a base name is
    // returned; the text lives until the next call.
    const char* mapName();
    // Rescans "tem\\" for the map choices.
    void scanMaps();

    const DirectoryLister* lister;
    RandomSource* random;

    int32_t terrainQuality = 1;
    int32_t fieldOfView = 90;
    int32_t cloudAmount = 200;
    int32_t treeAmount = 70;
    int32_t buildingAmount = 50;
    int32_t soundOn = 1;
    int32_t seaLevel = 0;
    int32_t reservedOnes[3] = {1, 1, 1};
    int32_t reservedWord = 0;
    uint32_t skyColor = 0xff304090;
    uint32_t fogColor1 = 0xff10208f;
    uint32_t fogColor2 = 0xff3070cf;
    uint32_t cloudColor = 0xffffffff;
    uint32_t lightColor = 0xffffffff;
    uint32_t treeColor1 = 0xff306001;
    uint32_t treeColor2 = 0xffc0ff00;
    uint32_t grassColor1 = 0xffff6000;
    uint32_t grassColor2 = 0xffff9016;
    int32_t cameraAutoChange = 1;
    uint8_t reservedBytes[kReservedBytes] = {};
    char terrainMap[kMapNameSize] = {};  // kMapChoiceRandom until set
    StringList maps;
    std::string pickedMap;  // the text mapName returned last

private:
    // The int and colour fields of the image, in their saved order.
    std::array<int32_t*, 11> plainFields();
    std::array<uint32_t*, 9> colorFields();
};

// Colours: fields are 0xAARRGGBB, the system's colour order is 0x00BBGGRR.
uint32_t systemColorFromField(uint32_t argb);
uint32_t fieldFromSystemColor(uint32_t bgr);

// The page "General" as data: what its controls show and what OK stores.
namespace generalpage {

struct Trackbar {
    int id;
    int minimum, maximum, page, tick, line;
    int32_t GeneralSettings::*field;
};
extern const Trackbar kTrackbars[5];

struct ColorControl {
    int id;
    bool swatch;  // owner-drawn, filled with its colour
    uint32_t GeneralSettings::*field;
};
extern const ColorControl kColors[9];
const ColorControl* colorControl(int id);

struct Values {
    int trackbar[5] = {};
    bool sound = false;
    bool autoChange = false;
    std::string seaLevelText;
    int mapSelection = -1;  // index into the map choices, or -1
};

// Scans the maps and reads the record into the controls' values.
Values open(GeneralSettings& record);
// What "OK" stores.
void store(GeneralSettings& record, const Values& values);
// The first 8 characters as a decimal number, clamped to 0 to 9999; not a number reads 0.
int32_t parseSeaLevel(const std::string& text);

}  // namespace generalpage
