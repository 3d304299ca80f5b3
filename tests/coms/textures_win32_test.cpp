// Textures from a pack onto a real device, through a device reset, and with
// the device failing texture calls in turn.
#include <windows.h>

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "coms/imagewriter.h"
#include "coms/packarchive.h"
#include "coms/packwriter.h"
#include "coms/texturefactory_d3d9.h"
#include "coms/textureloader.h"
#include "coms/textureregistry.h"
#include "tests/rig/devicewindow_d3d9.h"
#include "tests/rig/faultdevice_d3d9.h"
#include "tests/rig/faultplan.h"

namespace {

// Side of the square window in pixels; at() also uses it as the row stride of a captured frame.
constexpr int kSize = 64;

// Laid out as D3DFVF_XYZRHW | D3DFVF_TEX1 expects: position already in screen space, then one
// texture coordinate pair. Reordering the fields would break draw().
struct Vertex {
    float x, y, z, rhw, u, v;
};

// The pack and the working directory are set up once for the whole suite, while the window and its
// device are opened and closed around each test.
class DeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The pack, made by the pack writer from images of the image writer.
        dir_ = std::filesystem::temp_directory_path() / "corvanel-textures";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // Saved before the change of directory, because the pack is opened by a relative name and
        // teardown has to return here.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);

