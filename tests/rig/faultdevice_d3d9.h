// A Direct3D 9 device that passes every call on to a real one, and fails
// those the fault plan asks for (FaultKind::kTexture): creating and locking
// a texture, and saving states (a state block made, begun or captured);
// made pure, it reads back no state. Its textures and state blocks are its own wrappers of the real
// ones, so that their locks and captures can fail too and the test can
// count the textures and blocks still alive.
#pragma once

#include <windows.h>

#include <d3d9.h>

#include <algorithm>
#include <vector>

#include "coms/faultpoint.h"

// Stands between drawing code and a real Direct3D 9 device so that a test can make chosen calls
// fail and count what is left over. Calls enter through FaultDevice, which refuses them or
// forwards them to the real device. The textures and state blocks it makes come back wrapped; a
// texture wrapper is swapped for the real texture on the way down and found again on the way up.
// The wrappers hold an uncounted pointer to the device and report to it on their last Release, so
// the device has to outlive them.
class FaultDevice;

// A texture of the FaultDevice; its lock can fail.
class FaultTexture final : public IDirect3DTexture9 {
public:
    // Takes over the reference that real came with, so there is no AddRef here; the last Release
    // gives it back.
    FaultTexture(FaultDevice* device, IDirect3DTexture9* real) : device_(device), real_(real) {}
    // A copy would release the same real texture a second time and would be missing from the
    // device's list.
    FaultTexture(const FaultTexture&) = delete;
    FaultTexture& operator=(const FaultTexture&) = delete;

    // Lent without a reference: the caller must not release it. FaultDevice uses it to translate
    // between wrapper and real texture.
    IDirect3DTexture9* real() const { return real_; }

    // Answers for the texture interface and its three bases with the wrapper itself. Forwarding
    // the question would hand out the real texture, whose locks pass by the fault plan. An
    // interface such as the cube texture's gets null and E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DBaseTexture9 ||
            riid == IID_IDirect3DTexture9) {
            // The pointer handed out carries its own reference, as COM asks, so the caller owes
            // one Release for it.
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // Defined below FaultDevice, because the body needs that class complete. The inline here also
    // covers the definition, so the header can be included in several sources.
    inline ULONG STDMETHODCALLTYPE Release() override;
    inline HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override;
    // The plan is asked before the real texture is locked, so after a refusal lockedRect is
    // unwritten and no UnlockRect is owed.
    HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override {
        if (faultAt(FaultKind::kTexture)) return D3DERR_INVALIDCALL;
        return real_->LockRect(level, lockedRect, rect, flags);
    }

    // The rest as the real texture answers.
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, const void* data, DWORD data_size, DWORD flags) override {
        return real_->SetPrivateData(guid, data, data_size, flags);
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID refguid, void* pData, DWORD* pSizeOfData) override {
        return real_->GetPrivateData(refguid, pData, pSizeOfData);
    }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID refguid) override { return real_->FreePrivateData(refguid); }
    DWORD STDMETHODCALLTYPE SetPriority(DWORD PriorityNew) override { return real_->SetPriority(PriorityNew); }
    DWORD STDMETHODCALLTYPE GetPriority() override { return real_->GetPriority(); }
    void STDMETHODCALLTYPE PreLoad() override { real_->PreLoad(); }
    // The real object is a plain two-dimensional texture, so code that checks the type before
    // casting a base pointer to IDirect3DTexture9 is right to do so with the wrapper too.
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return real_->GetType(); }
    DWORD STDMETHODCALLTYPE SetLOD(DWORD LODNew) override { return real_->SetLOD(LODNew); }
    DWORD STDMETHODCALLTYPE GetLOD() override { return real_->GetLOD(); }
    DWORD STDMETHODCALLTYPE GetLevelCount() override { return real_->GetLevelCount(); }
    HRESULT STDMETHODCALLTYPE SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) override {
        return real_->SetAutoGenFilterType(FilterType);
    }
    D3DTEXTUREFILTERTYPE STDMETHODCALLTYPE GetAutoGenFilterType() override { return real_->GetAutoGenFilterType(); }
    void STDMETHODCALLTYPE GenerateMipSubLevels() override { real_->GenerateMipSubLevels(); }
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override {
        return real_->GetLevelDesc(Level, pDesc);
    }
    // The surface is the real texture's own and is not wrapped, so a lock made through it does not
    // ask the fault plan.
    HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) override {
        return real_->GetSurfaceLevel(Level, ppSurfaceLevel);
    }
    // Has no fault check, so a lock that was granted can be ended whatever the plan says.
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT Level) override { return real_->UnlockRect(Level); }
    HRESULT STDMETHODCALLTYPE AddDirtyRect(const RECT* dirty_rect) override { return real_->AddDirtyRect(dirty_rect); }

