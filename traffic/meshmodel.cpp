/*
 * Builds mesh models in two ways, from stored bytes or from formulas, and hands them to a render
 * device. For a stored mesh, readRecord takes the fixed-size header with its subset count, then
 * readSubsets uses that count to read materials, vertices and indices. The built-in shapes start
 * with clearSubsets, compute rings of vertices around +y, turn them to +x and end in
 * addBuiltSubset. Both ways fill parallel per-subset lists that share one index. Textures are kept
 * as names until restoreTextures loads them, and draw and drawColoured then walk the plain and the
 * coloured vertices.
 */
#include "traffic/meshmodel.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "traffic/trafficfiles.h"

namespace {

// Opaque grey, and the same grey with a zero alpha byte so that another alpha can be or-ed in.
constexpr uint32_t kDiscColour = 0xFF505050u;
constexpr uint32_t kDiscRgb = 0x505050u;

MeshMaterial makeMaterial(const float (&diffuse)[4], const float (&ambient)[4], const float (&specular)[4],
                          const float (&emissive)[4], float power) {
    MeshMaterial m;
    std::memcpy(m.diffuse, diffuse, sizeof m.diffuse);
    std::memcpy(m.ambient, ambient, sizeof m.ambient);
    std::memcpy(m.specular, specular, sizeof m.specular);
    std::memcpy(m.emissive, emissive, sizeof m.emissive);
    m.power = power;
    return m;
}

// The built-in meshes are made around +y and then turned to point along +x.
template <typename V>
void quarterTurn(std::vector<V>& vertices) {
    // (x, y) becomes (y, -x), so the point (0, 1) lands on (1, 0). This is a rotation, not a
    // mirror, so triangle winding survives it. The old x must be saved first because v.x is
    // overwritten before v.y is computed.
    for (V& v : vertices) {
        const float x = v.x, nx = v.nx;
        v.x = v.y;
        v.y = -x;
        v.nx = v.ny;
        v.ny = -nx;
    }
}

void addTriangle(std::vector<uint16_t>& out, int a, int b, int c) {
    out.push_back(uint16_t(a));
    out.push_back(uint16_t(b));
    out.push_back(uint16_t(c));
}

// The triangles of a fan or a ring pair, then the same ones wound the other way.
void addBothSides(std::vector<uint16_t>& out, const std::vector<uint16_t>& triangles) {
    // The source list must not be out itself, since a vector cannot insert its own range. Swapping
    // the last two corners reverses the winding: (0, 1, 2) is followed by (0, 2, 1).
    out.insert(out.end(), triangles.begin(), triangles.end());
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        addTriangle(out, triangles[t], triangles[t + 2], triangles[t + 1]);
}

// Triangles from the hub to each neighbouring pair of ring vertices, the last one joining the
// ring's end to its start. With hub 0, first 1 and ringSize 16 they run from (0, 1, 2) to (0, 15,
// 16), then (0, 16, 1).
std::vector<uint16_t> fan(int hub, int first, int ringSize) {
    std::vector<uint16_t> out;
    for (int j = first; j < first + ringSize - 1; ++j) addTriangle(out, hub, j, j + 1);
    addTriangle(out, hub, first + ringSize - 1, first);
    return out;
}

// Quads between the ring starting at upper - ringSize and the one at upper,
// the last closing on the ring's first vertex.
std::vector<uint16_t> ringPair(int upper, int ringSize) {
    std::vector<uint16_t> out;
    // With upper 17 and ringSize 16 the rings are 1 to 16 and 17 to 32. At c = 32 next wraps to
    // 17, which gives (16, 32, 17) and (16, 17, 1).
    for (int c = upper; c < upper + ringSize; ++c) {
        const int next = c + 1 < upper + ringSize ? c + 1 : upper;
        addTriangle(out, c - ringSize, c, next);
        addTriangle(out, c - ringSize, next, next - ringSize);
    }
    return out;
}

// One ring of a disc before the quarter turn. normalHeight is the y part of a unit normal, so it
// must stay within -1 to 1 or the square root in addDiscRings has no real result.
struct DiscRing {
    float radius, height, normalHeight;
};

// Appends the rings one after another. The caller has already pushed the hub as vertex 0, so ring
// k, counted from 1, starts at index 1 + ringSize * (k - 1); fan, ringPair and shadeBlades rely on
// that layout.
void addDiscRings(std::vector<ColouredMeshVertex>& out, const DiscRing* rings, int ringCount, int ringSize,
                  float angleStep) {
    for (int k = 1; k <= ringCount; ++k) {
        const DiscRing& r = rings[k - 1];
        // The horizontal share that gives the normal length 1: a normalHeight of 0.8 leaves 0.6 to
        // spread over x and z.
        const float w = std::sqrt(1 - r.normalHeight * r.normalHeight);
        for (int j = 0; j < ringSize; ++j) {
            const float p = -float(j) * angleStep;
            out.push_back({r.radius * std::cos(p), r.height, r.radius * std::sin(p), w * std::cos(p), r.normalHeight,
                           w * std::sin(p), kDiscColour, p, float(k)});
        }
    }
}

// Blades: the outer rings' colours carry an alpha that follows sin(j x step).
void shadeBlades(std::vector<ColouredMeshVertex>& vertices, int firstRing, int ringSize, float base, float step) {
    for (int q = 0; q < 2; ++q) {
        for (int j = 0; j < ringSize; ++j) {
            // The factor 1 + sin runs from 0 to 2, so base 0.5 peaks at 85 on the first ring and
            // 34 on the second, fading outwards. base must be at least 0.3, or the second ring's
            // alpha turns negative before the unsigned conversion.
            const float alpha = (base - 0.3f * float(q)) * (1 + std::sin(float(j) * step)) * 85;
            const uint32_t a = uint32_t(int(alpha));
            vertices[size_t(1 + ringSize * (firstRing - 1 + q) + j)].diffuse = kDiscRgb | a << 24;
        }
    }
}

const MeshMaterial kDiscMaterial = makeMaterial({0.395f, 0.39f, 0.39f, 0.899f}, {0.2f, 0.2f, 0.2f, 0.92f},
                                                {0.5f, 0.5f, 0.5f, 0.5f}, {0.09f, 0.09f, 0.09f, 1.0f}, 40);

}  // namespace