        // 2 x 2 TGA, bottom row first: bottom green and blue, top red and white.
        const unsigned char bgra[16] = {0, 255, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
        // 4 x 4 TGA: top half red, bottom half green, for the mip chain.
        std::vector<unsigned char> halves(4 * 4 * 4);
        for (int i = 0; i < 16; ++i) {
            // Stored bottom row first, so indices 0 to 7 are the lower two rows; bytes go blue,
            // green, red, alpha.
            const bool bottomRow = i < 8;  // stored first
            unsigned char* p = &halves[size_t(i) * 4];
            p[0] = 0, p[1] = bottomRow ? 200 : 0, p[2] = bottomRow ? 0 : 200, p[3] = 255;
        }
        // 2 x 2 palette BMP: the bottom-left colour is the transparent key.
        const unsigned char palette[] = {250, 10, 10, 10, 250, 10, 10, 10, 250, 0, 0, 0};
        // Top row first: index 3 lands bottom left, which makes black the key colour. Indices 0, 1
        // and 2 stay visible.
        const unsigned char indices[] = {0, 1, 3, 2};
        std::vector<unsigned char> grey(16 * 16, 0);
        // The dark and bright halves meet at column 8, a JPEG block boundary, so each 8 x 8 block
        // is flat and compression adds no ringing at the edge.
        for (int i = 0; i < 16 * 16; ++i) grey[size_t(i)] = (i % 16) < 8 ? 0 : 255;
        // Cloud sheet: 256 x 256, colour tiles below, alpha tiles above.
        std::vector<unsigned char> clouds(256 * 256 * 3);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                unsigned char* p = &clouds[(size_t(y) * 256 + x) * 3];
                // Red tells the tile column and, in the alpha half, blue is 255 for tile row 0 and
                // 0 for row 1. The draw tests can tell the tiles apart by these values.
                p[0] = uint8_t(y < 128 ? 0 : 40 + (x / 64) * 50);
                p[1] = uint8_t(y < 128 ? 0 : 100);
                p[2] = uint8_t(y < 128 ? (y < 64 ? 255 : 0) : 200);
            }
        // Twice as wide: 32 tiles, more than the 8 textures.
        std::vector<unsigned char> wide(512 * 512 * 3, 200);
        std::vector<unsigned char> pack;
        ASSERT_TRUE(buildPackArchive({{"quad.tga", encodeTga(2, 2, bgra)},
                                      {"halves.tga", encodeTga(4, 4, halves.data())},
                                      {"keyed.bmp", encodeBmpPalette(2, 2, 8, indices, palette, 4)},
                                      {"mask.jpg", encodeJpeg(16, 16, 1, grey.data(), 100)},
                                      {"clouds.bmp", encodeBmp24(256, 256, clouds.data())},
                                      {"wide.bmp", encodeBmp24(512, 512, wide.data())}},
                                     pack));
        std::ofstream(dir_ / "pack.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(pack.data()), std::streamsize(pack.size()));
        archive_ = new PackArchive;
        // open() reports the number of entries, six here. Setting the global then lets the loaders
        // find these images, which exist as pack entries rather than loose files.
        ASSERT_EQ(archive_->open("pack.dat"), 6);
        packArchive = archive_;
    }
    static void TearDownTestSuite() {
        // Cleared before the delete so that the global does not point at a freed archive.
        packArchive = nullptr;
        delete archive_;
        // Windows does not remove a process's current directory, so the suite leaves it first. The
        // error_code overload keeps a failed clean-up from throwing.
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void SetUp() override { ASSERT_TRUE(screen_.open(kSize, kSize)); }
    TextureFactory& factory() { return screen_.textureFactory(); }
    void TearDown() override { screen_.close(); }

    // Clears to `clear`, draws the texture over (x0, y0)-(x1, y1) with
    // point sampling and alpha blending on drawOn_ (the window's device
    // when null), and returns the frame's pixels.
    std::vector<uint32_t> draw(IDirect3DTexture9* texture, uint32_t clear, float x0 = 0, float y0 = 0, float x1 = kSize,
                               float y1 = kSize, bool blend = true) {
        // A texture can be drawn just by the device that made it, so the fault test points drawOn_
        // at its wrapper.
        IDirect3DDevice9* const device = drawOn_ ? drawOn_ : screen_.device();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
        device->BeginScene();
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE);
        // The result is texture colour times alpha plus the cleared colour times the rest: alpha 0
        // leaves the clear colour, alpha 255 replaces it.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        // Point filtering between levels picks one mip level instead of blending two, so the size
        // of the quad decides which level is read.
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        device->SetTexture(0, texture);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
        // Direct3D 9 puts pixel centres on whole coordinates, so the quad moves back by half a
        // pixel to cover pixels x0 to x1 - 1 and sample texels where intended.
        const Vertex quad[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, 0, 0},
                                {x1 - 0.5f, y0 - 0.5f, 0, 1, 1, 0},
                                {x0 - 0.5f, y1 - 0.5f, 0, 1, 0, 1},
                                {x1 - 0.5f, y1 - 0.5f, 0, 1, 1, 1}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        // A bound texture is referenced by the device; unbinding lets the caller's release be the
        // last one.
        device->SetTexture(0, nullptr);
        device->EndScene();

        return screen_.finishFrame();
    }

public:
    // Compares blue, green and red separately and ignores the top byte. Public because
    // expectQuadrants, outside the fixture, calls it.
    static void expectColour(uint32_t got, uint32_t want, int tolerance, const char* what) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int g = int(got >> shift & 0xFF), w = int(want >> shift & 0xFF);
            EXPECT_LE(std::abs(g - w), tolerance) << what << std::hex << " got " << got << " want " << want;
        }
    }

protected:
    static std::filesystem::path dir_;
    static std::filesystem::path previous_;
    static PackArchive* archive_;
    DeviceWindow screen_;
    IDirect3DDevice9* drawOn_ = nullptr;
};

std::filesystem::path DeviceTest::dir_;
std::filesystem::path DeviceTest::previous_;
PackArchive* DeviceTest::archive_ = nullptr;

uint32_t at(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kSize + x]; }

// The centres of the four quadrants of a full-frame draw of a 2 x 2 texture.
void expectQuadrants(const std::vector<uint32_t>& p, const uint32_t (&want)[4], const int (&tolerance)[4],
                     const char* what) {
    // Each texel of a 2 x 2 texture covers 32 x 32 pixels, so 16 and 48 lie well inside, away from
    // the seams.
    static const int centres[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        DeviceTest::expectColour(at(p, centres[i][0], centres[i][1]), want[i], tolerance[i], what);
    }
}