private:
    // Not counted: a reference here would say nothing about lifetime, as the device is not deleted
    // by its count. It must still be alive at the last Release.
    FaultDevice* device_;
    // Owns one reference, the one CreateTexture received from the real device.
    IDirect3DTexture9* real_;
    // The wrapper's own count, apart from the real texture's. It starts at 1 for the caller of
    // CreateTexture, and a binding made by SetTexture does not raise it.
    ULONG references_ = 1;
};

// A state block of the FaultDevice; its capture can fail.
class FaultStateBlock final : public IDirect3DStateBlock9 {
public:
    // As with the texture, the reference that came with real passes to the wrapper, with no
    // AddRef.
    FaultStateBlock(FaultDevice* device, IDirect3DStateBlock9* real) : device_(device), real_(real) {}
    // Copying would end in two releases of one real block and two decrements for one increment of
    // the device's count.
    FaultStateBlock(const FaultStateBlock&) = delete;
    FaultStateBlock& operator=(const FaultStateBlock&) = delete;

    // Knows the state block interface and IUnknown, and gives out the wrapper for both, so that
    // Capture still goes through the fault check.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDirect3DStateBlock9) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // Waits for the full FaultDevice, whose counter it lowers.
    inline ULONG STDMETHODCALLTYPE Release() override;
    inline HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override;
    HRESULT STDMETHODCALLTYPE Capture() override {
        // The real block is not touched on a refusal, so it keeps the values of its last capture,
        // or of its creation, and a later Apply would set those.
        if (faultAt(FaultKind::kTexture)) return D3DERR_INVALIDCALL;
        return real_->Capture();
    }
    // Not subject to the plan, so putting saved states back is never failed on purpose. The real
    // block holds real textures, which FaultDevice::GetTexture turns back into wrappers.
    HRESULT STDMETHODCALLTYPE Apply() override { return real_->Apply(); }

private:
    // Uncounted, so the device must outlive the block; the last Release writes to its counter.
    FaultDevice* device_;
    IDirect3DStateBlock9* real_;
    // Starts at 1 for whoever called CreateStateBlock or EndStateBlock.
    ULONG references_ = 1;
};

// Owned by the test and not by its reference count, unlike an ordinary COM object: its Release
// never deletes it. Two kinds of refusal are kept apart here: faultAt decides about creating and
// saving at the time of the call, while pure_ is fixed at construction and refuses reads.
class FaultDevice final : public IDirect3DDevice9 {
public:
    // Holds a reference to real while it lives.
    // Pure, it answers no read of a state, texture or transform, as a
    // device made with D3DCREATE_PUREDEVICE.
    explicit FaultDevice(IDirect3DDevice9* real, bool pure = false) : real_(real), pure_(pure) { real_->AddRef(); }
    // A second device over the same list would leave the wrappers pointing at the first, and their
    // last Release would tidy just that one.
    FaultDevice(const FaultDevice&) = delete;
    FaultDevice& operator=(const FaultDevice&) = delete;
    // Every texture and state block it made must be gone by then.
    ~FaultDevice() { real_->Release(); }

