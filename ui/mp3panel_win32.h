// The music panel's "Open Files" as a posted message: the dialog then opens
// from the message loop, not inside the mouse dispatch.
#pragma once

// WM_APP + 0x23: the saver window runs the pending "Open Files" on it.
constexpr unsigned kMsgOpenFiles = 0x8000 + 0x23;

// Posts kMsgOpenFiles to the window.
void postOpenFilesWin32(void* window);
