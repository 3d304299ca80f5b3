/*
 * Carries out the drawing interface on a Direct3D 9 device, casting state numbers and records
 * straight through where the assertions below prove them equal. Saved states form a stack:
 * saveStates pushes a state block and restoreStates pops and applies it. When a block cannot be
 * created, the setters' calls to note collect what changes afterwards, and restoreStates sets
 * those items to Direct3D's defaults instead. A state changed on device_ directly is not noted, so
 * changes that this fallback must undo have to go through the setters.
 */
#include "coms/renderdevice_d3d9.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// The interface's numbers are the device's.
static_assert(uint32_t(TransformKind::kView) == D3DTS_VIEW && uint32_t(TransformKind::kProjection) == D3DTS_PROJECTION);
static_assert(uint32_t(TransformKind::kWorld) == D3DTS_WORLD);
static_assert(kStateDepthTest == D3DRS_ZENABLE && kStateDepthWrite == D3DRS_ZWRITEENABLE);
static_assert(kStateSourceBlend == D3DRS_SRCBLEND && kStateDestinationBlend == D3DRS_DESTBLEND);
static_assert(kStateAlphaBlend == D3DRS_ALPHABLENDENABLE && kStateFog == D3DRS_FOGENABLE);
static_assert(kStateSpecular == D3DRS_SPECULARENABLE && kStateFogColour == D3DRS_FOGCOLOR);
static_assert(kStateFogStart == D3DRS_FOGSTART && kStateFogEnd == D3DRS_FOGEND);
static_assert(kStateRangeFog == D3DRS_RANGEFOGENABLE && kStateLighting == D3DRS_LIGHTING);
static_assert(kStateAmbient == D3DRS_AMBIENT && kStateShadeMode == D3DRS_SHADEMODE);
static_assert(kStateAlphaTest == D3DRS_ALPHATESTENABLE && kStateCullMode == D3DRS_CULLMODE);
static_assert(kStateStencil == D3DRS_STENCILENABLE && kStateColourVertex == D3DRS_COLORVERTEX);
static_assert(kStateDiffuseSource == D3DRS_DIFFUSEMATERIALSOURCE && kStateColourWrite == D3DRS_COLORWRITEENABLE);
static_assert(kStateBlendOp == D3DRS_BLENDOP && kShadeGouraud == D3DSHADE_GOURAUD && kCullNone == D3DCULL_NONE);
static_assert(kBlendOpAdd == D3DBLENDOP_ADD && kDiffuseFromColour1 == D3DMCS_COLOR1);
static_assert(kColourWriteAll == (D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE |
                                  D3DCOLORWRITEENABLE_ALPHA));
static_assert(kStageCoordinateIndex == D3DTSS_TEXCOORDINDEX &&
              kStageCoordinateTransform == D3DTSS_TEXTURETRANSFORMFLAGS);
static_assert(kCoordinateTransformOff == D3DTTFF_DISABLE);
static_assert(kSamplerMagFilter == D3DSAMP_MAGFILTER && kSamplerMinFilter == D3DSAMP_MINFILTER);
static_assert(kSamplerMipFilter == D3DSAMP_MIPFILTER && kFilterNone == D3DTEXF_NONE && kFilterLinear == D3DTEXF_LINEAR);
static_assert(kBlendOne == D3DBLEND_ONE && kBlendSourceColour == D3DBLEND_SRCCOLOR);
static_assert(kBlendSourceAlpha == D3DBLEND_SRCALPHA && kBlendInverseSourceAlpha == D3DBLEND_INVSRCALPHA);
static_assert(kStageColourOp == D3DTSS_COLOROP && kStageColourArg1 == D3DTSS_COLORARG1);
static_assert(kStageColourArg2 == D3DTSS_COLORARG2 && kStageAlphaOp == D3DTSS_ALPHAOP);
static_assert(kStageAlphaArg1 == D3DTSS_ALPHAARG1 && kStageAlphaArg2 == D3DTSS_ALPHAARG2);
static_assert(kOpDisable == D3DTOP_DISABLE && kOpSelectArg1 == D3DTOP_SELECTARG1);
static_assert(kOpSelectArg2 == D3DTOP_SELECTARG2 && kOpModulate == D3DTOP_MODULATE);
static_assert(kArgDiffuse == D3DTA_DIFFUSE && kArgCurrent == D3DTA_CURRENT && kArgTexture == D3DTA_TEXTURE);
static_assert(kSamplerAddressU == D3DSAMP_ADDRESSU && kSamplerAddressV == D3DSAMP_ADDRESSV);
static_assert(kAddressWrap == D3DTADDRESS_WRAP && kAddressClamp == D3DTADDRESS_CLAMP);
static_assert(kFormatPosition == D3DFVF_XYZ && kFormatNormal == D3DFVF_NORMAL);
static_assert(kFormatDiffuse == D3DFVF_DIFFUSE && kFormatSpecular == D3DFVF_SPECULAR);
static_assert(kFormatOneTexture == D3DFVF_TEX1 && kFormatTwoTextures == D3DFVF_TEX2);
static_assert(kLightDirectional == D3DLIGHT_DIRECTIONAL);
// setTransform hands a Matrix to the device through a pointer cast, so both must cover the same 64
// bytes.
static_assert(sizeof(Matrix) == sizeof(D3DMATRIX));
static_assert(kFormatTransformed == D3DFVF_XYZRHW);
// setMaterial copies the record as raw bytes. Four colours of 16 bytes each put the power at
// offset 64, for 68 bytes in all.
static_assert(sizeof(MaterialRecord) == sizeof(D3DMATERIAL9) && offsetof(D3DMATERIAL9, Power) == 64);
static_assert(kStateFillMode == D3DRS_FILLMODE && kStateDepthFunction == D3DRS_ZFUNC);
static_assert(kStateFogTableMode == D3DRS_FOGTABLEMODE && kStateFogVertexMode == D3DRS_FOGVERTEXMODE);
static_assert(kFillWireframe == D3DFILL_WIREFRAME && kFillSolid == D3DFILL_SOLID);
static_assert(kCullCounterClockwise == D3DCULL_CCW && kCompareLessEqual == D3DCMP_LESSEQUAL);
static_assert(kFogNone == D3DFOG_NONE && kFogLinear == D3DFOG_LINEAR);
static_assert(kSamplerMaxAnisotropy == D3DSAMP_MAXANISOTROPY && kFilterAnisotropic == D3DTEXF_ANISOTROPIC);

