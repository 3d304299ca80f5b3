// The draw list keeps what it is given as it was at the call and refuses
// what the device could not draw; submitting it draws each command with its
// own world, texture and primitive and leaves the device as it found it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "drawing/recordingdevice.h"
#include "ui/uidrawlist.h"

namespace {

// Corners of a unit square at depth 1: upper left, upper right, lower left, lower right. Each has
// a colour of its own, so a recorded vertex can be told from its neighbours.
std::array<WidgetVertex, 4> quad(float x) {
    return {{{x, 0, 1, 0xFF000001u, 0, 0},
             {x + 1, 0, 1, 0xFF000002u, 1, 0},
             {x, -1, 1, 0xFF000003u, 0, 1},
             {x + 1, -1, 1, 0xFF000004u, 1, 1}}};
}
// Two triangles sharing the edge between corners 1 and 2. The highest index is 3, so four vertices
// are the fewest that will do.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

TEST(UiDrawList, RefusesWhatCannotBeDrawn) {
    const auto v = quad(0);
    const uint16_t beyond[6] = {0, 1, 2, 2, 1, 4};
    struct Case {
        const char* what;
        const WidgetVertex* vertices;
        int vertexCount;
        const uint16_t* indices;
        int triangleCount;
    };
    // Each row spoils one argument of an otherwise good call. The last two meet the same rule from
    // both sides: index 4 with four vertices, and index 3 with only three.
    const Case cases[] = {
        {"no vertices", nullptr, 4, kQuadIndices, 2},   {"no indices", v.data(), 4, nullptr, 2},
        {"no triangles", v.data(), 4, kQuadIndices, 0}, {"negative count", v.data(), -4, kQuadIndices, 2},
        {"index beyond", v.data(), 4, beyond, 2},       {"count short", v.data(), 3, kQuadIndices, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiDrawList list;
        list.addTriangles(c.vertices, c.vertexCount, c.indices, c.triangleCount);
        const SpectrumBarVertex bar[4] = {};
        list.addBars(c.vertices ? bar : nullptr, c.vertexCount, c.indices, c.triangleCount);
        EXPECT_TRUE(list.commands().empty());
        // The refusal has to leave nothing half stored, or indices that belong to no command would
        // stay in the list.
        EXPECT_TRUE(list.indices().empty());
    }
    UiDrawList lines;
    lines.addLines(v.data(), 0);
    lines.addLines(nullptr, 2);
    EXPECT_TRUE(lines.commands().empty());
}

TEST(UiDrawList, KeepsCopiesAndTheStateOfEachCall) {
    UiDrawList list;
    auto v = quad(0);
    list.setTexture(UiTexture::kFont);
    list.setWorld(matrixTranslation(5, 0, 0));
    // The command takes the texture and world set at this moment; the later setTexture and
    // setWorld affect only what is added after them.
    list.addTriangles(v.data(), 4, kQuadIndices, 2);
    v[0].x = 99;  // changed after the call: the list keeps what it was given
    list.setTexture(UiTexture::kIcon);
    list.setWorld(matrixTranslation(7, 0, 0));
    // The count is of lines, not vertices: two lines take all four corners, hence the vertexCount
    // of 4 below.
    list.addLines(v.data(), 2);
    ASSERT_EQ(list.commands().size(), 2u);
    const UiDrawCommand& tri = list.commands()[0];
    const UiDrawCommand& line = list.commands()[1];
    EXPECT_EQ(tri.texture, UiTexture::kFont);
    EXPECT_FLOAT_EQ(tri.world.m[3][0], 5);
    EXPECT_FLOAT_EQ(list.vertices()[static_cast<std::size_t>(tri.firstVertex)].x, 0);
    EXPECT_EQ(tri.indexCount, 6);
    EXPECT_EQ(line.primitive, UiPrimitive::kLines);
    EXPECT_EQ(line.texture, UiTexture::kIcon);
    EXPECT_FLOAT_EQ(line.world.m[3][0], 7);
    EXPECT_EQ(line.vertexCount, 4);
    EXPECT_FLOAT_EQ(list.vertices()[static_cast<std::size_t>(line.firstVertex)].x, 99);
    list.clear();
    EXPECT_TRUE(list.commands().empty());
    EXPECT_TRUE(list.vertices().empty());
}

TEST(UiDrawList, SubmitDrawsEachCommandAndPutsTheStatesBack) {
    int fontTag = 0;
    // The address of a local int serves as a texture handle; the test only compares the pointer.
    RenderTexture* font = reinterpret_cast<RenderTexture*>(&fontTag);
    UiDrawList list;
    const auto first = quad(0);
    const auto second = quad(3);
    list.setTexture(UiTexture::kFont);
    list.addTriangles(first.data(), 4, kQuadIndices, 2);
    list.setTexture(UiTexture::kIcon);  // no icon atlas: the colour alone
    list.setWorld(matrixTranslation(0, 0, 10));
    list.addTriangles(second.data(), 4, kQuadIndices, 2);
    // Still under the icon texture and the world at z 10 from the calls above, so the first quad's
    // corners land at z 11 here.
    list.addLines(first.data(), 2);

    // Every state a value of its own, so that any the pass leaves changed shows.
    RecordingDevice device;
    for (uint32_t s = 0; s < uint32_t(kRenderStateCount); ++s) device.setRenderState(s, 1000 + s);
    for (int stage = 0; stage < kRenderStages; ++stage) {
        for (uint32_t s = 0; s < uint32_t(kStageStateCount); ++s)
            device.setStageState(stage, s, 2000 + 100 * stage + s);
        for (uint32_t s = 0; s < uint32_t(kSamplerStateCount); ++s)
            device.setSamplerState(stage, s, 3000 + 100 * stage + s);
    }
    int sceneTag = 0;
    RenderTexture* sceneTexture = reinterpret_cast<RenderTexture*>(&sceneTag);
    device.setTexture(0, sceneTexture);
    device.setTransform(TransformKind::kWorld, matrixTranslation(4, 5, 6));
    const RecordingDevice before = device;
    constexpr KeptState kCallers[] = {{KeptKind::kRender, 0, kStateFog}};
    device.saveStates(kCallers);  // the caller's own pair stays intact
    submitDrawList(device, list, {font, nullptr});
    // One set remains, the caller's. None would mean that the pass had used it up, two that the
    // pass had left its own behind.
    EXPECT_EQ(device.keptStates(), 1);
    for (uint32_t s = 0; s < uint32_t(kRenderStateCount); ++s)
        EXPECT_EQ(device.renderState(s), before.renderState(s)) << "render state " << s;
    for (int stage = 0; stage < kRenderStages; ++stage) {
        for (uint32_t s = 0; s < uint32_t(kStageStateCount); ++s)
            EXPECT_EQ(device.stageState(stage, s), before.stageState(stage, s)) << stage << " stage state " << s;
        for (uint32_t s = 0; s < uint32_t(kSamplerStateCount); ++s)
            EXPECT_EQ(device.samplerState(stage, s), before.samplerState(stage, s)) << stage << " sampler state " << s;
    }
    EXPECT_EQ(device.texture(0), sceneTexture);
    EXPECT_FLOAT_EQ(device.transform(TransformKind::kWorld).m[3][2], 6);
    // A new value, so that the restore has something to undo: fog must return to the 1000 +
    // kStateFog saved before the pass.
    device.setRenderState(kStateFog, 1);
    device.restoreStates();
    EXPECT_EQ(device.renderState(kStateFog), before.renderState(kStateFog));
    EXPECT_EQ(device.keptStates(), 0);

    ASSERT_EQ(device.draws().size(), 3u);
    EXPECT_EQ(device.refusedCount(), 0);
    const RecordedDraw& a = device.draws()[0];
    const RecordedDraw& b = device.draws()[1];
    const RecordedDraw& l = device.draws()[2];
    EXPECT_EQ(a.textures[0], font);
    EXPECT_EQ(a.stage0ColourOp, kOpModulate);
    EXPECT_EQ(b.textures[0], nullptr);
    EXPECT_EQ(b.stage0ColourOp, kOpSelectArg2);
    for (const RecordedDraw* d : {&a, &b, &l}) {
        // The scene left values of 1000 and more in both states, so these zeros come from the pass
        // itself.
        EXPECT_EQ(d->fog, 0u);
        EXPECT_EQ(d->depthTest, 0u);
        EXPECT_EQ(d->format, kFormatPosition | kFormatDiffuse | kFormatOneTexture);
        // 12 bytes of position, 4 of colour and 8 of texture coordinates.
        EXPECT_EQ(d->stride, 24);
    }
    // Each vertex where its command's world puts it.
    const RecordedTriangle& t = device.triangles()[static_cast<std::size_t>(b.firstTriangle)];
    // The second quad's first corner (3, 0, 1), moved by its world (0, 0, 10), gives (3, 0, 11).
    EXPECT_FLOAT_EQ(t.v[0].position.x, 3);
    EXPECT_FLOAT_EQ(t.v[0].position.z, 11);
    EXPECT_EQ(t.v[0].diffuse, 0xFF000001u);
    ASSERT_TRUE(l.lines);
    ASSERT_EQ(l.lineCount, 2);
    // Lines take their vertices in pairs, so the second runs from corner 2 to corner 3, whose (1,
    // -1, 1) lands at (1, -1, 11).
    const RecordedLine& secondLine = device.lines()[static_cast<std::size_t>(l.firstLine + 1)];
    EXPECT_FLOAT_EQ(secondLine.v[1].position.x, 1);
    EXPECT_FLOAT_EQ(secondLine.v[1].position.y, -1);
    EXPECT_FLOAT_EQ(secondLine.v[1].position.z, 11);
}

}  // namespace
