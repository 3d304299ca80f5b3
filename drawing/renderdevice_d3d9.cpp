/*
 * Carries the drawing interface out on a Direct3D 9 device, passing numbers through unchanged
 * because the assertions below tie them to Direct3D's own at compile time. Setters and draws go
 * straight to device_, and their results are mostly ignored. Saving states has two routes: a state
 * block captured and later applied, or, where that fails, each state read singly and set again.
 * Both routes push one entry on the stack kept_, so restoreStates undoes the latest save first.
 * State blocks stay in blocks_ for reuse until the destructor releases them.
 */
#include "drawing/renderdevice_d3d9.h"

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
// setTransform hands a Matrix over by pointer cast and readBack copies one by memcpy; both need
// the two types to be equally large.
static_assert(sizeof(Matrix) == sizeof(D3DMATRIX));
static_assert(kFormatTransformed == D3DFVF_XYZRHW);
// setMaterial copies the whole record as bytes. Four colours of four floats take 16 x 4 = 64
// bytes, which is where the power must start.
static_assert(sizeof(MaterialRecord) == sizeof(D3DMATERIAL9) && offsetof(D3DMATERIAL9, Power) == 64);
static_assert(kStateFillMode == D3DRS_FILLMODE && kStateDepthFunction == D3DRS_ZFUNC);
static_assert(kStateFogTableMode == D3DRS_FOGTABLEMODE && kStateFogVertexMode == D3DRS_FOGVERTEXMODE);
static_assert(kFillWireframe == D3DFILL_WIREFRAME && kFillSolid == D3DFILL_SOLID);
static_assert(kCullCounterClockwise == D3DCULL_CCW && kCompareLessEqual == D3DCMP_LESSEQUAL);
static_assert(kFogNone == D3DFOG_NONE && kFogLinear == D3DFOG_LINEAR);
static_assert(kSamplerMaxAnisotropy == D3DSAMP_MAXANISOTROPY && kFilterAnisotropic == D3DTEXF_ANISOTROPIC);

namespace {

// Direct3D's own starting values of the states the interface names, set
// back where a device can neither keep nor read a state (a pure one).
DWORD defaultRenderState(IDirect3DDevice9* device, DWORD state) {
    switch (state) {
        case D3DRS_ZENABLE: {
            // On when the device was made with a depth buffer.
            IDirect3DSurface9* depth = nullptr;
            // GetDepthStencilSurface fails when no depth surface is set, and adds a reference when
            // it succeeds. That reference is dropped at once, as only the surface's presence
            // matters here.
            const bool has = SUCCEEDED(device->GetDepthStencilSurface(&depth)) && depth;
            if (depth) depth->Release();
            return has ? D3DZB_TRUE : D3DZB_FALSE;
        }
        case D3DRS_ZWRITEENABLE:
        case D3DRS_LIGHTING:
        case D3DRS_COLORVERTEX:
            return TRUE;
        case D3DRS_FOGEND:
            // Render states are DWORDs, so a float value travels as its bit pattern: 1.0f becomes
            // 0x3F800000, not the integer 1.
            return floatBits(1.0f);
        case D3DRS_SRCBLEND:
            return D3DBLEND_ONE;
        case D3DRS_DESTBLEND:
            return D3DBLEND_ZERO;
        case D3DRS_SHADEMODE:
            return D3DSHADE_GOURAUD;
        case D3DRS_CULLMODE:
            return D3DCULL_CCW;
        case D3DRS_DIFFUSEMATERIALSOURCE:
            return D3DMCS_COLOR1;
        case D3DRS_COLORWRITEENABLE:
            return kColourWriteAll;
        case D3DRS_BLENDOP:
            return D3DBLENDOP_ADD;
        case D3DRS_FILLMODE:
            return D3DFILL_SOLID;
        case D3DRS_ZFUNC:
            return D3DCMP_LESSEQUAL;
        default:
            // Off, none or zero: blending, fog and its colour, start and
            // modes, specular, range fog, alpha test, stencil, ambient.
            return 0;
    }
}

DWORD defaultStageState(DWORD stage, DWORD state) {
    switch (state) {
        case D3DTSS_COLOROP:
            // By default only stage 0 is at work; a disabled colour operation on stage 1 ends the
            // texture cascade there.
            return stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        case D3DTSS_ALPHAOP:
            return stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        case D3DTSS_COLORARG1:
        case D3DTSS_ALPHAARG1:
            return D3DTA_TEXTURE;
        case D3DTSS_COLORARG2:
        case D3DTSS_ALPHAARG2:
            return D3DTA_CURRENT;
        case D3DTSS_TEXCOORDINDEX:
            // Each stage starts out reading the texture coordinate set of its own number, so stage
            // 1 gives 1.
            return stage;
        default:
            return 0;  // D3DTTFF_DISABLE among them
    }
}

DWORD defaultSamplerState(DWORD state) {
    switch (state) {
        case D3DSAMP_ADDRESSU:
        case D3DSAMP_ADDRESSV:
        case D3DSAMP_ADDRESSW:
            return D3DTADDRESS_WRAP;
        case D3DSAMP_MAGFILTER:
        case D3DSAMP_MINFILTER:
            return D3DTEXF_POINT;
        case D3DSAMP_MAXANISOTROPY:
            return 1;
        default:
            return 0;  // D3DTEXF_NONE among them
    }
}

}  // namespace

