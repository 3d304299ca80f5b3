// The application object on Wine. The SaverAppChild tests are disabled here:
// wine_saverapp_error.py runs them with a switch and watches the screen.
#include <windows.h>

#include <gtest/gtest.h>

#include "source/saverapp.h"

namespace {

// The test window's device cannot be made: the hardware kind is disabled and
// no software kind is taken (Wine offers one; many systems have none).
class NoDeviceApp : public SaverApp {
public:
    HResult acceptDeviceSetting(const DeviceCaps& caps, uint32_t flags, PixelFormat format) override {
        if (caps.deviceType == kDeviceSoftware) return kResultFail;
        return SaverApp::acceptDeviceSetting(caps, flags, format);
    }
    HResult loadSettings() override {
        const HResult hr = SaverApp::loadSettings();
        for (int a = 0; a < adapterCount; ++a)
            if (adapters[a]) adapters[a]->disableHardware = 1;
        return hr;
    }
};

TEST(SaverAppChild, DISABLED_TestWindowWithoutDeviceShowsTheErrorBox) {
    NoDeviceApp app;
    app.create(GetModuleHandleA(nullptr));
    ASSERT_EQ(app.runMode, kModeTest);
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(app.errorMode);
    EXPECT_EQ(app.errorCode, kErrCreateDeviceFailed);
    EXPECT_EQ(app.slotCount, 0);
}

int passwordPrompts = 0;
BOOL WINAPI refusePassword(HWND) {
    ++passwordPrompts;
    return FALSE;
}

}  // namespace

// Escape in a full-screen run with the Windows 9x password check asks for
// the password once; refused, the saver goes on without asking again.
TEST(SaverApp, EscapeInFullScreenAsksForThePasswordOnce) {
    SaverApp app;
    app.runMode = kModeFullScreen;
    app.windows9x = 1;
    app.verifyPassword = reinterpret_cast<void*>(&refusePassword);
    passwordPrompts = 0;
    app.handleMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(passwordPrompts, 1);
    EXPECT_FALSE(app.saverEnded);
    app.handleMessage(nullptr, WM_KEYUP, VK_ESCAPE, 0);
    EXPECT_EQ(passwordPrompts, 1);
    app.verifyPassword = nullptr;  // nothing to free at the end
}
