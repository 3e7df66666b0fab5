# SPDX-License-Identifier: MIT
# Where things go when installed (GNUInstallDirs: a packager's
# -DCMAKE_INSTALL_LIBDIR=lib/x86_64-linux-gnu is honoured), and the run path
# that lets an installed program find the installed libraries relative to
# itself, so that the tree can be moved or unpacked anywhere.
# On a multiarch system (Debian and its kin) libraries go to lib/<triplet>
# unless a packager says otherwise, /usr/local included, which the loader
# searches there too.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries")
endif()
include(GNUInstallDirs)

# The major version of libqelo's interface: its soname is libqelo.so.1.
set(QELO_SOVERSION 1)

# The library folder seen from the program folder, e.g. ../lib/x86_64-linux-gnu.
file(RELATIVE_PATH LIBRARY_DIR_FROM_PROGRAMS
  "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
set(INSTALLED_LIBRARY_RUN_PATH "$ORIGIN/${LIBRARY_DIR_FROM_PROGRAMS}")
