# Installs the build into a fresh PREFIX and checks that the installed qelo-cli
# starts with nothing on LD_LIBRARY_PATH, that is, that its run path finds
# lib/libqelo.so, and that no run path of qelo-cli has an empty entry, which
# the loader reads as the working directory.
#   cmake -DBUILD_DIR=<dir> -DPREFIX=<dir> -DBUILD_TREE_PROGRAM=<file>
#         -DREADELF=<readelf> -P CheckInstalledLayout.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed")
endif()
set(installed "${PREFIX}/bin/qelo-cli")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH "${installed}" -v
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output STREQUAL "1.0.0\n")
  message(FATAL_ERROR "installed qelo-cli -v gave status ${status}: ${output}${errors}")
endif()
if(READELF)
  foreach(program IN ITEMS "${installed}" "${BUILD_TREE_PROGRAM}")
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
file(REMOVE_RECURSE "${PREFIX}")
