// Kept states on a Direct3D 9 device, with the state block made or not.
#include <windows.h>

#include <d3d9.h>
#include <gtest/gtest.h>

#include "coms/mathlib.h"
#include "coms/renderdevice_d3d9.h"
#include "tests/rig/devicestates_d3d9.h"
#include "tests/rig/devicewindow_d3d9.h"
#include "tests/rig/faultdevice_d3d9.h"
#include "tests/rig/faultplan.h"

namespace {

// Every named state, both textures and the three transforms move off their
// starting values between a save and its restore, the save's block failing
// in turn: after the restore each is as a fresh device starts, with a depth
// buffer (depth test on) and without one.
TEST(D3d9KeptStates, ARestoreLeavesAFreshDevicesStatesWithOrWithoutItsBlock) {
    for (const bool depthBuffer : {false, true}) {
        SCOPED_TRACE(depthBuffer ? "with a depth buffer" : "without a depth buffer");
        DeviceWindow screen;
        ASSERT_TRUE(screen.open(64, 64, 0, 0, depthBuffer));
        IDirect3DDevice9* const real = screen.device();
        const DeviceStates fresh = readDeviceStates(real);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(real->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        runFaultPlan("kept states", {FaultKind::kTexture}, [&] {
            FaultDevice faulting(real);
            D3d9RenderDevice drawing(&faulting);
            drawing.saveStates();
            DWORD value = 0;
            for (const std::uint32_t s : kNamedRenderStates) {
                real->GetRenderState(D3DRENDERSTATETYPE(s), &value);
                drawing.setRenderState(s, value + 1);
            }
            for (int stage = 0; stage < kRenderStages; ++stage) {
                for (const std::uint32_t s : kNamedStageStates) {
                    real->GetTextureStageState(DWORD(stage), D3DTEXTURESTAGESTATETYPE(s), &value);
                    drawing.setStageState(stage, s, value + 1);
                }
                for (const std::uint32_t s : kNamedSamplerStates) {
                    real->GetSamplerState(DWORD(stage), D3DSAMPLERSTATETYPE(s), &value);
                    drawing.setSamplerState(stage, s, value + 1);
                }
                drawing.setTexture(stage, renderTextureOf(texture));
            }
            for (const TransformKind kind : kTransforms) drawing.setTransform(kind, matrixTranslation(1, 2, 3));
            DeviceStates changed = readDeviceStates(real);
            for (std::size_t i = 0; i < changed.size() && i < fresh.size(); ++i)
                if (changed[i].first.rfind("transform", 0) != 0) {
                    EXPECT_NE(changed[i].second, fresh[i].second) << changed[i].first << " was not changed";
                }
            drawing.restoreStates();
            expectStates(readDeviceStates(real), fresh, "after the restore");
            EXPECT_EQ(faulting.liveStateBlocks(), 0);
        });
        texture->Release();
        if (HasFailure()) return;
    }
}

}  // namespace
