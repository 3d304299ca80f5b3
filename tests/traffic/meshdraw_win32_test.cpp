// Meshes on a real device: per-subset materials and textures, the discs'
// own colours, the level of detail a type draws, and textures that come from
// a unit pack's sub-pack again after a device reset.
#include <windows.h>

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "coms/crtrandom.h"
#include "coms/imagewriter.h"
#include "drawing/renderdevice_d3d9.h"
#include "tests/rig/devicewindow_d3d9.h"
#include "tests/traffic/trafficfixtures.h"
#include "traffic/modellibrary.h"
#include "traffic/trafficcontext.h"
#include "traffic/unittypelibrary.h"

namespace {

constexpr int kSize = 64;
// Not black, so a mesh drawn without any light cannot pass for background.
constexpr uint32_t kClear = 0x102030;

// A square of side 2 x half in the x-y plane, facing the camera (-z).
MeshSubsetSource square(float x0, float half, const std::string& texture, float r, float g, float b) {
    // The colour goes into the emissive part alone, as the frames have no other light; the diffuse
    // part only sets its alpha to 1.
    MeshSubsetSource s;
    s.texture = texture;
    s.material.emissive[0] = r, s.material.emissive[1] = g, s.material.emissive[2] = b, s.material.emissive[3] = 1;
    s.material.diffuse[3] = 1;
    s.vertices = {{x0 - half, -half, 0, 0, 0, -1, 0, 0},
                  {x0 + half, -half, 0, 0, 0, -1, 1, 0},
                  {x0 - half, half, 0, 0, 0, -1, 0, 1},
                  {x0 + half, half, 0, 0, 0, -1, 1, 1}};
    // Two triangles that share the edge between vertices 1 and 2.
    s.indices = {0, 2, 1, 1, 2, 3};
    return s;
}

MeshSource meshOf(const std::string& name, std::vector<MeshSubsetSource> subsets) {
    MeshSource m;
    m.name = name;
    m.subsets = std::move(subsets);
    // The bounds are worked out from the vertices, so the subsets have to be in place first.
    computeBounds(m);
    return m;
}

// Writes a unit pack to a data folder, loads it through a TrafficContext and opens a small device
// window to draw in. The tests read single pixels of the finished frame.
class MeshDraw : public fixtures::DataFolder {
protected:
    void SetUp() override {
        fixtures::DataFolder::SetUp();
        // A type whose two levels are a red and a green square, and a
        // two-subset mesh: a textured square beside a blue one.
        UnitTypeSource t;
        t.name = "flag.cu";
        // Only the first two names are levels of detail. pair.x travels in the same model block
        // and is fetched by name.
        t.lodCount = 2;
        t.modelNames = {"near.x", "far.x", "pair.x"};
        t.withModelBlock = true;
        t.meshes = {meshOf("near.x", {square(0, 0.5f, "", 1, 0, 0)}), meshOf("far.x", {square(0, 0.5f, "", 0, 1, 0)}),
                    meshOf("pair.x", {square(-0.5f, 0.4f, "flag.bmp", 1, 1, 1), square(0.5f, 0.4f, "", 0, 0, 1)})};
        const std::vector<unsigned char> rgb(4 * 4 * 3, 0);
        std::vector<unsigned char> orange(rgb);
        // One colour over the whole bitmap, 240, 140, 20 or 0xF08C14, so the pixel tests do not
        // depend on texture coordinates or on the row order of the file.
        for (size_t i = 0; i < orange.size(); i += 3) orange[i] = 240, orange[i + 1] = 140, orange[i + 2] = 20;
        const std::vector<unsigned char> bmp = encodeBmp24(4, 4, orange.data());
        t.withSubPack = true;
        t.subPack = {{"flag.bmp", ByteBuffer(bmp.begin(), bmp.end())}};
        write("aircraft/flag.cu", fixtures::unitPack({t}));
        context = std::make_unique<TrafficContext>(folder);
        CrtRandom random(1);
        context->loadContent(nullptr, fixtures::nameList({"flag.cu"}).c_str(), random);
        // Index 0 is taken before any pack is loaded, so flag.cu is type 1.
        ASSERT_EQ(context->unitTypes()->count(), 2);

        // The device opens after the content is loaded. No texture exists until a test calls
        // restoreModelTextures.
        ASSERT_TRUE(screen_.open(kSize, kSize));
    }
    // Textures go first, while the models and the device are still there, then the context, then
    // the window. The context may be null if SetUp stopped early.
    void TearDown() override {
        if (context) releaseModelTextures();
        context.reset();
        screen_.close();
        fixtures::DataFolder::TearDown();
    }

