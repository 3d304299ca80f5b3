/*
 * Checks how meshes get into a ModelLibrary and out to a device. Blocks are built by the fixtures,
 * sometimes damaged byte by byte, read back through loadModelBlock and compared with their source.
 * The remaining tests look at the three built-in meshes, lookup by name, random materials, the
 * limit on the number of meshes and the draw calls a recording device receives. Since the built-in
 * meshes take indices 0 to 2, the first mesh loaded from a block is number 3 throughout.
 */
#include "traffic/meshmodel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "coms/crtrandom.h"
#include "drawing/recordingdevice.h"
#include "tests/traffic/trafficfixtures.h"
#include "traffic/modellibrary.h"

namespace {

using fixtures::mesh;
using fixtures::modelBlock;

// A tolerance of 0 asks for equal values. A NaN fails at any tolerance, which the normal tests
// rely on.
void expectNear(const Vector3& got, const Vector3& want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Compares a loaded model with the source it was written from, subset by subset. The assertions
// leave only this helper, so a caller carries on after a mismatch.
void expectSameSubsets(const MeshModel& got, const MeshSource& want) {
    ASSERT_EQ(got.subsetCount, int(want.subsets.size())) << want.name;
    for (size_t s = 0; s < want.subsets.size(); ++s) {
        const MeshSubsetSource& w = want.subsets[s];
        EXPECT_EQ(got.textureNames[s], w.texture);
        // Loading a block stores texture names only; the textures themselves stay null until they
        // are restored for a device.
        EXPECT_EQ(got.textures[s].texture, nullptr);
        // A bytewise comparison covers the whole material, including parts the tests do not name.
        EXPECT_EQ(std::memcmp(&got.materials[s], &w.material, sizeof w.material), 0) << want.name << " subset " << s;
        EXPECT_EQ(got.subsetVertexCounts[s], int(w.vertices.size()));
        EXPECT_EQ(got.subsetIndexCounts[s], int(w.indices.size()));
        // Checked on the stored list as well as on the count above, because the loop indexes that
        // list.
        ASSERT_EQ(got.subsetVertices[s].size(), w.vertices.size());
        for (size_t v = 0; v < w.vertices.size(); ++v) {
            const MeshVertex& a = got.subsetVertices[s][v];
            const MeshVertex& b = w.vertices[v];
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.u == b.u && a.v == b.v) << "vertex " << v;
            EXPECT_EQ(a.nx, b.nx);  // unit normals come back as stored
            EXPECT_EQ(a.ny, b.ny);
            EXPECT_EQ(a.nz, b.nz);
        }
        EXPECT_EQ(got.subsetIndices[s], w.indices);
    }
}

TEST(ModelBlock, RoundTripThroughTheWriterKeepsEveryField) {
    const std::vector<MeshSource> meshes = {mesh("Jet.x", 1, "skin.bmp"), mesh("cargo.x", 3, "crate.jpg")};
    const ByteBuffer block = modelBlock(meshes);
    ModelLibrary library;
    ByteReader in(block.data(), block.size());
    // The return value is the number of bytes the block occupies, here the whole buffer, so the
    // reader has to be at its end too.
    EXPECT_EQ(library.loadModelBlock(in), int(block.size()));
    EXPECT_TRUE(in.atEnd());
    ASSERT_EQ(library.count(), 5);
    for (size_t k = 0; k < meshes.size(); ++k) {
        const MeshModel& m = *library.model(3 + int(k));
        const MeshSource& w = meshes[k];
        // The name is kept twice, in the library's list and in the mesh record, and both must keep
        // the spelling of the source.
        EXPECT_EQ(library.name(3 + int(k)), w.name);
        EXPECT_STREQ(m.name, w.name.c_str());
        EXPECT_EQ(m.recordSize, kMeshRecordSize);
        expectNear(m.boundsMin, w.boundsMin, 0, "min");
        expectNear(m.boundsCentre, w.boundsCentre, 0, "centre");
        expectNear(m.boundsMax, w.boundsMax, 0, "max");
        EXPECT_EQ(m.radius, w.radius);
        // A fixture subset has 4 vertices and 6 indices, so cargo.x with its 3 subsets totals 12
        // and 18.
        EXPECT_EQ(m.vertexCount, int(4 * w.subsets.size()));
        EXPECT_EQ(m.indexCount, int(6 * w.subsets.size()));
        expectSameSubsets(m, w);
    }
}

TEST(ModelBlock, EmptyBlockTakesItsHeaderOnly) {
    ByteBuffer block = modelBlock({});
    block.push_back(0x7f);  // whatever follows stays unread
    ModelLibrary library;
    ByteReader in(block.data(), block.size());
    // A block without meshes is valid and takes just its header. The reader stops there, so a
    // caller can go on with whatever comes next.
    EXPECT_EQ(library.loadModelBlock(in), int(kModelBlockHeaderSize));
    EXPECT_EQ(in.position(), kModelBlockHeaderSize);
    EXPECT_EQ(library.count(), 3);
}

// Offsets inside a block of one mesh with three subsets of 4 vertices and 6 indices.
constexpr size_t kEntry = kModelBlockHeaderSize;
// Offsets are worked out from the record sizes, so the damage below hits a known field. The six
// counts take 4 bytes each, which gives the 24 in the next line.
constexpr size_t kCounts = kEntry + kMeshRecordSize;  // 3 index counts, then 3 vertex counts
constexpr size_t kSubset0 = kCounts + 24;             // first subset entry
// A vertex takes 32 bytes and an index 2, so the data after the subset header is 128 + 12 = 140
// bytes.
constexpr size_t kSubsetSize = kMeshSubsetHeaderSize + 4 * 32 + 6 * 2;

// Overwrites four bytes with the low byte first: 1000 is stored as E8 03 00 00. The buffer must
// already reach past at + 3.
void putWord(ByteBuffer& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// Two outcomes are told apart. Counts that do not fit the bytes refuse the whole block and leave
// reader and library as they were, while a bad index costs only its subset and a bad name is
// shortened or emptied.
TEST(ModelBlock, DamagedBlocksAreRefusedOrRepaired) {
    struct Case {
        const char* what;
        std::function<void(ByteBuffer&)> damage;
        bool loads;
        int subsetsKept;
        std::string name;
        std::string texture;  // of the first subset kept
    };
    // kEntry + 24 is the subset count, kCounts + 4 the second index count and kCounts + 12 the
    // first vertex count. In the index cases, the last index of the second subset becomes 4 where
    // 0 to 3 are valid, and the first subset gets an index of at least 0xFF00. Losing the first
    // subset makes the second one the first kept, hence the empty texture name expected there.
    // Names that fill their field lose the last byte: 16 letters become 15, and 32 become 31.
    const Case cases[] = {
        {"sound", [](ByteBuffer&) {}, true, 3, "tri.x", "skin.bmp"},
        {"mesh count past the bytes", [](ByteBuffer& b) { putWord(b, kModelBlockCountOffset, 1000); }, false, 0, "",
         ""},
        {"huge mesh count", [](ByteBuffer& b) { putWord(b, kModelBlockCountOffset, 0xffffffffu); }, false, 0, "", ""},
        {"cut by one byte", [](ByteBuffer& b) { b.pop_back(); }, false, 0, "", ""},
        {"negative subset count", [](ByteBuffer& b) { putWord(b, kEntry + 24, 0xffffffffu); }, false, 0, "", ""},
        {"subset count past the bytes", [](ByteBuffer& b) { putWord(b, kEntry + 24, 0x10000000u); }, false, 0, "", ""},
        {"vertex count past the bytes", [](ByteBuffer& b) { putWord(b, kCounts + 12, 0x7fffffffu); }, false, 0, "", ""},
        {"negative index count", [](ByteBuffer& b) { putWord(b, kCounts + 4, 0x80000000u); }, false, 0, "", ""},
        {"index at the vertex count drops its subset",
         [](ByteBuffer& b) { b[kSubset0 + kSubsetSize + kSubsetSize - 2] = 4; }, true, 2, "tri.x", "skin.bmp"},
        {"index far past the vertices", [](ByteBuffer& b) { b[kSubset0 + kMeshSubsetHeaderSize + 4 * 32 + 1] = 0xff; },
         true, 2, "tri.x", ""},
        {"name without its NUL", [](ByteBuffer& b) { std::memset(&b[kEntry + 8], 'A', 16); }, true, 3,
         "AAAAAAAAAAAAAAA", "skin.bmp"},
        {"texture name climbing out", [](ByteBuffer& b) { std::memcpy(&b[kSubset0], "..\\..\\secret.bmp", 17); }, true,
         3, "tri.x", ""},
        {"texture name with a drive", [](ByteBuffer& b) { std::memcpy(&b[kSubset0], "C:boot.bmp", 11); }, true, 3,
         "tri.x", ""},
        {"texture name with a slash", [](ByteBuffer& b) { std::memcpy(&b[kSubset0], "a/b.bmp", 8); }, true, 3, "tri.x",
         ""},
        {"texture name without its NUL", [](ByteBuffer& b) { std::memset(&b[kSubset0], 'x', 32); }, true, 3, "tri.x",
         std::string(31, 'x')},
    };
    // The three subsets get different texture names, so the first name kept tells which subset was
    // dropped.
    MeshSource source = mesh("tri.x", 3, "skin.bmp");
    source.subsets[1].texture = "";
    source.subsets[2].texture = "other.bmp";
    const ByteBuffer sound = modelBlock({source});
    // Confirms the offsets above against what the writer produced; if the layout moved, the cases
    // would damage other fields than they say.
    ASSERT_EQ(sound.size(), kSubset0 + 3 * kSubsetSize);
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so damage does not add up.
        ByteBuffer block = sound;
        c.damage(block);
        ModelLibrary library;
        ByteReader in(block.data(), block.size());
        const int occupied = library.loadModelBlock(in);
        if (!c.loads) {
            EXPECT_EQ(occupied, -1) << c.what;
            // A refused block leaves the reader where it started and adds no mesh, not even the
            // ones before the fault.
            EXPECT_EQ(in.position(), 0u) << c.what;
            EXPECT_EQ(library.count(), 3) << c.what;
            continue;
        }
        // The full length is reported even when a subset was dropped, because its bytes are still
        // stepped over. Otherwise whatever follows the block would be read from the wrong place.
        EXPECT_EQ(occupied, int(block.size())) << c.what;
        ASSERT_EQ(library.count(), 4) << c.what;
        const MeshModel& m = *library.model(3);
        EXPECT_EQ(library.name(3), c.name) << c.what;
        ASSERT_EQ(m.subsetCount, c.subsetsKept) << c.what;
        // The lists per subset shrink together with subsetCount, so one number indexes them all.
        EXPECT_EQ(m.textureNames.size(), size_t(c.subsetsKept));
        EXPECT_EQ(m.subsetIndices.size(), size_t(c.subsetsKept));
        EXPECT_EQ(m.textureNames[0], c.texture) << c.what;
        for (int s = 0; s < m.subsetCount; ++s) {
            // The rule that matters for drawing: no kept index may reach the vertex count of its
            // own subset.
            for (uint16_t i : m.subsetIndices[size_t(s)]) EXPECT_LT(i, m.subsetVertexCounts[size_t(s)]) << c.what;
        }
    }
}

TEST(ModelBlock, NormalsAreRepairedNeverMadeNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each component of the replacement normal, which points along the diagonal and has length 1.
    const float a = 1 / std::sqrt(3.0f);
    // Scales (0.5, 0.8, 0) to length 1: 0.25 + 0.64 = 0.89.
    const float n58 = 1 / std::sqrt(0.89f);
    // Scales (0.2, -0.3, 0.4) to length 1: 0.04 + 0.09 + 0.16 = 0.29.
    const float n234 = 1 / std::sqrt(0.29f);
    // Pairs of stored and expected normal. An x of 1, -1 or 2 gives the diagonal, while 0.999 is
    // kept and scaled; a y of 2 is just scaled to 1. Zero length, NaN and infinity also give the
    // diagonal. The entry with 1e-30 still has a direction, but its square is too small for a
    // float, so a length computed in single precision would be 0.
    const std::tuple<Vector3, Vector3> cases[] = {
        {{1, 0, 0}, {a, a, a}},
        {{-1, 0, 0}, {a, a, a}},
        {{2, 0.5f, 0}, {a, a, a}},
        {{nan, 0, 0}, {a, a, a}},
        {{0.5f, 0.8f, 0}, {0.5f * n58, 0.8f * n58, 0}},
        {{0.2f, -0.3f, 0.4f}, {0.2f * n234, -0.3f * n234, 0.4f * n234}},
        {{0, 2, 0}, {0, 1, 0}},
        {{0.999f, 0, 0}, {1, 0, 0}},
        {{1e-30f, 0, 0}, {1, 0, 0}},
        {{0, 0, 0}, {a, a, a}},
        {{0, nan, 0}, {a, a, a}},
        {{0, inf, 0}, {a, a, a}},
        {{0, 0, -inf}, {a, a, a}},
    };
    MeshSource source = mesh("normals.x");
    MeshSubsetSource& s = source.subsets[0];
    s.vertices.resize(std::size(cases));
    // Three valid indices are enough to keep the subset; the other vertices are stored and checked
    // without being in a triangle.
    s.indices = {0, 1, 2};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Vector3 n = std::get<0>(cases[i]);
        s.vertices[i] = {float(i), 0, 0, n.x, n.y, n.z, 0, 0};
        // The function is tried directly first, so a failure in the second loop alone points at
        // the reader and not at the repair.
        expectNear(repairedNormal(n.x, n.y, n.z), std::get<1>(cases[i]), 1e-6f, "case " + std::to_string(i));
    }
    // The same through the reader.
    const ByteBuffer block = modelBlock({source});
    ModelLibrary library;
    ByteReader in(block.data(), block.size());
    ASSERT_GT(library.loadModelBlock(in), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const MeshVertex& v = library.model(3)->subsetVertices[0][i];
        expectNear({v.nx, v.ny, v.nz}, std::get<1>(cases[i]), 1e-6f, "stored case " + std::to_string(i));
    }
}

