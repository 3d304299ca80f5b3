/*
 * Decides from the run mode and one button message whether the window takes or releases the mouse,
 * keeping no state of its own.
 */
#include "framework/frameworkrules.h"

MouseCapture mouseCaptureFor(RunMode mode, unsigned message, MessageWParam wParam) {
    if (mode != kModeTest && mode != kModePreview) return MouseCapture::kNone;
    switch (message) {
        case kMsgLeftButtonDown:
        case kMsgRightButtonDown:
            return MouseCapture::kTake;
        // Letting go of the left button with the right still held gives kNone.
        case kMsgLeftButtonUp:
        case kMsgRightButtonUp:
            // wParam holds the buttons still down after this release.
            return (wParam & (kMouseKeyLeft | kMouseKeyRight)) ? MouseCapture::kNone : MouseCapture::kRelease;
        default:
            return MouseCapture::kNone;
    }
}
