# What a Windows build needs beyond the toolchain file.
#
# - The DLL and the programs link statically: they need only system DLLs,
#   not libgcc, libstdc++ or libwinpthread (check with objdump -p).
# - CLI11 and nlohmann-json are header-only; their Debian packages put them
#   in /usr/include, which must not be on a MinGW include path (it holds the
#   host's C library). A folder of links to just those two stands in.
# - GoogleTest is built from the sources Debian's googletest package ships.
# - The tests run under wine (tools/wine-run): the x86-64 build's under
#   wine64, the x86 build's under the 32-bit wine, which these machines run
#   through QEMU's user-mode emulator (tools/install-deps --windows32). There
#   a program takes a second or more to start, so each x86 suite runs as one
#   process, and the heavy ones only with -C Heavy (label x86_heavy).
add_link_options(-static)
enable_language(RC)

# kestav_version_resource(TARGET FILE DESCRIPTION): a version resource for a
# DLL or program (kestav.exe has its own, with its manifest).
function(kestav_version_resource target file description)
  get_filename_component(KESTAV_RC_NAME ${file} NAME_WE)
  set(KESTAV_RC_FILE ${file})
  set(KESTAV_RC_DESCRIPTION ${description})
  set(KESTAV_RC_TYPE VFT_APP)
  if(file MATCHES "\\.dll$")
    set(KESTAV_RC_TYPE VFT_DLL)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(dir CLI nlohmann)
  if(NOT EXISTS ${host_headers}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${host_headers}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${host_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${host_headers})

if(BUILD_TESTING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  # Its warnings are not ours to fix: they do not stop the build.
  set(warning_as_error ${CMAKE_COMPILE_WARNING_AS_ERROR})
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(CMAKE_COMPILE_WARNING_AS_ERROR ${warning_as_error})
  # (it defines GTest::gtest and GTest::gtest_main)
  # Test lists are read when the tests run, under the emulator, within a
  # limit that a cold wine meets (its first start in a new prefix takes
  # half a minute; CMake's default limit is 5 s).
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  set(KESTAV_DISCOVERY_TIMEOUT 300)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run)
  set(KESTAV_RUN_TESTS ON)
  if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "AMD64")
    set(KESTAV_SUITE_PER_PROCESS ON)
    # Asked at every configure: a machine without the emulator leaves out
    # the tests that run x86 programs, and keeps those that read the files.
    execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/tools/i386-probe RESULT_VARIABLE i386_probe)
    if(NOT i386_probe EQUAL 0 OR NOT EXISTS /usr/lib/wine/wine)
      message(STATUS "This machine runs no 32-bit program (tools/install-deps --windows32 sets up "
                     "QEMU and 32-bit wine): the x86 tests that run programs are left out")
      set(KESTAV_RUN_TESTS OFF)
    endif()
  endif()
  # The test folders that build for Windows: the window's are its form
  # model's there (and the Win32 window's, in windows); the Linux export
  # tests read ELF files.
  set(KESTAV_TEST_SUBDIRS container geo mission ops layers ui windows faults fuzz CACHE STRING "" FORCE)
endif()