namespace {

// Direct3D's starting values of the states the interface names; false for
// any other.
bool defaultRenderState(IDirect3DDevice9* device, DWORD state, DWORD& value) {
    // A state missing from this switch is left untouched by setDefault, so a state newly named in
    // the interface needs its starting value here as well.
    switch (state) {
        case D3DRS_ZENABLE: {
            // On when the device was made with a depth buffer.
            IDirect3DSurface9* depth = nullptr;
            value = SUCCEEDED(device->GetDepthStencilSurface(&depth)) && depth ? D3DZB_TRUE : D3DZB_FALSE;
            // GetDepthStencilSurface adds a reference to the surface it returns. Keeping it would
            // leak the surface and make a later device reset fail.
            if (depth) depth->Release();
            return true;
        }
        case D3DRS_ZWRITEENABLE:
        case D3DRS_LIGHTING:
        case D3DRS_COLORVERTEX:
            value = TRUE;
            return true;
        case D3DRS_ALPHABLENDENABLE:
        case D3DRS_FOGENABLE:
        case D3DRS_SPECULARENABLE:
        case D3DRS_RANGEFOGENABLE:
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_STENCILENABLE:
        case D3DRS_FOGCOLOR:
        case D3DRS_AMBIENT:
        case D3DRS_FOGSTART:  // 0.0f
            value = 0;
            return true;
        case D3DRS_FOGEND:
            // Render state values are 32-bit integers, so the float travels as its bit pattern:
            // 1.0f becomes 0x3F800000.
            value = floatBits(1.0f);
            return true;
        case D3DRS_SRCBLEND:
            value = D3DBLEND_ONE;
            return true;
        case D3DRS_DESTBLEND:
            value = D3DBLEND_ZERO;
            return true;
        case D3DRS_SHADEMODE:
            value = D3DSHADE_GOURAUD;
            return true;
        case D3DRS_CULLMODE:
            value = D3DCULL_CCW;
            return true;
        case D3DRS_DIFFUSEMATERIALSOURCE:
            value = D3DMCS_COLOR1;
            return true;
        case D3DRS_COLORWRITEENABLE:
            value = kColourWriteAll;
            return true;
        case D3DRS_BLENDOP:
            value = D3DBLENDOP_ADD;
            return true;
        case D3DRS_FILLMODE:
            value = D3DFILL_SOLID;
            return true;
        case D3DRS_ZFUNC:
            value = D3DCMP_LESSEQUAL;
            return true;
        case D3DRS_FOGTABLEMODE:
        case D3DRS_FOGVERTEXMODE:
            value = D3DFOG_NONE;
            return true;
        default:
            return false;
    }
}

// The defaults depend on the stage: stage 0 draws the texture times the vertex colour, while the
// stages after it are off. As in defaultRenderState, false means that the state is not known here
// and value is unchanged.
bool defaultStageState(DWORD stage, DWORD state, DWORD& value) {
    switch (state) {
        case D3DTSS_COLOROP:
            value = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            return true;
        case D3DTSS_ALPHAOP:
            value = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
            return true;
        case D3DTSS_COLORARG1:
        case D3DTSS_ALPHAARG1:
            value = D3DTA_TEXTURE;
            return true;
        case D3DTSS_COLORARG2:
        case D3DTSS_ALPHAARG2:
            // In stage 0 there is no earlier result, so Direct3D takes the current colour to be
            // the diffuse one.
            value = D3DTA_CURRENT;
            return true;
        case D3DTSS_TEXCOORDINDEX:
            // Each stage starts with the coordinate set of its own number: stage 1 reads set 1.
            value = stage;
            return true;
        case D3DTSS_TEXTURETRANSFORMFLAGS:
            value = D3DTTFF_DISABLE;
            return true;
        default:
            return false;
    }
}

// Takes no stage, because these defaults are the same for each sampler.
bool defaultSamplerState(DWORD state, DWORD& value) {
    switch (state) {
        case D3DSAMP_ADDRESSU:
        case D3DSAMP_ADDRESSV:
            value = D3DTADDRESS_WRAP;
            return true;
        case D3DSAMP_MAGFILTER:
        case D3DSAMP_MINFILTER:
            value = D3DTEXF_POINT;
            return true;
        case D3DSAMP_MIPFILTER:
            value = D3DTEXF_NONE;
            return true;
        case D3DSAMP_MAXANISOTROPY:
            value = 1;
            return true;
        default:
            return false;
    }
}

}  // namespace

