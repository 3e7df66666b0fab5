# SPDX-License-Identifier: MIT
# Cross compiling for 64-bit Windows on Debian with MinGW-w64, the posix thread
# model (package g++-mingw-w64-x86-64-posix: its libstdc++ has std::thread and
# std::mutex, the win32 model's has not). The libraries the build needs beyond
# the compiler's own (Boost.Program_options, GoogleTest, libdeflate, stb,
# libjpeg-turbo) are built from Debian's sources into WINDOWS_DEPS_DIR by
# scripts/install-windows-deps.sh; by default build/windows-deps of this tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")

if(NOT WINDOWS_DEPS_DIR)
  if(DEFINED ENV{WINDOWS_DEPS_DIR})
    set(WINDOWS_DEPS_DIR "$ENV{WINDOWS_DEPS_DIR}")
  else()
    get_filename_component(WINDOWS_DEPS_DIR "${CMAKE_CURRENT_LIST_DIR}/../../build/windows-deps"
                           ABSOLUTE)
  endif()
endif()
set(WINDOWS_DEPS_DIR "${WINDOWS_DEPS_DIR}" CACHE PATH
    "Windows builds of the dependencies (scripts/install-windows-deps.sh)")
# try_compile projects see the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WINDOWS_DEPS_DIR)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} "${WINDOWS_DEPS_DIR}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the Windows dependencies' files alone (stb.pc).
set(ENV{PKG_CONFIG_LIBDIR} "${WINDOWS_DEPS_DIR}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Only the static archives of Boost: the programs are linked -static.
set(Boost_USE_STATIC_LIBS ON)