    // Lent without a reference. Calls on it skip both the fault plan and the pure_ refusal, so a
    // test can still read the states of a device that is wrapped as pure. Textures passed to it
    // directly must be real ones, not wrappers.
    IDirect3DDevice9* real() const { return real_; }
    // Textures and state blocks made and not yet released.
    int liveTextures() const { return int(textures_.size()); }
    // Raised in wrap and lowered by a block's last Release. A creation that failed, by plan or in
    // the real device, does not reach wrap and so does not count.
    int liveStateBlocks() const { return stateBlocks_; }

    // Gives out the wrapper, so that code that asks again for its device stays under the fault
    // plan. IDirect3DDevice9Ex is not among the answers, even if the real device has it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Counted for the callers only: the test owns the wrapper.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // Stops at 0, since the unsigned count would otherwise wrap to 4294967295. Reaching 0 frees
    // nothing; the reference to the real device goes in the destructor.
    ULONG STDMETHODCALLTYPE Release() override { return references_ > 0 ? --references_ : 0; }

    // Gives back a wrapper that is also entered in textures_, which is how later calls recognise
    // it. On failure the caller's pointer is null and the list is unchanged.
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override {
        *texture = nullptr;
        // Asked before the real device makes anything, so there is nothing to undo. The code is
        // the one for exhausted video memory, a failure callers can meet on a real device.
        if (faultAt(FaultKind::kTexture)) return D3DERR_OUTOFVIDEOMEMORY;
        IDirect3DTexture9* real = nullptr;
        const HRESULT hr = real_->CreateTexture(width, height, levels, usage, format, pool, &real, shared);
        if (FAILED(hr)) return hr;
        // The real texture's reference moves into the wrapper, and the wrapper's count of 1
        // belongs to the caller. The list adds no count, so a single Release by the caller is
        // enough to end both and take the entry out.
        textures_.push_back(new FaultTexture(this, real));
        *texture = textures_.back();
        // Passes on the real device's own success code rather than a fixed one.
        return hr;
    }
    // Both ends are translated, because the real device can work only with textures it made
    // itself; a wrapper's pointer would be taken for one of its own objects.
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* source,
                                            IDirect3DBaseTexture9* destination) override {
        return real_->UpdateTexture(realOf(source), realOf(destination));
    }
    // Binds the real texture, which the real device then holds by its own reference. The wrapper's
    // count stays as it was, so the caller may release the wrapper while the real texture remains
    // bound. A null texture passes through realOf as null and clears the stage.
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        return real_->SetTexture(stage, realOf(texture));
    }
    // Undoes the translation of SetTexture, so that a caller who compares the result with the
    // texture it bound finds the same pointer. The result carries one reference, on whichever
    // object is handed out.
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override {
        *texture = nullptr;
        // The caller's pointer was cleared first, so a refused read leaves null there and not an
        // old value.
        if (pure_) return D3DERR_INVALIDCALL;
        IDirect3DBaseTexture9* real = nullptr;
        const HRESULT hr = real_->GetTexture(stage, &real);
        // An empty stage is a success with null, and the real device's code is returned for it.
        if (FAILED(hr) || !real) return hr;
        // Handed out as the wrapper the caller bound.
        for (FaultTexture* t : textures_)
            if (static_cast<IDirect3DBaseTexture9*>(t->real()) == real) {
                // The real GetTexture added a reference to the real texture, but the caller will
                // release the wrapper, so the reference moves from one to the other. The wrapper's
                // own reference keeps the real texture alive meanwhile. With a wrapper at count 1,
                // the caller gets it at 2.
                real->Release();
                t->AddRef();
                *texture = t;
                return hr;
            }
        *texture = real;
        // Reached when no live wrapper matches: a cube or volume texture, a texture bound through
        // real(), or one whose wrapper was released while bound. The reference the real device
        // added goes to the caller with it.
        return hr;
    }
    // Saves the states of the given type at once, so a refusal here stands for a save that could
    // not be made. The caller's pointer is null unless the real device succeeds.
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) override {
        *block = nullptr;
        if (faultAt(FaultKind::kTexture)) return D3DERR_OUTOFVIDEOMEMORY;
        IDirect3DStateBlock9* real = nullptr;
        const HRESULT hr = real_->CreateStateBlock(type, &real);
        // Only a successful call yields a block to own; wrapping after a failure would count a
        // block that does not exist.
        if (SUCCEEDED(hr)) *block = wrap(real);
        return hr;
    }
    // A refusal keeps the real device from starting to record, so the state calls that follow
    // would take effect at once instead of going into a block. The caller must check the result
    // before it makes them.
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override {
        if (faultAt(FaultKind::kTexture)) return D3DERR_OUTOFVIDEOMEMORY;
        return real_->BeginStateBlock();
    }
    // Has no fault check, so a recording that was begun can be closed; otherwise a planned fault
    // would leave the real device recording. The finished block is wrapped and counted like one
    // from CreateStateBlock.
    HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** block) override {
        *block = nullptr;
        IDirect3DStateBlock9* real = nullptr;
        const HRESULT hr = real_->EndStateBlock(&real);
        if (SUCCEEDED(hr)) *block = wrap(real);
        return hr;
    }

    // A refused read leaves pMatrix unwritten, so the caller has to look at the result before
    // using the matrix. The render, stage and sampler reads below follow the same rule.
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override {
        return pure_ ? D3DERR_INVALIDCALL : real_->GetTransform(State, pMatrix);
    }
    // Still answered when pure_ is set, as are the lights, the vertex format and the vertex shader
    // below: the refusal covers textures, transforms and the render, stage and sampler states.
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* pMaterial) override { return real_->GetMaterial(pMaterial); }
    HRESULT STDMETHODCALLTYPE GetLight(DWORD Index, D3DLIGHT9* arg1) override { return real_->GetLight(Index, arg1); }
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD Index, WINBOOL* pEnable) override {
        return real_->GetLightEnable(Index, pEnable);
    }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override {
        return pure_ ? D3DERR_INVALIDCALL : real_->GetRenderState(State, pValue);
    }
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override {
        return pure_ ? D3DERR_INVALIDCALL : real_->GetTextureStageState(Stage, Type, pValue);
    }
    HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override {
        return pure_ ? D3DERR_INVALIDCALL : real_->GetSamplerState(Sampler, Type, pValue);
    }
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* pFVF) override { return real_->GetFVF(pFVF); }
    HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** ppShader) override {
        return real_->GetVertexShader(ppShader);
    }

    // The rest as the real device answers.
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override { return real_->TestCooperativeLevel(); }
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override { return real_->GetAvailableTextureMem(); }
    HRESULT STDMETHODCALLTYPE EvictManagedResources() override { return real_->EvictManagedResources(); }
    // The object returned is the real one, so a device created from it is not wrapped and knows
    // nothing of the plan.
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** ppD3D9) override { return real_->GetDirect3D(ppD3D9); }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* pCaps) override { return real_->GetDeviceCaps(pCaps); }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override {
        return real_->GetDisplayMode(iSwapChain, pMode);
    }
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override {
        return real_->GetCreationParameters(pParameters);
    }
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT XHotSpot, UINT YHotSpot,
                                                  IDirect3DSurface9* pCursorBitmap) override {
        return real_->SetCursorProperties(XHotSpot, YHotSpot, pCursorBitmap);
    }
    void STDMETHODCALLTYPE SetCursorPosition(int X, int Y, DWORD Flags) override {
        real_->SetCursorPosition(X, Y, Flags);
    }
    WINBOOL STDMETHODCALLTYPE ShowCursor(WINBOOL bShow) override { return real_->ShowCursor(bShow); }
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pPresentationParameters,
                                                        IDirect3DSwapChain9** pSwapChain) override {
        return real_->CreateAdditionalSwapChain(pPresentationParameters, pSwapChain);
    }
    // Swap chains are not wrapped. Asked for its device, one names the real device and not this
    // wrapper.
    HRESULT STDMETHODCALLTYPE GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) override {
        return real_->GetSwapChain(iSwapChain, pSwapChain);
    }
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override { return real_->GetNumberOfSwapChains(); }
    // Direct3D 9 refuses a reset while default-pool resources or state blocks are still held. A
    // wrapper not yet released holds its real object, so liveTextures and liveStateBlocks can help
    // to find the cause of such a failure.
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override {
        return real_->Reset(pPresentationParameters);
    }
    HRESULT STDMETHODCALLTYPE Present(const RECT* src_rect, const RECT* dst_rect, HWND dst_window_override,
                                      const RGNDATA* dirty_region) override {
        return real_->Present(src_rect, dst_rect, dst_window_override, dirty_region);
    }
    // The surface comes back unwrapped with a reference of its own, which the caller releases as
    // on a real device.
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                            IDirect3DSurface9** ppBackBuffer) override {
        return real_->GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer);
    }
    HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) override {
        return real_->GetRasterStatus(iSwapChain, pRasterStatus);
    }
    HRESULT STDMETHODCALLTYPE SetDialogBoxMode(WINBOOL bEnableDialogs) override {
        return real_->SetDialogBoxMode(bEnableDialogs);
    }
    void STDMETHODCALLTYPE SetGammaRamp(UINT swapchain_idx, DWORD flags, const D3DGAMMARAMP* ramp) override {
        real_->SetGammaRamp(swapchain_idx, flags, ramp);
    }
    void STDMETHODCALLTYPE GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override {
        real_->GetGammaRamp(iSwapChain, pRamp);
    }
    // Volume textures, and the cube textures below, are handed out as the real device makes them:
    // the plan does not fail them and liveTextures does not count them. SetTexture still accepts
    // them, since realOf returns a pointer it does not know unchanged.
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
                                                  D3DFORMAT Format, D3DPOOL Pool,
                                                  IDirect3DVolumeTexture9** ppVolumeTexture,
                                                  HANDLE* pSharedHandle) override {
        return real_->CreateVolumeTexture(Width, Height, Depth, Levels, Usage, Format, Pool, ppVolumeTexture,
                                          pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                                D3DPOOL Pool, IDirect3DCubeTexture9** ppCubeTexture,
                                                HANDLE* pSharedHandle) override {
        return real_->CreateCubeTexture(EdgeLength, Levels, Usage, Format, Pool, ppCubeTexture, pSharedHandle);
    }
    // Vertex and index buffers stay unwrapped, so SetStreamSource and SetIndices can pass their
    // pointers on without a look-up. The plan does not fail their creation or their locks.
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                                 IDirect3DVertexBuffer9** ppVertexBuffer,
                                                 HANDLE* pSharedHandle) override {
        return real_->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                                IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override {
        return real_->CreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                                 D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                                 WINBOOL Lockable, IDirect3DSurface9** ppSurface,
                                                 HANDLE* pSharedHandle) override {
        return real_->CreateRenderTarget(Width, Height, Format, MultiSample, MultisampleQuality, Lockable, ppSurface,
                                         pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                        D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                                        WINBOOL Discard, IDirect3DSurface9** ppSurface,
                                                        HANDLE* pSharedHandle) override {
        return real_->CreateDepthStencilSurface(Width, Height, Format, MultiSample, MultisampleQuality, Discard,
                                                ppSurface, pSharedHandle);
    }
    // Surfaces need no translation, unlike the textures in UpdateTexture: even one obtained from a
    // FaultTexture is the real surface.
    HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* src_surface, const RECT* src_rect,
                                            IDirect3DSurface9* dst_surface, const POINT* dst_point) override {
        return real_->UpdateSurface(src_surface, src_rect, dst_surface, dst_point);
    }
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                                  IDirect3DSurface9* pDestSurface) override {
        return real_->GetRenderTargetData(pRenderTarget, pDestSurface);
    }
    HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override {
        return real_->GetFrontBufferData(iSwapChain, pDestSurface);
    }
    HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* src_surface, const RECT* src_rect,
                                          IDirect3DSurface9* dst_surface, const RECT* dst_rect,
                                          D3DTEXTUREFILTERTYPE filter) override {
        return real_->StretchRect(src_surface, src_rect, dst_surface, dst_rect, filter);
    }
    HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override {
        return real_->ColorFill(surface, rect, color);
    }
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                                          IDirect3DSurface9** ppSurface,
                                                          HANDLE* pSharedHandle) override {
        return real_->CreateOffscreenPlainSurface(Width, Height, Format, Pool, ppSurface, pSharedHandle);
    }
    // The same holds for a render target: a level surface of a wrapped texture is already the real
    // device's own.
    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override {
        return real_->SetRenderTarget(RenderTargetIndex, pRenderTarget);
    }
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override {
        return real_->GetRenderTarget(RenderTargetIndex, ppRenderTarget);
    }
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override {
        return real_->SetDepthStencilSurface(pNewZStencil);
    }
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override {
        return real_->GetDepthStencilSurface(ppZStencilSurface);
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override { return real_->BeginScene(); }
    HRESULT STDMETHODCALLTYPE EndScene() override { return real_->EndScene(); }
    HRESULT STDMETHODCALLTYPE Clear(DWORD rect_count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                    DWORD stencil) override {
        return real_->Clear(rect_count, rects, flags, color, z, stencil);
    }
    // Writes go through whether or not pure_ is set, so what a pure device was told can still be
    // checked through real().
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        return real_->SetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        return real_->MultiplyTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) override {
        return real_->SetViewport(viewport);
    }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* pViewport) override { return real_->GetViewport(pViewport); }
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* material) override {
        return real_->SetMaterial(material);
    }
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9* light) override {
        return real_->SetLight(index, light);
    }
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD Index, WINBOOL Enable) override {
        return real_->LightEnable(Index, Enable);
    }
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, const float* plane) override {
        return real_->SetClipPlane(index, plane);
    }
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD Index, float* pPlane) override {
        return real_->GetClipPlane(Index, pPlane);
    }
    // Not refused when pure_ is set, unlike GetRenderState. During a recording the real device
    // puts the value into the block instead of applying it.
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override {
        return real_->SetRenderState(State, Value);
    }
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9* clip_status) override {
        return real_->SetClipStatus(clip_status);
    }
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* pClipStatus) override {
        return real_->GetClipStatus(pClipStatus);
    }
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override {
        return real_->SetTextureStageState(Stage, Type, Value);
    }
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override {
        return real_->SetSamplerState(Sampler, Type, Value);
    }
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* pNumPasses) override { return real_->ValidateDevice(pNumPasses); }
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT palette_idx, const PALETTEENTRY* entries) override {
        return real_->SetPaletteEntries(palette_idx, entries);
    }
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT PaletteNumber, PALETTEENTRY* pEntries) override {
        return real_->GetPaletteEntries(PaletteNumber, pEntries);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT PaletteNumber) override {
        return real_->SetCurrentTexturePalette(PaletteNumber);
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* PaletteNumber) override {
        return real_->GetCurrentTexturePalette(PaletteNumber);
    }
    HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* rect) override { return real_->SetScissorRect(rect); }
    HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* pRect) override { return real_->GetScissorRect(pRect); }
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(WINBOOL bSoftware) override {
        return real_->SetSoftwareVertexProcessing(bSoftware);
    }
    WINBOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override { return real_->GetSoftwareVertexProcessing(); }
    HRESULT STDMETHODCALLTYPE SetNPatchMode(float nSegments) override { return real_->SetNPatchMode(nSegments); }
    float STDMETHODCALLTYPE GetNPatchMode() override { return real_->GetNPatchMode(); }
    // Draw calls need no look-up, because SetTexture has already put the real textures on the
    // stages.
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                            UINT PrimitiveCount) override {
        return real_->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE arg0, INT BaseVertexIndex, UINT MinVertexIndex,
                                                   UINT NumVertices, UINT startIndex, UINT primCount) override {
        return real_->DrawIndexedPrimitive(arg0, BaseVertexIndex, MinVertexIndex, NumVertices, startIndex, primCount);
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT primitive_count, const void* data,
                                              UINT stride) override {
        return real_->DrawPrimitiveUP(primitive_type, primitive_count, data, stride);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT min_vertex_idx,
                                                     UINT vertex_count, UINT primitive_count, const void* index_data,
                                                     D3DFORMAT index_format, const void* data, UINT stride) override {
        return real_->DrawIndexedPrimitiveUP(primitive_type, min_vertex_idx, vertex_count, primitive_count, index_data,
                                             index_format, data, stride);
    }
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT SrcStartIndex, UINT DestIndex, UINT VertexCount,
                                              IDirect3DVertexBuffer9* pDestBuffer,
                                              IDirect3DVertexDeclaration9* pVertexDecl, DWORD Flags) override {
        return real_->ProcessVertices(SrcStartIndex, DestIndex, VertexCount, pDestBuffer, pVertexDecl, Flags);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                      IDirect3DVertexDeclaration9** declaration) override {
        return real_->CreateVertexDeclaration(elements, declaration);
    }
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override {
        return real_->SetVertexDeclaration(pDecl);
    }
    HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override {
        return real_->GetVertexDeclaration(ppDecl);
    }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD FVF) override { return real_->SetFVF(FVF); }
    // Shaders are passed through bare, here and for pixel shaders, so setting one needs no
    // translation and none is counted.
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* byte_code, IDirect3DVertexShader9** shader) override {
        return real_->CreateVertexShader(byte_code, shader);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* pShader) override {
        return real_->SetVertexShader(pShader);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT reg_idx, const float* data, UINT count) override {
        return real_->SetVertexShaderConstantF(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT StartRegister, float* pConstantData,
                                                       UINT Vector4fCount) override {
        return real_->GetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT reg_idx, const int* data, UINT count) override {
        return real_->SetVertexShaderConstantI(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT StartRegister, int* pConstantData,
                                                       UINT Vector4iCount) override {
        return real_->GetVertexShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT reg_idx, const WINBOOL* data, UINT count) override {
        return real_->SetVertexShaderConstantB(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT StartRegister, WINBOOL* pConstantData,
                                                       UINT BoolCount) override {
        return real_->GetVertexShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    // The buffer is the real device's own, as CreateVertexBuffer does not wrap it.
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                              UINT OffsetInBytes, UINT Stride) override {
        return real_->SetStreamSource(StreamNumber, pStreamData, OffsetInBytes, Stride);
    }
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                              UINT* OffsetInBytes, UINT* pStride) override {
        return real_->GetStreamSource(StreamNumber, ppStreamData, OffsetInBytes, pStride);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT StreamNumber, UINT Divider) override {
        return real_->SetStreamSourceFreq(StreamNumber, Divider);
    }
    HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT StreamNumber, UINT* Divider) override {
        return real_->GetStreamSourceFreq(StreamNumber, Divider);
    }
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* pIndexData) override {
        return real_->SetIndices(pIndexData);
    }
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** ppIndexData) override {
        return real_->GetIndices(ppIndexData);
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* byte_code, IDirect3DPixelShader9** shader) override {
        return real_->CreatePixelShader(byte_code, shader);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* pShader) override {
        return real_->SetPixelShader(pShader);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** ppShader) override {
        return real_->GetPixelShader(ppShader);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT reg_idx, const float* data, UINT count) override {
        return real_->SetPixelShaderConstantF(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT StartRegister, float* pConstantData,
                                                      UINT Vector4fCount) override {
        return real_->GetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT reg_idx, const int* data, UINT count) override {
        return real_->SetPixelShaderConstantI(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT StartRegister, int* pConstantData,
                                                      UINT Vector4iCount) override {
        return real_->GetPixelShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT reg_idx, const WINBOOL* data, UINT count) override {
        return real_->SetPixelShaderConstantB(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT StartRegister, WINBOOL* pConstantData,
                                                      UINT BoolCount) override {
        return real_->GetPixelShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT handle, const float* segment_count,
                                            const D3DRECTPATCH_INFO* patch_info) override {
        return real_->DrawRectPatch(handle, segment_count, patch_info);
    }
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT handle, const float* segment_count,
                                           const D3DTRIPATCH_INFO* patch_info) override {
        return real_->DrawTriPatch(handle, segment_count, patch_info);
    }
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT Handle) override { return real_->DeletePatch(Handle); }
    // Queries are the real device's objects too, and neither the plan nor the counts take notice
    // of them.
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) override {
        return real_->CreateQuery(Type, ppQuery);
    }

