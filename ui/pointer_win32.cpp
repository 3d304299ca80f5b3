/*
 * Finds where a mouse message happened and how large the client area is. pointerFromMessage fills
 * the result first; the system's answers then replace parts of it where the calls succeed.
 */
#include "ui/pointer_win32.h"

#include <windows.h>

#include "input/windowmessages.h"

static_assert(kMsgMouseWheel == WM_MOUSEWHEEL && kMouseKeyLeft == MK_LBUTTON && kMouseKeyRight == MK_RBUTTON);

void locatePointerWin32(void* window, unsigned message, std::intptr_t lParam, ClientPointer& out) {
    pointerFromMessage(window, message, lParam, out);
    HWND hwnd = static_cast<HWND>(window);
    if (message == kMsgMouseWheel) {
        // The wheel reports a screen point; signed, for monitors left of or above the primary one.
        const auto bits = static_cast<uint32_t>(lParam);
        // The low word is x and the high word y: 0xFFF6 becomes -10, not 65526.
        POINT p = {static_cast<int16_t>(bits & 0xFFFFu), static_cast<int16_t>(bits >> 16)};
        if (hwnd && ScreenToClient(hwnd, &p)) {
            out.x = p.x;
            out.y = p.y;
        }
    }
    RECT r;
    // A null window or a failed call leaves the size as pointerFromMessage left it.
    if (hwnd && GetClientRect(hwnd, &r)) {
        out.clientWidth = r.right - r.left;
        out.clientHeight = r.bottom - r.top;
    }
}
