# Cross toolchain for 32-bit Windows (Debian's MinGW-w64, posix thread model);
# ctest runs its programs under Wine.
set(CORVANEL_MINGW_PROCESSOR i686)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-jpeg.cmake")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tests/rig/wine-run")
