// Window-message codes and message parameters (the system's values), for the
// code that decides on messages without including windows.h.
#pragma once

#include <cstdint>

constexpr unsigned kMsgDestroy = 0x0002;
constexpr unsigned kMsgSize = 0x0005;
constexpr unsigned kMsgKillFocus = 0x0008;
constexpr unsigned kMsgActivateApp = 0x001C;
constexpr unsigned kMsgKeyDown = 0x0100;
constexpr unsigned kMsgKeyUp = 0x0101;
constexpr unsigned kMsgChar = 0x0102;
constexpr unsigned kMsgSysKeyDown = 0x0104;
constexpr unsigned kMsgMouseMove = 0x0200;
constexpr unsigned kMsgLeftButtonDown = 0x0201;
constexpr unsigned kMsgLeftButtonUp = 0x0202;
constexpr unsigned kMsgRightButtonDown = 0x0204;
constexpr unsigned kMsgRightButtonUp = 0x0205;
constexpr unsigned kMsgMiddleButtonDown = 0x0207;
constexpr unsigned kMsgMouseWheel = 0x020A;  // its lParam holds screen coordinates
constexpr unsigned kMsgCaptureChanged = 0x0215;
constexpr unsigned kMsgPowerBroadcast = 0x0218;
constexpr unsigned kMsgExitSizeMove = 0x0232;
// WM_APP + 0x23: the saver window runs the music panel's pending "Open Files" on it.
constexpr unsigned kMsgOpenFiles = 0x8000 + 0x23;

// wParam of kMsgPowerBroadcast: the system asks whether it may suspend.
constexpr uintptr_t kPowerQuerySuspend = 0x0000;
// wParam of kMsgSize.
constexpr uintptr_t kSizeRestored = 0;
constexpr uintptr_t kSizeMaximised = 2;
// Button bits of a mouse message's wParam.
constexpr uintptr_t kMouseKeyLeft = 0x0001;
constexpr uintptr_t kMouseKeyRight = 0x0002;
