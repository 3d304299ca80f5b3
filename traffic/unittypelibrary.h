// Every unit type of the scene: type 0 built in ("null.cu"), then the types
// of the chosen unit packs in load order. It answers the archive's last
// lookup step from the sub-packs of the loaded types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coms/packarchive.h"
#include "traffic/trafficfiles.h"
#include "traffic/unittype.h"

class ModelLibrary;
class PackIndex;

constexpr size_t kUnitPackHeaderSize = 136;
constexpr size_t kUnitPackCountOffset = 44;
constexpr const char* kUnitPackFolder = "aircraft";

// What went wrong while the packs loaded; all zero for sound data.
struct UnitPackLoadReport {
    int packsLoaded = 0;
    int namesRefused = 0;  // not plain base names
    int packsMissing = 0;  // no lookup step found them
    int packsDamaged = 0;  // too short, or no record where one should start
    int recordsDamaged = 0;
};

class UnitTypeLibrary {
public:
    // Packs are looked up in dataFolder's "aircraft" folder and through
    // packs (null: loose files and sub-packs only); their meshes go to models.
    UnitTypeLibrary(ModelLibrary& models, PackIndex* packs, std::string dataFolder);
    virtual ~UnitTypeLibrary();
    UnitTypeLibrary(const UnitTypeLibrary&) = delete;
    UnitTypeLibrary& operator=(const UnitTypeLibrary&) = delete;

    // Loads every pack of a double-NUL name list, in order.
    void loadPacks(const char* nameList);
    // Reads the records of one pack held in memory (named fileName in the
    // pack folder, where sub-pack items are read from later).
    void loadPack(const std::string& fileName, const ByteBuffer& bytes);

    // A unit of the first type named name ignoring case, its type set;
    // returns 0, or -1 with a unit of type 0 when no type has the name. out
    // is null when the type makes no unit.
    int createUnit(std::unique_ptr<Unit>& out, const char* name) const;

    // The first type named name ignoring case, or -1 (callers then use type 0).
    int typeIndexOf(const char* name) const;

    // An item of the loaded types' sub-packs, the first type in load order
    // that lists it; 0 with the item, -1 when no type has it or its pack
    // file no longer reads.
    int readFromSubPacks(ByteBuffer& out, const char* name) const;

    int count() const { return int(types_.size()); }
    const UnitType& type(int index) const { return *types_[size_t(index)]; }
    int packCount() const { return int(packFileNames_.size()); }
    int packTypeCount(int pack) const { return packTypeCounts_[size_t(pack)]; }
    uint32_t packRecordStart(int pack) const { return packRecordStarts_[size_t(pack)]; }
    const std::string& packFileName(int pack) const { return packFileNames_[size_t(pack)]; }
    const UnitPackLoadReport& report() const { return report_; }

private:
    ModelLibrary& models_;
    PackIndex* packs_;
    std::string packFolder_;
    std::vector<std::unique_ptr<UnitType>> types_;
    std::vector<int> packTypeCounts_;
    std::vector<uint32_t> packRecordStarts_;
    std::vector<std::string> packFileNames_;
    UnitPackLoadReport report_;
};

// The archive's fallback hook: an item from the sub-packs of the scene's
// unit types, its bytes and a NUL after them in the buffer.
void readFromUnitPacks(const char* name, FileBuffer& file);
