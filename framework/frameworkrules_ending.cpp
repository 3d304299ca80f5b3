#include "framework/frameworkrules.h"

SaverFramework* activeSaver = nullptr;
int lastMousePosition[2] = {-1, -1};
std::uint32_t lastErrorFrameTime = 0;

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
            const int x = static_cast<std::int16_t>(lParam & 0xFFFF);
            const int y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
            if (x == lastMousePosition[0] && y == lastMousePosition[1]) return EndingAction::kNone;
            lastMousePosition[0] = x;
            lastMousePosition[1] = y;
            // Jitter of a few messages right after the start does not count.
            return ++state.mouseMoveCounter > 5 ? EndingAction::kUserInterrupt : EndingAction::kNone;
        }
        case kMsgActivateApp:
            return wParam == 0 && state.runMode != kModeTest ? EndingAction::kUserInterrupt : EndingAction::kNone;
        case kMsgPowerBroadcast:
            return wParam == kPowerQuerySuspend && !state.verifyPassword ? EndingAction::kUserInterrupt
                                                                         : EndingAction::kNone;
        case kMsgDestroy:
            return EndingAction::kEndSaver;
        default:
            return EndingAction::kNone;
    }
}

bool inputEndsSaver(const SaverFrameworkState& state, bool interactive) {
    return state.runMode != kModeTest && !interactive;
}

namespace {

void releaseSlotsForPassword(SaverFrameworkState& state, FrameworkHost& host) {
    for (int i = 0; i < state.slotCount; ++i) releaseSlot(state, host, i);
}

void recreateSlotsAfterPassword(SaverFrameworkState& state, FrameworkHost& host) {
    for (int i = 0; i < state.slotCount; ++i) {
        if (failed(host.createDevice(state, state.slots[i]))) {
            enterErrorMode(state, kErrCreateDeviceFailed);
            return;
        }
        if (!createSlotResources(state, host, i)) return;
    }
}

}  // namespace

void userInterrupt(SaverFrameworkState& state, FrameworkHost& host) {
    // Preview and the other modes are ended by their host.
    const bool acts = state.runMode == kModeTest || (state.runMode == kModeFullScreen && !state.passwordCheckRunning);
    if (!acts || state.saverEnded) return;
    if (state.runMode == kModeFullScreen && state.windows9x && state.verifyPassword) {
        releaseSlotsForPassword(state, host);
        host.showWindowsForPassword(state);
        state.passwordCheckRunning = 1;
        const int accepted = host.verifyPassword(state);
        state.passwordCheckRunning = 0;
        if (accepted) {
            state.slotCount = 0;
            endSaver(state, host);
            return;
        }
        host.hideCursor();
        state.mouseMoveCounter = 0;
        recreateSlotsAfterPassword(state, host);
        return;
    }
    endSaver(state, host);
}

void endSaver(SaverFrameworkState& state, FrameworkHost& host) {
    // Escape, the ending rule and every window's WM_DESTROY all come here.
    if (state.saverEnded) return;
    state.saverEnded = 1;
    if (state.runMode == kModeFullScreen) host.setScreenSaverRunning(false);
    releaseDevices(state, host);
    host.shutdownScene();
    host.freePasswordLibrary(state);
    host.postQuit();
}

bool isWindows9xPlatform(std::uint32_t platformId) { return platformId == kPlatformWindows9x; }

bool wantsPasswordCheck(const SaverFrameworkState& state, bool haveValue, std::uint32_t value) {
    return state.windows9x && state.runMode == kModeFullScreen && haveValue && value != 0;
}
