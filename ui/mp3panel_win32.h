// The music panel's "Open Files" as a posted message: the dialog then opens
// from the message loop, not inside the mouse dispatch.
#pragma once

#include "input/windowmessages.h"

// Posts kMsgOpenFiles to the window.
void postOpenFilesWin32(void* window);
