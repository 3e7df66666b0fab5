# SPDX-License-Identifier: MIT
# Installs the build into a fresh PREFIX and checks the installed tree, which
# it leaves in place for the tests that build against it:
# - every installed program starts with nothing on LD_LIBRARY_PATH, that is,
#   its run path finds the installed libraries, also after the whole tree is
#   moved elsewhere (the scanner library is held to its simulated scanners,
#   whatever readers are attached);
# - no run path of qelo-cli has an empty entry, which the loader reads as the
#   working directory;
# - libqelo carries the soname libqelo.so.1, with the development link beside it.
#   cmake -DBUILD_DIR=<dir> -DPREFIX=<dir> -DBINDIR=<bin> -DLIBDIR=<lib>
#         -DBUILD_TREE_PROGRAM=<file> -DREADELF=<readelf> -P CheckInstalledLayout.cmake
file(REMOVE_RECURSE "${PREFIX}" "${PREFIX}-moved")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed")
endif()

# Runs an installed program of `tree` with `arguments`, in a scratch folder, with
# `input` (a file) on standard input, and fails unless it ends with status 0
# and its standard output matches `pattern`.
function(check_program tree program input pattern)
  set(scratch "${tree}-scratch")
  file(REMOVE_RECURSE "${scratch}")
  file(MAKE_DIRECTORY "${scratch}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH --unset=KRYD_SCENARIO
      KRYD_ADAPTERS=simulated-scanner "${tree}/${BINDIR}/${program}" ${ARGN}
    WORKING_DIRECTORY "${scratch}" INPUT_FILE "${input}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  file(REMOVE_RECURSE "${scratch}")
  if(NOT status EQUAL 0 OR NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "installed ${program} ${ARGN} gave status ${status}:\n${output}${errors}")
  endif()
endfunction()

function(check_programs tree)
  file(WRITE "${tree}-menu" "1\n0\n")
  check_program("${tree}" qelo-cli "${tree}-menu" "^1\\.0\\.0\n$" -v)
  # The demo loads the installed simulated scanner library and lists its scanners.
  check_program("${tree}" kryd-demo "${tree}-menu" "Sim-A")
  check_program("${tree}" synth-print "${tree}-menu" "seed" --help)
  check_program("${tree}" qelo-template "${tree}-menu" "match" --help)
  check_program("${tree}" kryd-virtual-reader "${tree}-menu" "FP_VIRTUAL_IMAGE" --help)
  file(REMOVE "${tree}-menu")
endfunction()

check_programs("${PREFIX}")
file(RENAME "${PREFIX}" "${PREFIX}-moved")
check_programs("${PREFIX}-moved")
file(RENAME "${PREFIX}-moved" "${PREFIX}")

set(libraryDir "${PREFIX}/${LIBDIR}")
file(READ_SYMLINK "${libraryDir}/libqelo.so" developmentLink)
file(READ_SYMLINK "${libraryDir}/libqelo.so.1" sonameLink)
if(NOT developmentLink STREQUAL "libqelo.so.1" OR NOT sonameLink MATCHES "^libqelo\\.so\\.1\\.")
  message(FATAL_ERROR "libqelo links: libqelo.so -> ${developmentLink}, "
    "libqelo.so.1 -> ${sonameLink}")
endif()

if(READELF)
  execute_process(COMMAND "${READELF}" -d "${libraryDir}/libqelo.so.1" OUTPUT_VARIABLE dynamicSection)
  if(NOT dynamicSection MATCHES "Library soname: \\[libqelo\\.so\\.1\\]")
    message(FATAL_ERROR "libqelo.so.1 has not the soname libqelo.so.1:\n${dynamicSection}")
  endif()
  foreach(program IN ITEMS "${PREFIX}/${BINDIR}/qelo-cli" "${BUILD_TREE_PROGRAM}")
    execute_process(COMMAND "${READELF}" -d "${program}" OUTPUT_VARIABLE dynamicSection)
    if(NOT dynamicSection MATCHES "Library runpath: \\[([^]\n]*)\\]")
      message(FATAL_ERROR "${program} has no run path")
    endif()
    set(runPath "${CMAKE_MATCH_1}")
    if(runPath MATCHES "^:|::|:$" OR runPath STREQUAL "")
      message(FATAL_ERROR "${program} has an empty run path entry: ${runPath}")
    endif()
    message("${program}: run path ${runPath}")
  endforeach()
endif()
