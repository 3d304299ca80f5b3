/*
 * Decides when the saver ends and carries the ending out. endingActionFor turns a window message
 * into an action, userInterrupt handles user input with the password check of Windows 9x, and
 * endSaver shuts everything down once. The password path releases the devices but keeps the slots,
 * so a refused password can bring them back. saverEnded and passwordCheckRunning keep repeated or
 * nested calls from running these steps twice.
 */
#include "framework/frameworkrules.h"

SaverFramework* activeSaver = nullptr;
int lastMousePosition[2] = {-1, -1};
// Zero means that no error frame has run yet; errorFrame then uses a time step of 0.
uint32_t lastErrorFrameTime = 0;

EndingAction endingActionFor(SaverFrameworkState& state, unsigned message, MessageWParam wParam, MessageLParam lParam,
                             bool interactive) {
    const bool inputEnds = inputEndsSaver(state, interactive);
    switch (message) {
        case kMsgKeyDown:
        case kMsgSysKeyDown:
        case kMsgLeftButtonDown:
        case kMsgRightButtonDown:
        case kMsgMiddleButtonDown:
            return inputEnds ? EndingAction::kUserInterrupt : EndingAction::kNone;
        case kMsgMouseMove: {
            if (!inputEnds) return EndingAction::kNone;
            // The halves are signed 16-bit values, so 0xFFFF means -1, a point left of or above
            // the window's origin, as happens with several monitors.
            const int x = static_cast<int16_t>(lParam & 0xFFFF);
            const int y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
            // Windows also sends move messages when the pointer has not moved; these are not
            // counted. Of the real moves the first five are ignored and the sixth ends the saver.
            if (x == lastMousePosition[0] && y == lastMousePosition[1]) return EndingAction::kNone;
            lastMousePosition[0] = x;
            lastMousePosition[1] = y;
            // Jitter of a few messages right after the start does not count.
            return ++state.mouseMoveCounter > 5 ? EndingAction::kUserInterrupt : EndingAction::kNone;
        }
        // A wParam of 0 means the application is losing the focus. A test run goes on in the
        // background.
        case kMsgActivateApp:
            return wParam == 0 && state.runMode != kModeTest ? EndingAction::kUserInterrupt : EndingAction::kNone;
        // A saver that asks for a password does not end for a suspend.
        case kMsgPowerBroadcast:
            return wParam == kPowerQuerySuspend && !state.verifyPassword ? EndingAction::kUserInterrupt
                                                                         : EndingAction::kNone;
        case kMsgDestroy:
            return EndingAction::kEndSaver;
        default:
            return EndingAction::kNone;
    }
}

// A test window or an interactive saver needs keys and mouse for itself.
bool inputEndsSaver(const SaverFrameworkState& state, bool interactive) {
    return state.runMode != kModeTest && !interactive;
}

namespace {

// Leaves slotCount as it is, unlike releaseDevices, so recreateSlotsAfterPassword can walk the
// same slots.
void releaseSlotsForPassword(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform) {
    for (int i = 0; i < state.slotCount; ++i) releaseSlot(state, app, platform, i);
}

// Creates each device from the parameters still in its slot, without choosing a mode again. The
// first failure stops it, with the error mode set.
void recreateSlotsAfterPassword(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform) {
    for (int i = 0; i < state.slotCount; ++i) {
        if (failed(platform.createDevice(state, state.slots[i]))) {
            enterErrorMode(state, kErrCreateDeviceFailed);
            return;
        }
        if (!createSlotResources(state, app, platform, i)) return;
    }
}

}  // namespace

void userInterrupt(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform) {
    // Preview and the other modes are ended by their host.
    const bool acts = state.runMode == kModeTest || (state.runMode == kModeFullScreen && !state.passwordCheckRunning);
    if (!acts || state.saverEnded) return;
    // On Windows 9x the saver itself has to ask for the password. The full-screen devices are
    // released first so that the dialog can be seen.
    if (state.runMode == kModeFullScreen && state.windows9x && state.verifyPassword) {
        releaseSlotsForPassword(state, app, platform);
        platform.showWindowsForPassword(state);
        // Input meant for the password dialog can lead back into this function; the flag makes
        // such a call return at once.
        state.passwordCheckRunning = 1;
        const int accepted = platform.verifyPassword(state);
        state.passwordCheckRunning = 0;
        if (accepted) {
            // The slots are already released, so endSaver must not walk them again; it only has
            // the Direct3D object left to let go.
            state.slotCount = 0;
            endSaver(state, app, platform);
            return;
        }
        platform.hideCursor();
        // Mouse movement from the dialog must not count towards ending the saver again.
        state.mouseMoveCounter = 0;
        recreateSlotsAfterPassword(state, app, platform);
        return;
    }
    endSaver(state, app, platform);
}

void endSaver(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform) {
    // Escape, the ending rule and every window's WM_DESTROY all come here.
    if (state.saverEnded) return;
    // Set before the work below, so a call arriving during the shutdown returns at once.
    state.saverEnded = 1;
    if (state.runMode == kModeFullScreen) platform.setScreenSaverRunning(false);
    // Runs before shutdownScene, because releasing the slots still calls the saver to free its
    // device resources.
    releaseDevices(state, app, platform);
    app.shutdownScene();
    platform.freePasswordLibrary(state);
    platform.postQuit();
}

bool isWindows9xPlatform(uint32_t platformId) { return platformId == kPlatformWindows9x; }

// A missing or zero value means no password, and runs other than full screen never ask.
bool wantsPasswordCheck(const SaverFrameworkState& state, bool haveValue, uint32_t value) {
    return state.windows9x && state.runMode == kModeFullScreen && haveValue && value != 0;
}
