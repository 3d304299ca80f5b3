// Pointer state written from window messages and read by the widgets.
#pragma once

#include <cstdint>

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

    // Only moves and left/right button changes are looked at; a
    // lost capture or focus lets go of both buttons.
    void handleMessage(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);

    int x = 0;
    int y = 0;
    int dx = 0;
    int dy = 0;
    int flags = 0;
};

// Published globals: written by MouseState::handleMessage from the Scene's
// message handler, read by the widgets.
extern MouseState mouseState;
