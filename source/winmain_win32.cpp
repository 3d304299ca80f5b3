// Entry point of corvanel.scr: process-wide state, the application object,
// the framework's create and run, and the teardown in reverse order.
#include <windows.h>

#include <cstdlib>
#include <ctime>

#include "coms/packarchive.h"
#include "coms/shared.h"
#include "framework/saverframework.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const DWORD length = GetCurrentDirectoryA(kDataFolderPathSize, dataFolderPath);
    if (length == 0 || length >= static_cast<DWORD>(kDataFolderPathSize))
        dataFolderPath[0] = '\0';

    // TODO(lead): construct the settings here and load them:
    //     Settings settings;
    //     settings.load();

    // TODO(lead): replace the bare framework by the application object
    // (SaverApp app;), which publishes activeSaver and activeApp.
    SaverFramework saver;

    PackArchive archive;
    archive.open("pack.dat");
    packArchive = &archive;

    saver.create(instance);

    // TODO(lead): settings.applyRunMode();

    const int result = saver.run();

    // Teardown: the archive, the application, the settings, in that order.
    packArchive = nullptr;
    return result;
}
