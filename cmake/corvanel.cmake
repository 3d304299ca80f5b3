# Build rules shared by every folder. Sources are collected by name:
#   <folder>/*.cpp                          platform-free, both trees
#   <folder>/*_win32.cpp|*_d3d9.cpp|*_dsound.cpp   Windows only (cross tree)
#   source/winmain_win32.cpp                the entry point of corvanel.scr
#   source/*.rc, framework/*.rc, ...        resources of corvanel.scr
#   tests/<folder>/*_test.cpp               GoogleTest, both trees (Wine in cross)
#   tests/<folder>/*_win32_test.cpp         GoogleTest, cross tree only, with a display
#   tests/<folder>/fuzz_*.cpp               libFuzzer targets (fuzz tree only)
#   tests/<folder>/native_*.py, wine_*.py, both_*.py   script checks per tree
#   tools/<name>/*.cpp                      one command per folder, both trees
# Folders are declared in the order of their edges: each depends only on
# folders declared before it, and the test folder_edges holds their
# includes to those edges (cmake/folderedges.py).

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# DirectSound is looked up at run time (coms/directsound_dsound.h), never
# imported: without it on the list, a direct call fails to link.
set(CV_PLATFORM_LIBS d3d9 dxguid winmm comctl32 comdlg32 gdi32 user32
    advapi32 shell32 shlwapi ole32 uuid version)
set_property(GLOBAL PROPERTY CV_FOLDERS "")
set_property(GLOBAL PROPERTY CV_EDGES "")

function(cv_name out folder)
  string(REPLACE "/" "_" n "${folder}")
  set(${out} "${n}" PARENT_SCOPE)
endfunction()

function(cv_find_jpeg)
  add_library(cv_jpeg INTERFACE)
  if(CORVANEL_FUZZ OR NOT WIN32)
    find_package(JPEG REQUIRED)
    target_link_libraries(cv_jpeg INTERFACE JPEG::JPEG)
  else()
    if(NOT CORVANEL_JPEG_ROOT)
      if(DEFINED ENV{CORVANEL_CACHE})
        set(CORVANEL_JPEG_ROOT "$ENV{CORVANEL_CACHE}/libjpeg-${CMAKE_SYSTEM_PROCESSOR}")
      else()
        set(CORVANEL_JPEG_ROOT "$ENV{HOME}/.cache/corvanel/libjpeg-${CMAKE_SYSTEM_PROCESSOR}")
      endif()
    endif()
    find_library(CV_JPEG_LIB NAMES libjpeg.a PATHS "${CORVANEL_JPEG_ROOT}/lib" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT CV_JPEG_LIB)
      message(FATAL_ERROR "cross libjpeg not found in ${CORVANEL_JPEG_ROOT}; run scripts/setup")
    endif()
    target_include_directories(cv_jpeg INTERFACE "${CORVANEL_JPEG_ROOT}/include")
    target_link_libraries(cv_jpeg INTERFACE "${CV_JPEG_LIB}")
  endif()
endfunction()

