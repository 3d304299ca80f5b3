/*
 * Decides which devices are accepted, sets up their drawing state, draws a frame and turns window
 * messages into effects. The functions take the key tables, counters and maximised flag as
 * arguments and do not touch the globals defined here themselves. setInitialDeviceStates must have
 * run before drawSceneFrame, which itself sets only the fill mode and the view. The effect
 * returned by applyKeyMessage is what applicationInterrupts later weighs against the framework's
 * own rules.
 */
#include "source/saverapp_rules.h"

#include "drawing/renderdevice.h"
#include "framework/frameworkrules.h"
#include "input/mousestate.h"
#include "source/scene.h"

int advanceFrameCount = 0;
ScreenRect lastResizeRect;
int windowMaximised = 0;

// Hardware vertex processing alone is refused whatever the shader version. Mixed processing needs
// version 1.1, while software processing passes with any version because the processor then runs
// the shaders.
bool acceptsDeviceSetting(uint32_t vertexShaderVersionOfDevice, uint32_t behaviourFlags) {
    if (!(behaviourFlags & (kCreateSoftwareVertexProcessing | kCreateMixedVertexProcessing))) return false;
    if (behaviourFlags & (kCreateHardwareVertexProcessing | kCreateMixedVertexProcessing))
        return vertexShaderVersionOfDevice >= vertexShaderVersion(1, 1);
    return true;
}

void setInitialDeviceStates(RenderDevice& device, const Matrix& projection, const Matrix& view) {
    device.setTransform(TransformKind::kProjection, projection);
    device.setTransform(TransformKind::kWorld, matrixIdentity());
    device.setTransform(TransformKind::kView, view);

    device.setRenderState(kStateLighting, 0);
    device.setRenderState(kStateSpecular, 1);
    device.setRenderState(kStateDepthFunction, kCompareLessEqual);
    device.setRenderState(kStateCullMode, kCullCounterClockwise);
    device.setRenderState(kStateShadeMode, kShadeGouraud);
    // One and one add the source to the picture, once a drawer turns blending on.
    device.setRenderState(kStateSourceBlend, kBlendOne);
    device.setRenderState(kStateDestinationBlend, kBlendOne);
    device.setRenderState(kStateFog, 1);
    device.setRenderState(kStateFogColour, 0xFFFFFFFFu);
    // Table fog is off so that the linear vertex fog applies. Range fog, which measures the
    // distance from the eye instead of the depth, works only with vertex fog.
    device.setRenderState(kStateFogTableMode, kFogNone);
    device.setRenderState(kStateFogVertexMode, kFogLinear);
    device.setRenderState(kStateRangeFog, 1);

    // Every stage starts disabled but with its arguments preset, so a drawer that wants texture
    // and current as inputs only has to choose the operation. Stage i reads coordinate set i.
    for (int stage = 0; stage < kRenderStages; ++stage) {
        device.setStageState(stage, kStageColourOp, kOpDisable);
        device.setStageState(stage, kStageAlphaOp, kOpDisable);
        device.setStageState(stage, kStageColourArg1, kArgTexture);
        device.setStageState(stage, kStageColourArg2, kArgCurrent);
        device.setStageState(stage, kStageAlphaArg1, kArgTexture);
        device.setStageState(stage, kStageAlphaArg2, kArgCurrent);
        device.setStageState(stage, kStageCoordinateIndex, static_cast<uint32_t>(stage));
    }
    device.setSamplerState(0, kSamplerMinFilter, kFilterAnisotropic);
    device.setSamplerState(0, kSamplerMagFilter, kFilterAnisotropic);
    device.setSamplerState(0, kSamplerMipFilter, kFilterAnisotropic);
    device.setSamplerState(0, kSamplerMaxAnisotropy, 6);
    device.setSamplerState(1, kSamplerMinFilter, kFilterLinear);
    device.setSamplerState(1, kSamplerMagFilter, kFilterLinear);
    device.setSamplerState(1, kSamplerMipFilter, kFilterLinear);
    device.enableLight(0, true);
}

// An odd counter draws solid and an even one wireframe, so 0 is wireframe. The clear call gets
// true when there is no scene or the scene leaves part of the view uncovered, where old pixels
// could otherwise remain.
void drawSceneFrame(RenderDevice& device, Scene* scene, const Matrix& view, int fillModeCounter) {
    device.setRenderState(kStateFillMode, (fillModeCounter & 1) ? kFillSolid : kFillWireframe);
    // When the frame cannot begin, nothing is drawn and endFrame is not called either.
    if (!device.beginFrame()) return;
    // Only depth is cleared: the sky and the terrain cover the whole view.
    device.clear(!scene || !scene->coversView());
    device.setTransform(TransformKind::kView, view);
    if (scene) scene->render(device);
    device.endFrame();
}

KeyMessageEffect applyKeyMessage(KeyState& keys, unsigned message, std::uintptr_t wParam) {
    KeyMessageEffect effect;
    // Larger values become 0xFFFF instead of losing their high bits, since a plain cast of
    // 0x10000001B would read as 0x1B, the Escape key.
    const auto code = static_cast<unsigned>(wParam > 0xFFFFu ? 0xFFFFu : wParam);
    switch (message) {
        case kMsgKeyDown:
            effect.interrupt = code == vk::kEscape;
            effect.interactive = code == vk::kF1;
            keys.press(code);
            break;
        case kMsgKeyUp:
            keys.release(code);
            break;
        case kMsgChar:
            keys.type(code);
            break;
        default:
            break;
    }
    return effect;
}

// Escape counts as the application's own interrupt only where the framework's input rule would not
// already end the saver.
bool applicationInterrupts(const KeyMessageEffect& effect, const SaverFrameworkState& state, bool interactive) {
    return effect.interrupt && !inputEndsSaver(state, interactive);
}

// Key releases and characters do not count, so one keystroke is reported once, by its key-down
// message.
bool isUserActivity(unsigned message) {
    switch (message) {
        case kMsgKeyDown:
        case kMsgLeftButtonDown:
        case kMsgRightButtonDown:
        case kMsgMiddleButtonDown:
        case kMsgMouseMove:
            return true;
        default:
            return false;
    }
}

bool savesViewState(int runMode, int interactiveCounter) { return runMode == kModeTest || interactiveCounter > 0; }

// The window is shown on the second advance: a count of 1 beforehand gives a show command, while
// 0, 2 and later give none.
FrameShow showAtFrame(int advanceFrameCountBefore, bool windowIsMaximised) {
    if (advanceFrameCountBefore != 1) return FrameShow::kNone;
    return windowIsMaximised ? FrameShow::kMaximised : FrameShow::kNormal;
}

// Maximising and restoring by button send no WM_EXITSIZEMOVE, so the caller is told to post one.
// Maximised gives true and sets the flag, the next restored gives true and clears it, and a
// further restored, as during a drag, gives false.
bool sizeMessagePostsExitSizeMove(std::uintptr_t sizeKind, int& maximisedFlag) {
    if (sizeKind == kSizeMaximised) {
        maximisedFlag = 1;
        return true;
    }
    if (sizeKind == kSizeRestored && maximisedFlag) {
        maximisedFlag = 0;
        return true;
    }
    return false;
}