// Returns a unit vector in every case. Replaced normals point along the diagonal, about 0.577 on
// each axis.
Vector3 repairedNormal(float nx, float ny, float nz) {
    // Only x is tested against the unit range, as the stored meshes expect;
    // a normal without a direction is repaired too rather than made NaN.
    double x = nx, y = ny, z = nz;
    // Written as a negated range test so that NaN fails it too. The limits are exclusive: an x of
    // exactly 1 or -1 is also replaced.
    if (!(nx > -1 && nx < 1)) x = y = z = 0.1;
    double len = std::sqrt(x * x + y * y + z * z);
    // Catches a zero vector as well as NaN or infinity in y or z, which the test on x lets
    // through.
    if (!(len > 0) || !std::isfinite(len)) {
        x = y = z = 0.1;
        len = std::sqrt(0.03);
    }
    return {float(x / len), float(y / len), float(z / len)};
}

MeshModel::~MeshModel() = default;

// Empties the lists together so their indices stay in step. Name, bounds and record totals are
// left alone. No factory is available here, so textures are given back through releaseTextures
// beforehand.
void MeshModel::clearSubsets() {
    subsetCount = 0;
    textures.clear();
    textureNames.clear();
    materials.clear();
    subsetVertexCounts.clear();
    subsetVertices.clear();
    subsetIndexCounts.clear();
    subsetIndices.clear();
    subsetColouredVertices.clear();
}

