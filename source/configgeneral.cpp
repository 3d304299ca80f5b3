/*
 * Moves the settings between their saved image, the live fields and the values of the dialog page.
 * Saving and restoring walk the same two field lists, so their order is the file format. Opening
 * the page and resolving a random map both rescan the map folder into one shared choice list, and
 * store reads its map index against that list as the last scan left it. The page tables tie
 * control ids to record fields through member pointers, so the loops need no code for a single
 * field.
 */
#include "source/configgeneral.h"

#include "source/resource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Without a random source the process-wide one is used. The copy takes the 7 bytes of "random"
// with its NUL, and the rest of the field is already zero.
GeneralSettings::GeneralSettings(const DirectoryLister* lister, RandomSource* random)
    : SettingsRecord(kImageSize, kTag), lister(lister), random(random ? random : &processRandom()) {
    std::memcpy(terrainMap, kMapChoiceRandom, sizeof kMapChoiceRandom);
}

// Writes 11 integers, 9 colours, the camera switch, 64 reserved bytes, the 128-byte map name and a
// zero word, 280 bytes in all. restorePayload must read in the same order. It has no field for the
// closing zero.
void GeneralSettings::writePayload(ByteWriter& out, int32_t& length) {
    PayloadWriter payload(out, kImageSize);
    ByteWriter& f = payload.fields();
    for (int32_t* v : plainFields()) f.writeI32(*v);
    for (uint32_t* c : colorFields()) f.writeU32(*c);
    f.writeI32(cameraAutoChange);
    f.writeBytes(reservedBytes, sizeof reservedBytes);
    f.writeBytes(terrainMap, sizeof terrainMap);
    f.writeU32(0);
    length = payload.finish({&maps});
}

int GeneralSettings::restorePayload(ByteReader& in, int32_t& consumed) {
    PayloadReader payload(in, kImageSize, 1);
    // The size is checked before any field is assigned, so a damaged record leaves the current
    // settings and consumed untouched.
    if (!payload.fits()) return kRecordDamaged;
    ByteReader& f = payload.fields();
    for (int32_t* v : plainFields()) *v = f.i32();
    for (uint32_t* c : colorFields()) *c = f.u32();
    cameraAutoChange = f.i32();
    f.readBytes(reservedBytes, sizeof reservedBytes);
    f.readBytes(terrainMap, sizeof terrainMap);
    // mapName compares this field as a C string, which would run past the end if all 128 bytes
    // were non-zero. At most 127 characters remain.
    terrainMap[kMapNameSize - 1] = '\0';  // a full field is not a name
    consumed = payload.finish({&maps});
    return 0;
}

// The order here is the saved order: moving an entry would load existing records into the wrong
// fields. cameraAutoChange is left out because it is saved after the colours.
std::array<int32_t*, 11> GeneralSettings::plainFields() {
    return {&terrainQuality, &fieldOfView,     &cloudAmount,     &treeAmount,      &buildingAmount, &soundOn,
            &seaLevel,       &reservedOnes[0], &reservedOnes[1], &reservedOnes[2], &reservedWord};
}

// Saved order again, which differs from the order of kColors on the page.
std::array<uint32_t*, 9> GeneralSettings::colorFields() {
    return {&skyColor,   &fogColor1,  &fogColor2,   &cloudColor, &lightColor,
            &treeColor1, &treeColor2, &grassColor1, &grassColor2};
}

void GeneralSettings::scanMaps() {
    maps.scan(lister, "tem\\", "*.*", {kMapChoiceRandom, kMapChoiceBmp}, StringList::kWholeNames);
}

// The comparison is case-sensitive, so "Random" counts as a file name. A random pick rescans on
// each call and gives an empty name when there is nothing to choose.
const char* GeneralSettings::mapName() {
    const char* name = terrainMap;
    if (std::strcmp(terrainMap, kMapChoiceRandom) == 0) {
        scanMaps();
        name = maps.randomChoice(*random);
        if (!name) name = "";
    }
    // The name is joined to "tem\\" and "pack\\": no folders of its own.
    std::string base(name);
    // Everything up to the last separator or drive colon goes: "..\\x\\a.bmp" and "C:a.bmp" both
    // become "a.bmp", and "x\\" becomes empty.
    const size_t cut = base.find_last_of("\\/:");
    if (cut != std::string::npos) base.erase(0, cut + 1);
    if (base == "." || base == "..") base.clear();
    // The text is kept in a member because the returned pointer must outlive the local string.
    pickedMap = base;
    return pickedMap.c_str();
}

