# What `cmake --install` puts where, by GNUInstallDirs: the two programs,
# libkestav.so.0 (as the post-link step left it, so every exact name is
# there) with its header, a pkg-config file and a CMake package
# (Kestav::kestav), the man pages, gsltool's bash completion, the window's
# desktop entry and icon, and the documents the man pages name.
#
# Every rule belongs to one of three components, which the Debian packages
# follow (cmake/KestavPackage.cmake):
#   library      libkestav.so.0                                  libkestav0
#   development  header, libkestav.so, pkg-config, CMake package  libkestav-dev
#   programs     programs, man pages, completion, desktop entry,  kestav
#                documents
# A Windows build installs its own layout (cmake/KestavWindowsInstall.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/KestavWindowsInstall.cmake)
  return()
endif()
include(GNUInstallDirs)  # LIBDIR is Debian's multiarch directory (CMakeLists.txt)
include(CMakePackageConfigHelpers)

set(KESTAV_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestav)
set(KESTAV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kestav)

# ---- programs, library, header --------------------------------------------

install(TARGETS gsltool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
if(TARGET kestav_window)
  install(TARGETS kestav_window RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endif()
install(TARGETS kestav EXPORT KestavTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/kestav.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)

# ---- pkg-config ------------------------------------------------------------

# The directories follow the GNUInstallDirs variables, relative to ${prefix}
# unless they were given as absolute paths. The prefix itself is filled in
# when installing, so that the one given then (`cmake --install --prefix`,
# or the packager's) is the one the file names.
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(KESTAV_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(KESTAV_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
set(KESTAV_PC_PREFIX "@KESTAV_PC_PREFIX@")  # kept for the second pass
configure_file(${CMAKE_CURRENT_LIST_DIR}/kestav.pc.in ${PROJECT_BINARY_DIR}/kestav.pc.in @ONLY)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(pc_destination "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
else()
  set(pc_destination "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()
install(CODE "
  set(KESTAV_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/kestav.pc.in\" \"${PROJECT_BINARY_DIR}/kestav.pc\" @ONLY)
  file(INSTALL DESTINATION \"${pc_destination}\" TYPE FILE FILES \"${PROJECT_BINARY_DIR}/kestav.pc\")
" COMPONENT development)

# ---- CMake package ---------------------------------------------------------

install(EXPORT KestavTargets NAMESPACE Kestav:: DESTINATION ${KESTAV_PACKAGE_DIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KestavConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KestavConfig.cmake INSTALL_DESTINATION ${KESTAV_PACKAGE_DIR})
# The SONAME changes with the major version, and so does compatibility.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KestavConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KestavConfig.cmake ${PROJECT_BINARY_DIR}/KestavConfigVersion.cmake
  DESTINATION ${KESTAV_PACKAGE_DIR} COMPONENT development)

# ---- man pages, completion, desktop entry, documents -----------------------

# Compressed, as Debian wants them; man reads both forms.
set(man_pages gsltool.1)
if(TARGET kestav_window)
  list(APPEND man_pages kestav.1)
endif()
set(compressed_pages "")
foreach(page IN LISTS man_pages)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing the man page ${page}")
  list(APPEND compressed_pages ${compressed})
endforeach()
add_custom_target(kestav_man_pages ALL DEPENDS ${compressed_pages})
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)

install(FILES ${PROJECT_SOURCE_DIR}/data/gsltool.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME gsltool
  COMPONENT programs)

if(TARGET kestav_window)
  install(FILES ${PROJECT_SOURCE_DIR}/data/kestav.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT programs)
  install(FILES ${PROJECT_SOURCE_DIR}/data/kestav.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT programs)
endif()

# The documents gsltool(1) names.
install(FILES ${PROJECT_SOURCE_DIR}/docs/gsltool.md ${PROJECT_SOURCE_DIR}/docs/layout-format.md
  ${PROJECT_SOURCE_DIR}/docs/layers.md DESTINATION ${KESTAV_DOC_DIR} COMPONENT programs)
