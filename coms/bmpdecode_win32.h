// The system's BMP conversion (SetDIBits into a 24-bit section), for the
// seam of coms/bmpdecode.h.
#pragma once

#include "coms/bmpdecode.h"

int decodeBmpWithSystem(const unsigned char* bytes, int size, LoadedImage& image, int* formatHint);

// From now on decodeBmp, and so loadImage, converts through the system.
void installSystemBmpDecoder();