void D3d9RenderDevice::setTexture(int stage, RenderTexture* texture) {
    // The cast holds only if the opaque pointer began as a Direct3D base texture pointer. The
    // device takes its own reference to what is bound, and null unbinds.
    device_->SetTexture(DWORD(stage), reinterpret_cast<IDirect3DBaseTexture9*>(texture));
}

void D3d9RenderDevice::setTransform(TransformKind kind, const Matrix& matrix) {
    device_->SetTransform(D3DTRANSFORMSTATETYPE(kind), reinterpret_cast<const D3DMATRIX*>(&matrix));
}

void D3d9RenderDevice::setRenderState(uint32_t state, uint32_t value) {
    device_->SetRenderState(D3DRENDERSTATETYPE(state), DWORD(value));
}

void D3d9RenderDevice::setStageState(int stage, uint32_t state, uint32_t value) {
    device_->SetTextureStageState(DWORD(stage), D3DTEXTURESTAGESTATETYPE(state), DWORD(value));
}

void D3d9RenderDevice::setSamplerState(int stage, uint32_t state, uint32_t value) {
    device_->SetSamplerState(DWORD(stage), D3DSAMPLERSTATETYPE(state), DWORD(value));
}

void D3d9RenderDevice::setLight(int index, const LightRecord& light) {
    // Copied field by field, since no assertion above ties the layout of LightRecord to D3DLIGHT9.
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
    // This only stores the light's properties; enableLight decides whether it shines.
    device_->SetLight(DWORD(index), &l);
}

void D3d9RenderDevice::drawTriangles(const TriangleList& list) {
    if (!isDrawable(list)) return;
    // With no vertex shader bound, the vertices go through the fixed-function pipeline, which
    // reads them as the format bits describe.
    device_->SetVertexShader(nullptr);
    device_->SetFVF(DWORD(list.format));
    // The arrays are used during the call only, so the caller may reuse them afterwards. The
    // indices must already lie below vertexCount: isDrawable looks at the counts and pointers, not
    // at index values. The call also leaves stream 0 and the index buffer unbound.
    device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(list.vertexCount), UINT(list.triangleCount),
                                    list.indices, D3DFMT_INDEX16, list.vertices, UINT(list.stride));
}

void D3d9RenderDevice::drawLines(const LineList& list) {
    if (!isDrawable(list)) return;
    device_->SetVertexShader(nullptr);
    device_->SetFVF(DWORD(list.format));
    device_->DrawPrimitiveUP(D3DPT_LINELIST, UINT(list.lineCount), list.vertices, UINT(list.stride));
}

bool D3d9RenderDevice::viewportSize(int& width, int& height) {
    D3DVIEWPORT9 vp = {};
    // On failure width and height keep whatever the caller had in them.
    if (FAILED(device_->GetViewport(&vp))) return false;
    width = int(vp.Width);
    height = int(vp.Height);
    return true;
}

int D3d9RenderDevice::blockFor(std::span<const KeptState> states) {
    // A block can be reused when it names the same states in the same order and holds no pending
    // save. If a pass saves a list and an inner pass saves an equal one, the outer holds block 0
    // and the inner gets block 1; once both are restored, the next save finds block 0 again. A
    // list in another order gets a block of its own.
    for (std::size_t i = 0; i < blocks_.size(); ++i)
        if (!blocks_[i].captured && std::ranges::equal(blocks_[i].states, states)) return int(i);
    // What is set while recording only names the block's states.
    if (FAILED(device_->BeginStateBlock())) return -1;
    // A placeholder like the zeros and null below: Capture replaces the recorded values before the
    // block is ever applied.
    const Matrix identity = matrixIdentity();
    for (const KeptState& s : states) {
        switch (s.kind) {
            case KeptKind::kRender:
                device_->SetRenderState(D3DRENDERSTATETYPE(s.state), 0);
                break;
            case KeptKind::kStage:
                device_->SetTextureStageState(DWORD(s.stage), D3DTEXTURESTAGESTATETYPE(s.state), 0);
                break;
            case KeptKind::kSampler:
                device_->SetSamplerState(DWORD(s.stage), D3DSAMPLERSTATETYPE(s.state), 0);
                break;
            case KeptKind::kTexture:
                device_->SetTexture(DWORD(s.stage), nullptr);
                break;
            case KeptKind::kWorld:
                device_->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
                break;
        }
    }
    IDirect3DStateBlock9* block = nullptr;
    // Returning -1 sends saveStates to its state-by-state route.
    if (FAILED(device_->EndStateBlock(&block)) || !block) return -1;
    // blocks_ takes over the block's reference. Callers get an index rather than a pointer,
    // because a later push_back may move the elements.
    blocks_.push_back({std::vector<KeptState>(states.begin(), states.end()), block, false});
    return int(blocks_.size()) - 1;
}