TEST_F(DeviceTest, TgaTextureLandsTopRowFirst) {
    // The pack holds this image as quad.tga, so the lookup has to ignore the directory and the
    // case. White with alpha 128 over black comes out as 0x80 per channel.
    FactoryTexture* t = loadTexture(factory(), "pack\\QUAD.TGA", 1, kFormatA8R8G8B8);
    ASSERT_NE(t, nullptr);
    // Red, white at half alpha; green, blue.
    expectQuadrants(draw(textureOf(t), 0x000000), {0xFF0000, 0x808080, 0x00FF00, 0x0000FF}, {2, 3, 2, 2}, "tga rows");
    factory().release(t);
}

TEST_F(DeviceTest, MipChainIsBuiltAndSampled) {
    FactoryTexture* const made = loadTexture(factory(), "halves.tga", 0, kFormatA8R8G8B8);
    ASSERT_NE(made, nullptr);
    IDirect3DTexture9* const t = textureOf(made);
    EXPECT_EQ(t->GetLevelCount(), 3u);
    // Drawn 2 x 2 pixels the 4 x 4 texture samples level 1: red above green.
    const auto p = draw(t, 0x000000, 0, 0, 2, 2, false);
    // Blending is off for this draw, since level 1 has alpha 0 and would otherwise not show. 0xC8
    // is the 200 written into the image.
    expectColour(at(p, 0, 0), 0xC80000, 2, "level 1 top");
    expectColour(at(p, 1, 1), 0x00C800, 2, "level 1 bottom");
    expectColour(at(p, 8, 8), 0x000000, 0, "outside the quad");
    // A TGA's lower levels have transparent borders; 2 x 2 is all border.
    const auto blended = draw(t, 0x102030, 0, 0, 2, 2);
    expectColour(at(blended, 0, 0), 0x102030, 0, "level 1 border alpha cleared");
    // Stretched over 64 x 64 pixels the texture is magnified and level 0 is read, whose alpha is
    // still 255.
    const auto full = draw(t, 0x102030);
    expectColour(at(full, 0, 0), 0xC80000, 2, "level 0 keeps its alpha");
    factory().release(made);
}

TEST_F(DeviceTest, PaletteBmpBecomes4444WithKeyTransparent) {
    FactoryTexture* const made = loadTexture(factory(), "keyed.bmp", 1, kFormatA8R8G8B8);
    ASSERT_NE(made, nullptr);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(textureOf(made)->GetLevelDesc(0, &desc), D3D_OK);
    // A palette image overrides the requested A8R8G8B8 with the 4-bit format. That is why the
    // colours get a tolerance of 20, more than one 4-bit step of 17, while the key must match the
    // clear colour exactly.
    EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
    // Indices 0 (red), 1 (green) on top; the key shows the clear colour; 2 (blue).
    expectQuadrants(draw(textureOf(made), 0x4080C0), {0xFF0000, 0x00FF00, 0x4080C0, 0x0000FF}, {20, 20, 0, 20},
                    "palette bmp");
    factory().release(made);
}

TEST_F(DeviceTest, AlphaTextureAndCloudTiles) {
    FactoryTexture* const mask = loadAlphaTexture(factory(), "mask.jpg", 1, kFormatA4R4G4B4, kAlphaInvert);
    ASSERT_NE(mask, nullptr);
    const auto p = draw(textureOf(mask), 0x000000);
    // One texel covers 4 pixels, so x = 8 reads texel 2 and x = 56 texel 14, one from either half.
    expectColour(at(p, 8, 32), 0xFFFFFF, 0, "dark image parts opaque white when inverted");
    expectColour(at(p, 56, 32), 0x000000, 0, "bright parts transparent");
    factory().release(mask);

    BoundTexture clouds[kCloudTiles];
    loadCloudTiles(factory(), "clouds.bmp", 1, kFormatA8R8G8B8, clouds);
    for (int i = 0; i < kCloudTiles; ++i) {
        ASSERT_NE(clouds[i].texture, nullptr) << i;
        EXPECT_EQ(clouds[i].bound, factory().renderTexture(clouds[i].texture));
        const auto c = draw(textureOf(clouds[i].texture), 0x000000);
        // Tile row 0 alphas are opaque, row 1 transparent; colour red grows by column.
        const uint32_t red = uint32_t(40 + (i % 4) * 50);
        // Tiles 4 to 7 have alpha 0 and must leave the black clear colour, so their own colours
        // are not seen; tile 3 gives red 190, green 100, blue 200.
        expectColour(at(c, 32, 32), i < 4 ? (red << 16 | 100 << 8 | 200) : 0, 1, "cloud tile");
        releaseBoundTexture(factory(), clouds[i]);
    }

    // 32 tiles in the sheet: the first eight are cut, on the device as well.
    loadCloudTiles(factory(), "wide.bmp", 1, kFormatA8R8G8B8, clouds);
    for (BoundTexture& t : clouds) {
        ASSERT_NE(t.texture, nullptr);
        releaseBoundTexture(factory(), t);
    }
}

