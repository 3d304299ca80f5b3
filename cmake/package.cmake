# The zip a Windows user installs from: the saver, the demo data folder as
# "data", the install and uninstall scripts and a README, made by
# `cmake --build <tree> --target package`. A 64-bit tree packs its 64-bit
# saver, which installs into System32; the 32-bit one goes into SysWOW64 on
# 64-bit Windows.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(cv_package_arch win64)
  # A 32-bit command prompt sees the 64-bit System32 as Sysnative.
  set(CV_TARGET_CHOICE "if exist \"%SystemRoot%\\Sysnative\\cmd.exe\" set \"target=%SystemRoot%\\Sysnative\"")
else()
  set(cv_package_arch win32)
  set(CV_TARGET_CHOICE "if exist \"%SystemRoot%\\SysWOW64\\\" set \"target=%SystemRoot%\\SysWOW64\"")
endif()

set(cv_package_files "${CMAKE_BINARY_DIR}/package")
configure_file("${CMAKE_SOURCE_DIR}/package/install.cmd.in" "${cv_package_files}/install.cmd" @ONLY NEWLINE_STYLE CRLF)
configure_file("${CMAKE_SOURCE_DIR}/package/uninstall.cmd" "${cv_package_files}/uninstall.cmd" @ONLY NEWLINE_STYLE CRLF)
configure_file("${CMAKE_SOURCE_DIR}/package/README.txt" "${cv_package_files}/README.txt" @ONLY NEWLINE_STYLE CRLF)

# Whatever the build left in bin/ is what ships.
install(PROGRAMS "${CMAKE_BINARY_DIR}/bin/corvanel.scr" DESTINATION .)
install(FILES "${cv_package_files}/install.cmd" "${cv_package_files}/uninstall.cmd"
              "${cv_package_files}/README.txt" DESTINATION .)
install(DIRECTORY "${CMAKE_BINARY_DIR}/demo/" DESTINATION data)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME corvanel)
set(CPACK_PACKAGE_VENDOR Varnholt)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "corvanel-${PROJECT_VERSION}-${cv_package_arch}")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
