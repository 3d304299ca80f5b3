// Entry point of corvanel.scr: process-wide state, the application object,
// the framework's create and run, and the teardown in reverse order.
#include <windows.h>
#include <mmsystem.h>

#include <ctime>
#include <memory>

#include "coms/bmpdecode_win32.h"
#include "coms/crtrandom.h"
#include "coms/packarchive.h"
#include "coms/shared.h"
#include "framework/systemlibraries_win32.h"
#include "source/configdialog_win32.h"
#include "source/saverapp.h"
#include "traffic/smoketrail.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    keepLibrarySearchToTheSystem();
    const auto seed = static_cast<unsigned>(std::time(nullptr));
    crtSrand(seed);  // the one generator everything random draws from
    installSystemBmpDecoder();
    // The effects clock runs on the system's time from the start; frames move
    // it on only while "Trail" is on.
    trailClock = timeGetTime();
    const DWORD length = GetCurrentDirectoryA(kDataFolderPathSize, dataFolderPath);
    if (length == 0 || length >= static_cast<DWORD>(kDataFolderPathSize)) dataFolderPath[0] = '\0';

    // The settings make the data folder current and read "config.ini".
    const std::unique_ptr<Settings> settings(createSystemSettings());
    settings->load();

    // The application object publishes activeSaver and activeApp.
    SaverApp saver;

    PackArchive archive;
    archive.open("pack.dat");
    packArchive = &archive;

    saver.create(instance);

    settings->applyRunMode();

    const int result = saver.run();

    // Teardown: the archive, the application, the settings, in that order.
    packArchive = nullptr;
    return result;
}