TEST(ModelLibrary, BuiltInMeshes) {
    // Expected shape of one built-in mesh. Library name and record name are separate because they
    // differ for slot 0, null.x against 122.x.
    struct Case {
        int slot;
        const char* libraryName;
        const char* recordName;
        int vertices;
        int indices;
        bool coloured;
        float radius;
        Vector3 boundsMin;
        Vector3 tip;      // vertex 0 after the quarter turn: the axis along +x
        int singleSided;  // triangles without a reversed twin
    };
    // The index counts divide by 3: 684 gives 228 triangles, of which 224 are single-sided; 864
    // gives 288, all of them with a twin; 996 gives 332, of which 12 are single-sided.
    const Case cases[] = {
        {0, "null.x", "122.x", 118, 684, false, 1.0f, {-0.5f, -0.5f, -0.5f}, {-0.5f, 0, 0}, 224},
        {1, "pull.x", "pull.x", 81, 864, true, 1.5f, {-1, -0.3f, -1}, {0.3f, 0, 0}, 0},
        {2, "Propeller2.x", "Propeller2.x", 109, 996, true, 1.5f, {-1, -0.3f, -1}, {0.015f, 0, 0}, 12},
    };
    ModelLibrary library;
    ASSERT_EQ(library.count(), 3);
    for (const Case& c : cases) {
        const MeshModel& m = *library.model(c.slot);
        SCOPED_TRACE(c.libraryName);
        EXPECT_EQ(library.name(c.slot), c.libraryName);
        EXPECT_STREQ(m.name, c.recordName);
        ASSERT_EQ(m.subsetCount, 1);
        EXPECT_EQ(m.vertexCount, c.vertices);
        EXPECT_EQ(m.indexCount, c.indices);
        EXPECT_EQ(m.subsetVertexCounts[0], c.vertices);
        EXPECT_EQ(m.subsetIndexCounts[0], c.indices);
        EXPECT_EQ(m.textureNames[0], "");
        EXPECT_EQ(m.radius, c.radius);
        expectNear(m.boundsMin, c.boundsMin, 0, "box");
        // A coloured mesh keeps its vertices in a list of their own with a colour per vertex, so
        // the stored count is taken from whichever list the case uses.
        const size_t stored = c.coloured ? m.subsetColouredVertices[0].size() : m.subsetVertices[0].size();
        EXPECT_EQ(stored, size_t(c.vertices));
        const Vector3 tip = c.coloured
                                ? Vector3{m.subsetColouredVertices[0][0].x, m.subsetColouredVertices[0][0].y,
                                          m.subsetColouredVertices[0][0].z}
                                : Vector3{m.subsetVertices[0][0].x, m.subsetVertices[0][0].y, m.subsetVertices[0][0].z};
        expectNear(tip, c.tip, 1e-6f, "tip");

        const std::vector<uint16_t>& idx = m.subsetIndices[0];
        ASSERT_EQ(idx.size() % 3, 0u);
        std::multiset<std::tuple<int, int, int>> triangles;
        for (size_t t = 0; t < idx.size(); t += 3) {
            EXPECT_LT(idx[t], c.vertices);
            EXPECT_LT(idx[t + 1], c.vertices);
            EXPECT_LT(idx[t + 2], c.vertices);
            // A triangle that names one vertex twice has no area and would draw nothing.
            EXPECT_TRUE(idx[t] != idx[t + 1] && idx[t + 1] != idx[t + 2] && idx[t] != idx[t + 2])
                << "triangle " << t / 3;
            triangles.insert({idx[t], idx[t + 1], idx[t + 2]});
        }
        std::set<int> used(idx.begin(), idx.end());
        // The indices were found to be below the vertex count, so as many distinct values as
        // vertices means that none is left out.
        EXPECT_EQ(int(used.size()), c.vertices) << "every vertex is in a triangle";
        int single = 0;
        for (size_t t = 0; t < idx.size(); t += 3) {
            const int a = idx[t], b = idx[t + 1], d = idx[t + 2];
            // A reversed triangle may start at any of its corners, so the three rotations are
            // tried: for 0, 1, 2 the twin can be stored as 0, 2, 1 or 1, 0, 2 or 2, 1, 0.
            const bool twin = triangles.count({a, d, b}) || triangles.count({b, a, d}) || triangles.count({d, b, a});
            if (!twin) ++single;
        }
        EXPECT_EQ(single, c.singleSided);
    }
}

