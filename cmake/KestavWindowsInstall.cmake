# What a Windows build installs, in one folder: the same files go into the
# MSI installer and the portable zip (cmake/KestavWindowsPackage.cmake).
#
#   kestav.exe, gsltool.exe, kestav.dll      the programs and the library
#   kestav-docs\   LICENSE.txt, CHANGELOG.md, gsltool.md, layout-format.md
#   kestav-sdk\    what a C or Pascal tool needs to call kestav.dll:
#     include\kestav.h      the header
#     lib\kestav.def        the module definition file of the DLL
#     lib\kestav.dll.a      the MinGW import library (-lkestav)
#     pascal\Kestav.pas     a unit declaring the operations for Delphi
#
# The programs sit at the top, so that the zip unpacked beside the
# simulator's velk.gsl gives a window that works on its own folder.
set(KESTAV_WINDOWS_DOCS kestav-docs)
set(KESTAV_WINDOWS_SDK kestav-sdk)

install(TARGETS gsltool RUNTIME DESTINATION . COMPONENT programs)
if(TARGET kestav_win32)
  install(TARGETS kestav_win32 RUNTIME DESTINATION . COMPONENT programs)
endif()
install(TARGETS kestav RUNTIME DESTINATION . COMPONENT library)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${KESTAV_WINDOWS_DOCS} RENAME LICENSE.txt
  COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/docs/gsltool.md
              ${PROJECT_SOURCE_DIR}/docs/layout-format.md
  DESTINATION ${KESTAV_WINDOWS_DOCS} COMPONENT programs)

install(FILES ${PROJECT_SOURCE_DIR}/include/kestav.h DESTINATION ${KESTAV_WINDOWS_SDK}/include
  COMPONENT development)
get_target_property(kestav_def kestav KESTAV_DEF_FILE)
install(FILES ${kestav_def} DESTINATION ${KESTAV_WINDOWS_SDK}/lib COMPONENT development)
install(FILES $<TARGET_LINKER_FILE:kestav> DESTINATION ${KESTAV_WINDOWS_SDK}/lib
  RENAME kestav.dll.a COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/Kestav.pas DESTINATION ${KESTAV_WINDOWS_SDK}/pascal
  COMPONENT development)