TEST_F(DeviceTest, RegistryTexturesSurviveReset) {
    TextureRegistry registry;
    EXPECT_EQ(textureRegistry, &registry);
    TextureEntry* plain = registry.add("pack\\quad.tga", 1, kFormatA8R8G8B8, 0);
    TextureEntry* alpha = registry.add("pack\\mask.jpg", 1, kFormatA8R8G8B8, kRegistryAlphaTexture);
    TextureEntry* missing = registry.add("pack\\absent.jpg", 1, kFormatA8R8G8B8, 0);
    EXPECT_EQ(registry.add(std::string(64, 'x').c_str(), 1, kFormatA8R8G8B8, 0), nullptr);
    ASSERT_TRUE(plain && alpha && missing);

    for (int round = 0; round < 2; ++round) {
        registry.loadAll(factory());
        ASSERT_NE(plain->texture, nullptr) << round;
        ASSERT_NE(alpha->texture, nullptr) << round;
        EXPECT_EQ(missing->texture, nullptr);
        // Loading over loaded entries must give the earlier textures back. One left in the default
        // pool would make the reset below fail.
        registry.loadAll(factory());  // a second restore loads them again
        const auto p = draw(textureOf(plain->texture), 0x000000);
        expectColour(at(p, 16, 16), 0xFF0000, 2, "registered texture after restore");
        const auto a = draw(textureOf(alpha->texture), 0x000000);
        expectColour(at(a, 8, 32), 0x000000, 0, "alpha from intensity: dark is transparent");
        expectColour(at(a, 56, 32), 0xFFFFFF, 0, "bright is opaque white");

        // Every default-pool texture must be gone, or the reset fails.
        registry.releaseAll();
        EXPECT_EQ(plain->texture, nullptr);
        ASSERT_EQ(screen_.reset(), D3D_OK) << round;
    }
    // Loads once more after the last reset, then releases while the device is still open.
    registry.loadAll(factory());
    registry.releaseAll();
}

ULONG referencesOf(IUnknown* object) {
    // COM has no plain count query; AddRef followed by Release returns the current count and
    // leaves it unchanged.
    object->AddRef();
    return object->Release();
}

