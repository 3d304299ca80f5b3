/*
 * Draws the interface through Direct3D 9's fixed-function pipeline from vertices in user memory.
 * The constructor records a state block from the same setters the pass uses; beginInterface
 * captures the scene's values into it and endInterface applies them again. World, texture and draw
 * calls belong between those two. Within a pass, setTexture picks both the texture and the
 * matching stage operations, and drawBars switches format and depth test for its own draw.
 */
#include "ui/uirenderer_d3d9.h"

#include <d3d9.h>

#include <cstring>

#include "coms/textures_d3d9.h"
#include "coms/texturefill.h"

namespace {

// The order of the vertex members is fixed by these flags: position, diffuse, then one texture
// coordinate set here, or specular for bars.
constexpr DWORD kWidgetFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kBarFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;

class D3d9UiRenderer final : public UiRenderer {
public:
    // The device must not be null. It is reference counted here, while font and view are kept as
    // plain pointers and have to outlive the renderer.
    D3d9UiRenderer(IDirect3DDevice9* device, const GlyphAtlasFont* font, const Matrix* view)
        : device_(device), font_(font), view_(view) {
        device_->AddRef();
        // A block of exactly the states the pass sets: captured before the
        // pass and applied after it, it puts back what the scene had.
        if (SUCCEEDED(device_->BeginStateBlock())) {
            // Between BeginStateBlock and EndStateBlock these calls are recorded, not carried out,
            // so the scene's states do not change here. Only the kinds of state matter; Capture
            // later replaces the recorded values.
            setPassStates();
            // Puts texture 0 and the two stage 0 operations into the block, which setPassStates
            // does not set.
            setTexture(UiTexture::kNone);
            const Matrix identity = matrixIdentity();
            setWorld(identity);
            // Without a block the renderer still draws; saved_ is tested wherever it is used.
            if (FAILED(device_->EndStateBlock(&saved_))) saved_ = nullptr;
        }
    }

    // The device reference goes last, after the texture and state block made from that device.
    ~D3d9UiRenderer() override {
        releaseIconAtlas();
        if (saved_) saved_->Release();
        device_->Release();
    }

    bool viewportSize(int& width, int& height) override {
        D3DVIEWPORT9 vp = {};
        if (FAILED(device_->GetViewport(&vp))) return false;
        width = static_cast<int>(vp.Width);
        height = static_cast<int>(vp.Height);
        return true;
    }

    Matrix viewTransform() override {
        // A view given at construction is read afresh on every call, so the owner's changes show
        // at once. Otherwise the device is asked, and a failure gives the identity.
        if (view_) return *view_;
        static_assert(sizeof(D3DMATRIX) == sizeof(Matrix));
        Matrix m = matrixIdentity();
        D3DMATRIX d;
        if (SUCCEEDED(device_->GetTransform(D3DTS_VIEW, &d))) std::memcpy(static_cast<void*>(&m), &d, sizeof m);
        return m;
    }

    void beginInterface() override {
        // Capturing at every pass picks up whatever the scene has set since the last one. It must
        // precede setPassStates, or the pass's values would be saved instead.
        if (saved_) saved_->Capture();
        setPassStates();
    }

    void endInterface() override {
        if (saved_) {
            saved_->Apply();
        } else {
            // With no block to apply, depth testing is turned back on.
            device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        }
    }

    void setWorld(const Matrix& world) override {
        device_->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
    }

    void setTexture(UiTexture which) override {
        // Stays null for kNone, a missing font or an unloaded icon atlas, and all of these take
        // the vertex-colour branch.
        IDirect3DTexture9* texture = nullptr;
        if (which == UiTexture::kFont && font_) texture = glyphAtlasTexture(*font_);
        if (which == UiTexture::kIcon) texture = icon_;
        device_->SetTexture(0, texture);
        if (texture) {
            device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        } else {
            // Argument 2 is the diffuse colour, as setPassStates sets it, so the texture argument
            // is ignored.
            device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        }
    }

    void drawTriangles(const WidgetVertex* vertices, int vertexCount, const std::uint16_t* indices,
                       int triangleCount) override {
        if (vertexCount <= 0 || triangleCount <= 0) return;
        // The vertices and indices are read during the call, so the caller may reuse its arrays
        // afterwards.
        device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertexCount),
                                        static_cast<UINT>(triangleCount), indices, D3DFMT_INDEX16, vertices,
                                        sizeof(WidgetVertex));
    }

    void drawLines(const WidgetVertex* vertices, int lineCount) override {
        if (lineCount <= 0) return;
        device_->DrawPrimitiveUP(D3DPT_LINELIST, static_cast<UINT>(lineCount), vertices, sizeof(WidgetVertex));
    }

    void drawBars(const SpectrumBarVertex* vertices, int vertexCount, const std::uint16_t* indices,
                  int triangleCount) override {
        if (vertexCount <= 0 || triangleCount <= 0) return;
        // The texture and operations set here remain after the bars, so a textured widget draw
        // that follows needs its own setTexture call.
        device_->SetTexture(0, nullptr);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device_->SetFVF(kBarFvf);
        device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertexCount),
                                        static_cast<UINT>(triangleCount), indices, D3DFMT_INDEX16, vertices,
                                        sizeof(SpectrumBarVertex));
        // Format and depth test return to the widget values, because drawTriangles and drawLines
        // set neither.
        device_->SetFVF(kWidgetFvf);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }

    bool loadIconAtlas(const char* name) override {
        // Dropping the old atlas first prevents a leak and leaves icon_ null if the load fails,
        // which the return value relies on.
        releaseIconAtlas();
        loadAlphaTexture(name, 1, D3DFMT_A4R4G4B4, &icon_, kAlphaInvert);
        return icon_ != nullptr;
    }

    void releaseIconAtlas() override {
        if (icon_) icon_->Release();
        // Cleared so that a second release, such as the destructor's, does nothing.
        icon_ = nullptr;
    }

private:
    // Everything the widgets are drawn with, whatever the scene left set.
    void setPassStates() {
        // Runs both while the block is recorded and at the start of each pass, so a state added
        // here is also saved and put back.
        IDirect3DDevice9* d = device_;
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_FOGENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
        d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
        d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        // The four low bits enable red, green, blue and alpha writes: 1 + 2 + 4 + 8 = 15.
        d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x0000000F);
        // A shader left bound by the scene would bypass the lighting, transform and texture stage
        // settings used here.
        d->SetVertexShader(nullptr);
        d->SetPixelShader(nullptr);
        d->SetFVF(kWidgetFvf);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        // Disabling stage 1 ends the texture cascade, so stages the scene used beyond the first
        // add nothing.
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }

    IDirect3DDevice9* device_;
    const GlyphAtlasFont* font_;
    const Matrix* view_;
    IDirect3DTexture9* icon_ = nullptr;
    // Null when the block could not be recorded.
    IDirect3DStateBlock9* saved_ = nullptr;
};

}  // namespace

// Returns null for a null device, which the constructor would dereference; otherwise the caller
// owns the renderer.
std::unique_ptr<UiRenderer> makeD3d9UiRenderer(IDirect3DDevice9* device, const GlyphAtlasFont* font,
                                               const Matrix* view) {
    if (!device) return nullptr;
    return std::make_unique<D3d9UiRenderer>(device, font, view);
}
