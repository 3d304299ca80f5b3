// The application's decisions over plain data: which device settings it
// takes, the states a restored device starts from, how a frame is drawn,
// what key messages do to the key tables, which input counts as activity,
// when the view state is saved and how the window is shown.
#pragma once

#include <cstdint>

#include "coms/shared.h"
#include "framework/saverframework.h"
#include "input/keystate.h"
#include "input/windowmessages.h"

class RenderDevice;
class Scene;
struct Matrix;

// Published globals: written and read by the application object's window and
// frame handlers (fillModeCounter and inputIdleSeconds are the camera's).
extern int advanceFrameCount;      // calls of advanceFrame so far
extern ScreenRect lastResizeRect;  // client rectangle of the last handled resize
extern int windowMaximised;        // the window was maximised

// Software vertex processing always; mixed (or hardware) only with vertex
// shader 1.1 or higher; anything else is refused.
bool acceptsDeviceSetting(uint32_t vertexShaderVersionOfDevice, uint32_t behaviourFlags);

// The states every part's drawing starts from on a restored device: the
// given projection and view, no world transform, fog on, no lighting, both
// texture stages off and filtered, light 0 on.
void setInitialDeviceStates(RenderDevice& device, const Matrix& projection, const Matrix& view);

// One frame on device: the fill mode the camera's M key chose (solid while
// fillModeCounter is odd), the frame begun, the depth cleared (the colour
// too while no scene covers the view), the view, the scene, the frame
// ended. Nothing is drawn when the frame cannot begin.
void drawSceneFrame(RenderDevice& device, Scene* scene, const Matrix& view, int fillModeCounter);

struct KeyMessageEffect {
    bool interrupt = false;    // Escape: the user asks to end
    bool interactive = false;  // F1: the saver becomes interactive
};

// Writes a key, key-up or character message into the tables and says what
// else it asks for. Other messages change nothing.
KeyMessageEffect applyKeyMessage(KeyState& keys, unsigned message, std::uintptr_t wParam);

// Whether the application asks for the user interrupt: on Escape, unless
// the framework's ending rules answer this key press with it already (they
// do where every key ends the saver), so that one press asks once.
bool applicationInterrupts(const KeyMessageEffect& effect, const SaverFrameworkState& state, bool interactive);

// Key presses, button presses and mouse moves reset the idle time.
bool isUserActivity(unsigned message);

// The view state is saved at the end of a test run and of any run made
// interactive by F1.
bool savesViewState(int runMode, int interactiveCounter);

// How the main window is shown at the second frame: a window the user (or
// the framework) maximised stays maximised, any other is shown normally.
enum class FrameShow {
    kNone,
    kNormal,
    kMaximised
};
FrameShow showAtFrame(int advanceFrameCountBefore, bool windowIsMaximised);

// WM_SIZE: a maximise, and the restore that follows it, each ask for one
// end-of-move message so that the device is reset to the new size.
bool sizeMessagePostsExitSizeMove(std::uintptr_t sizeKind, int& maximisedFlag);
