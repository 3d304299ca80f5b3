// The drawing interface on a real device: the frame's clear takes the colour
// only when asked, and a pass's save keeps just the states it names, nests,
// and comes back alike frame after frame, with its state block made or not
// and the states read back or not.
#include <windows.h>

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drawing/mathlib.h"
#include "drawing/renderdevice_d3d9.h"
#include "tests/rig/devicestates_d3d9.h"
#include "tests/rig/devicewindow_d3d9.h"
#include "tests/rig/faultdevice_d3d9.h"
#include "tests/rig/faultplan.h"

namespace {

constexpr int kSize = 32;

DWORD renderState(IDirect3DDevice9* d, D3DRENDERSTATETYPE state) {
    DWORD value = 0xDEAD;
    d->GetRenderState(state, &value);
    return value;
}

DWORD colourOp(IDirect3DDevice9* d) {
    DWORD value = 0xDEAD;
    d->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    return value;
}

DWORD addressU(IDirect3DDevice9* d) {
    DWORD value = 0xDEAD;
    d->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    return value;
}

IDirect3DBaseTexture9* boundTexture(IDirect3DDevice9* d) {
    IDirect3DBaseTexture9* texture = nullptr;
    d->GetTexture(0, &texture);
    if (texture) texture->Release();  // the texture is still held by its owner
    return texture;
}

float worldX(IDirect3DDevice9* d) {
    D3DMATRIX m = {};
    d->GetTransform(D3DTS_WORLD, &m);
    return m._41;
}

void setWorldX(IDirect3DDevice9* d, float x) {
    const Matrix m = matrixTranslation(x, 0, 0);
    d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&m));
}

TEST(D3d9Device, ClearsTheColourOnlyWhenAsked) {
    DeviceWindow screen;
    // The saver's devices have a depth buffer; without one no clear takes it.
    ASSERT_TRUE(screen.open(kSize, kSize, 0, 0, true));
    IDirect3DDevice9* const d = screen.device();
    D3d9RenderDevice drawing(d);
    for (bool colour : {false, true}) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(200, 0, 0), 1.0f, 0);
        ASSERT_TRUE(drawing.beginFrame());
        drawing.clear(colour);
        drawing.endFrame();
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(screen.readBack(pixels));
        EXPECT_EQ(pixels[kSize * kSize / 2 + kSize / 2], colour ? 0u : 0xC80000u) << colour;
    }
}

TEST(D3d9Device, APassKeepsJustTheStatesItNamesAndNests) {
    DeviceWindow screen;
    ASSERT_TRUE(screen.open(kSize, kSize));
    IDirect3DDevice9* const d = screen.device();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    constexpr KeptState kNamed[] = {
        {KeptKind::kRender, 0, kStateLighting},
        {KeptKind::kStage, 0, kStageColourOp},
        {KeptKind::kSampler, 0, kSamplerAddressU},
        {KeptKind::kTexture, 0, 0},
        {KeptKind::kWorld, 0, 0},
    };
    // Counts the state blocks the drawing device makes: none after the first frame.
    FaultDevice counting(d);
    D3d9RenderDevice drawing(&counting);
    int blocksOfFirstFrame = 0;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // What the scene left.
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetTexture(0, texture);
        setWorldX(d, float(frame + 1));
        d->SetRenderState(D3DRS_FOGENABLE, TRUE);

        drawing.saveStates(kNamed);
        drawing.setRenderState(kStateLighting, 0);
        drawing.setStageState(0, kStageColourOp, kOpModulate);
        drawing.setSamplerState(0, kSamplerAddressU, kAddressWrap);
        drawing.setTexture(0, nullptr);
        drawing.setTransform(TransformKind::kWorld, matrixIdentity());
        drawing.setRenderState(kStateFog, 0);  // not named: it stays as set

        drawing.saveStates(kNamed);  // a pass within the pass
        drawing.setStageState(0, kStageColourOp, kOpSelectArg1);
        drawing.setTransform(TransformKind::kWorld, matrixTranslation(9, 0, 0));
        drawing.restoreStates();
        EXPECT_EQ(colourOp(d), DWORD(D3DTOP_MODULATE));
        EXPECT_FLOAT_EQ(worldX(d), 0);

        drawing.restoreStates();
        EXPECT_EQ(renderState(d, D3DRS_LIGHTING), DWORD(TRUE));
        EXPECT_EQ(colourOp(d), DWORD(D3DTOP_DISABLE));
        EXPECT_EQ(addressU(d), DWORD(D3DTADDRESS_CLAMP));
        EXPECT_EQ(boundTexture(d), texture);
        EXPECT_FLOAT_EQ(worldX(d), float(frame + 1));
        EXPECT_EQ(renderState(d, D3DRS_FOGENABLE), DWORD(FALSE));
        if (frame == 0) blocksOfFirstFrame = counting.liveStateBlocks();
        EXPECT_GE(blocksOfFirstFrame, 1);
        EXPECT_EQ(counting.liveStateBlocks(), blocksOfFirstFrame);
    }
    // A restore without a save changes nothing.
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    drawing.restoreStates();
    EXPECT_EQ(renderState(d, D3DRS_LIGHTING), DWORD(FALSE));
    d->SetTexture(0, nullptr);
    texture->Release();
}