void D3d9RenderDevice::setTexture(int stage, RenderTexture* texture) {
    // A texture binding is identified by its stage alone, so the state field is a fixed 0;
    // otherwise the same binding could be noted twice.
    note(Changed::kTexture, DWORD(stage), 0);
    // RenderTexture is only an opaque name for the device's own texture. The pointer must have
    // started as an IDirect3DBaseTexture9 pointer, since the cast adjusts nothing.
    device_->SetTexture(DWORD(stage), reinterpret_cast<IDirect3DBaseTexture9*>(texture));
}

void D3d9RenderDevice::setTransform(TransformKind kind, const Matrix& matrix) {
    // Transforms have no stage, so the kind's number goes into the state field, from which
    // setDefault casts it back.
    note(Changed::kTransform, 0, DWORD(kind));
    device_->SetTransform(D3DTRANSFORMSTATETYPE(kind), reinterpret_cast<const D3DMATRIX*>(&matrix));
}

void D3d9RenderDevice::setRenderState(uint32_t state, uint32_t value) {
    note(Changed::kRender, 0, DWORD(state));
    device_->SetRenderState(D3DRENDERSTATETYPE(state), DWORD(value));
}

void D3d9RenderDevice::setStageState(int stage, uint32_t state, uint32_t value) {
    note(Changed::kStage, DWORD(stage), DWORD(state));
    device_->SetTextureStageState(DWORD(stage), D3DTEXTURESTAGESTATETYPE(state), DWORD(value));
}

void D3d9RenderDevice::setSamplerState(int stage, uint32_t state, uint32_t value) {
    note(Changed::kSampler, DWORD(stage), DWORD(state));
    device_->SetSamplerState(DWORD(stage), D3DSAMPLERSTATETYPE(state), DWORD(value));
}

void D3d9RenderDevice::setLight(int index, const LightRecord& light) {
    // Copied member by member, so the layout of LightRecord need not match D3DLIGHT9, unlike that
    // of the material.
    D3DLIGHT9 l = {};
    l.Type = D3DLIGHTTYPE(light.type);
    l.Diffuse = {light.diffuse[0], light.diffuse[1], light.diffuse[2], light.diffuse[3]};
    l.Specular = {light.specular[0], light.specular[1], light.specular[2], light.specular[3]};
    l.Ambient = {light.ambient[0], light.ambient[1], light.ambient[2], light.ambient[3]};
    l.Position = {light.position.x, light.position.y, light.position.z};
    l.Direction = {light.direction.x, light.direction.y, light.direction.z};
    l.Range = light.range;
    l.Falloff = light.falloff;
    l.Attenuation0 = light.attenuation0;
    l.Attenuation1 = light.attenuation1;
    l.Attenuation2 = light.attenuation2;
    l.Theta = light.theta;
    l.Phi = light.phi;
    device_->SetLight(DWORD(index), &l);
}

void D3d9RenderDevice::drawTriangles(const TriangleList& list) {
    if (!isDrawable(list)) return;
    // The format describes fixed-function vertices; a vertex shader left bound would process them
    // in its place.
    device_->SetVertexShader(nullptr);
    device_->SetFVF(DWORD(list.format));
    // The 0 is the lowest vertex index used, and the counts are vertices and triangles, not
    // indices: a quad passes 4 and 2 with six indices. Direct3D has finished with the caller's
    // arrays when the call returns, so they may be reused at once. The call also unbinds stream 0
    // and the index buffer.
    device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(list.vertexCount), UINT(list.triangleCount),
                                    list.indices, D3DFMT_INDEX16, list.vertices, UINT(list.stride));
}

