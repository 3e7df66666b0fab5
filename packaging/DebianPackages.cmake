# SPDX-License-Identifier: MIT
# Debian packages of the two install components, made by `cpack -G DEB` in the
# build folder (scripts/build-packages.sh):
#   fingerprint-console      programs, libqelo.so.1, libkryd.so, man pages, licence
#   fingerprint-console-dev  headers, the libqelo.so link, pkg-config and CMake files
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fingerprint-console)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(PACKAGE_MAINTAINER "Fingerprint console maintainers <maintainers@fingerprint-console.invalid>"
  CACHE STRING "The Maintainer field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME fingerprint-console)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
# The first line of a description is the package's summary.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Fingerprint console programs and libraries
kryd-demo drives fingerprint scanners through the scanner library libkryd.so
(a simulated one is included); qelo-cli turns fingerprint images into
ISO/IEC 19794-2:2005 templates through libqelo; qelo-template shows, matches
and draws such templates; synth-print makes synthetic fingerprints;
kryd-virtual-reader plays a reader on libfprint's virtual image device.")
# The runtime package's needs are read off its programs and libraries, but
# for the TIFF library, which image_input loads only when a TIFF file comes.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# Debian names the package by the SONAME (libtiff.so.6: libtiff6); the open
# options the decoder sets came with 4.5.0.
if(TIFF_LIBRARY_SONAME)
  string(REGEX REPLACE "^(lib[a-z]+)\\.so\\.([0-9]+)$" "\\1\\2" TIFF_DEBIAN_PACKAGE
    "${TIFF_LIBRARY_SONAME}")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${TIFF_DEBIAN_PACKAGE} (>= 4.5.0)")
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_NAME fingerprint-console-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "fingerprint-console (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Development files of the fingerprint console libraries
C and C++ headers of libqelo and libkryd, the libqelo.so link, pkg-config files
(qelo, kryd) and the CMake package qelo.")
include(CPack)
