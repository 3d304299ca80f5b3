// Pointer state written from window messages and read by the widgets.
#pragma once

#include <cstdint>

// Mouse window messages (the Windows values), for code that must not include
// windows.h.
namespace mousemsg {
constexpr unsigned kMouseMove = 0x0200;
constexpr unsigned kLeftDown = 0x0201;
constexpr unsigned kLeftUp = 0x0202;
constexpr unsigned kRightDown = 0x0204;
constexpr unsigned kRightUp = 0x0205;
constexpr unsigned kMiddleDown = 0x0207;
}  // namespace mousemsg

class MouseState {
public:
    enum : int {
        kLeftDrag = 1 << 0,
        kRightDrag = 1 << 1,
        kLeftButton = 1 << 2,
        kRightButton = 1 << 4,
    };

    MouseState();
    virtual ~MouseState();

    // Returns 0. Only moves and left/right button changes are looked at.
    int handleMessage(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);

    int x = 0;
    int y = 0;
    int dx = 0;
    int dy = 0;
    int flags = 0;
};

extern MouseState mouseState;