TEST(ModelLibrary, DiscBladesAreTranslucentOverAClearDisc) {
    ModelLibrary library;
    struct Case {
        int slot;
        int ringSize;
        int innerRing;  // first vertex of the inner bladed ring; the outer one follows
        int peakInner;  // (base - 0.3 q) x 2 x 85, before the truncation's rounding
        int peakOuter;
    };
    // Ring starts and peaks for the two discs. In slot 1 the inner ring is vertices 49 to 64 and
    // the outer one 65 to 80, the last of its 81. The peaks fit the formula above with q = 0 and
    // 1: a base of 0.5 gives 85 and 34, a base of 0.4 gives 68 and 17.
    for (const Case& c : {Case{1, 16, 49, 85, 34}, Case{2, 32, 33, 68, 17}}) {
        SCOPED_TRACE(c.slot);
        const auto& v = library.model(c.slot)->subsetColouredVertices[0];
        EXPECT_EQ(v[0].diffuse, 0xFF505050u) << "hub";
        for (int ring = 0; ring < 2; ++ring) {
            std::vector<int> alpha;
            for (int j = 0; j < c.ringSize; ++j) {
                // Vertices of a ring are consecutive and the outer ring starts right after the
                // inner one, so slot 1, ring 1, j 0 is 49 + 16 = 65.
                const uint32_t colour = v[size_t(c.innerRing + ring * c.ringSize + j)].diffuse;
                EXPECT_EQ(colour & 0xffffffu, 0x505050u);
                // The alpha is the top byte; the grey below it is the same all over the rings, so
                // only the alpha makes the blades.
                alpha.push_back(int(colour >> 24));
            }
            const int peak = *std::max_element(alpha.begin(), alpha.end());
            // One step of slack, because the stored alpha is cut to a whole number.
            EXPECT_NEAR(peak, ring == 0 ? c.peakInner : c.peakOuter, 1);
            EXPECT_EQ(std::count(alpha.begin(), alpha.end(), peak), 4) << "four blades";
            EXPECT_EQ(std::count(alpha.begin(), alpha.end(), 0), 4) << "clear between the blades";
        }
        for (int j = 0; j < c.ringSize; ++j) {
            // Equal j means the same place around both rings, so this follows a blade from the
            // inner ring to the outer one.
            EXPECT_GE(v[size_t(c.innerRing + j)].diffuse >> 24, v[size_t(c.innerRing + c.ringSize + j)].diffuse >> 24)
                << "blades fade outward";
        }
    }
}

