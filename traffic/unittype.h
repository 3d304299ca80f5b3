// One kind of unit read from a unit pack: its name, kind, meshes per level
// of detail, parts (smoke, fire, propellers, rotors), motion parameters and
// the sub-pack of further files its record may carry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coms/bytestream.h"
#include "drawing/mathlib.h"
#include "traffic/packindex.h"

class RenderDevice;
class ModelLibrary;
class Unit;

enum UnitPartFlag : uint32_t {
    kPartSmoke = 1,
    kPartFire = 2,
    kPartPropeller = 4,
    kPartMainRotor = 8,
    kPartTailRotor = 16,
};

enum UnitKind : int32_t {
    kUnitPlain = 1,
    kUnitAircraftFirst = 2,
    kUnitAircraftLast = 5,
};

constexpr uint32_t kUnitTypeMagic = 7341156;
constexpr size_t kUnitTypeNameSize = 32;
constexpr size_t kUnitModelNameSize = 16;
constexpr size_t kUnitModelExtraSize = 64;
constexpr size_t kUnitPartSize = 40;
constexpr size_t kUnitTypeParametersOffset = 84;
constexpr size_t kUnitTypeParametersSize = 56;
constexpr size_t kUnitTypeModelBlockFlagOffset = 1112;
constexpr size_t kUnitTypeSubPackFlagOffset = 1120;
constexpr size_t kUnitTypeArraysOffset = 1132;
constexpr int kNullTypePartCount = 9;
constexpr int kRecordEndUnknown = 1;
// The flight model divides by (top speed x 0.01 - 0.2) and by the ceiling:
// stored values at or below these limits are raised to them. Its thrust
// grows with the top speed: stored values above the highest are lowered to it.
constexpr float kMinimumTopSpeed = 21.0f;
constexpr float kMaximumTopSpeed = 10000.0f;
constexpr float kMinimumCeiling = 1.0f;
// A unit stands its model's lowest corner above the ground and is followed
// from its radius away: a stored box or radius beyond this many metres (or
// not finite) is damage, and is limited to it (or taken as 0).
constexpr float kMaximumModelExtent = 1000.0f;

struct UnitPart {
    Vector3 position;  // model coordinates
    Vector3 angles;    // only z: the mount angle of a rotor, radians
    Vector3 scale;
    uint32_t flags = 0;  // UnitPartFlag bits
};

// The 56-byte parameter block; the words the program does not use are kept
// as stored.
struct UnitTypeParameters {
    int32_t word0 = 40;
    uint8_t unused4[16] = {};
    float maxSpeed = 1000.0f;  // metres per second
    uint8_t unused24[4] = {};
    float agility = 1.0f;
    float unused32 = 3.0f;
    int32_t side = -1;
    uint8_t unused40[4] = {};
    float ceiling = 50.0f;  // metres
    float range = 3000.0f;  // metres
    float unused52 = 5.0f;

    bool read(ByteReader& in);
    void write(ByteWriter& out) const;
};

// An empty per-model record for each model whose extension flag is set.
class UnitModelExtension {
public:
    virtual ~UnitModelExtension();
};

class UnitType {
public:
    UnitType() = default;
    virtual ~UnitType();
    UnitType(const UnitType&) = delete;
    UnitType& operator=(const UnitType&) = delete;

    // The built-in type 0, "null.cu": the default body, smoke and fire.
    void buildNullType();

    // One unit-type record at the reader's position (which it leaves where
    // it was); its meshes go into library. Returns 0 with the bytes the
    // record takes; -1 with the stored record size when the magic differs
    // or the record does not fit in what remains (the type then stays
    // without name, models or parts); kRecordEndUnknown when the record was
    // read but its sub-pack has another magic, so nothing tells where the
    // next record starts.
    int readRecord(ByteReader in, ModelLibrary& library, uint32_t& consumed);

    // The library index drawn at a level of detail (0 to 3): with two levels
    // model 1 only at level 3, else the level itself up to the last model;
    // always one of the type's models, the default body when it has none.
    int modelForLevel(int level) const;
    void drawModel(RenderDevice& device, int level, const ModelLibrary& library) const;

    // 0 with the record offset and length of the whole sub-pack when one of
    // its entries is named name; -1 otherwise.
    int findSubPackItem(const char* name, uint32_t& offset, uint32_t& length) const;

    // A new unit of this type's kind (kind 1 a plain unit, 2 to 5 an
    // aircraft; none for any other kind), with the radius and the lowest
    // corner of the type's first model (within kMaximumModelExtent). The
    // caller sets its type.
    void createUnit(std::unique_ptr<Unit>& out, const ModelLibrary& library) const;

    // Whether the kind makes a unit at all (1 plain, 2 to 5 aircraft).
    bool makesUnits() const { return kind >= kUnitPlain && kind <= kUnitAircraftLast; }

    char name[kUnitTypeNameSize] = {};
    int32_t lodCount = 0;
    int32_t kind = 0;
    int32_t modelCount = 0;
    std::vector<int> modelIndices;
    std::vector<std::string> modelNames;
    std::vector<std::array<uint8_t, kUnitModelExtraSize>> modelExtras;
    std::vector<std::unique_ptr<UnitModelExtension>> extensions;  // null where the flag is clear
    int32_t partCount = 0;
    std::vector<UnitPart> parts;
    UnitTypeParameters parameters;
    uint32_t recordLength = 0;
    int32_t hasModelBlock = 0;
    uint32_t modelBlockOffset = 0;
    uint32_t subPackCount = 0;
    uint32_t subPackOffset = 0;
    std::vector<PackIndexEntry> subPackEntries;
};
