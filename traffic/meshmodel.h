// One named mesh of the air traffic: subsets with their own texture,
// material, vertices and 16-bit triangle-list indices, drawn from user memory.
// The stored form (a mesh entry of a model block) and the three meshes built
// by code (the default body, the propeller disc and the rotor disc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "coms/bytestream.h"
#include "coms/crtrandom.h"
#include "coms/textureloader.h"
#include "drawing/mathlib.h"
#include "drawing/renderdevice.h"

constexpr uint32_t kMeshRecordSize = 104;
constexpr size_t kMeshNameSize = 16;
constexpr size_t kMeshTextureNameSize = 32;
constexpr size_t kMeshSubsetHeaderSize = 112;
constexpr size_t kMeshMaterialOffset = 36;  // within a subset entry

// XYZ | NORMAL | TEX1, 32 bytes: every stored mesh and the default body.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 32);

// XYZ | NORMAL | DIFFUSE | TEX1, 36 bytes: the propeller and rotor discs.
struct ColouredMeshVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(ColouredMeshVertex) == 36);

// Four colours of r, g, b, a, then the power, as stored.
using MeshMaterial = MaterialRecord;
static_assert(sizeof(MeshMaterial) == 68);

// The normal a stored vertex keeps: one whose x is not strictly inside
// (-1, 1), or that has no direction, becomes (0.1, 0.1, 0.1); then it is
// made unit length.
Vector3 repairedNormal(float nx, float ny, float nz);

class MeshModel {
public:
    MeshModel() = default;
    // Frees the arrays; textures are released by the library beforehand.
    virtual ~MeshModel();
    MeshModel(const MeshModel&) = delete;
    MeshModel& operator=(const MeshModel&) = delete;

    // A stored 104-byte mesh record: record size, name (cut to 15
    // characters when it has no NUL), subset count, box, totals and radius.
    bool readRecord(ByteReader& in);

    // The subset part of a mesh entry, right after its 104-byte record.
    // Every count is checked against the bytes left before anything is
    // copied; a subset with an index outside its vertices is dropped. Returns
    // 0 and the bytes consumed, or -1 (nothing kept) when the part does not
    // fit in what remains.
    int readSubsets(ByteReader& in, size_t& consumed);

    // Each subset with its material and texture.
    void draw(RenderDevice& device) const;
    // The discs: their own vertex colours; the caller's material and texture stay.
    void drawColoured(RenderDevice& device) const;
    // The subsets' named textures through factory; release gives them back to it.
    void restoreTextures(TextureFactory& factory);
    void releaseTextures(TextureFactory& factory);

    // Diffuse, specular, then ambient r, g, b of every subset from the
    // generator, each (value + 32768) / 65535.
    void randomizeMaterials(RandomSource& random);

    void buildDefaultBody();
    void buildPropellerDisc();
    void buildRotorDisc();

    uint32_t recordSize = kMeshRecordSize;
    char name[kMeshNameSize] = {};
    int32_t subsetCount = 0;
    Vector3 boundsMin;
    Vector3 boundsCentre;
    Vector3 boundsMax;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    float radius = 0;
    // Per subset, subsetCount entries each.
    std::vector<BoundTexture> textures;
    std::vector<std::string> textureNames;
    std::vector<MeshMaterial> materials;
    std::vector<int32_t> subsetVertexCounts;
    std::vector<std::vector<MeshVertex>> subsetVertices;
    std::vector<int32_t> subsetIndexCounts;
    std::vector<std::vector<uint16_t>> subsetIndices;
    // The discs keep their vertices here instead of subsetVertices.
    std::vector<std::vector<ColouredMeshVertex>> subsetColouredVertices;

private:
    void clearSubsets();
    void addBuiltSubset(std::vector<MeshVertex> vertices, std::vector<ColouredMeshVertex> coloured,
                        std::vector<uint16_t> indices, const MeshMaterial& material);
};
