# What a Windows build needs beyond the toolchain file.
#
# - The DLL and the programs link statically: they need only system DLLs,
#   not libgcc, libstdc++ or libwinpthread (check with objdump -p).
# - CLI11 and nlohmann-json are header-only; their Debian packages put them
#   in /usr/include, which must not be on a MinGW include path (it holds the
#   host's C library). A folder of links to just those two stands in.
# - GoogleTest is built from the sources Debian's googletest package ships.
# - x86-64 tests run under wine64 (tools/wine-run); 32-bit programs cannot run
#   on these machines, so the x86 build compiles its tests without running
#   them, and its export table is checked instead.
add_link_options(-static)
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
  # Test lists are read when the tests run, under the emulator.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "AMD64")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run)
    set(KESTAV_RUN_TESTS ON)
  else()
    set(KESTAV_RUN_TESTS OFF)
  endif()
  # The test folders that build for Windows: the window's are its form
  # model's there (and the Win32 window's, in windows); the Linux export
  # tests read ELF files.
  set(KESTAV_TEST_SUBDIRS container geo mission ops layers ui windows faults fuzz CACHE STRING "" FORCE)
endif()