    // Lit by the emissive colours only, textures modulating them; an
    // orthographic view of -1..1 on both axes.
    template <typename Draw>
    std::vector<uint32_t> frame(const D3DMATRIX& world, Draw draw) {
        IDirect3DDevice9* const device = screen_.device();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0);
        device->BeginScene();
        D3DMATRIX identity = {};
        identity._11 = identity._22 = identity._33 = identity._44 = 1;
        D3DMATRIX projection = identity;
        // Depth becomes z / 20 + 0.5, so z from -10 to 10 fits the 0 to 1 range and the squares at
        // z = 0 lie in the middle instead of on the near plane.
        projection._33 = 1.0f / 20, projection._43 = 0.5f;
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        // The states are set for each frame, because a device reset puts them back to their
        // defaults.
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        // The callback runs after the states are set, so it can override one for its own frame, as
        // the disc test does with lighting.
        draw();
        device->EndScene();
        return screen_.finishFrame();
    }
    static D3DMATRIX identityMatrix() {
        D3DMATRIX m = {};
        m._11 = m._22 = m._33 = m._44 = 1;
        return m;
    }
    // Compares red, green and blue separately with a tolerance of 4 steps and ignores the top
    // byte. A plain difference of the packed values would let a small error in red outweigh a
    // large one in blue.
    static void expectColour(uint32_t got, uint32_t want, const char* what) {
        for (int shift = 0; shift < 24; shift += 8) {
            EXPECT_LE(std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)), 4)
                << what << std::hex << " got " << got << " want " << want;
        }
    }
    IDirect3DDevice9* device() const { return screen_.device(); }
    static uint32_t at(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kSize + size_t(x)]; }

    std::unique_ptr<TrafficContext> context;
    DeviceWindow screen_;
};

TEST_F(MeshDraw, SubsetsKeepTheirMaterialsAndTexturesThroughAReset) {
    const ModelLibrary& models = *context->models();
    // The same model object is held through release, reset and restore, so the checks show its
    // texture pointers change in place.
    const MeshModel& pair = *models.model(models.indexOf("pair.x"));
    auto drawPair = [&] {
        return frame(identityMatrix(), [&] {
            D3d9RenderDevice drawing(device());
            pair.draw(drawing);
        });
    };

    std::vector<uint32_t> p = drawPair();
    expectColour(at(p, 16, 32), 0xFFFFFF, "untextured before the restore: the white emissive");
    expectColour(at(p, 48, 32), 0x0000FF, "the second subset's own material");
    // Column 32 is the gap from x = -0.1 to 0.1 between the squares, and row 4 is also above both
    // of them.
    expectColour(at(p, 32, 4), kClear, "between and around the squares");

    restoreModelTextures(screen_.textureFactory());
    ASSERT_NE(pair.textures[0].texture, nullptr) << "the texture came from the unit pack's sub-pack";
    EXPECT_EQ(pair.textures[1].texture, nullptr);
    // A mesh that names no texture must not be given one by the restore.
    EXPECT_EQ(models.model(kModelDefaultBody)->textures[0].texture, nullptr);
    p = drawPair();
    expectColour(at(p, 16, 32), 0xF08C14, "textured");
    expectColour(at(p, 48, 32), 0x0000FF, "the untextured subset stays untextured");

    // The release comes before the reset, because Direct3D 9 refuses to reset a device that still
    // has default-pool resources.
    releaseModelTextures();
    EXPECT_EQ(pair.textures[0].texture, nullptr);
    ASSERT_EQ(screen_.reset(), D3D_OK);
    restoreModelTextures(screen_.textureFactory());
    ASSERT_NE(pair.textures[0].texture, nullptr) << "loaded again under the same name";
    p = drawPair();
    expectColour(at(p, 16, 32), 0xF08C14, "textured after the reset");
}

TEST_F(MeshDraw, TypesDrawTheirLevelsAndDiscsDrawTheirOwnColours) {
    const UnitType& type = context->unitTypes()->type(1);
    const ModelLibrary& models = *context->models();
    // Four levels are asked for although the type has two models: 0, 1 and 2 show near.x in red
    // and only 3 shows far.x in green.
    for (int level = 0; level < 4; ++level) {
        const std::vector<uint32_t> p = frame(identityMatrix(), [&] {
            D3d9RenderDevice drawing(device());
            type.drawModel(drawing, level, models);
        });
        expectColour(at(p, 32, 32), level == 3 ? 0x00FF00 : 0xFF0000, ("level " + std::to_string(level)).c_str());
    }

    // The propeller disc lies in the model's y-z plane: look at it along x,
    // without lighting, so its vertex colours show.
    D3DMATRIX alongX = {};  // model x to depth, model z to the screen's x
    // Vectors are rows here, so _31 sends z to the screen's x and _13 sends x to depth: the point
    // (0.3, 0.2, 0.5) becomes (0.5, 0.2, 0.3).
    alongX._13 = alongX._22 = alongX._31 = alongX._44 = 1;
    const std::vector<uint32_t> p = frame(alongX, [&] {
        device()->SetRenderState(D3DRS_LIGHTING, FALSE);
        D3d9RenderDevice drawing(device());
        models.model(kModelPropeller)->drawColoured(drawing);
    });
    expectColour(at(p, 32, 32), 0x505050, "the spinner");
    // The corner pixel is about 1.3 units from the centre, while the disc reaches only 1.
    expectColour(at(p, 1, 1), kClear, "outside the disc");
}

}  // namespace
