// Every render, stage and sampler state the drawing interface names, the
// bound textures and the three transforms, read back from a Direct3D 9
// device by name, to compare a device's states after a pass with what they
// should be.
#pragma once

#include <windows.h>

#include <d3d9.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drawing/renderdevice.h"

using DeviceStates = std::vector<std::pair<std::string, DWORD>>;

// The order here fixes the order of the list readDeviceStates builds, and expectStates pairs
// entries by position, so both lists must come from the same tables. The numbers are cast straight
// to Direct3D's own enums and so must equal them.
constexpr uint32_t kNamedRenderStates[] = {
    kStateDepthTest, kStateDepthWrite, kStateSourceBlend,   kStateDestinationBlend, kStateAlphaBlend,
    kStateFog,       kStateSpecular,   kStateFogColour,     kStateFogStart,         kStateFogEnd,
    kStateRangeFog,  kStateLighting,   kStateAmbient,       kStateShadeMode,        kStateAlphaTest,
    kStateCullMode,  kStateStencil,    kStateColourVertex,  kStateDiffuseSource,    kStateColourWrite,
    kStateBlendOp,   kStateFillMode,   kStateDepthFunction, kStateFogTableMode,     kStateFogVertexMode};
constexpr uint32_t kNamedStageStates[] = {kStageColourOp,        kStageColourArg1,         kStageColourArg2,
                                          kStageAlphaOp,         kStageAlphaArg1,          kStageAlphaArg2,
                                          kStageCoordinateIndex, kStageCoordinateTransform};
constexpr uint32_t kNamedSamplerStates[] = {kSamplerAddressU,  kSamplerAddressV,  kSamplerMagFilter,
                                            kSamplerMinFilter, kSamplerMipFilter, kSamplerMaxAnisotropy};
constexpr TransformKind kTransforms[] = {TransformKind::kView, TransformKind::kProjection, TransformKind::kWorld};

// A texture is read as whether one is bound, a transform as its 16 floats' bits.
inline DeviceStates readDeviceStates(IDirect3DDevice9* device) {
    // The length depends on the tables alone: 25 render states, 8 + 6 + 1 entries for a stage and
    // 3 x 16 matrix elements, so two stages would give 25 + 30 + 48 = 103.
    DeviceStates states;
    DWORD value = 0;
    for (const uint32_t s : kNamedRenderStates) {
        // A failed read is reported but still adds an entry, which keeps later entries at their
        // places.
        EXPECT_EQ(device->GetRenderState(D3DRENDERSTATETYPE(s), &value), D3D_OK);
        states.emplace_back("render state " + std::to_string(s), value);
    }
    for (DWORD stage = 0; stage < kRenderStages; ++stage) {
        const std::string of = " of stage " + std::to_string(stage);
        for (const uint32_t s : kNamedStageStates) {
            EXPECT_EQ(device->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(s), &value), D3D_OK);
            states.emplace_back("stage state " + std::to_string(s) + of, value);
        }
        for (const uint32_t s : kNamedSamplerStates) {
            EXPECT_EQ(device->GetSamplerState(stage, D3DSAMPLERSTATETYPE(s), &value), D3D_OK);
            states.emplace_back("sampler state " + std::to_string(s) + of, value);
        }
        IDirect3DBaseTexture9* texture = nullptr;
        EXPECT_EQ(device->GetTexture(stage, &texture), D3D_OK);
        // Pointers differ from one device to another, so whether a texture is bound is what can be
        // compared.
        states.emplace_back("texture" + of, texture ? 1 : 0);
        // GetTexture added a reference, which would keep the texture alive if it were not given
        // back.
        if (texture) texture->Release();
    }
    for (const TransformKind kind : kTransforms) {
        D3DMATRIX m;
        EXPECT_EQ(device->GetTransform(D3DTRANSFORMSTATETYPE(kind), &m), D3D_OK);
        // Row by row: element 6 is m[1][2]. Comparing bits is stricter than comparing floats, as
        // 0.0 and -0.0 differ.
        for (int i = 0; i < 16; ++i)
            states.emplace_back("transform " + std::to_string(uint32_t(kind)) + " element " + std::to_string(i),
                                std::bit_cast<DWORD>(m.m[i / 4][i % 4]));
    }
    return states;
}

// Each state of got as in want, named where not.
inline void expectStates(const DeviceStates& got, const DeviceStates& want, const std::string& when) {
    // Stops here on unequal lengths, since the loop indexes want by the size of got.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].second, want[i].second) << got[i].first << " " << when;
}
