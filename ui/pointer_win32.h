// Where a mouse message's pointer lies in the window's client area, as the
// system tells it (the wheel's screen point converted to the client area).
#pragma once

#include <cstdint>

#include "ui/widgetmanager.h"

void locatePointerWin32(void* window, unsigned message, std::intptr_t lParam, ClientPointer& out);