// Every texture step of every loader fails in turn: a loader hands out a
// complete texture or none, and gives back everything else it made.
TEST_F(DeviceTest, FailedTextureCallsLeaveNoTextureAndNoLeak) {
    // Each loads, checks what it got against the picture and releases it.
    struct Load {
        const char* what;
        std::function<void(TextureFactory&)> run;
    };
    // A texture the loader refused: only a failed call may explain it.
    auto expectHad = [](bool loaded, const char* what) {
        // Returns whether there is something to draw and release. A missing texture passes if a
        // fault was injected in this run, otherwise it is a failure.
        EXPECT_TRUE(loaded || faultInjected()) << what << " missing without a fault";
        return loaded;
    };
    const Load loads[] = {
        {"tga",
         [&](TextureFactory& f) {
             FactoryTexture* t = loadTexture(f, "pack\\QUAD.TGA", 1, kFormatA8R8G8B8);
             if (!expectHad(t, "tga")) return;
             expectQuadrants(draw(textureOf(t), 0x000000), {0xFF0000, 0x808080, 0x00FF00, 0x0000FF}, {2, 3, 2, 2},
                             "tga rows");
             f.release(t);
         }},
        {"mip chain",
         [&](TextureFactory& f) {
             FactoryTexture* t = loadTexture(f, "halves.tga", 0, kFormatA8R8G8B8);
             if (!expectHad(t, "mip chain")) return;
             const auto p = draw(textureOf(t), 0x000000, 0, 0, 2, 2, false);
             expectColour(at(p, 0, 0), 0xC80000, 2, "level 1 top");
             expectColour(at(p, 1, 1), 0x00C800, 2, "level 1 bottom");
             f.release(t);
         }},
        {"alpha",
         [&](TextureFactory& f) {
             FactoryTexture* t = loadAlphaTexture(f, "mask.jpg", 1, kFormatA4R4G4B4, kAlphaInvert);
             if (!expectHad(t, "alpha")) return;
             const auto p = draw(textureOf(t), 0x000000);
             expectColour(at(p, 8, 32), 0xFFFFFF, 0, "dark parts opaque white");
             expectColour(at(p, 56, 32), 0x000000, 0, "bright parts transparent");
             f.release(t);
         }},
        {"cloud tiles",
         [&](TextureFactory& f) {
             BoundTexture clouds[kCloudTiles];
             loadCloudTiles(f, "clouds.bmp", 1, kFormatA8R8G8B8, clouds);
             for (int i = 0; i < kCloudTiles; ++i) {
                 // Goes on to the next tile, so tiles that were made are still checked and
                 // released when another is missing.
                 if (!expectHad(clouds[i].texture, "cloud tile")) continue;
                 const auto c = draw(textureOf(clouds[i].texture), 0x000000);
                 const uint32_t red = uint32_t(40 + (i % 4) * 50);
                 expectColour(at(c, 32, 32), i < 4 ? (red << 16 | 100 << 8 | 200) : 0, 1, "cloud tile");
                 releaseBoundTexture(f, clouds[i]);
             }
         }},
        {"registry",
         [&](TextureFactory& f) {
             TextureRegistry registry;
             TextureEntry* plain = registry.add("pack\\quad.tga", 1, kFormatA8R8G8B8, 0);
             TextureEntry* alpha = registry.add("pack\\mask.jpg", 1, kFormatA8R8G8B8, kRegistryAlphaTexture);
             ASSERT_TRUE(plain && alpha);
             registry.loadAll(f);
             if (expectHad(plain->texture, "registered texture"))
                 expectColour(at(draw(textureOf(plain->texture), 0x000000), 16, 16), 0xFF0000, 2, "registered");
             if (expectHad(alpha->texture, "registered alpha texture"))
                 expectColour(at(draw(textureOf(alpha->texture), 0x000000), 56, 32), 0xFFFFFF, 0, "registered alpha");
             // Must run whether or not the loads worked, before the count of live textures is
             // taken.
             registry.releaseAll();
         }},
    };
    IDirect3DDevice9* const real = screen_.device();
    // Baseline taken before a wrapper exists, for comparison at the end of a run.
    const ULONG references = referencesOf(real);
    for (const Load& load : loads) {
        runFaultPlan(load.what, {FaultKind::kTexture}, [&] {
            FaultDevice faulting(real);
            // Declared after the wrapper so that it is destroyed first, while the device it was
            // given still exists.
            std::unique_ptr<TextureFactory> f = makeD3d9TextureFactory(&faulting);
            drawOn_ = &faulting;  // its textures are its own
            load.run(*f);
            // The wrapper dies at the end of this run; a draw through the old pointer would reach
            // a dead object.
            drawOn_ = nullptr;
            EXPECT_EQ(faulting.liveTextures(), 0) << load.what << ": textures left";
            // One extra reference is expected while the wrapper is alive. A higher count means
            // something made on the real device was left behind.
            EXPECT_EQ(referencesOf(real), references + 1) << load.what << ": device objects left";
        });
        // Stops at the first failing load, whose leftovers could otherwise disturb the count for
        // the next one.
        if (HasFailure()) return;
    }
}

}  // namespace
