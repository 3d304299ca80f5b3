/*
 * Collects interface drawing in vectors and later replays it on a device. The add calls copy
 * vertices and indices to the ends of shared arrays and push a command holding the offsets, with
 * the world and texture current at that moment. submitDrawList walks the commands in the order
 * they were added, so later widgets blend over earlier ones. Call clear before filling the list
 * again, or the old commands are drawn once more.
 */
#include "ui/uidrawlist.h"

namespace {

// Each format has to match the member order of its vertex struct, since the draws pass sizeof that
// struct as the stride.
constexpr uint32_t kWidgetFormat = kFormatPosition | kFormatDiffuse | kFormatOneTexture;
constexpr uint32_t kBarFormat = kFormatPosition | kFormatDiffuse | kFormatSpecular;

// Depth testing starts off here; submitDrawList turns it on around each bar draw. A state added
// here also needs an entry in kPassStates, or the scene does not get its value back.
void setPassStates(RenderDevice& d) {
    d.setRenderState(kStateDepthTest, 0);
    d.setRenderState(kStateLighting, 0);
    d.setRenderState(kStateFog, 0);
    d.setRenderState(kStateCullMode, kCullNone);
    d.setRenderState(kStateAlphaBlend, 1);
    d.setRenderState(kStateSourceBlend, kBlendSourceAlpha);
    d.setRenderState(kStateDestinationBlend, kBlendInverseSourceAlpha);
    d.setRenderState(kStateBlendOp, kBlendOpAdd);
    d.setRenderState(kStateAlphaTest, 0);
    d.setRenderState(kStateStencil, 0);
    d.setRenderState(kStateColourVertex, 1);
    d.setRenderState(kStateDiffuseSource, kDiffuseFromColour1);
    d.setRenderState(kStateShadeMode, kShadeGouraud);
    d.setRenderState(kStateColourWrite, kColourWriteAll);
    modulateTextureByDiffuse(d, 0);  // the operations follow each command's texture
    d.setStageState(0, kStageCoordinateIndex, 0);
    d.setStageState(0, kStageCoordinateTransform, kCoordinateTransformOff);
    d.setStageState(1, kStageColourOp, kOpDisable);
    d.setStageState(1, kStageAlphaOp, kOpDisable);
    d.setSamplerState(0, kSamplerMinFilter, kFilterLinear);
    d.setSamplerState(0, kSamplerMagFilter, kFilterLinear);
    d.setSamplerState(0, kSamplerMipFilter, kFilterNone);
    d.setSamplerState(0, kSamplerAddressU, kAddressClamp);
    d.setSamplerState(0, kSamplerAddressV, kAddressClamp);
}

// Every state the pass sets, kept around it and put back after.
constexpr KeptState kPassStates[] = {
    {KeptKind::kRender, 0, kStateDepthTest},
    {KeptKind::kRender, 0, kStateLighting},
    {KeptKind::kRender, 0, kStateFog},
    {KeptKind::kRender, 0, kStateCullMode},
    {KeptKind::kRender, 0, kStateAlphaBlend},
    {KeptKind::kRender, 0, kStateSourceBlend},
    {KeptKind::kRender, 0, kStateDestinationBlend},
    {KeptKind::kRender, 0, kStateBlendOp},
    {KeptKind::kRender, 0, kStateAlphaTest},
    {KeptKind::kRender, 0, kStateStencil},
    {KeptKind::kRender, 0, kStateColourVertex},
    {KeptKind::kRender, 0, kStateDiffuseSource},
    {KeptKind::kRender, 0, kStateShadeMode},
    {KeptKind::kRender, 0, kStateColourWrite},
    {KeptKind::kStage, 0, kStageColourOp},
    {KeptKind::kStage, 0, kStageColourArg1},
    {KeptKind::kStage, 0, kStageColourArg2},
    {KeptKind::kStage, 0, kStageAlphaOp},
    {KeptKind::kStage, 0, kStageAlphaArg1},
    {KeptKind::kStage, 0, kStageAlphaArg2},
    {KeptKind::kStage, 0, kStageCoordinateIndex},
    {KeptKind::kStage, 0, kStageCoordinateTransform},
    {KeptKind::kStage, 1, kStageColourOp},
    {KeptKind::kStage, 1, kStageAlphaOp},
    {KeptKind::kSampler, 0, kSamplerMinFilter},
    {KeptKind::kSampler, 0, kSamplerMagFilter},
    {KeptKind::kSampler, 0, kSamplerMipFilter},
    {KeptKind::kSampler, 0, kSamplerAddressU},
    {KeptKind::kSampler, 0, kSamplerAddressV},
    {KeptKind::kTexture, 0, 0},
    {KeptKind::kWorld, 0, 0},
};

// Stage 0: the texture modulated by the vertex colour, or the colour alone.
void bindTexture(RenderDevice& d, RenderTexture* texture) {
    d.setTexture(0, texture);
    // Colour and alpha share one operation, so without a texture both come from the second
    // argument alone.
    const uint32_t op = texture ? kOpModulate : kOpSelectArg2;
    d.setStageState(0, kStageColourOp, op);
    d.setStageState(0, kStageAlphaOp, op);
}

// A null result is valid: bindTexture then draws the plain vertex colour, as happens for an icon
// atlas that did not load.
RenderTexture* textureOf(UiTexture which, const UiTextures& textures) {
    switch (which) {
        case UiTexture::kFont:
            return textures.font;
        case UiTexture::kIcon:
            return textures.icon;
        case UiTexture::kNone:
            break;
    }
    return nullptr;
}

}  // namespace

