/*
 * Posts the open-files message and returns without waiting for it.
 */
#include "ui/mp3panel_win32.h"

#include <windows.h>

void postOpenFilesWin32(void* window) {
    // PostMessageW with a null window would post to the calling thread.
    if (window) PostMessageW(static_cast<HWND>(window), kMsgOpenFiles, 0, 0);
}
