// The interface's renderer on a Direct3D 9 device.
#pragma once

#include <memory>

#include "ui/uirenderer.h"

struct IDirect3DDevice9;

// Draws on the device with the font's atlas. view, when given, is the
// transform the frame sets as the device's view (a pure device cannot be
// asked for it); without it the device is asked.
std::unique_ptr<UiRenderer> makeD3d9UiRenderer(IDirect3DDevice9* device, const GlyphAtlasFont* font,
                                               const Matrix* view);