# cv_folder(<folder> [DEPENDS <folder>...])
function(cv_folder folder)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  cv_name(n "${folder}")
  file(GLOB all CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
  set(portable "")
  set(platform "")
  foreach(f IN LISTS all)
    get_filename_component(b "${f}" NAME)
    if(b STREQUAL "winmain_win32.cpp")
      continue()
    elseif(b MATCHES "_(win32|d3d9|dsound)\\.cpp$")
      list(APPEND platform "${f}")
    else()
      list(APPEND portable "${f}")
    endif()
  endforeach()
  get_property(declared GLOBAL PROPERTY CV_FOLDERS)
  set(deps "")
  set(windeps "")
  foreach(d IN LISTS A_DEPENDS)
    if(NOT d IN_LIST declared)
      message(FATAL_ERROR "cv_folder(${folder}) depends on ${d}, which is not declared before it")
    endif()
    cv_name(dn "${d}")
    list(APPEND deps cv_${dn})
    list(APPEND windeps cv_${dn}_win)
  endforeach()
  if(portable)
    add_library(cv_${n} STATIC ${portable})
    target_link_libraries(cv_${n} PUBLIC ${deps} cv_jpeg)
  else()
    add_library(cv_${n} INTERFACE)
    target_link_libraries(cv_${n} INTERFACE ${deps} cv_jpeg)
  endif()
  if(WIN32 AND NOT CORVANEL_FUZZ)
    if(platform)
      add_library(cv_${n}_win STATIC ${platform})
      target_link_libraries(cv_${n}_win PUBLIC cv_${n} ${windeps} ${CV_PLATFORM_LIBS})
    else()
      add_library(cv_${n}_win INTERFACE)
      target_link_libraries(cv_${n}_win INTERFACE cv_${n} ${windeps} ${CV_PLATFORM_LIBS})
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY CV_FOLDERS "${folder}")
  string(JOIN "," edge ${A_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY CV_EDGES "${folder}=${edge}")
endfunction()

function(cv_all_libs out suffix)
  get_property(folders GLOBAL PROPERTY CV_FOLDERS)
  set(libs "")
  foreach(f IN LISTS folders)
    cv_name(n "${f}")
    list(APPEND libs cv_${n}${suffix})
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

function(cv_tools)
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/tools/*")
  cv_all_libs(libs "")
  foreach(e IN LISTS entries)
    if(IS_DIRECTORY "${e}")
      file(GLOB src CONFIGURE_DEPENDS "${e}/*.cpp")
      if(src)
        get_filename_component(t "${e}" NAME)
        add_executable(${t} ${src})
        target_link_libraries(${t} PRIVATE ${libs})
        set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
        set_property(GLOBAL APPEND PROPERTY CV_TOOL_TARGETS ${t})
      endif()
    endif()
  endforeach()
endfunction()

# The native tools that make a tree's data, in CV_HOST_BIN, built by the
# targets CV_HOST_TOOLS: the tree's own tools natively, and in a cross tree a
# native build of them from the same sources in <tree>/host.
macro(cv_host_tools)
  if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    ExternalProject_Add(host_tools
      SOURCE_DIR "${CMAKE_SOURCE_DIR}"
      BINARY_DIR "${CMAKE_BINARY_DIR}/host"
      CMAKE_ARGS -DCORVANEL_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON)
    set(CV_HOST_BIN "${CMAKE_BINARY_DIR}/host/bin")
    set(CV_HOST_TOOLS host_tools)
  else()
    set(CV_HOST_BIN "${CMAKE_BINARY_DIR}/bin")
    get_property(CV_HOST_TOOLS GLOBAL PROPERTY CV_TOOL_TARGETS)
  endif()
endmacro()

function(cv_saver_executable)
  if(NOT EXISTS "${CMAKE_SOURCE_DIR}/source/winmain_win32.cpp")
    return()
  endif()
  file(GLOB rc CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/source/*.rc" "${CMAKE_SOURCE_DIR}/framework/*.rc"
       "${CMAKE_SOURCE_DIR}/traffic/*.rc" "${CMAKE_SOURCE_DIR}/ui/*.rc")
  cv_all_libs(winlibs "_win")
  cv_all_libs(libs "")
  add_executable(corvanel WIN32 "${CMAKE_SOURCE_DIR}/source/winmain_win32.cpp" ${rc})
  target_link_libraries(corvanel PRIVATE ${winlibs} ${libs} ${CV_PLATFORM_LIBS})
  set_target_properties(corvanel PROPERTIES SUFFIX ".scr" RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
  # The engine sound resource, written by our own tool before the resources
  # compile (those of the traffic folder's Windows-side tests as well).
  set(sounds "${CMAKE_BINARY_DIR}/sounds")
  add_custom_command(OUTPUT "${sounds}/plane.wav"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${sounds}"
    COMMAND "${CV_HOST_BIN}/wavwriter" engine "${sounds}/plane.wav"
    DEPENDS ${CV_HOST_TOOLS} VERBATIM)
  add_custom_target(effect_sounds DEPENDS "${sounds}/plane.wav")
  set_source_files_properties("${CMAKE_SOURCE_DIR}/traffic/sound.rc" PROPERTIES OBJECT_DEPENDS "${sounds}/plane.wav")
  target_include_directories(corvanel PRIVATE "${sounds}")
  # The shipped saver is stripped; its debug information lies beside it.
  add_custom_command(TARGET corvanel POST_BUILD
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/cmake/splitdebug.py" "${CMAKE_OBJCOPY}" $<TARGET_FILE:corvanel>
    VERBATIM)
  set_property(TARGET corvanel APPEND PROPERTY ADDITIONAL_CLEAN_FILES $<TARGET_FILE:corvanel>.debug)
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY INCLUDE_DIRECTORIES "${sounds}")
endfunction()

function(cv_test_env out)
  set(runner "")
  set(suffix "")
  set(arch "")
  if(WIN32)
    set(runner "${CMAKE_SOURCE_DIR}/tests/rig/wine-run")
    set(suffix ".exe")
    # Which Wine runs the tree's programs: the 64-bit one for a 64-bit tree.
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(arch win64)
    else()
      set(arch win32)
    endif()
  endif()
  set(${out}
      "CORVANEL_SOURCE=${CMAKE_SOURCE_DIR}"
      "CORVANEL_BUILD=${CMAKE_BINARY_DIR}"
      "CORVANEL_BIN=${CMAKE_BINARY_DIR}/bin"
      "CORVANEL_HOST_BIN=${CV_HOST_BIN}"
      "CORVANEL_WINE_ARCH=${arch}"
      "CORVANEL_RUNNER=${runner}"
      "CORVANEL_EXE_SUFFIX=${suffix}"
      "CORVANEL_SCR=${CMAKE_BINARY_DIR}/bin/corvanel.scr"
      "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/rig"
      "PYTHONDONTWRITEBYTECODE=1"
      PARENT_SCOPE)
endfunction()

function(cv_tests)
  cv_test_env(env)
  get_property(edges GLOBAL PROPERTY CV_EDGES)
  add_test(NAME folder_edges COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/cmake/folderedges.py"
           "${CMAKE_SOURCE_DIR}" ${edges})
  set_tests_properties(folder_edges PROPERTIES TIMEOUT 60)
  if(NOT CORVANEL_FUZZ)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  endif()
  if(WIN32)
    # One wineserver for the whole run: started before the first test, ended after the last.
    add_test(NAME wine_server_start COMMAND "${CMAKE_SOURCE_DIR}/tests/rig/wine-run" --start)
    add_test(NAME wine_server_stop COMMAND "${CMAKE_SOURCE_DIR}/tests/rig/wine-run" --stop)
    set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${env}")
    set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${env}")
    # The import check refuses planted newer calls and passes the stand-ins.
    add_test(NAME import_check COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tests/rig/import_check.py"
             "${CMAKE_C_COMPILER}" "${CMAKE_CXX_COMPILER}" "${CMAKE_OBJDUMP}" "${CV_OLDEST_WINDOWS}")
    set_tests_properties(import_check PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
    # The soak's judgement of its memory samples, on made-up series.
    add_test(NAME soak_memory_judgement COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tests/rig/soak_memory_judgement.py")
    set_tests_properties(soak_memory_judgement PROPERTIES ENVIRONMENT "${env}" TIMEOUT 60)
    if(TARGET corvanel)
      add_test(NAME saver_debug_link COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tests/rig/saver_debug_link.py"
               "${CMAKE_OBJDUMP}")
      set_tests_properties(saver_debug_link PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
    endif()
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      add_test(NAME truncation_check COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tests/rig/truncation_check.py"
               "${CMAKE_BINARY_DIR}/compile_commands.json")
      set_tests_properties(truncation_check PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600 PROCESSORS 4)
    endif()
  endif()
  get_property(folders GLOBAL PROPERTY CV_FOLDERS)
  file(GLOB_RECURSE testfiles CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/tests/*.cpp" "${CMAKE_SOURCE_DIR}/tests/*.py")
  set(dirs "")
  foreach(f IN LISTS testfiles)
    get_filename_component(d "${f}" DIRECTORY)
    list(APPEND dirs "${d}")
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  cv_all_libs(alllibs "")
  cv_all_libs(allwin "_win")
  foreach(d IN LISTS dirs)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/tests" "${d}")
    # The ThreadSanitizer tree runs the tests of the multi-threaded part only.
    if(CORVANEL_TSAN AND NOT rel STREQUAL "music/engine")
      continue()
    endif()
    cv_name(n "${rel}")
    if(rel IN_LIST folders)
      set(libs cv_${n})
      set(winlibs cv_${n}_win)
    else()
      set(libs ${alllibs})
      set(winlibs ${allwin})
    endif()
    file(GLOB cpp CONFIGURE_DEPENDS "${d}/*.cpp")
    set(unit "")
    set(win "")
    set(fuzz "")
    foreach(f IN LISTS cpp)
      get_filename_component(b "${f}" NAME)
      if(b MATCHES "^fuzz_")
        list(APPEND fuzz "${f}")
      elseif(b MATCHES "_win32_test\\.cpp$")
        list(APPEND win "${f}")
      elseif(b MATCHES "_test\\.cpp$")
        list(APPEND unit "${f}")
      endif()
    endforeach()
    if(CORVANEL_FUZZ)
      foreach(f IN LISTS fuzz)
        get_filename_component(t "${f}" NAME_WE)
        add_executable(${t} "${f}")
        target_link_libraries(${t} PRIVATE ${libs})
        target_link_options(${t} PRIVATE -fsanitize=fuzzer)
        set(seeds "${d}/${t}_seeds.py")
        add_test(NAME ${t} COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tests/rig/run_fuzz.py"
                 --exe $<TARGET_FILE:${t}> --corpus "${CMAKE_BINARY_DIR}/corpus/${t}" --seeds "${seeds}")
        set_tests_properties(${t} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
      endforeach()
      continue()
    endif()
    if(unit)
      add_executable(test_${n} ${unit})
      target_link_libraries(test_${n} PRIVATE ${libs} gtest_main)
      target_compile_definitions(test_${n} PRIVATE CORVANEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" CORVANEL_BUILD_DIR="${CMAKE_BINARY_DIR}")
      add_test(NAME test_${n} COMMAND test_${n})
      set_tests_properties(test_${n} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
      if(WIN32)
        set_tests_properties(test_${n} PROPERTIES FIXTURES_REQUIRED wine)
      endif()
    endif()
    if(win AND WIN32)
      # The folder's own resources (dialog templates) go into its Windows-side tests.
      file(GLOB winrc CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${rel}/*.rc")
      add_executable(wintest_${n} ${win} ${winrc})
      target_link_libraries(wintest_${n} PRIVATE ${winlibs} ${libs} gtest_main ${CV_PLATFORM_LIBS})
      target_compile_definitions(wintest_${n} PRIVATE CORVANEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" CORVANEL_BUILD_DIR="${CMAKE_BINARY_DIR}")
      add_test(NAME wintest_${n} COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/tests/rig/xrun.py"
               $<TARGET_FILE:wintest_${n}>)
      set_tests_properties(wintest_${n} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600
                           FIXTURES_REQUIRED wine RESOURCE_LOCK winegui)
    endif()
    file(GLOB py CONFIGURE_DEPENDS "${d}/*.py")
    foreach(f IN LISTS py)
      get_filename_component(b "${f}" NAME_WE)
      set(run OFF)
      if(b MATCHES "^both_")
        set(run ON)
      elseif(b MATCHES "^native_" AND NOT WIN32)
        set(run ON)
      elseif(b MATCHES "^wine_" AND WIN32)
        set(run ON)
      endif()
      if(run)
        add_test(NAME ${n}.${b} COMMAND ${Python3_EXECUTABLE} "${f}")
        # 77: the check cannot run on this machine (winerig.Skip) and says why.
        set_tests_properties(${n}.${b} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900 SKIP_RETURN_CODE 77)
        if(WIN32)
          set_tests_properties(${n}.${b} PROPERTIES FIXTURES_REQUIRED wine)
          if(b MATCHES "^wine_")
            # A check that says it runs in sessions of its own (display, server and
            # prefix) does not wait for its turn on the shared GUI prefix; it takes
            # a share of the machine instead.
            file(STRINGS "${f}" own REGEX "^OWN_SESSIONS = True")
            # A check that times sound against the wall clock runs alone: the
            # rest of the suite's load delays Wine's mixer into gaps that are
            # the machine's, not the player's.
            file(STRINGS "${f}" alone REGEX "^REAL_TIME = True")
            if(alone)
              set_tests_properties(${n}.${b} PROPERTIES RUN_SERIAL ON)
            endif()
            if(own)
              set_tests_properties(${n}.${b} PROPERTIES PROCESSORS 4)
            else()
              set_tests_properties(${n}.${b} PROPERTIES RESOURCE_LOCK winegui)
            endif()
          endif()
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# Every Windows program and library of the tree (the saver, tools, tests,
# probes), however it was made: links the stand-ins for calls newer than the
# oldest Windows supported, and after each link fails the build when the
# program imports anything that Windows lacks.
function(cv_windows_programs)
  add_library(cv_olderwindows OBJECT "${CMAKE_SOURCE_DIR}/coms/olderwindows_win32.c")
  get_property(targets DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY)$")
      continue()
    endif()
    target_sources(${t} PRIVATE $<TARGET_OBJECTS:cv_olderwindows>)
    add_custom_command(TARGET ${t} POST_BUILD
      COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/cmake/importcheck.py" --objdump "${CMAKE_OBJDUMP}"
              --cc "${CMAKE_C_COMPILER}" --oldest "${CV_OLDEST_WINDOWS}" $<TARGET_FILE:${t}>
      VERBATIM)
  endforeach()
endfunction()