private:
    // The wrappers' last Release reaches private parts: FaultTexture calls forget, and
    // FaultStateBlock lowers stateBlocks_.
    friend class FaultTexture;
    friend class FaultStateBlock;

    // Compares addresses and does not look into the object it is given, so it works for null and
    // for textures of other kinds, which come back as they are. With three textures alive and the
    // second one passed in, the loop stops at the second entry and returns the real texture behind
    // it.
    IDirect3DBaseTexture9* realOf(IDirect3DBaseTexture9* texture) const {
        for (FaultTexture* t : textures_)
            if (static_cast<IDirect3DBaseTexture9*>(t) == texture) return t->real();
        // No wrapper has this address, so it is taken to be null or already a texture of the real
        // device.
        return texture;
    }
    // Expects a block from a successful call, with one reference to hand over. The count goes up
    // here and down in FaultStateBlock::Release, which keeps the two creating calls in step.
    IDirect3DStateBlock9* wrap(IDirect3DStateBlock9* real) {
        ++stateBlocks_;
        return new FaultStateBlock(this, real);
    }
    // The texture must be in the list, since erase may not be given the end position. That holds
    // because CreateTexture enters each wrapper once and a wrapper calls this once, at count 0.
    void forget(FaultTexture* texture) { textures_.erase(std::find(textures_.begin(), textures_.end(), texture)); }

    // Kept alive by the constructor's AddRef, which the destructor matches with one Release.
    IDirect3DDevice9* real_;
    // Set by the constructor and not changed afterwards, so a device does not turn pure halfway
    // through a test.
    bool pure_;
    // The 1 stands for the test that owns the object. A GetDevice call raises it to 2 and the
    // caller's Release brings it back to 1.
    ULONG references_ = 1;
    // Pointers without references, each to a wrapper still alive, as an entry goes before its
    // object is deleted. The list serves both the look-ups and the count.
    std::vector<FaultTexture*> textures_;
    // A plain number is enough, because no device call takes a state block as an argument and so
    // none has to be looked up.
    int stateBlocks_ = 0;
};

