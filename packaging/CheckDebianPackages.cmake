# SPDX-License-Identifier: MIT
# Builds the Debian packages of BUILD_DIR with CPack into OUTPUT_DIR, checks what
# each holds (dpkg-deb -c) and needs (dpkg-deb -f), unpacks both into one tree
# and starts its programs there.
#   cmake -DBUILD_DIR=<dir> -DOUTPUT_DIR=<dir> -DLIBDIR=<lib> -DVERSION=<x.y.z>
#         -DCONFIG=<build type in lower case, or noconfig> [-DTIFF_PACKAGE=<package>]
#         -P CheckDebianPackages.cmake
cmake_minimum_required(VERSION 3.25)
find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message("dpkg-deb or dpkg-shlibdeps not found: the packages are not built")
  return()
endif()
file(REMOVE_RECURSE "${OUTPUT_DIR}")
execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake"
  -B "${OUTPUT_DIR}" OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}${errors}")
endif()

set(runtime_package "${OUTPUT_DIR}/fingerprint-console_${VERSION}_amd64.deb")
set(dev_package "${OUTPUT_DIR}/fingerprint-console-dev_${VERSION}_amd64.deb")
set(runtime_files
  usr/bin/kryd-demo usr/bin/qelo-cli usr/bin/qelo-template usr/bin/synth-print
  usr/bin/kryd-virtual-reader
  usr/${LIBDIR}/libqelo.so.1 usr/${LIBDIR}/libqelo.so.${VERSION} usr/${LIBDIR}/libkryd.so
  usr/share/doc/fingerprint-console/LICENSE usr/share/doc/fingerprint-console/NOTICE)
foreach(program IN ITEMS kryd-demo qelo-cli qelo-template synth-print kryd-virtual-reader)
  if(EXISTS "${BUILD_DIR}/man/${program}.1.gz")
    list(APPEND runtime_files usr/share/man/man1/${program}.1.gz)
  endif()
endforeach()
set(dev_files
  usr/include/qelo.h usr/include/kryd.h usr/${LIBDIR}/libqelo.so
  usr/${LIBDIR}/pkgconfig/qelo.pc usr/${LIBDIR}/pkgconfig/kryd.pc
  usr/${LIBDIR}/cmake/qelo/qeloConfig.cmake usr/${LIBDIR}/cmake/qelo/qeloConfigVersion.cmake
  usr/${LIBDIR}/cmake/qelo/qeloTargets.cmake usr/${LIBDIR}/cmake/qelo/qeloTargets-${CONFIG}.cmake)

# Fails unless `package` holds exactly the files `expected` (folders aside) and
# its control field `field` matches `pattern`.
function(check_package package expected field pattern)
  if(NOT EXISTS "${package}")
    file(GLOB made "${OUTPUT_DIR}/*.deb")
    message(FATAL_ERROR "${package} was not made; there are: ${made}")
  endif()
  execute_process(COMMAND "${DPKG_DEB}" -c "${package}" OUTPUT_VARIABLE listing)
  string(REGEX MATCHALL "\\./[^ \n]*[^/\n ]( ->|\n)" entries "${listing}")
  set(files)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\./(.*)( ->|\n)$" "\\1" entry "${entry}")
    list(APPEND files "${entry}")
  endforeach()
  list(SORT files)
  set(wanted ${${expected}})
  list(SORT wanted)
  if(NOT files STREQUAL wanted)
    message(FATAL_ERROR "${package} holds\n  ${files}\ninstead of\n  ${wanted}")
  endif()
  execute_process(COMMAND "${DPKG_DEB}" -f "${package}" ${field} OUTPUT_VARIABLE value)
  if(NOT value MATCHES "${pattern}")
    message(FATAL_ERROR "${package}: ${field} is '${value}'")
  endif()
  message("${package}: ${files}\n${field}: ${value}")
endfunction()

# The TIFF library, loaded at run time, comes first: no program names it.
set(runtime_depends "libc6 .*libstdc\\+\\+6")
if(TIFF_PACKAGE)
  set(runtime_depends "^${TIFF_PACKAGE} \\(>= 4\\.5\\.0\\), .*${runtime_depends}")
endif()
check_package("${runtime_package}" runtime_files Depends "${runtime_depends}")
check_package("${dev_package}" dev_files Depends "^fingerprint-console \\(= ${VERSION}\\)")

# Unpacked anywhere, the programs find their libraries.
set(root "${OUTPUT_DIR}/root")
foreach(package IN ITEMS "${runtime_package}" "${dev_package}")
  execute_process(COMMAND "${DPKG_DEB}" -x "${package}" "${root}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x ${package} failed")
  endif()
endforeach()
file(WRITE "${OUTPUT_DIR}/menu" "1\n0\n")
foreach(check IN ITEMS "qelo-cli;-v;^1\\.0\\.0\n$" "qelo-template;--version;^qelo-template 1"
                       "kryd-demo;;Sim-B" "synth-print;--help;--seed"
                       "kryd-virtual-reader;--help;FP_VIRTUAL_IMAGE")
  list(GET check 0 program)
  list(GET check 1 argument)
  list(GET check 2 pattern)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH --unset=KRYD_SCENARIO
    KRYD_ADAPTERS=simulated-scanner "${root}/usr/bin/${program}" ${argument}
    INPUT_FILE "${OUTPUT_DIR}/menu"
    WORKING_DIRECTORY "${OUTPUT_DIR}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "unpacked ${program} ${argument} gave ${status}:\n${output}${errors}")
  endif()
endforeach()
