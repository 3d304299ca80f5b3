// The generated aircraft of the demo data folder, loaded the way the scene
// loads its content, and their liveries found through the archive's last
// lookup step.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "coms/crtrandom.h"
#include "coms/images.h"
#include "tests/traffic/trafficfixtures.h"
#include "traffic/groupcatalog.h"
#include "traffic/modellibrary.h"
#include "traffic/trafficcontext.h"
#include "traffic/unittypelibrary.h"

namespace {

// The order matters: the type at index i must carry the name at i - 1 here, and the part checks
// below count on the same order.
const std::vector<std::string> kPacks = {"kestrel.cu", "lancer.cu", "wren.cu", "heron.cu"};

std::string demoFolder() { return std::string(CORVANEL_BUILD_DIR) + "/demo"; }

// The types are walked once, gathering speed branches and mesh indices in sets; the sizes of the
// sets then show whether the types really differ.
TEST(DemoAircraft, PacksLoadWithoutIssuesOneTypePerFlightBranch) {
    TrafficContext context(demoFolder());
    CrtRandom random(1);
    context.loadContent(nullptr, fixtures::nameList(kPacks).c_str(), random);
    const UnitTypeLibrary& types = *context.unitTypes();
    const ModelLibrary& models = *context.models();
    const UnitPackLoadReport& r = types.report();
    EXPECT_EQ(r.packsLoaded, 4);
    EXPECT_EQ(r.packsMissing + r.packsDamaged + r.recordsDamaged + r.namesRefused, 0);
    EXPECT_EQ(models.droppedMeshes(), 0);
    // Four types come from the packs; index 0 is not one of them, so the loop starts at 1.
    ASSERT_EQ(types.count(), 5);

    // Top speeds above 900, 150 to 900, 100 to 150 and below 100 m/s fly by
    // different figures; one type of each.
    std::set<int> branches;
    std::set<int> meshes;
    for (int i = 1; i < types.count(); ++i) {
        const UnitType& t = types.type(i);
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.name, kPacks[size_t(i - 1)]) << "the settings choose types by their pack's name";
        EXPECT_TRUE(t.kind >= kUnitAircraftFirst && t.kind <= kUnitAircraftLast);
        const float v = t.parameters.maxSpeed;
        // The limits 900 and 150 both fall in branch 1, and 100 falls in branch 2. The set must
        // end up with all four.
        branches.insert(v > 900 ? 0 : v >= 150 ? 1 : v >= 100 ? 2 : 3);
        EXPECT_EQ(t.lodCount, 4);
        ASSERT_EQ(t.modelCount, 4);
        // Larger than the vertex count of a real mesh, so that level 0 passes the comparison and
        // each later level is held against the one before.
        int previousVertices = 1 << 30;
        for (int level = 0; level < 4; ++level) {
            const int index = t.modelForLevel(level);
            EXPECT_GE(index, 3) << "a mesh of the pack, not a built-in one";
            meshes.insert(index);
            const MeshModel& m = *models.model(index);
            ASSERT_GE(m.subsetCount, 1);
            // Cuts the three characters of ".cu" and adds the image ending: "kestrel.cu" must name
            // "kestrel.bmp".
            EXPECT_EQ(m.textureNames[0], std::string(t.name).substr(0, std::string(t.name).size() - 3) + ".bmp");
            int vertices = 0;
            for (int s = 0; s < m.subsetCount; ++s) {
                vertices += m.subsetVertexCounts[size_t(s)];
                for (const MeshVertex& p : m.subsetVertices[size_t(s)]) {
                    // Three equal components are taken as the sign of a replaced normal, so a
                    // genuine normal along that diagonal would fail here too.
                    EXPECT_FALSE(p.nx == p.ny && p.ny == p.nz) << "no normal needed repairing";
                }
            }
            // The subsets' counts must add up to the total of the mesh.
            EXPECT_EQ(vertices, m.vertexCount) << "no subset was dropped";
            EXPECT_LT(vertices, previousVertices) << "coarser at level " << level;
            previousVertices = vertices;
        }
        const float radius = models.model(t.modelIndices[0])->radius;
        EXPECT_TRUE(radius > 3 && radius < 15) << radius;
        ASSERT_EQ(t.subPackCount, 1u);
    }
    EXPECT_EQ(branches.size(), 4u);
    // Four types with four levels each, and no mesh shared between them.
    EXPECT_EQ(meshes.size(), 16u);

    // Joins the flags of a type's parts, which shows the kinds of part it has but not how many of
    // each.
    auto partsOf = [&types](int i) {
        uint32_t all = 0;
        for (const UnitPart& p : types.type(i).parts) all |= p.flags;
        return all;
    };
    EXPECT_EQ(partsOf(1), uint32_t(kPartSmoke));
    EXPECT_EQ(partsOf(2), uint32_t(kPartSmoke | kPartFire));
    EXPECT_EQ(partsOf(3), uint32_t(kPartSmoke | kPartPropeller));
    EXPECT_EQ(partsOf(4), uint32_t(kPartMainRotor | kPartTailRotor));

    // The catalog's fighters and helicopters are the demo meshes.
    const GroupCatalog& catalog = *context.groups();
    for (int s = 0; s < kCatalogModelCount; ++s) {
        const std::string name = GroupCatalog::modelName(s);
        // Only these three names are checked; other catalog models may use any slot.
        if (name == "F16.x" || name == "F15.x" || name == "Z9.x") {
            EXPECT_GE(catalog.modelSlots[size_t(s)], 3) << name;
        }
    }
}

// The content must be loaded first: loadImage is given only a name, so it depends on what
// loadContent has set up.
TEST(DemoAircraft, LiveriesComeFromTheSubPacksThroughTheArchive) {
    TrafficContext context(demoFolder());
    CrtRandom random(1);
    context.loadContent(nullptr, fixtures::nameList(kPacks).c_str(), random);
    for (const char* livery : {"kestrel.bmp", "lancer.bmp", "wren.bmp", "heron.bmp"}) {
        LoadedImage image;
        int hint = 0;
        // A result of 0 means that the image was loaded.
        EXPECT_EQ(loadImage(livery, image, &hint), 0) << livery;
        EXPECT_EQ(image.width, 256u);
        EXPECT_EQ(image.height, 256u);
    }
}

}  // namespace
