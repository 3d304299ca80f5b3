// Device textures of every mesh of the library, on restore and invalidate.
#include "traffic/modellibrary.h"
#include "traffic/trafficcontext.h"

void ModelLibrary::restoreTextures() {
    for (auto& m : models_) m->restoreTextures();
}

void ModelLibrary::releaseTextures() {
    for (auto& m : models_) m->releaseTextures();
}

int restoreModelTextures() {
    if (ModelLibrary* library = modelLibrary()) library->restoreTextures();
    return 0;
}

int releaseModelTextures() {
    if (ModelLibrary* library = modelLibrary()) library->releaseTextures();
    return 0;
}
