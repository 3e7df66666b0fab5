#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the Windows build (preset `windows`) needs: Debian's MinGW-w64
# cross compiler (posix thread model) and wine64, which runs the tests, and
# builds the libraries Debian ships no Windows build of from Debian's own
# sources (`apt-get source`, through a deb-src entry added beside the archive
# entry when there is none) into WINDOWS_DEPS_DIR (default build/windows-deps):
#   Boost     headers, and Program_options compiled (Boost.DLL is header-only
#             and takes std::filesystem: BOOST_DLL_USE_STD_FS)
#   GoogleTest from /usr/src/googletest (package googletest)
#   libdeflate, libjpeg-turbo (static, SIMD through nasm)
#   stb       the implementations of stb_image and stb_image_write, as libstb
#   nlohmann-json, header-only (qelo-template's JSON output)
# Each library is built once: a stamp naming the recipe and the source version
# marks it done, and later runs skip it. Only what the build uses is compiled.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
prefix=${WINDOWS_DEPS_DIR:-$repo/build/windows-deps}
jobs=$(nproc)
# Raise when a recipe below changes in a way that needs a rebuild.
recipe=1
host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix
ar=$host-gcc-ar-posix
toolchain=$repo/cmake/toolchains/mingw-w64-x86_64.cmake

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

bash "$repo/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix wine64 nasm dpkg-dev googletest \
  cmake ninja-build pkg-config

# Source packages: one deb-src entry per archive entry of the machine, in a
# file of its own beside them, when apt knows of no sources yet.
have_sources() {
  apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources
}
add_source_entries() {
  local list=/etc/apt/sources.list.d/fingerprint-console-deb-src
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${sudo[@]}" tee "$list.sources" >/dev/null
  fi
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list |
      "${sudo[@]}" tee "$list.list" >/dev/null
  fi
  "${sudo[@]}" apt-get update -qq
}

stamp() { echo "$prefix/stamps/$1-recipe$recipe-$2"; }
# The version of source package $1, or of the installed package for "installed:NAME".
source_version() {
  case $1 in
    installed:*) dpkg-query -W -f='${Version}' "${1#installed:}" ;;
    *) apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1 ;;
  esac
}

work=$prefix/work
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/stamps" "$work"

