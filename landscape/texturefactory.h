// The texture interface lives in coms/ now; this name stays for the files
// that still include it.
#pragma once

#include "coms/texturefactory.h"