// Reads one state's present value for the route without a state block, falling back to Direct3D's
// default when the device refuses the read. A texture comes back with a reference added by
// GetTexture, which whoever consumes the result must release.
D3d9RenderDevice::Earlier D3d9RenderDevice::readBack(const KeptState& s) {
    Earlier e;
    e.what = s;
    const DWORD stage = DWORD(s.stage);
    switch (s.kind) {
        case KeptKind::kRender:
            if (FAILED(device_->GetRenderState(D3DRENDERSTATETYPE(s.state), &e.value)))
                e.value = defaultRenderState(device_, s.state);
            break;
        case KeptKind::kStage:
            if (FAILED(device_->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(s.state), &e.value)))
                e.value = defaultStageState(stage, s.state);
            break;
        case KeptKind::kSampler:
            if (FAILED(device_->GetSamplerState(stage, D3DSAMPLERSTATETYPE(s.state), &e.value)))
                e.value = defaultSamplerState(s.state);
            break;
        case KeptKind::kTexture:
            if (FAILED(device_->GetTexture(stage, &e.texture))) e.texture = nullptr;  // none bound at the start
            break;
        case KeptKind::kWorld:
            if (FAILED(device_->GetTransform(D3DTS_WORLD, &e.world))) {
                const Matrix identity = matrixIdentity();
                // Copied as bytes because Matrix and D3DMATRIX are distinct types of the same
                // size.
                std::memcpy(&e.world, &identity, sizeof e.world);
            }
            break;
    }
    return e;
}

// The reverse of readBack, switching on the same kinds; a new kind needs a case in both, and in
// blockFor. It leaves the texture's reference alone, so the caller still has to release it.
void D3d9RenderDevice::putBack(const Earlier& e) {
    const DWORD stage = DWORD(e.what.stage);
    switch (e.what.kind) {
        case KeptKind::kRender:
            device_->SetRenderState(D3DRENDERSTATETYPE(e.what.state), e.value);
            break;
        case KeptKind::kStage:
            device_->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(e.what.state), e.value);
            break;
        case KeptKind::kSampler:
            device_->SetSamplerState(stage, D3DSAMPLERSTATETYPE(e.what.state), e.value);
            break;
        case KeptKind::kTexture:
            device_->SetTexture(stage, e.texture);
            break;
        case KeptKind::kWorld:
            device_->SetTransform(D3DTS_WORLD, &e.world);
            break;
    }
}

void D3d9RenderDevice::saveStates(std::span<const KeptState> states) {
    Kept kept;
    kept.block = blockFor(states);
    // A reused block still holds the values of its previous save; Capture refreshes them with what
    // is set now.
    if (kept.block >= 0 && SUCCEEDED(blocks_[std::size_t(kept.block)].block->Capture())) {
        blocks_[std::size_t(kept.block)].captured = true;
    } else {
        // Capture may have failed on a valid block, so the index is reset to make restoreStates
        // use the list. The block itself stays in blocks_, not marked captured, and can be tried
        // again.
        kept.block = -1;
        for (const KeptState& s : states) kept.earlier.push_back(readBack(s));
    }
    // An entry is pushed whichever route was taken, which keeps each restore matched to its own
    // save.
    kept_.push_back(std::move(kept));
}

void D3d9RenderDevice::restoreStates() {
    if (kept_.empty()) return;
    Kept kept = std::move(kept_.back());
    kept_.pop_back();
    if (kept.block >= 0) {
        PassBlock& b = blocks_[std::size_t(kept.block)];
        b.block->Apply();
        // Marks the block free for the next save of the same states; while it was set, a nested
        // save could not overwrite the captured values.
        b.captured = false;
        return;
    }
    for (Earlier& e : kept.earlier) {
        putBack(e);
        // Released only after putBack, when the device has taken its own reference by binding the
        // texture again.
        if (e.texture) e.texture->Release();
    }
}

void D3d9RenderDevice::setMaterial(const MaterialRecord& material) {
    D3DMATERIAL9 m;
    std::memcpy(&m, &material, sizeof m);
    device_->SetMaterial(&m);
}

// Saves never restored may still hold texture references from readBack, so these are released
// along with every state block. The saved states are not put back, and device_ itself is not
// released here.
D3d9RenderDevice::~D3d9RenderDevice() {
    for (Kept& kept : kept_)
        for (Earlier& e : kept.earlier)
            if (e.texture) e.texture->Release();
    for (PassBlock& b : blocks_) b.block->Release();
}

void D3d9RenderDevice::enableLight(int index, bool on) { device_->LightEnable(DWORD(index), on ? TRUE : FALSE); }

bool D3d9RenderDevice::beginFrame() { return SUCCEEDED(device_->BeginScene()); }

void D3d9RenderDevice::clear(bool colour) {
    // The depth is cleared in either case; the stencil is in neither set of flags and keeps its
    // contents.
    const DWORD targets = colour ? D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET : D3DCLEAR_ZBUFFER;
    // No rectangles means the whole viewport. Depth 1.0 is the farthest value, so under the
    // less-or-equal comparison the first thing drawn at a pixel passes.
    device_->Clear(0, nullptr, targets, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
}

void D3d9RenderDevice::endFrame() { device_->EndScene(); }