// Reads through a second reader and into locals, so a short record returns false with both the
// model and in unchanged. After success subsetCount is only the record's claim; the lists do not
// match it until readSubsets succeeds, so drawing has to wait for that.
bool MeshModel::readRecord(ByteReader& in) {
    ByteReader r(in.current(), in.remaining());
    r.skip(4);
    const uint32_t size = r.u32();
    char field[kMeshNameSize];
    r.readBytes(field, sizeof field);
    const int32_t subsets = r.i32();
    float box[9];
    for (float& f : box) f = r.f32();
    const int32_t vertices = r.i32();
    const int32_t indices = r.i32();
    const float rad = r.f32();
    r.skip(28);
    if (!r.ok()) return false;
    // Advances by the fixed record size, not by the size field found in the data, which is merely
    // stored.
    in.skip(kMeshRecordSize);
    recordSize = size;
    copyBoundedName(name, sizeof name, boundedName(field, sizeof field));
    subsetCount = subsets;
    boundsMin = {box[0], box[1], box[2]};
    boundsCentre = {box[3], box[4], box[5]};
    boundsMax = {box[6], box[7], box[8]};
    vertexCount = vertices;
    indexCount = indices;
    radius = rad;
    return true;
}

// Needs subsetCount from readRecord. Returns 0 and sets consumed to the bytes used, or returns -1
// with the model, in and consumed untouched.
int MeshModel::readSubsets(ByteReader& in, size_t& consumed) {
    const int32_t n = subsetCount;
    ByteReader r(in.current(), in.remaining());
    // Each subset has two 4-byte counts ahead of the subset data. Checking them against the
    // remaining bytes before the vectors are sized keeps a huge count from causing a huge
    // allocation.
    if (n < 0 || uint64_t(n) * 8 > r.remaining()) return -1;
    std::vector<int32_t> indexCounts(static_cast<size_t>(n)), vertexCounts(static_cast<size_t>(n));
    for (int32_t& c : indexCounts) c = r.i32();
    for (int32_t& c : vertexCounts) c = r.i32();

    // Collects the subsets aside, so a failure halfway through leaves the current lists whole.
    MeshModel kept;
    for (int32_t s = 0; s < n; ++s) {
        const int32_t nv = vertexCounts[size_t(s)];
        const int32_t ni = indexCounts[size_t(s)];
        if (nv < 0 || ni < 0) return -1;
        // Computed in 64 bits, because counts near the 32-bit limit would overflow a 32-bit
        // product. For 100 vertices and 300 indices it is the header plus 100 vertex sizes plus
        // 600 bytes.
        const uint64_t need = kMeshSubsetHeaderSize + uint64_t(nv) * sizeof(MeshVertex) + uint64_t(ni) * 2;
        if (need > r.remaining()) return -1;

        char textureField[kMeshTextureNameSize];
        r.readBytes(textureField, sizeof textureField);
        r.skip(4);
        MeshMaterial material;
        for (float& f : material.diffuse) f = r.f32();
        for (float& f : material.ambient) f = r.f32();
        for (float& f : material.specular) f = r.f32();
        for (float& f : material.emissive) f = r.f32();
        material.power = r.f32();
        r.skip(8);
        std::vector<MeshVertex> vertices(static_cast<size_t>(nv));
        for (MeshVertex& v : vertices) {
            v.x = r.f32(), v.y = r.f32(), v.z = r.f32();
            const float nx = r.f32(), ny = r.f32(), nz = r.f32();
            const Vector3 normal = repairedNormal(nx, ny, nz);
            v.nx = normal.x, v.ny = normal.y, v.nz = normal.z;
            v.u = r.f32(), v.v = r.f32();
        }
        std::vector<uint16_t> indices(static_cast<size_t>(ni));
        bool inside = true;
        // Goes on reading after a bad index so that r ends at the start of the next subset, which
        // the continue below depends on.
        for (uint16_t& i : indices) {
            r.readU16(i);
            inside = inside && i < nv;
        }
        if (!r.ok()) return -1;
        if (!inside) continue;  // an index past the vertices: the subset is dropped

        // A texture name that is not a plain base name never reaches a lookup.
        std::string texture = boundedName(textureField, sizeof textureField);
        // Clearing only the name keeps the subset: it is still drawn, and restoreTextures loads
        // nothing for it.
        if (!texture.empty() && !isPlainBaseName(texture.c_str())) texture.clear();
        kept.textures.emplace_back();
        kept.textureNames.push_back(std::move(texture));
        kept.materials.push_back(material);
        kept.subsetVertexCounts.push_back(nv);
        kept.subsetVertices.push_back(std::move(vertices));
        kept.subsetIndexCounts.push_back(ni);
        kept.subsetIndices.push_back(std::move(indices));
        ++kept.subsetCount;
    }

    // Moved list by list because assigning kept as a whole would also replace the name, bounds and
    // radius read by readRecord. The count may now be lower than the record's, since dropped
    // subsets are not included.
    subsetCount = kept.subsetCount;
    textures = std::move(kept.textures);
    textureNames = std::move(kept.textureNames);
    materials = std::move(kept.materials);
    subsetVertexCounts = std::move(kept.subsetVertexCounts);
    subsetVertices = std::move(kept.subsetVertices);
    subsetIndexCounts = std::move(kept.subsetIndexCounts);
    subsetIndices = std::move(kept.subsetIndices);
    // Stored subsets have no coloured vertices; with this list empty, drawColoured does nothing.
    subsetColouredVertices.clear();
    consumed = r.position();
    in.skip(consumed);
    return 0;
}

