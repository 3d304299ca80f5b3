/*
 * Turns meshes, packs and unit types held in memory into their binary layouts, field by field. A
 * unit pack holds unit-type records, and a record may embed a model block and a pack image, so the
 * larger writers call the smaller ones on the same ByteWriter. Sizes and offsets inside a record
 * or pack image count from its own first byte, so it can be written anywhere in the output. A
 * false from an inner writer ends the outer ones too.
 */
#include "traffic/trafficwriter.h"

#include <algorithm>
#include <cmath>

#include "traffic/modellibrary.h"
#include "traffic/packindex.h"
#include "traffic/unittypelibrary.h"

namespace {

bool writeName(ByteWriter& out, const std::string& name, size_t field) {
    // A name must leave room for at least one NUL, so a 16-byte field takes 15 characters. One
    // with a NUL inside would read back shorter and is refused.
    if (name.size() >= field || name.find('\0') != std::string::npos) return false;
    out.writeBytes(name.data(), name.size());
    out.writeZeros(field - name.size());
    return true;
}

void writeVector(ByteWriter& out, const Vector3& v) {
    out.writeF32(v.x);
    out.writeF32(v.y);
    out.writeF32(v.z);
}

void writeMaterial(ByteWriter& out, const MeshMaterial& m) {
    for (float f : m.diffuse) out.writeF32(f);
    for (float f : m.ambient) out.writeF32(f);
    for (float f : m.specular) out.writeF32(f);
    for (float f : m.emissive) out.writeF32(f);
    out.writeF32(m.power);
}

}  // namespace

void computeBounds(MeshSource& mesh) {
    bool any = false;
    Vector3 lo, hi;
    for (const MeshSubsetSource& s : mesh.subsets) {
        for (const MeshVertex& v : s.vertices) {
            // The first vertex of the whole mesh, not of each subset, starts the box. Starting
            // from the default values could stretch it to a point that no vertex has.
            if (!any) lo = hi = {v.x, v.y, v.z};
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
            any = true;
        }
    }
    mesh.boundsMin = lo;
    mesh.boundsMax = hi;
    mesh.boundsCentre = (lo + hi) * 0.5f;
    // The radius needs the finished centre, hence a second pass. Vertices at x = 0 and x = 2 on
    // one line along x give a centre of 1 and a radius of 1.
    float r = 0;
    for (const MeshSubsetSource& s : mesh.subsets) {
        for (const MeshVertex& v : s.vertices) r = std::max(r, length(Vector3{v.x, v.y, v.z} - mesh.boundsCentre));
    }
    mesh.radius = r;
}

// The bounds and radius are written as they stand in mesh, so computeBounds has to run first if
// the vertices have changed.
bool writeMeshEntry(ByteWriter& out, const MeshSource& mesh) {
    int64_t vertices = 0, indices = 0;
    for (const MeshSubsetSource& s : mesh.subsets) {
        vertices += int64_t(s.vertices.size());
        indices += int64_t(s.indices.size());
    }
    // The sums are 64-bit so that they cannot wrap before this test; once it passes, the counts of
    // the single subsets fit as well.
    if (vertices > INT32_MAX || indices > INT32_MAX) return false;
    out.writeU32(0);
    out.writeU32(kMeshRecordSize);
    if (!writeName(out, mesh.name, kMeshNameSize)) return false;
    out.writeI32(int32_t(mesh.subsets.size()));
    writeVector(out, mesh.boundsMin);
    writeVector(out, mesh.boundsCentre);
    writeVector(out, mesh.boundsMax);
    out.writeI32(int32_t(vertices));
    out.writeI32(int32_t(indices));
    out.writeF32(mesh.radius);
    out.writeZeros(28);
    // All index counts come first, then all vertex counts, and only then the subsets' data, where
    // the order is the reverse: vertices before indices. A subset of 4 vertices and 6 indices
    // takes 128 + 12 bytes for these.
    for (const MeshSubsetSource& s : mesh.subsets) out.writeI32(int32_t(s.indices.size()));
    for (const MeshSubsetSource& s : mesh.subsets) out.writeI32(int32_t(s.vertices.size()));
    for (const MeshSubsetSource& s : mesh.subsets) {
        if (!writeName(out, s.texture, kMeshTextureNameSize)) return false;
        out.writeZeros(4);
        writeMaterial(out, s.material);
        out.writeZeros(8);
        for (const MeshVertex& v : s.vertices) {
            for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v}) out.writeF32(f);
        }
        for (uint16_t i : s.indices) out.writeU16(i);
    }
    return out.ok();
}

