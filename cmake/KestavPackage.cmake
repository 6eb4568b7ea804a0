# Debian packages of what `cmake --install` puts in place, under /usr, one
# per install component (cmake/KestavInstall.cmake), split as Debian splits a
# library:
#   libkestav0      libkestav.so.0, with its shlibs file and ldconfig trigger
#   libkestav-dev   kestav.h, the libkestav.so link, kestav.pc, the CMake package
#   kestav          the programs, man pages, completion, desktop entry, documents
# Made by: cpack -G DEB --config <build>/CPackConfig.cmake   (or: ninja package)
# Depends come from dpkg-shlibdeps, the programs and the library are
# stripped, and each package's /usr/share/doc/PACKAGE gets the copyright file
# and the changelogs (cmake/KestavDebianDocs.cmake). The sanitizer build
# makes none: its binaries need the sanitizer runtime. A Windows build makes
# its installers and zips instead (cmake/KestavWindowsPackage.cmake).
if(KESTAV_SANITIZE)
  return()
endif()
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/KestavWindowsPackage.cmake)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestav)
set(CPACK_PACKAGE_VERSION ${KESTAV_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestav developers")
set(CPACK_PACKAGE_CONTACT "Kestav maintainers <maintainers@kestav.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development programs)
set(library_package libkestav${PROJECT_VERSION_MAJOR})
set(debian_version ${KESTAV_PACKAGE_VERSION}-1)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE kestav)  # one source, three binary packages
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Every description: a summary line, then paragraphs.
set(about
  "Kestav works on the scenery libraries (.gsl) and gob files of a combat\n"
  "flight simulator. It extracts, inserts, removes and merges gobs, converts\n"
  "them to and from editable layout files, writes missions, and draws or\n"
  "compares the objects of libraries.\n")
string(REPLACE ";" "" about "${about}")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${library_package})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "scenery library tools for a combat flight simulator (shared library)\n${about}\n"
  "This package holds libkestav.so.${PROJECT_VERSION_MAJOR}, which exports the eighteen operations under\n"
  "the exact names other tools look them up by.")
# A shlibs file for libkestav.so.0 and the ldconfig trigger that Debian wants
# with it. Written here rather than by CPack, whose generated shlibs come
# with postinst and postrm scripts that call ldconfig themselves.
file(WRITE ${PROJECT_BINARY_DIR}/debian/shlibs
  "libkestav ${PROJECT_VERSION_MAJOR} ${library_package} (>= ${KESTAV_PACKAGE_VERSION})\n")
file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/debian/shlibs ${PROJECT_BINARY_DIR}/debian/triggers)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkestav-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${library_package} (= ${debian_version})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "scenery library tools for a combat flight simulator (development files)\n${about}\n"
  "This package holds what programs that call the library build with: the\n"
  "header kestav.h, the libkestav.so link, a pkg-config file (kestav) and a\n"
  "CMake package (find_package(Kestav), Kestav::kestav).")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME kestav)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
  "scenery library tools for a combat flight simulator\n${about}\n"
  "This package holds the kestav window, which adds custom libraries to the\n"
  "default one or removes them again, and the gsltool command, every\n"
  "operation from the shell, with their manual pages and documents.")
foreach(component LIBRARY DEVELOPMENT PROGRAMS)
  string(REPLACE ";" "" CPACK_DEBIAN_${component}_DESCRIPTION "${CPACK_DEBIAN_${component}_DESCRIPTION}")
endforeach()

# Read by the script that adds the documents of each package.
set(CPACK_KESTAV_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_KESTAV_PACKAGES "library=${library_package};development=libkestav-dev;programs=kestav")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/KestavDebianDocs.cmake)

include(CPack)