// Jet.x and jet.x are the same name to the lookup, so the mesh at index 4 cannot be reached by
// name, while wing.x is still 5. The result 0 means both the default body and no match, and a null
// name gives it too. The whole name has to match: a missing extension or a trailing space is a
// miss.
TEST(ModelLibrary, IndexOfFindsTheFirstNameIgnoringCase) {
    ModelLibrary library;
    const ByteBuffer block = modelBlock({mesh("Jet.x"), mesh("jet.x"), mesh("wing.x")});
    ByteReader in(block.data(), block.size());
    ASSERT_GT(library.loadModelBlock(in), 0);
    const std::tuple<const char*, int> cases[] = {
        {"null.x", 0},       {"NULL.X", 0}, {"", 0},      {nullptr, 0}, {"missing.x", 0}, {"pull.x", 1}, {"PULL.X", 1},
        {"propeller2.x", 2}, {"Jet.x", 3},  {"JET.X", 3}, {"jet.x", 3}, {"wing.x", 5},    {"wing", 0},   {"wing.x ", 0},
    };
    // The message replaces a null name, which must not be streamed as a string.
    for (const auto& [name, index] : cases) EXPECT_EQ(library.indexOf(name), index) << (name ? name : "(null)");
}

TEST(ModelLibrary, RandomMaterialsFollowTheGeneratorAndSpareTheDefaultBody) {
    ModelLibrary library;
    const ByteBuffer block = modelBlock({mesh("biplane.x", 2)});
    ByteReader in(block.data(), block.size());
    ASSERT_GT(library.loadModelBlock(in), 0);
    const MeshMaterial bodyBefore = library.model(0)->materials[0];
    // A copy, since the materials are changed in place below.
    const std::vector<MeshMaterial> before = library.model(3)->materials;

    CrtRandom random(7);
    library.applyRandomMaterials("not-loaded.x", random);
    library.applyRandomMaterials("null.x", random);
    // The seed of 7 is still the state after both calls. A draw for a name that is not loaded
    // would shift the random sequence for everything after it.
    EXPECT_EQ(random.currentState(), 7u) << "no draw for a name that resolves to the default body";
    EXPECT_EQ(std::memcmp(&library.model(0)->materials[0], &bodyBefore, sizeof bodyBefore), 0);

    library.applyRandomMaterials("BIPLANE.X", random);
    CrtRandom expected(7);
    // Maps a draw of 0 to 32767 onto 0.5 to 1: 0 gives 32768 / 65535, just over 0.5, and 32767
    // gives exactly 1. The second generator starts from the same seed and has to stay in step with
    // the library's.
    auto next = [&expected] { return float(expected.next() + 32768) / 65535.0f; };
    for (size_t s = 0; s < 2; ++s) {
        const MeshMaterial& m = library.model(3)->materials[s];
        // The order is part of what is tested: diffuse, specular, then ambient, with red, green
        // and blue in each. That makes nine draws per subset, and another order would give other
        // colours from the same seed.
        float* groups[3] = {const_cast<float*>(m.diffuse), const_cast<float*>(m.specular),
                            const_cast<float*>(m.ambient)};
        for (float* g : groups) {
            for (int k = 0; k < 3; ++k) {
                const float want = next();
                EXPECT_EQ(g[k], want);
                EXPECT_TRUE(g[k] >= 0.5f && g[k] <= 1.0f);
            }
        }
        // Alphas, emissive colour and power take no draw and keep the values from the block.
        EXPECT_EQ(m.diffuse[3], before[s].diffuse[3]);
        EXPECT_EQ(m.ambient[3], before[s].ambient[3]);
        EXPECT_EQ(m.specular[3], before[s].specular[3]);
        EXPECT_EQ(std::memcmp(m.emissive, before[s].emissive, sizeof m.emissive), 0);
        EXPECT_EQ(m.power, before[s].power);
    }
}