// Also resets the world and texture, so the first draws of a new frame do not inherit the last
// ones set. The vectors keep their capacity, which spares allocations when the list is refilled.
void UiDrawList::clear() {
    world_ = matrixIdentity();
    texture_ = UiTexture::kNone;
    commands_.clear();
    vertices_.clear();
    barVertices_.clear();
    indices_.clear();
}

// Checks everything before changing the list, so a refused call leaves no stray indices behind. On
// success it fills the command except for its primitive and firstVertex, which the caller sets.
bool UiDrawList::addIndices(const uint16_t* indices, int vertexCount, int triangleCount, UiDrawCommand& command) {
    // 65536 is the most vertices a 16-bit index can address, 0 to 65535.
    if (!indices || vertexCount <= 0 || vertexCount > 65536 || triangleCount <= 0) return false;
    const int count = 3 * triangleCount;
    for (int i = 0; i < count; ++i)
        if (indices[i] >= vertexCount) return false;
    command.world = world_;
    command.texture = texture_;
    command.vertexCount = vertexCount;
    // Taken before the insert, so it marks where this draw begins: with 36 indices stored, two
    // more triangles get firstIndex 36 and indexCount 6. The index values stay relative to the
    // draw's own first vertex.
    command.firstIndex = static_cast<int>(indices_.size());
    command.indexCount = count;
    indices_.insert(indices_.end(), indices, indices + count);
    return true;
}

void UiDrawList::addTriangles(const WidgetVertex* vertices, int vertexCount, const uint16_t* indices,
                              int triangleCount) {
    UiDrawCommand c;
    // The vertex pointer is tested first because addIndices appends on success; the other order
    // could leave indices without a command.
    if (!vertices || !addIndices(indices, vertexCount, triangleCount, c)) return;
    c.firstVertex = static_cast<int>(vertices_.size());
    vertices_.insert(vertices_.end(), vertices, vertices + vertexCount);
    commands_.push_back(c);
}

void UiDrawList::addBars(const SpectrumBarVertex* vertices, int vertexCount, const uint16_t* indices,
                         int triangleCount) {
    UiDrawCommand c;
    if (!vertices || !addIndices(indices, vertexCount, triangleCount, c)) return;
    c.primitive = UiPrimitive::kBars;
    // Replaces the current texture that addIndices stored; bars have no texture coordinates.
    c.texture = UiTexture::kNone;
    c.firstVertex = static_cast<int>(barVertices_.size());
    barVertices_.insert(barVertices_.end(), vertices, vertices + vertexCount);
    commands_.push_back(c);
}

void UiDrawList::addLines(const WidgetVertex* vertices, int lineCount) {
    // 32768 lines make 65536 vertices, the same limit as for indexed draws. firstIndex and
    // indexCount keep their zeros.
    if (!vertices || lineCount <= 0 || lineCount > 32768) return;
    UiDrawCommand c;
    c.primitive = UiPrimitive::kLines;
    c.texture = texture_;
    c.world = world_;
    c.firstVertex = static_cast<int>(vertices_.size());
    c.vertexCount = 2 * lineCount;
    vertices_.insert(vertices_.end(), vertices, vertices + c.vertexCount);
    commands_.push_back(c);
}

void submitDrawList(RenderDevice& device, const UiDrawList& list, const UiTextures& textures) {
    // An empty list leaves the device untouched.
    if (list.commands().empty()) return;
    // Has to come before setPassStates, or the pass's own values would be the ones put back.
    device.saveStates(kPassStates);
    setPassStates(device);
    for (const UiDrawCommand& c : list.commands()) {
        device.setTransform(TransformKind::kWorld, c.world);
        if (c.primitive == UiPrimitive::kBars) {
            bindTexture(device, nullptr);
            device.setRenderState(kStateDepthTest, 1);
            // The device gets pointers straight into the list's vectors, so the list must not
            // change during the call. The add calls refuse empty draws, so firstVertex and
            // firstIndex refer to existing elements.
            device.drawTriangles({&list.barVertices()[static_cast<std::size_t>(c.firstVertex)], c.vertexCount,
                                  static_cast<int>(sizeof(SpectrumBarVertex)), kBarFormat,
                                  &list.indices()[static_cast<std::size_t>(c.firstIndex)], c.indexCount / 3});
            // Back off at once, as the widgets that follow are drawn without a depth test.
            device.setRenderState(kStateDepthTest, 0);
            continue;
        }
        bindTexture(device, textureOf(c.texture, textures));
        const WidgetVertex* v = &list.vertices()[static_cast<std::size_t>(c.firstVertex)];
        if (c.primitive == UiPrimitive::kLines)
            device.drawLines({v, c.vertexCount / 2, static_cast<int>(sizeof(WidgetVertex)), kWidgetFormat});
        else
            device.drawTriangles({v, c.vertexCount, static_cast<int>(sizeof(WidgetVertex)), kWidgetFormat,
                                  &list.indices()[static_cast<std::size_t>(c.firstIndex)], c.indexCount / 3});
    }
    device.restoreStates();
}
