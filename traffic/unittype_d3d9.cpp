// Drawing a unit type's mesh at a level of detail.
#include <d3d9.h>

#include "traffic/modellibrary.h"
#include "traffic/unittype.h"

int UnitType::drawModel(IDirect3DDevice9* device, int level, const ModelLibrary& library) const {
    const int index = modelForLevel(level);
    if (index >= 0 && index < library.count()) library.model(index)->draw(device);
    return 0;
}