// Three built-in and 999 loaded meshes make 1002, two over the limit. m0.x is at index 3, so
// m996.x takes the last place, 999, and m997.x and m998.x are dropped; looking one up gives 0 like
// any unknown name.
TEST(ModelLibrary, HoldsAtMostAThousandMeshes) {
    std::vector<MeshSource> meshes;
    for (int i = 0; i < 999; ++i) meshes.push_back(mesh("m" + std::to_string(i) + ".x"));
    const ByteBuffer block = modelBlock(meshes);
    ModelLibrary library;
    ByteReader in(block.data(), block.size());
    EXPECT_EQ(library.loadModelBlock(in), int(block.size())) << "the whole block is still stepped over";
    EXPECT_EQ(library.count(), kMaxLibraryModels);
    EXPECT_EQ(library.droppedMeshes(), 2);
    EXPECT_EQ(library.indexOf("m996.x"), 999);
    EXPECT_EQ(library.indexOf("m997.x"), 0);
}

}  // namespace

TEST(ModelLibrary, MeshesDrawThroughTheDevice) {
    ModelLibrary library;
    MeshModel body;
    body.buildDefaultBody();
    // A second subset with its own material and texture.
    body.subsetCount = 2;
    // The new subset is a copy of the first, which is why both draws below expect the same number
    // of triangles. A vector may be given a copy of its own element.
    body.subsetVertices.push_back(body.subsetVertices[0]);
    body.subsetIndices.push_back(body.subsetIndices[0]);
    body.materials.resize(2);
    body.textures.resize(2);
    // A different material value in each subset, so a draw that used the wrong one would fail the
    // comparison.
    body.materials[0].diffuse[0] = 0.25f;
    body.materials[1].emissive[2] = 0.75f;
    int tag = 0;
    // The address of a local number serves as a texture pointer that can be recognised later. It
    // is only compared and must not be dereferenced.
    body.textures[1].bound = reinterpret_cast<RenderTexture*>(&tag);
    RecordingDevice device;
    body.draw(device);
    ASSERT_EQ(device.draws().size(), 2u);
    // The recording device turned none of the calls down, so the two recorded draws are all that
    // was asked for.
    EXPECT_EQ(device.refusedCount(), 0);
    for (int s = 0; s < 2; ++s) {
        const RecordedDraw& d = device.draws()[static_cast<std::size_t>(s)];
        EXPECT_EQ(d.format, kFormatPosition | kFormatNormal | kFormatOneTexture);
        EXPECT_EQ(d.stride, int(sizeof(MeshVertex)));
        EXPECT_EQ(d.triangleCount, int(body.subsetIndices[0].size() / 3));
        EXPECT_EQ(std::memcmp(&d.material, &body.materials[size_t(s)], sizeof(MeshMaterial)), 0);
        // The first subset has no texture and must be drawn with null, not with one left over from
        // elsewhere.
        EXPECT_EQ(d.textures[0], s == 1 ? reinterpret_cast<RenderTexture*>(&tag) : nullptr);
    }

    // The disc keeps the material and texture it was given.
    const MeshModel& disc = *library.model(kModelPropeller);
    // Clears the recorded draws only. The material and texture set by the body's second subset
    // stay on the device, and the disc is expected to be drawn with them, as drawColoured sets
    // neither.
    device.clearLists();
    disc.drawColoured(device);
    ASSERT_EQ(device.draws().size(), 1u);
    const RecordedDraw& d = device.draws()[0];
    EXPECT_EQ(d.format, kFormatPosition | kFormatNormal | kFormatDiffuse | kFormatOneTexture);
    EXPECT_EQ(d.stride, int(sizeof(ColouredMeshVertex)));
    EXPECT_EQ(d.textures[0], reinterpret_cast<RenderTexture*>(&tag));
    EXPECT_FLOAT_EQ(d.material.emissive[2], 0.75f);
    // The first corner recorded is the vertex named by the first index, so the colour per vertex
    // has reached the device unchanged.
    EXPECT_EQ(device.triangles()[0].v[0].diffuse, disc.subsetColouredVertices[0][disc.subsetIndices[0][0]].diffuse);
}
