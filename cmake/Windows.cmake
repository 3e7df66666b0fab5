# SPDX-License-Identifier: MIT
# The Windows build (preset `windows`: MinGW-w64 on Debian, see
# cmake/toolchains/mingw-w64-x86_64.cmake), and its tests under wine.
#
# - Libraries are named as Windows names them: kryd.dll, qelo.dll (import
#   library qelo.dll.a), no `lib` prefix.
# - Programs and libraries carry their C and C++ runtimes (-static), so that they
#   import system DLLs only and run from any folder on any Windows machine.
# - Test programs are listed when ctest runs, not at build time (PRE_TEST), and
#   every test program runs under wine (CMAKE_CROSSCOMPILING_EMULATOR): a script in
#   the build folder that gives wine a prefix of its own there (WINE_PREFIX),
#   made once, without a display and without the Mono and Gecko installers.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")
add_link_options(-static)

# Boost.DLL on std::filesystem: Boost.Filesystem is not built for Windows.
add_compile_definitions(BOOST_DLL_USE_STD_FS)

if(CMAKE_CROSSCOMPILING)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(WINE_PROGRAM NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  find_program(WINESERVER_PROGRAM NAMES wineserver64 wineserver PATHS /usr/lib/wine
               NO_CMAKE_FIND_ROOT_PATH)
  if(WINE_PROGRAM)
    set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH "The tests' wine prefix")
    set(_wine_runner ${CMAKE_BINARY_DIR}/run-under-wine.sh)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh.in ${_wine_runner} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${_wine_runner})
  else()
    message(STATUS "wine not found: the Windows tests cannot run here")
  endif()
endif()
