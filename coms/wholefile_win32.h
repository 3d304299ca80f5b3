// The Windows steps of a file replacement: the bytes flushed to the disk
// (FlushFileBuffers), then one MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH.
#pragma once

#include "coms/wholefile.h"

const FileSteps& win32FileSteps();
