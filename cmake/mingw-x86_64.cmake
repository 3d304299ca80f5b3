# Cross toolchain for 64-bit Windows, the tree that runs the Windows-side checks
# on machines that cannot run 32-bit programs; ctest runs its programs under 64-bit Wine.
set(CORVANEL_MINGW_PROCESSOR x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-jpeg.cmake")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tests/rig/wine-run")
# The truncation check reads the tree's compile commands.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