// Swaps red and blue and drops alpha: 0xff304090 becomes 0x00904030.
uint32_t systemColorFromField(uint32_t argb) { return ((argb >> 16) & 0xff) | (argb & 0xff00) | ((argb & 0xff) << 16); }

// The way back, 0x00904030 to 0xff304090. Alpha is set to 0xff whatever the field held before.
uint32_t fieldFromSystemColor(uint32_t bgr) {
    const uint32_t red = bgr & 0xff, green = (bgr >> 8) & 0xff, blue = (bgr >> 16) & 0xff;
    return 0xff000000u | red << 16 | green << 8 | blue;
}

namespace generalpage {

// Row i belongs to Values::trackbar[i], so open, store and the window code all rely on this order.
// Each row gives minimum, maximum, page, tick and line.
const Trackbar kTrackbars[5] = {
    {IDC_GENERAL_TERRAIN_QUALITY, 1, 3, 1, 1, 1, &GeneralSettings::terrainQuality},
    {IDC_GENERAL_VIEWANGLE, 60, 120, 10, 10, 1, &GeneralSettings::fieldOfView},
    {IDC_GENERAL_CLOUD, 1, 500, 50, 50, 1, &GeneralSettings::cloudAmount},
    {IDC_GENERAL_TREE, 1, 200, 20, 20, 1, &GeneralSettings::treeAmount},
    {IDC_GENERAL_BUILDING, 30, 90, 10, 10, 10, &GeneralSettings::buildingAmount},
};

const ColorControl kColors[9] = {
    {IDC_GENERAL_TREE_COLOR1, true, &GeneralSettings::treeColor1},
    {IDC_GENERAL_TREE_COLOR2, true, &GeneralSettings::treeColor2},
    {IDC_GENERAL_GRASS_COLOR1, true, &GeneralSettings::grassColor1},
    {IDC_GENERAL_GRASS_COLOR2, true, &GeneralSettings::grassColor2},
    {IDC_GENERAL_SKY, false, &GeneralSettings::skyColor},
    {IDC_GENERAL_FOG1, false, &GeneralSettings::fogColor1},
    {IDC_GENERAL_FOG2, false, &GeneralSettings::fogColor2},
    {IDC_GENERAL_CLOUD_COLOR, false, &GeneralSettings::cloudColor},
    {IDC_GENERAL_LIGHTCOLOR, false, &GeneralSettings::lightColor},
};

// Null means that the id is no colour control, which is how the page procedure tells colour
// buttons from its other commands.
const ColorControl* colorControl(int id) {
    for (const ColorControl& c : kColors) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

Values open(GeneralSettings& record) {
    Values v;
    for (int i = 0; i < 5; ++i) {
        const Trackbar& t = kTrackbars[i];
        // A restored record can hold a value outside the control's range. A field of view of 130
        // shows as 120, while the record keeps 130 until store.
        v.trackbar[i] = std::clamp(record.*t.field, t.minimum, t.maximum);
    }
    v.sound = record.soundOn != 0;
    v.autoChange = record.cameraAutoChange != 0;
    v.seaLevelText = std::to_string(record.seaLevel);
    // The scan must come before the lookup, because the selection is an index into the fresh
    // choices.
    record.scanMaps();
    v.mapSelection = record.maps.findChoice(record.terrainMap);
    return v;
}

// Trackbar values are written as given, without a clamp. A map selection of -1 or past the last
// choice keeps the stored map.
void store(GeneralSettings& record, const Values& values) {
    for (int i = 0; i < 5; ++i) record.*kTrackbars[i].field = values.trackbar[i];
    record.soundOn = values.sound ? 1 : 0;
    record.cameraAutoChange = values.autoChange ? 1 : 0;
    record.seaLevel = parseSeaLevel(values.seaLevelText);
    if (values.mapSelection >= 0 && values.mapSelection < record.maps.choiceCount()) {
        // A name too long for the field would be stored cut, naming another file.
        const std::string& name = record.maps.choice(values.mapSelection);
        if (name.size() < size_t(GeneralSettings::kMapNameSize)) {
            // Clearing the whole field ends the name with a NUL and leaves no tail of a longer old
            // name in the saved image. The longest name stored has 127 characters.
            std::memset(record.terrainMap, 0, sizeof record.terrainMap);
            std::memcpy(record.terrainMap, name.data(), name.size());
        }
    }
}

// "12ab" gives 12, "-5" gives 0 and "123456789" is cut to 12345678 and then clamped to 9999. Eight
// characters cannot overflow a long.
int32_t parseSeaLevel(const std::string& text) {
    const long v = std::strtol(text.substr(0, 8).c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(v, 0, 9999));
}

}  // namespace generalpage
