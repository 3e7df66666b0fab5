# SPDX-License-Identifier: MIT
# Man pages of the installed programs, written in scdoc's plain-text markup
# under doc/man/ and built into compressed pages of section 1.
find_program(SCDOC_PROGRAM scdoc)
if(NOT SCDOC_PROGRAM)
  message(STATUS "scdoc not found: the man pages are not built")
  return()
endif()

set(man_pages)
foreach(program IN ITEMS kryd-demo qelo-cli qelo-template synth-print kryd-virtual-reader)
  set(source ${PROJECT_SOURCE_DIR}/doc/man/${program}.1.scd)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND sh -c "\"$0\" < \"$1\" | gzip -9n > \"$2\"" ${SCDOC_PROGRAM} ${source} ${page}
    DEPENDS ${source}
    COMMENT "Building the man page of ${program}"
    VERBATIM)
  list(APPEND man_pages ${page})
endforeach()
add_custom_target(man-pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
