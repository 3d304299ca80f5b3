// The widgets' draw list on a Direct3D 9 device: a widget lands on the
// pixels the camera's projection gives its corners, whatever states the
// scene left set, and the pass puts those states back, or sets the defaults
// when they could not be kept. And where the system places the pointer of a
// wheel message.
#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "coms/shared.h"
#include "drawing/mathlib.h"
#include "drawing/renderdevice_d3d9.h"
#include "input/windowmessages.h"
#include "tests/rig/devicestates_d3d9.h"
#include "tests/rig/devicewindow_d3d9.h"
#include "tests/rig/faultdevice_d3d9.h"
#include "tests/rig/faultplan.h"
#include "tests/rig/savedglobal.h"
#include "ui/pointer_win32.h"
#include "ui/widgetmanager.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr int kLeft = 40;
constexpr int kTop = 30;

class D3d9Interface : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screen_.open(kWidth, kHeight, kLeft, kTop));
        device_ = screen_.device();
        window_ = screen_.window();
    }
    void TearDown() override { screen_.close(); }

    std::vector<uint32_t> backBuffer() {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(screen_.readBack(pixels)) << "the back buffer could not be read";
        return pixels;
    }

    DeviceWindow screen_;
    HWND window_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};

TEST_F(D3d9Interface, AWidgetCoversItsProjectedRectangleWhateverTheSceneLeft) {
    // The camera's projection: 90 degrees across, the back buffer's aspect.
    const float w = 0.5f, h = w * kHeight / kWidth;
    const Matrix projection = matrixPerspectiveOffCenterLH(-w, w, -h, h, 0.5f, 550000.0f);
    const Matrix view = matrixIdentity();
    device_->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
    device_->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view));
    // What a scene might leave behind: each of these alone would spoil the widgets.
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device_->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000u);
    device_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    const float fogStart = 0, fogEnd = 1;
    device_->SetRenderState(D3DRS_FOGSTART, std::bit_cast<DWORD>(fogStart));
    device_->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(fogEnd));
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);

    SavedGlobal<int> runMode(currentRunMode);
    WidgetManager manager;
    manager.remove(kHelpViewerId);
    D3d9RenderDevice drawing(device_);
    manager.restoreDevice(drawing, &view, nullptr, 1.5707963f);
    ASSERT_TRUE(manager.hasDevice());
    for (int i = 0; i < 2; ++i) {
        auto widget = std::make_unique<Widget>(&manager);
        // An opaque one, and a half-transparent white one that must blend.
        widget->create(kWidgetText, 3, 2, 0, 4, i == 0 ? 0xFF2040C0u : 0x80FFFFFFu, 0xFFA0A0A0, 0xFFFFFFFF);
        widget->id = i + 1;
        widget->position = widget->target = i == 0 ? Vector3{-2, 2, 10} : Vector3{2, -1, 10};
        widget->animating = 0;
        manager.add(std::move(widget));
    }
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    manager.render(drawing, 0.02f);
    device_->EndScene();
    const std::vector<uint32_t> pixels = backBuffer();
    auto at = [&](float x, float y) {
        return pixels[static_cast<std::size_t>(std::lround(y)) * kWidth + static_cast<std::size_t>(std::lround(x))];
    };
    // View x at depth 10 lands at 128 + x / 10 x 128 pixels, y at 96 - y / 10 x 128.
    auto px = [](float x) { return 128 + x / 10 * 128; };
    auto py = [](float y) { return 96 - y / 10 * 128; };
    const float left = px(-2), right = px(1), top = py(2), bottom = py(0);
    for (float x : {left + 2, (left + right) / 2, right - 2})
        for (float y : {top + 2, (top + bottom) / 2, bottom - 2}) EXPECT_EQ(at(x, y), 0x2040C0u) << x << "," << y;
    // Beyond the bevel (0.2 x height outside the edge) the cleared black shows.
    for (float x : {left - 8, right + 8}) EXPECT_EQ(at(x, (top + bottom) / 2), 0u) << x;
    for (float y : {top - 8, bottom + 8}) EXPECT_EQ(at((left + right) / 2, y), 0u) << y;
    const uint32_t blended = at(px(3.5f), py(-2));
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((blended >> shift) & 0xFF), 0x80, 3) << std::hex << blended;

    // The scene's states are back.
    DWORD value = 0;
    device_->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    device_->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CW));
    device_->GetRenderState(D3DRS_FOGENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    device_->GetRenderState(D3DRS_DESTBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_ONE));
    device_->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_DISABLE));
    manager.invalidateDevice();
}

