# SPDX-License-Identifier: MIT
# Builds C programs against the installed tree at PREFIX, once through its
# pkg-config files and once as a CMake project through find_package(qelo), and
# runs them.
#   cmake -DPREFIX=<dir> -DLIBDIR=<lib> -DSOURCE_DIR=<consumer> -DWORK_DIR=<dir>
#         -DC_COMPILER=<cc> -DGENERATOR=<generator> -P CheckConsumers.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run_checked what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# Both programs print what they found: a template, or the two default scanners.
set(template_consumer_expected "^template of [0-9]+ bytes\n$")
set(scanner_consumer_expected "^1 Sim-A\n2 Sim-B\n$")

find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")
foreach(pair IN ITEMS template_consumer:qelo scanner_consumer:kryd)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 program)
  list(GET pair 1 module)
  run_checked("pkg-config ${module}" "${PKG_CONFIG}" --cflags --libs ${module})
  separate_arguments(flags UNIX_COMMAND "${output}")
  run_checked("compiling ${program}.c with pkg-config" "${C_COMPILER}" -std=c11 -Wall -Werror
    "${SOURCE_DIR}/${program}.c" ${flags} "-Wl,-rpath,${PREFIX}/${LIBDIR}"
    -o "${WORK_DIR}/${program}")
  run_checked("${program} (pkg-config)" "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH
    --unset=KRYD_SCENARIO KRYD_ADAPTERS=simulated-scanner "${WORK_DIR}/${program}")
  if(NOT output MATCHES "${${program}_expected}")
    message(FATAL_ERROR "${program} (pkg-config) printed:\n${output}")
  endif()
endforeach()

run_checked("configuring the CMake consumer" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}"
  -B "${WORK_DIR}/project" -G "${GENERATOR}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
  "-DCMAKE_PREFIX_PATH=${PREFIX}")
run_checked("building the CMake consumer" "${CMAKE_COMMAND}" --build "${WORK_DIR}/project")
foreach(program IN ITEMS template_consumer scanner_consumer)
  run_checked("${program} (CMake)" "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH
    --unset=KRYD_SCENARIO KRYD_ADAPTERS=simulated-scanner "${WORK_DIR}/project/${program}")
  if(NOT output MATCHES "${${program}_expected}")
    message(FATAL_ERROR "${program} (CMake) printed:\n${output}")
  endif()
endforeach()