// Every named state, every stage's texture and the world transform move off
// their starting values between a save that names them all and its restore,
// the save's block failing in turn, on a device that reads states back and
// on a pure one that cannot: after the restore each is as a fresh device
// starts, with a depth buffer (depth test on) and without one.
TEST(D3d9KeptStates, ARestoreLeavesAFreshDevicesStatesWithOrWithoutItsBlock) {
    std::vector<KeptState> everything;
    for (const uint32_t s : kNamedRenderStates) everything.push_back({KeptKind::kRender, 0, s});
    for (int stage = 0; stage < kRenderStages; ++stage) {
        for (const uint32_t s : kNamedStageStates) everything.push_back({KeptKind::kStage, stage, s});
        for (const uint32_t s : kNamedSamplerStates) everything.push_back({KeptKind::kSampler, stage, s});
        everything.push_back({KeptKind::kTexture, stage, 0});
    }
    everything.push_back({KeptKind::kWorld, 0, 0});
    for (const bool pure : {false, true})
        for (const bool depthBuffer : {false, true}) {
            SCOPED_TRACE(pure ? "states not read back" : "states read back");
            SCOPED_TRACE(depthBuffer ? "with a depth buffer" : "without a depth buffer");
            DeviceWindow screen;
            ASSERT_TRUE(screen.open(64, 64, 0, 0, depthBuffer));
            IDirect3DDevice9* const real = screen.device();
            const DeviceStates fresh = readDeviceStates(real);
            IDirect3DTexture9* texture = nullptr;
            ASSERT_EQ(real->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
            runFaultPlan("kept states", {FaultKind::kTexture}, [&] {
                FaultDevice faulting(real, pure);
                {
                    D3d9RenderDevice drawing(&faulting);
                    drawing.saveStates(everything);
                    DWORD value = 0;
                    for (const uint32_t s : kNamedRenderStates) {
                        real->GetRenderState(D3DRENDERSTATETYPE(s), &value);
                        drawing.setRenderState(s, value + 1);
                    }
                    for (int stage = 0; stage < kRenderStages; ++stage) {
                        for (const uint32_t s : kNamedStageStates) {
                            real->GetTextureStageState(DWORD(stage), D3DTEXTURESTAGESTATETYPE(s), &value);
                            drawing.setStageState(stage, s, value + 1);
                        }
                        for (const uint32_t s : kNamedSamplerStates) {
                            real->GetSamplerState(DWORD(stage), D3DSAMPLERSTATETYPE(s), &value);
                            drawing.setSamplerState(stage, s, value + 1);
                        }
                        drawing.setTexture(stage, renderTextureOf(texture));
                    }
                    drawing.setTransform(TransformKind::kWorld, matrixTranslation(1, 2, 3));
                    DeviceStates changed = readDeviceStates(real);
                    for (std::size_t i = 0; i < changed.size() && i < fresh.size(); ++i)
                        if (changed[i].first.rfind("transform", 0) != 0) {
                            EXPECT_NE(changed[i].second, fresh[i].second) << changed[i].first << " was not changed";
                        }
                    drawing.restoreStates();
                    expectStates(readDeviceStates(real), fresh, "after the restore");
                }
                // The pass's block lives as long as the drawing device.
                EXPECT_EQ(faulting.liveStateBlocks(), 0);
            });
            texture->Release();
            if (HasFailure()) return;
        }
}

}  // namespace
