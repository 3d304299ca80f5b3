# Cross toolchain for Windows (Debian's MinGW-w64, posix thread model), without
# the Wine emulator: used for third-party libraries and included by
# mingw-i686.cmake and mingw-x86_64.cmake. CORVANEL_MINGW_PROCESSOR picks the
# target, i686 (the default) or x86_64.
if(NOT CORVANEL_MINGW_PROCESSOR)
  set(CORVANEL_MINGW_PROCESSOR i686)
endif()
# try_compile reads this file again in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANEL_MINGW_PROCESSOR)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${CORVANEL_MINGW_PROCESSOR})
set(CMAKE_C_COMPILER ${CORVANEL_MINGW_PROCESSOR}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVANEL_MINGW_PROCESSOR}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${CORVANEL_MINGW_PROCESSOR}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CORVANEL_MINGW_PROCESSOR}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
