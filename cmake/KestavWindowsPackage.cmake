# The Windows build's packages, made with every build once their files
# change: the staged install (cmake/KestavWindowsInstall.cmake) as a portable
# zip and as an MSI installer made with wixl (cmake/windows/), both named
#   kestav-VERSION-windows-ARCH.zip / .msi     (ARCH: x64 or x86)
# in the build folder. Without wixl, and for a snapshot, only the zip is made.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(WIXL wixl)
find_program(MSIBUILD msibuild)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "AMD64")
  set(arch x64)
else()
  set(arch x86)
endif()
set(KESTAV_WINDOWS_PACKAGE ${CMAKE_BINARY_DIR}/kestav-${KESTAV_FILE_VERSION}-windows-${arch})
set(stage ${CMAKE_BINARY_DIR}/package-stage)
set(outputs ${KESTAV_WINDOWS_PACKAGE}.zip)
set(msi_options "")
set(packed "a zip")
if(KESTAV_SNAPSHOT)
  # An MSI orders versions by three numbers only: a snapshot has none that
  # both grows with each snapshot and stays below the release's.
  message(STATUS "a snapshot build: the zip, but no MSI installer")
elseif(WIXL AND MSIBUILD)
  list(APPEND outputs ${KESTAV_WINDOWS_PACKAGE}.msi)
  set(packed "a zip and an MSI installer")
  set(msi_options --msi ${KESTAV_WINDOWS_PACKAGE}.msi --wixl ${WIXL} --msibuild ${MSIBUILD}
      --wxs ${CMAKE_CURRENT_LIST_DIR}/windows/kestav.wxs --arch ${arch} --version ${PROJECT_VERSION})
else()
  message(STATUS "wixl or msibuild not found: the Windows build makes its zip, but no MSI installer "
                 "(bash tools/install-deps --windows installs it)")
endif()

set(packaged_targets kestav gsltool)
if(TARGET kestav_win32)
  list(APPEND packaged_targets kestav_win32)
endif()
add_custom_command(OUTPUT ${outputs}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/windows/make_packages.py
          --cmake ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --stage ${stage}
          --zip ${KESTAV_WINDOWS_PACKAGE}.zip ${msi_options}
  DEPENDS ${packaged_targets} ${CMAKE_CURRENT_LIST_DIR}/windows/make_packages.py
          ${CMAKE_CURRENT_LIST_DIR}/windows/kestav.wxs ${CMAKE_CURRENT_LIST_DIR}/KestavWindowsInstall.cmake
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          ${PROJECT_SOURCE_DIR}/docs/gsltool.md ${PROJECT_SOURCE_DIR}/docs/layout-format.md
          ${PROJECT_SOURCE_DIR}/include/kestav.h ${PROJECT_SOURCE_DIR}/include/Kestav.pas
  COMMENT "Packing ${arch} Windows programs as ${packed}"
  VERBATIM)
add_custom_target(windows_packages ALL DEPENDS ${outputs})