// Takes nine draws per material, in the order diffuse, specular, ambient; changing the order
// changes the colours that a given random sequence produces. Alpha, emissive and power keep their
// values.
void MeshModel::randomizeMaterials(RandomSource& random) {
    // Maps -32768 to 0, 0 to about 0.5 and 32767 to 1.
    auto next = [&random] { return float(random.next() + 32768) / 65535.0f; };
    for (MeshMaterial& m : materials) {
        for (int k = 0; k < 3; ++k) m.diffuse[k] = next();
        for (int k = 0; k < 3; ++k) m.specular[k] = next();
        for (int k = 0; k < 3; ++k) m.ambient[k] = next();
    }
}

// Callers fill one of the two vertex lists and pass the other empty. Both are stored, so index 0
// is valid in each. Since subsetCount is set to 1 rather than raised, clearSubsets has to run
// first.
void MeshModel::addBuiltSubset(std::vector<MeshVertex> vertices, std::vector<ColouredMeshVertex> coloured,
                               std::vector<uint16_t> indices, const MeshMaterial& material) {
    // The counts are taken before the vectors are moved from.
    const int32_t nv = int32_t(vertices.empty() ? coloured.size() : vertices.size());
    const int32_t ni = int32_t(indices.size());
    textures.emplace_back();
    textureNames.emplace_back();
    materials.push_back(material);
    subsetVertexCounts.push_back(nv);
    subsetVertices.push_back(std::move(vertices));
    subsetColouredVertices.push_back(std::move(coloured));
    subsetIndexCounts.push_back(ni);
    subsetIndices.push_back(std::move(indices));
    subsetCount = 1;
    vertexCount = nv;
    indexCount = ni;
}