# Fetches and unpacks source package $1 into $work/$1, patched as Debian builds it.
# apt checks the files against the archive's signed index; dpkg-source has no keys
# of its own to check the maintainer's signature with.
unpack() {
  local name=$1
  rm -rf "${work:?}/$name" "$work/download-$name"
  mkdir -p "$work/download-$name"
  (cd "$work/download-$name" && apt-get source --download-only -qq "$name" 2>&1 |
    grep -v 'Download is performed unsandboxed' || true)
  dpkg-source --no-check -x "$work/download-$name"/*.dsc "$work/$name" >/dev/null
  rm -rf "$work/download-$name"
}

# Compiles the files given after `--` with compiler $1 and flags up to `--`,
# $jobs at a time, into objects in the current folder.
compile_all() {
  local compiler=$1
  shift
  local flags=()
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c \
    'f={}; exec "$0" "$@" -c "$f" -o "$(basename "${f%.*}").o"' "$compiler" "${flags[@]}"
}

built_any=false
need() {
  local name=$1 version
  version=$(source_version "$2")
  if [ -z "$version" ]; then
    echo "install-windows-deps: no source package $2 known to apt" >&2
    exit 1
  fi
  current_stamp=$(stamp "$name" "$version")
  if [ -f "$current_stamp" ]; then
    return 1
  fi
  echo "Building $name $version for Windows in $prefix"
  built_any=true
  return 0
}
done_with() {
  rm -rf "${work:?}/$1"
  touch "$current_stamp"
}

if ! have_sources; then
  add_source_entries
fi

if need boost boost1.74; then
  unpack boost1.74
  src=$work/boost1.74
  rm -rf "$prefix/include/boost"
  # The modular source tree: every library's headers merge into one include/boost.
  for headers in "$src"/libs/*/include/boost "$src"/libs/numeric/*/include/boost; do
    cp -r "$headers" "$prefix/include/"
  done
  mkdir -p "$work/boost-objects"
  (cd "$work/boost-objects" &&
    compile_all "$cxx" -O2 -DNDEBUG -std=c++17 -DBOOST_BIND_GLOBAL_PLACEHOLDERS -I"$prefix/include" -- \
      "$src"/libs/program_options/src/*.cpp &&
    rm -f "$prefix/lib/libboost_program_options.a" &&
    "$ar" rcs "$prefix/lib/libboost_program_options.a" ./*.o)
  rm -rf "$work/boost-objects"
  done_with boost1.74
fi

if need googletest installed:googletest; then
  rm -rf "$work/googletest"
  cmake -S /usr/src/googletest -B "$work/googletest" -G Ninja --toolchain "$toolchain" \
    -DWINDOWS_DEPS_DIR="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON >/dev/null
  cmake --build "$work/googletest" -j "$jobs" >/dev/null
  cmake --install "$work/googletest" >/dev/null
  done_with googletest
fi

if need libdeflate libdeflate; then
  unpack libdeflate
  src=$work/libdeflate
  mkdir -p "$work/libdeflate-objects"
  (cd "$work/libdeflate-objects" &&
    compile_all "$cc" -O2 -DNDEBUG -std=c99 -I"$src" -- "$src"/lib/*.c "$src"/lib/x86/*.c &&
    rm -f "$prefix/lib/libdeflate.a" && "$ar" rcs "$prefix/lib/libdeflate.a" ./*.o)
  cp "$src/libdeflate.h" "$prefix/include/"
  rm -rf "$work/libdeflate-objects"
  done_with libdeflate
fi

if need libjpeg-turbo libjpeg-turbo; then
  unpack libjpeg-turbo
  src=$work/libjpeg-turbo
  cmake -S "$src" -B "$src/build" -G Ninja --toolchain "$toolchain" \
    -DWINDOWS_DEPS_DIR="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
    -DCMAKE_ASM_NASM_COMPILER=nasm -Wno-dev >/dev/null
  cmake --build "$src/build" -j "$jobs" --target jpeg-static >/dev/null
  cp "$src/build/libjpeg.a" "$prefix/lib/"
  cp "$src/build/jconfig.h" "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$prefix/include/"
  done_with libjpeg-turbo
fi

if need stb libstb; then
  unpack libstb
  src=$work/libstb
  mkdir -p "$prefix/include/stb" "$work/stb-objects"
  cp "$src"/*.h "$prefix/include/stb/"
  # As Debian's Makefile builds each header, with -fwrapv as Debian's rules add.
  (cd "$work/stb-objects" &&
    for header in stb_image stb_image_write; do
      cp "$src/$header.h" "$header.c"
      "$cc" -O2 -fwrapv -DSTB_DEFINE -DSTB_PERFECT_HASH \
        "-D$(echo "$header" | tr a-z A-Z)_IMPLEMENTATION" -c "$header.c" -o "$header.o"
    done &&
    rm -f "$prefix/lib/libstb.a" && "$ar" rcs "$prefix/lib/libstb.a" ./*.o)
  sed "s|@prefix@|$prefix|; s|@libdir@|lib|; s|@includedir@|include/stb|" "$src/stb.pc.in" \
    >"$prefix/lib/pkgconfig/stb.pc"
  rm -rf "$work/stb-objects"
  done_with libstb
fi

if need nlohmann-json nlohmann-json3; then
  unpack nlohmann-json3
  rm -rf "$prefix/include/nlohmann"
  cp -r "$work/nlohmann-json3/include/nlohmann" "$prefix/include/"
  done_with nlohmann-json3
fi

rm -rf "$work"
if $built_any; then
  echo "Windows dependencies ready in $prefix"
fi