void D3d9RenderDevice::drawLines(const LineList& list) {
    if (!isDrawable(list)) return;
    device_->SetVertexShader(nullptr);
    device_->SetFVF(DWORD(list.format));
    // The count is in lines, so 3 lines read 6 vertices.
    device_->DrawPrimitiveUP(D3DPT_LINELIST, UINT(list.lineCount), list.vertices, UINT(list.stride));
}

bool D3d9RenderDevice::viewportSize(int& width, int& height) {
    D3DVIEWPORT9 vp = {};
    // On failure width and height keep the caller's values.
    if (FAILED(device_->GetViewport(&vp))) return false;
    width = int(vp.Width);
    height = int(vp.Height);
    return true;
}

// Pushes an entry even when the block cannot be made, so that each restore still pops the save it
// belongs to. The null block is also what tells note to record changes for this entry.
void D3d9RenderDevice::saveStates() {
    Kept kept;
    // Creating a block of this type captures the current values at once, so no separate capture is
    // needed. The entry owns the reference until restoreStates or the destructor releases it.
    if (FAILED(device_->CreateStateBlock(D3DSBT_ALL, &kept.block))) kept.block = nullptr;
    kept_.push_back(std::move(kept));
}

void D3d9RenderDevice::restoreStates() {
    if (kept_.empty()) return;
    // The entry leaves the stack before anything is put back, so the innermost save is undone
    // first and can be used only once.
    Kept kept = std::move(kept_.back());
    kept_.pop_back();
    if (kept.block) {
        kept.block->Apply();
        kept.block->Release();
        return;
    }
    // What came before is not known; the defaults at least leave none of the
    // pass's own states on for the next frame.
    for (const Change& change : kept.changed) setDefault(change);
}

// Adds the change to every open save that has no block, not just the innermost. If two nested
// saves both lack one, a blend state set inside the inner pair enters both lists, so the outer
// restore still resets it after the inner entry is gone. With no save open it does nothing.
void D3d9RenderDevice::note(Changed what, DWORD stage, DWORD state) {
    const Change change{what, stage, state};
    // The search keeps each item once per save: setting the same state a hundred times leaves one
    // entry. The value is not kept, since the fallback needs only to know which items to reset.
    for (Kept& kept : kept_)
        if (!kept.block && std::find(kept.changed.begin(), kept.changed.end(), change) == kept.changed.end())
            kept.changed.push_back(change);
}

// Calls the device directly rather than through the setters, so that a reset is not itself noted
// as a change. States without a known default stay as they are.
void D3d9RenderDevice::setDefault(const Change& change) {
    DWORD value = 0;
    switch (change.what) {
        case Changed::kRender:
            if (defaultRenderState(device_, change.state, value))
                device_->SetRenderState(D3DRENDERSTATETYPE(change.state), value);
            break;
        case Changed::kStage:
            if (defaultStageState(change.stage, change.state, value))
                device_->SetTextureStageState(change.stage, D3DTEXTURESTAGESTATETYPE(change.state), value);
            break;
        case Changed::kSampler:
            if (defaultSamplerState(change.state, value))
                device_->SetSamplerState(change.stage, D3DSAMPLERSTATETYPE(change.state), value);
            break;
        case Changed::kTexture:
            // Unbound is the starting condition of a stage, so no table is needed.
            device_->SetTexture(change.stage, nullptr);
            break;
        case Changed::kTransform: {
            // The device takes the matrix by address, so it needs a named local; the braces
            // confine it to this case.
            const Matrix identity = matrixIdentity();
            device_->SetTransform(D3DTRANSFORMSTATETYPE(change.state), reinterpret_cast<const D3DMATRIX*>(&identity));
            break;
        }
    }
}

void D3d9RenderDevice::setMaterial(const MaterialRecord& material) {
    D3DMATERIAL9 m;
    // Relies on the size and offset assertion above; reordering the members of MaterialRecord
    // would mix up the colours without changing its size.
    std::memcpy(&m, &material, sizeof m);
    device_->SetMaterial(&m);
}

// Releases the blocks of saves that were never restored, without applying them. Entries whose
// block could not be created hold nothing to release.
D3d9RenderDevice::~D3d9RenderDevice() {
    for (const Kept& kept : kept_)
        if (kept.block) kept.block->Release();
}
// Call setLight for the index first: Direct3D gives an index enabled before that a default white
// directional light.
void D3d9RenderDevice::enableLight(int index, bool on) { device_->LightEnable(DWORD(index), on ? TRUE : FALSE); }
