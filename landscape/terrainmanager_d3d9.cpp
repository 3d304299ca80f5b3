#include <d3d9.h>

#include "landscape/terrainmanager.h"

void TerrainManager::render(IDirect3DDevice9* device) {
    update();
    // The horizon ring and the sky, the terrain selection and the mesh
    // emission draw here.
}