bool writeModelBlock(ByteWriter& out, const std::vector<MeshSource>& meshes) {
    out.writeZeros(kModelBlockCountOffset);
    out.writeU32(uint32_t(meshes.size()));
    out.writeZeros(kModelBlockHeaderSize - kModelBlockCountOffset - 4);
    for (const MeshSource& m : meshes) {
        if (!writeMeshEntry(out, m)) return false;
    }
    return out.ok();
}

bool writePackImage(ByteWriter& out, const std::vector<PackItem>& items) {
    if (items.size() > kPackIndexMaxEntries) return false;
    // The header carries the total, so it is added up before anything is written. Its 32-bit limit
    // also covers each offset and item size cast below.
    uint64_t total = kPackIndexHeaderSize + uint64_t(items.size()) * kPackIndexEntrySize;
    const uint64_t dataStart = total;
    for (const PackItem& item : items) total += item.bytes.size();
    if (total > UINT32_MAX) return false;
    out.writeU32(packIndexMagic());
    out.writeU32(uint32_t(total));
    out.writeU32(uint32_t(items.size()));
    uint64_t offset = dataStart;
    for (const PackItem& item : items) {
        if (!writeName(out, item.name, kPackIndexNameSize)) return false;
        // Offsets count from the start of the image. Items of 10 and 20 bytes lie at dataStart and
        // dataStart + 10, and the total is dataStart + 30; the item bytes must follow in this same
        // order without gaps.
        out.writeU32(uint32_t(offset));
        out.writeU32(uint32_t(item.bytes.size()));
        offset += item.bytes.size();
    }
    for (const PackItem& item : items) out.writeBytes(item.bytes.data(), item.bytes.size());
    return out.ok();
}

bool writeUnitTypeRecord(ByteWriter& out, const UnitTypeSource& type) {
    const size_t start = out.written();
    const size_t m = type.modelNames.size();
    out.writeU32(kUnitTypeMagic);
    out.writeU32(0);  // the record size, patched below
    out.writeU32(0);
    if (!writeName(out, type.name, kUnitTypeNameSize)) return false;
    out.writeI32(type.lodCount);
    out.writeI32(0);
    out.writeI32(type.kind);
    out.writeI32(int32_t(m));
    out.writeZeros(16);
    out.writeI32(int32_t(type.parts.size()));
    out.writeZeros(4);
    type.parameters.write(out);
    // Fills up to the fixed place of the model block flag. This relies on the parameters having
    // written exactly kUnitTypeParametersSize bytes; otherwise every later field would shift.
    out.writeZeros(kUnitTypeModelBlockFlagOffset - kUnitTypeParametersOffset - kUnitTypeParametersSize);
    out.writeI32(type.withModelBlock ? 1 : 0);
    out.writeZeros(4);
    out.writeI32(type.withSubPack ? 1 : 0);
    out.writeZeros(8);
    for (size_t i = 0; i < m; ++i) out.writeI32(0);
    for (const std::string& n : type.modelNames) {
        if (!writeName(out, n, kUnitModelNameSize)) return false;
    }
    out.writeZeros(m * kUnitModelExtraSize);
    for (const UnitPart& p : type.parts) {
        writeVector(out, p.position);
        writeVector(out, p.angles);
        writeVector(out, p.scale);
        out.writeU32(p.flags);
    }
    // The index is tested before the flag is read, as the list may be shorter than the models:
    // three models with one set flag give 1, 0, 0.
    for (size_t i = 0; i < m; ++i) out.writeU32(i < type.extensionFlags.size() && type.extensionFlags[i] ? 1 : 0);
    // The two blocks follow under the same conditions as the flags written above, so a flag of 1
    // goes with a block. Meshes or items without their flag are left out.
    if (type.withModelBlock && !writeModelBlock(out, type.meshes)) return false;
    if (type.withSubPack && !writePackImage(out, type.subPack)) return false;
    const size_t length = out.written() - start;
    if (length > UINT32_MAX) return false;
    // The size is known only now and includes the embedded blocks. It goes 4 bytes past start, not
    // past the beginning of the output, because records follow one another in a pack.
    out.patchU32(start + 4, uint32_t(length));
    return out.ok();
}

bool writeUnitPack(ByteWriter& out, const std::vector<UnitTypeSource>& types, size_t gap) {
    out.writeZeros(kUnitPackCountOffset);
    out.writeU32(uint32_t(types.size()));
    out.writeZeros(kUnitPackHeaderSize - kUnitPackCountOffset - 4);
    // Filler that never holds the record magic.
    for (size_t i = 0; i < gap; ++i) out.writeU8(uint8_t(0x20 + i % 64));
    for (const UnitTypeSource& t : types) {
        if (!writeUnitTypeRecord(out, t)) return false;
    }
    return out.ok();
}
