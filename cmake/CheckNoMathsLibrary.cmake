# SPDX-License-Identifier: MIT
# Fails when one of FILES (comma-separated) names the shared maths library as
# NEEDED: loading it costs every run of the tool more than its few calls are
# worth, and a new call into it links it back in unnoticed.
#   cmake -DREADELF=<readelf> -DFILES=<file>,<file> -P CheckNoMathsLibrary.cmake
if(NOT READELF)
  message("readelf not found: the needed libraries are not checked")
  return()
endif()
string(REPLACE "," ";" files "${FILES}")
foreach(file IN LISTS files)
  execute_process(COMMAND "${READELF}" -d "${file}"
    OUTPUT_VARIABLE dynamicSection RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf -d failed on ${file}")
  endif()
  if(dynamicSection MATCHES "\\(NEEDED\\)[^\n]*\\[libm\\.so")
    message(FATAL_ERROR "${file} needs libm.so; find its maths calls with "
      "nm -D --undefined-only")
  endif()
endforeach()
message("no libm.so among the needed libraries of ${FILES}")
