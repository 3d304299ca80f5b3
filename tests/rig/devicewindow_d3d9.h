// A popup window with a windowed Direct3D 9 device over it, for the tests
// that draw on a real device. While open, the device's texture factory
// makes the textures; the back buffer is read before Present, where its
// pixels are exact.
#pragma once

#include <windows.h>

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "coms/texturefactory_d3d9.h"

class DeviceWindow {
public:
    DeviceWindow() = default;
    DeviceWindow(const DeviceWindow&) = delete;
    DeviceWindow& operator=(const DeviceWindow&) = delete;
    ~DeviceWindow() { close(); }

    // A width x height popup at (left, top) and a HAL device with software
    // vertex processing on it, with a depth buffer when asked as the saver's
    // has; false when either cannot be made.
    bool open(int width, int height, int left = 0, int top = 0, bool depthBuffer = false) {
        width_ = width;
        height_ = height;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "CorvanelDeviceTest";
        RegisterClassA(&wc);  // fails harmlessly once registered
        window_ = CreateWindowA(wc.lpszClassName, "device", WS_POPUP | WS_VISIBLE, left, top, width, height, nullptr,
                                nullptr, wc.hInstance, nullptr);
        if (!window_) return false;
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d_) return false;
        params_ = {};
        params_.Windowed = TRUE;
        params_.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params_.BackBufferFormat = D3DFMT_X8R8G8B8;
        params_.BackBufferWidth = UINT(width);
        params_.BackBufferHeight = UINT(height);
        params_.hDeviceWindow = window_;
        params_.EnableAutoDepthStencil = depthBuffer;
        params_.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                               &params_, &device_) != D3D_OK) {
            device_ = nullptr;
            return false;
        }
        factory_ = makeD3d9TextureFactory(device_);
        return true;
    }

    void close() {
        if (device_) {
            factory_.reset();
            device_->Release();
            device_ = nullptr;
        }
        if (d3d_) d3d_->Release();
        d3d_ = nullptr;
        if (window_) DestroyWindow(window_);
        window_ = nullptr;
    }

    IDirect3DDevice9* device() const { return device_; }
    // The device's texture factory, while open.
    TextureFactory& textureFactory() const { return *factory_; }
    HWND window() const { return window_; }

    // Resets the device with the parameters it was made with.
    HRESULT reset() { return device_->Reset(&params_); }

    // The back buffer as 0xRRGGBB, top row first, into `pixels` (sized to
    // the window, 0xDEADBEEF where unread); false when it could not be read.
    bool readBack(std::vector<uint32_t>& pixels) const {
        pixels.assign(size_t(width_) * size_t(height_), 0xDEADBEEF);
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        D3DLOCKED_RECT rect;
        bool read = false;
        if (device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK &&
            device_->CreateOffscreenPlainSurface(UINT(width_), UINT(height_), D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                 nullptr) == D3D_OK &&
            device_->GetRenderTargetData(back, copy) == D3D_OK &&
            copy->LockRect(&rect, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            for (int y = 0; y < height_; ++y) {
                const auto* row =
                    reinterpret_cast<const uint32_t*>(static_cast<const char*>(rect.pBits) + y * rect.Pitch);
                for (int x = 0; x < width_; ++x) pixels[size_t(y) * size_t(width_) + size_t(x)] = row[x] & 0xFFFFFFu;
            }
            copy->UnlockRect();
            read = true;
        }
        if (copy) copy->Release();
        if (back) back->Release();
        return read;
    }

    // The frame drawn since the last one, read and then shown.
    std::vector<uint32_t> finishFrame() {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(readBack(pixels)) << "the back buffer could not be read";
        device_->Present(nullptr, nullptr, nullptr, nullptr);
        return pixels;
    }

private:
    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    std::unique_ptr<TextureFactory> factory_;
    D3DPRESENT_PARAMETERS params_ = {};
    int width_ = 0;
    int height_ = 0;
};