// A sphere of radius 0.5 with a flat plate attached. Vertex 0 is the lower pole, 1 to 112 are
// seven rings of 16, 113 is the upper pole and 114 to 117 are the plate's corners. The index code
// below uses these numbers directly.
void MeshModel::buildDefaultBody() {
    clearSubsets();
    copyBoundedName(name, sizeof name, "122.x");
    std::vector<MeshVertex> v;
    v.push_back({0, -0.5f, 0, 0, -1, 0, 0, 0});
    for (int a = 1; a <= 7; ++a) {
        // Latitude in steps of an eighth of pi, from about -1.178 at a = 1 through about 0 at a =
        // 4 to about 1.178 at a = 7; the poles are separate vertices.
        const float t = float(a) * 0.39269876f - 1.570795f;
        for (int j = 0; j < 16; ++j) {
            const float p = float(j) * 0.3927f;
            v.push_back({0.5f * std::cos(t) * std::cos(p), 0.5f * std::sin(t), 0.5f * std::cos(t) * std::sin(p),
                         std::cos(p), std::sin(t), std::sin(p), p, t});
        }
    }
    v.push_back({0, 0.5f, 0, 0, 1, 0, 0, 0});
    for (const Vector3& p :
         {Vector3{0, 0, -0.5f}, Vector3{0, 0, 0.5f}, Vector3{0, -0.75f, -0.4f}, Vector3{0, -0.75f, 0.4f}}) {
        v.push_back({p.x, p.y, p.z, 0, 1, 0, 0, 0});
    }
    quarterTurn(v);

    std::vector<uint16_t> i = fan(0, 1, 16);
    for (int b = 17; b <= 97; b += 16) {
        const std::vector<uint16_t> pair = ringPair(b, 16);
        i.insert(i.end(), pair.begin(), pair.end());
    }
    // The upper cap has the pole as the middle corner so that it winds outwards like the rings
    // below; fan(113, 97, 16) would wind it the other way.
    for (int k = 98; k <= 112; ++k) addTriangle(i, k - 1, 113, k);
    addTriangle(i, 112, 113, 97);
    // The plate is a single flat quad, so each triangle is listed in both windings to be seen from
    // either side.
    addTriangle(i, 114, 115, 116);
    addTriangle(i, 116, 115, 114);
    addTriangle(i, 115, 116, 117);
    addTriangle(i, 117, 116, 115);

    addBuiltSubset(std::move(v), {}, std::move(i),
                   makeMaterial({0.995f, 0.99f, 0.79f, 0.899f}, {0.2f, 0.2f, 0.2f, 0.92f}, {0, 0, 0, 0},
                                {0.599f, 0.49f, 0.39f, 1.0f}, 40));
    boundsMin = {-0.5f, -0.5f, -0.5f};
    boundsCentre = {0, 0, 0};
    boundsMax = {0.5f, 0.5f, 0.5f};
    radius = 1.0f;
}

// A hub and five rings of 16, 81 vertices in all. The inner three rings stay opaque and form the
// raised centre; the outer two carry the blade alpha.
void MeshModel::buildPropellerDisc() {
    clearSubsets();
    copyBoundedName(name, sizeof name, "pull.x");
    std::vector<ColouredMeshVertex> v;
    v.push_back({0, 0.3f, 0, 0, 1, 0, kDiscColour, 0, 0});
    static const DiscRing kRings[5] = {
        {0.05f, 0.27f, 0.8f}, {0.09f, 0.225f, 0.3f}, {0.12f, 0.15f, 0.1f}, {0.13f, 0, 0.05f}, {1.0f, 0, 0}};
    addDiscRings(v, kRings, 5, 16, 0.39269876f);
    // A step of a quarter turn repeats every four vertices, so 16 vertices show four blades, with
    // ring 4 peaking at j = 1, 5, 9 and 13.
    shadeBlades(v, 4, 16, 0.5f, 1.5707963f);
    quarterTurn(v);

    std::vector<uint16_t> i;
    addBothSides(i, fan(0, 1, 16));
    for (int e = 17; e <= 65; e += 16) addBothSides(i, ringPair(e, 16));

    addBuiltSubset({}, std::move(v), std::move(i), kDiscMaterial);
    boundsMin = {-1, -0.3f, -1};
    boundsCentre = {0, 0, 0};
    boundsMax = {1, 0.3f, 1};
    radius = 1.5f;
}