// The save fails (no state block can be made or captured) at each pass of two frames
// in turn: the widgets still draw, and after every frame each state is as a
// fresh device starts (but for the camera's transforms); the pass's own (no
// depth test, blending, no culling, clamped addressing) do not stay on.
TEST_F(D3d9Interface, APassWhoseStatesCouldNotBeKeptLeavesTheDefaults) {
    for (const bool depthBuffer : {false, true}) {
        SCOPED_TRACE(depthBuffer ? "with a depth buffer" : "without a depth buffer");
        DeviceWindow screen;
        ASSERT_TRUE(screen.open(kWidth, kHeight, kLeft, kTop, depthBuffer));
        IDirect3DDevice9* const real = screen.device();
        const float w = 0.5f, h = w * kHeight / kWidth;
        const Matrix projection = matrixPerspectiveOffCenterLH(-w, w, -h, h, 0.5f, 550000.0f);
        const Matrix view = matrixIdentity();
        real->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
        real->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view));
        const DeviceStates defaults = readDeviceStates(real);

        SavedGlobal<int> runMode(currentRunMode);
        WidgetManager manager;
        manager.remove(kHelpViewerId);
        auto widget = std::make_unique<Widget>(&manager);
        widget->create(kWidgetText, 3, 2, 0, 4, 0xFF2040C0u, 0xFFA0A0A0, 0xFFFFFFFF);
        widget->id = 1;
        widget->position = widget->target = Vector3{-2, 2, 10};
        widget->animating = 0;
        manager.add(std::move(widget));
        D3d9RenderDevice restoring(real);
        manager.restoreDevice(restoring, &view, nullptr, 1.5707963f);

        runFaultPlan("widget pass", {FaultKind::kTexture}, [&] {
            FaultDevice faulting(real);
            {
                D3d9RenderDevice drawing(&faulting);
                for (int frame = 0; frame < 2; ++frame) {
                    real->Clear(0, nullptr, D3DCLEAR_TARGET | (depthBuffer ? D3DCLEAR_ZBUFFER : 0), 0xFF000000u, 1.0f,
                                0);
                    ASSERT_EQ(real->BeginScene(), D3D_OK);
                    manager.render(drawing, 0.02f);
                    real->EndScene();
                    std::vector<uint32_t> pixels;
                    ASSERT_TRUE(screen.readBack(pixels));
                    // The widget's middle: view (-0.5, 1) at depth 10.
                    EXPECT_EQ(pixels[static_cast<std::size_t>(96 - 128 / 10) * kWidth + 128 - 128 / 20], 0x2040C0u)
                        << "frame " << frame;
                    expectStates(readDeviceStates(real), defaults, "after frame " + std::to_string(frame));
                }
            }
            // The pass's state block lives as long as the drawing device.
            EXPECT_EQ(faulting.liveStateBlocks(), 0);
        });
        manager.invalidateDevice();
        if (HasFailure()) return;
    }
}

TEST_F(D3d9Interface, TheWheelsScreenPointBecomesAClientPoint) {
    const auto lParam = [](int x, int y) {
        return static_cast<std::intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                                          static_cast<uint32_t>(x & 0xFFFF));
    };
    ClientPointer p;
    locatePointerWin32(window_, kMsgMouseWheel, lParam(kLeft + 25, kTop + 7), p);
    EXPECT_EQ(p.x, 25);
    EXPECT_EQ(p.y, 7);
    EXPECT_EQ(p.clientWidth, kWidth);
    EXPECT_EQ(p.clientHeight, kHeight);
    // A screen point left of and above the screen's origin is signed.
    locatePointerWin32(window_, kMsgMouseWheel, lParam(-10, -20), p);
    EXPECT_EQ(p.x, -10 - kLeft);
    EXPECT_EQ(p.y, -20 - kTop);
    // Other messages carry client points already, read unsigned.
    locatePointerWin32(window_, kMsgMouseMove, lParam(25, 7), p);
    EXPECT_EQ(p.x, 25);
    EXPECT_EQ(p.y, 7);
    locatePointerWin32(window_, kMsgMouseMove, lParam(-1, 7), p);
    EXPECT_EQ(p.x, 65535);
}

}  // namespace
