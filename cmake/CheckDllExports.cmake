# SPDX-License-Identifier: MIT
# Fails unless the DLL FILE exports exactly the functions EXPECTED (comma-separated), as
# the export table that OBJDUMP (the MinGW-w64 objdump) prints gives them: the Windows
# twin of the version scripts and of the Linux export tests (exports_test.cpp, which
# reads them through dlopen and nm).
#   cmake -DOBJDUMP=<objdump> -DFILE=<dll> -DEXPECTED=<name>,<name> -P CheckDllExports.cmake
execute_process(COMMAND "${OBJDUMP}" -p "${FILE}" OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${FILE} failed")
endif()
set(exported)
string(REPLACE "\n" ";" lines "${headers}")
set(inTable FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(inTable TRUE)
  elseif(inTable AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] (.+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  elseif(inTable)
    break()
  endif()
endforeach()
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${FILE} exports [${exported}], not [${expected}]")
endif()
message("${FILE} exports exactly: ${exported}")