// The same scheme with three rings of 32, vertices 0 to 96, followed by a six-sided mast at 97 to
// 108. The blade step of an eighth of a turn over 32 vertices again gives four blades.
void MeshModel::buildRotorDisc() {
    clearSubsets();
    copyBoundedName(name, sizeof name, "Propeller2.x");
    std::vector<ColouredMeshVertex> v;
    v.push_back({0, 0.015f, 0, 0, 1, 0, kDiscColour, 0, 0});
    static const DiscRing kRings[3] = {{0.05f, 0.006f, 0.8f}, {0.09f, 0, 0.05f}, {1.0f, 0, 0}};
    addDiscRings(v, kRings, 3, 32, 0.19634938f);
    shadeBlades(v, 2, 32, 0.4f, 0.7853981f);
    // The mast: six pairs of a lower and an upper vertex.
    for (int s = 0; s < 6; ++s) {
        const float a = float(s) * 1.0466667f;
        // The alpha alternates between 0 and 102 around the mast and is opposite at its two ends,
        // so each side face blends diagonally.
        const uint32_t lowerAlpha = s % 2 ? 102 : 0;
        const uint32_t upperAlpha = s % 2 ? 0 : 102;
        v.push_back({0.05f * std::cos(a), -0.1f, 0.05f * std::sin(a), std::cos(a), 0, std::sin(a),
                     kDiscRgb | lowerAlpha << 24, a, 1});
        v.push_back({0.05f * std::cos(a), 0, 0.05f * std::sin(a), std::cos(a), 0, std::sin(a),
                     kDiscRgb | upperAlpha << 24, a, 0});
    }
    quarterTurn(v);

    std::vector<uint16_t> i;
    addBothSides(i, fan(0, 1, 32));
    for (int e = 33; e <= 65; e += 32) addBothSides(i, ringPair(e, 32));
    // Pair s has its lower vertex at 97 + 2s and its upper one at 98 + 2s. Five faces join
    // neighbouring pairs, and the two triangles after the loop close pair 5 (107, 108) onto pair 0
    // (97, 98). Unlike the disc, the mast has one winding only.
    for (int s = 0; s < 5; ++s) {
        const int h = 97 + 2 * s;
        addTriangle(i, h, h + 1, h + 3);
        addTriangle(i, h, h + 3, h + 2);
    }
    addTriangle(i, 107, 108, 98);
    addTriangle(i, 107, 98, 97);

    addBuiltSubset({}, std::move(v), std::move(i), kDiscMaterial);
    boundsMin = {-1, -0.3f, -1};
    boundsCentre = {0, 0, 0};
    boundsMax = {1, 0.3f, 1};
    radius = 1.5f;
}

namespace {

template <typename V>
void drawSubset(RenderDevice& device, const std::vector<V>& vertices, const std::vector<uint16_t>& indices,
                uint32_t format) {
    // Skips a subset that lacks this kind of vertex, as happens when draw meets a built disc. The
    // format flags passed in must describe the layout of V, whose size is used as the stride.
    if (vertices.empty() || indices.size() < 3) return;
    device.drawTriangles(
        {vertices.data(), int(vertices.size()), int(sizeof(V)), format, indices.data(), int(indices.size() / 3)});
}

}  // namespace

// Releases each slot before loading, so it can be called again without losing track of an earlier
// texture. Subsets without a name, including the built-in shapes, end up with a released slot.
void MeshModel::restoreTextures(TextureFactory& factory) {
    for (int s = 0; s < subsetCount; ++s) {
        BoundTexture& slot = textures[size_t(s)];
        releaseBoundTexture(factory, slot);
        const std::string& texture = textureNames[size_t(s)];
        if (!texture.empty()) slot = loadBoundTexture(factory, texture.c_str(), 1, kFormatA8R8G8B8);
    }
}

// The names are kept, so restoreTextures can load the textures again later.
void MeshModel::releaseTextures(TextureFactory& factory) {
    for (BoundTexture& slot : textures) releaseBoundTexture(factory, slot);
}

// Material and texture are set for each subset, so nothing carries over from the one before.
void MeshModel::draw(RenderDevice& device) const {
    for (int s = 0; s < subsetCount; ++s) {
        device.setMaterial(materials[size_t(s)]);
        device.setTexture(0, textures[size_t(s)].bound);
        drawSubset(device, subsetVertices[size_t(s)], subsetIndices[size_t(s)],
                   kFormatPosition | kFormatNormal | kFormatOneTexture);
    }
}

// Sets neither material nor texture, so the caller's device state applies.
void MeshModel::drawColoured(RenderDevice& device) const {
    // The second bound is needed because readSubsets leaves the coloured list empty while
    // subsetCount may be above zero.
    for (int s = 0; s < subsetCount && size_t(s) < subsetColouredVertices.size(); ++s)
        drawSubset(device, subsetColouredVertices[size_t(s)], subsetIndices[size_t(s)],
                   kFormatPosition | kFormatNormal | kFormatDiffuse | kFormatOneTexture);
}
