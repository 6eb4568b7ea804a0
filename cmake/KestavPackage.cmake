# A Debian package of what `cmake --install` puts in place, under /usr:
#   cpack -G DEB --config <build>/CPackConfig.cmake     (or: ninja package)
# Depends come from dpkg-shlibdeps, the programs and the library are
# stripped, and /usr/share/doc/kestav gets the copyright file and the
# changelogs (cmake/KestavDebianDocs.cmake). The sanitizer build makes none:
# its binaries need the sanitizer runtime.
if(KESTAV_SANITIZE)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestav developers")
set(CPACK_PACKAGE_CONTACT "Kestav maintainers <maintainers@kestav.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scenery library tools for a combat flight simulator")
set(CPACK_PACKAGE_DESCRIPTION
  "Kestav works on the scenery libraries (.gsl) and gob files of a combat\n"
  "flight simulator. It extracts, inserts, removes and merges gobs, converts\n"
  "them to and from editable layout files, writes missions, and draws or\n"
  "compares the objects of libraries.\n"
  "\n"
  "The package holds the kestav window, the gsltool command and the\n"
  "libkestav.so.0 library with its header, pkg-config file and CMake package.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file for libkestav.so.0, and the ldconfig trigger that Debian
# wants with it (CPack's own postinst and postrm still call ldconfig too).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)

# Read by the script that adds the documents of the package.
set(CPACK_KESTAV_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_KESTAV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kestav)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/KestavDebianDocs.cmake)

include(CPack)
