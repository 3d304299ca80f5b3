/*
 * These helpers check triangle and line lists before they are drawn, and set groups of states that
 * several parts share. They keep nothing themselves: each works only on the list or the device
 * passed in.
 */
#include "drawing/renderdevice.h"

bool isDrawable(const TriangleList& list) {
    // Indices are 16-bit, so 65535 is the highest vertex they can reach; 12 bytes hold the three
    // floats of a position.
    return list.vertices && list.indices && list.vertexCount > 0 && list.vertexCount <= 65536 &&
           list.triangleCount > 0 && list.stride >= 12;
}

bool isDrawable(const LineList& list) {
    // 32768 lines of two vertices make 65536, the same ceiling as for triangles.
    return list.vertices && list.lineCount > 0 && list.lineCount <= 32768 && list.stride >= 12;
}

void modulateTextureByDiffuse(RenderDevice& device, int stage) {
    device.setStageState(stage, kStageColourOp, kOpModulate);
    device.setStageState(stage, kStageColourArg1, kArgTexture);
    device.setStageState(stage, kStageColourArg2, kArgDiffuse);
    device.setStageState(stage, kStageAlphaOp, kOpModulate);
    device.setStageState(stage, kStageAlphaArg1, kArgTexture);
    device.setStageState(stage, kStageAlphaArg2, kArgDiffuse);
}

void setBlendedUnlitStates(RenderDevice& device, bool fog, bool depthWrite) {
    device.setRenderState(kStateLighting, 0);
    device.setRenderState(kStateFog, fog ? 1 : 0);
    device.setRenderState(kStateDepthTest, 1);
    device.setRenderState(kStateDepthWrite, depthWrite ? 1 : 0);
    device.setRenderState(kStateAlphaBlend, 1);
    device.setRenderState(kStateSourceBlend, kBlendSourceAlpha);
    device.setRenderState(kStateDestinationBlend, kBlendInverseSourceAlpha);
}

bool indicesInside(const TriangleList& list) {
    // Widened before multiplying: 800000000 triangles need 2400000000 indices, more than an int
    // holds. The array is read without a null check, so isDrawable belongs before this.
    const long long count = 3LL * list.triangleCount;
    for (long long i = 0; i < count; ++i)
        if (list.indices[i] >= list.vertexCount) return false;
    return true;
}
