// The scene's platform on a Direct3D 9 device: the parts' device steps on
// the device behind a D3d9RenderDevice.
#pragma once

#include <memory>

#include "source/scene.h"

std::unique_ptr<ScenePlatform> makeD3d9ScenePlatform();
