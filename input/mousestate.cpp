/*
 * Turns window messages into a pointer position, the last movement and a set of button and drag
 * flags. A drag flag needs its button held during a real move and goes when the button does.
 */
#include "input/mousestate.h"

#include "input/windowmessages.h"

MouseState mouseState;

MouseState::MouseState() = default;

MouseState::~MouseState() = default;

void MouseState::handleMessage(void*, unsigned message, uintptr_t, intptr_t lParam) {
    switch (message) {
        case kMsgMouseMove: {
            // Both halves unsigned: a pointer left of or above the window reads large.
            const auto bits = static_cast<uint32_t>(lParam);
            // For example, lParam 0x0032FFFF gives x 65535 and y 50.
            const int newX = static_cast<int>(bits & 0xFFFFu);
            const int newY = static_cast<int>(bits >> 16);
            // The difference is taken before x and y are overwritten, and it stays until the next
            // move message.
            dx = newX - x;
            dy = newY - y;
            const bool moved = dx != 0 || dy != 0;
            x = newX;
            y = newY;
            // A move message can repeat the old position; that must not turn a click into a drag.
            if (moved) {
                if (flags & kLeftButton) flags |= kLeftDrag;
                if (flags & kRightButton) flags |= kRightDrag;
            }
            break;
        }
        case kMsgLeftButtonDown:
            flags |= kLeftButton;
            break;
        case kMsgLeftButtonUp:
            flags &= ~(kLeftButton | kLeftDrag);
            break;
        case kMsgRightButtonDown:
            flags |= kRightButton;
            break;
        case kMsgRightButtonUp:
            flags &= ~(kRightButton | kRightDrag);
            break;
        case kMsgCaptureChanged:
        case kMsgKillFocus:
            // The window may never see the release.
            flags &= ~(kLeftButton | kLeftDrag | kRightButton | kRightDrag);
            break;
        default:
            break;
    }
}
