// Writes the air traffic's file formats (for the unit-pack tool and test
// fixtures): mesh entries and model blocks, the pack format of "texpk.dat"
// and of sub-packs, unit-type records and unit packs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "coms/bytestream.h"
#include "traffic/meshmodel.h"
#include "traffic/trafficfiles.h"
#include "traffic/unittype.h"

struct MeshSubsetSource {
    std::string texture;  // at most 31 characters, empty for none
    MeshMaterial material;
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

struct MeshSource {
    std::string name;  // at most 15 characters
    std::vector<MeshSubsetSource> subsets;
    Vector3 boundsMin, boundsCentre, boundsMax;
    float radius = 0;
};

// The box around every vertex and the radius of the sphere around its
// centre that holds them.
void computeBounds(MeshSource& mesh);

struct PackItem {
    std::string name;  // at most 15 characters
    ByteBuffer bytes;
};

struct UnitTypeSource {
    std::string name;  // at most 31 characters
    int32_t lodCount = 1;
    int32_t kind = kUnitAircraftFirst;
    std::vector<std::string> modelNames;  // each at most 15 characters
    std::vector<bool> extensionFlags;     // per model; missing ones are clear
    std::vector<UnitPart> parts;
    UnitTypeParameters parameters;
    bool withModelBlock = false;
    std::vector<MeshSource> meshes;  // the model block
    bool withSubPack = false;
    std::vector<PackItem> subPack;
};

// Each returns false, having written an unknown part, when a name or count
// does not fit its field.
bool writeMeshEntry(ByteWriter& out, const MeshSource& mesh);
bool writeModelBlock(ByteWriter& out, const std::vector<MeshSource>& meshes);
// Header, entries and items in the order given.
bool writePackImage(ByteWriter& out, const std::vector<PackItem>& items);
bool writeUnitTypeRecord(ByteWriter& out, const UnitTypeSource& type);
// The 136-byte header, gap filler bytes, then the records.
bool writeUnitPack(ByteWriter& out, const std::vector<UnitTypeSource>& types, size_t gap = 0);