// Ends the wrapper when its last reference goes. The count is copied to a local first, because the
// members are gone once the object deletes itself.
ULONG STDMETHODCALLTYPE FaultTexture::Release() {
    const ULONG left = --references_;
    if (left == 0) {
        // Gives back the wrapper's one reference. The real texture may live on, for example while
        // it is still bound to a stage.
        real_->Release();
        // Has to come before the delete, or the list would keep a dangling pointer that realOf and
        // GetTexture would go on to use.
        device_->forget(this);
        delete this;
    }
    return left;
}

// Returns the FaultDevice and not the real device, so that code which finds its device through a
// texture stays under the fault plan. The added reference is the caller's to release.
HRESULT STDMETHODCALLTYPE FaultTexture::GetDevice(IDirect3DDevice9** device) {
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

// Follows the texture's Release, but with a counter to lower in place of a list entry to remove.
ULONG STDMETHODCALLTYPE FaultStateBlock::Release() {
    const ULONG left = --references_;
    if (left == 0) {
        real_->Release();
        // Touches the device, which is why it must still exist when the last block goes.
        --device_->stateBlocks_;
        delete this;
    }
    // Reads the local and not references_, which no longer exists if the block has just been
    // deleted.
    return left;
}

// Names the wrapper for the same reason as the texture does: the real block would name the real
// device, and later calls would miss the fault checks.
HRESULT STDMETHODCALLTYPE FaultStateBlock::GetDevice(IDirect3DDevice9** device) {
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}
